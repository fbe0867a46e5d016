/*
 * Starts the built program as child processes, with its home, cache and runtime folder pointed
 * into temporary directories. The first test checks that a second copy on the same home exits at
 * once while the first keeps running, and that a copy with another home keeps running too. The
 * second test runs only as root and checks that the program refuses to start without
 * DAYBOOK_ALLOW_ROOT. Both tests share one QCoreApplication, which application() creates on first
 * use.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "app/settings.h"
#include "base/ini.h"

namespace {

QCoreApplication& application() {
  // argc and argv are static because Qt keeps referring to them for the application's whole life;
  // the application itself is never deleted.
  static int argc = 1;
  static char name[] = "program_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

QProcessEnvironment programEnvironment(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DAYBOOK_HOME", home);
  env.insert("DAYBOOK_CACHE", home + "/cache");
  // offscreen lets the GUI program run without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", home + "/run");
  return env;
}

}  // namespace

TEST(Program, SecondStartExitsAndTheFirstStays) {
  application();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QDir(home.path()).mkpath("run");
  // The runtime folder is made owner-only (0700), the mode Qt expects of XDG_RUNTIME_DIR.
  QFile::setPermissions(home.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // A stored account, so that the first copy goes straight to its main window.
  base::IniFile ini((home.path() + "/daybook.ini").toStdString());
  app::writeAccount(ini, "hong", "gmail.com");
  ASSERT_TRUE(app::saveSettingsFile(ini));

  const QString program = QStringLiteral(DAYBOOK_BINARY_DIR "/daybook");
  QProcess first;
  first.setProcessEnvironment(programEnvironment(home.path()));
  first.start(program, {});
  ASSERT_TRUE(first.waitForStarted());
  // The second copy starts only after the first has had time to get past startup.
  QThread::msleep(2500);  // past the splash, listening
  ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

  QProcess second;
  second.setProcessEnvironment(programEnvironment(home.path()));
  QElapsedTimer clock;
  clock.start();
  second.start(program, {});
  ASSERT_TRUE(second.waitForFinished(5000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_LT(clock.elapsed(), 4000);
  EXPECT_EQ(first.state(), QProcess::Running);

  // Another program folder is another copy: it does not stop at the lock.
  QTemporaryDir otherHome;
  QDir(otherHome.path()).mkpath("run");
  QProcess other;
  other.setProcessEnvironment(programEnvironment(home.path()));
  QProcessEnvironment otherEnv = programEnvironment(otherHome.path());
  // This copy shares the first copy's runtime folder but has another home, so that folder alone
  // does not decide the lock. Still running after 1.5 seconds means it was not stopped.
  otherEnv.insert("XDG_RUNTIME_DIR", home.path() + "/run");
  other.setProcessEnvironment(otherEnv);
  other.start(program, {});
  ASSERT_TRUE(other.waitForStarted());
  EXPECT_FALSE(other.waitForFinished(1500));
  other.kill();
  other.waitForFinished();

  first.kill();
  first.waitForFinished();
}

namespace {

// As root the window starts only when told to: Chromium's sandbox is off.
TEST(Program, RefusesToStartAsRootUnlessAllowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root is refused";
  application();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcessEnvironment env = programEnvironment(home.path());
  // Removed in case the calling environment sets it.
  env.remove("DAYBOOK_ALLOW_ROOT");
  QProcess program;
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(DAYBOOK_BINARY_DIR "/daybook"), {});
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("DAYBOOK_ALLOW_ROOT=1")));
  EXPECT_FALSE(QFile::exists(home.path() + "/daybook.ini")) << "nothing is written before the refusal";
}

}  // namespace

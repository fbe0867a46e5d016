#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The entry starts the program it was written for, wherever that lies, and
// goes away when start at login is turned off.
TEST(Autostart, EntryStartsTheGivenProgramAndIsRemovedWhenTurnedOff) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());

  // A folder name with a blank, a "$" and a "%" is still one argument, taken literally.
  ASSERT_TRUE(platform::setAutostart(true, QStringLiteral("/opt/My Apps/day$ 100%/daybook")));
  EXPECT_EQ(platform::autostartFilePath(), dir.filePath("config/autostart/daybook.desktop"));
  EXPECT_TRUE(platform::isAutostartEnabled());
  QFile file(platform::autostartFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  file.close();
  EXPECT_TRUE(lines.contains(QStringLiteral("Exec=\"/opt/My Apps/day\\\\$ 100%%/daybook\""))) << lines.join('\n').toStdString();

  const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (!validator.isEmpty()) {
    QProcess check;
    check.start(validator, {platform::autostartFilePath()});
    ASSERT_TRUE(check.waitForFinished());
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
  }

  ASSERT_TRUE(platform::setAutostart(false, QString()));
  EXPECT_FALSE(QFile::exists(platform::autostartFilePath()));
  EXPECT_TRUE(platform::setAutostart(false, QString()));  // already off
  qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace

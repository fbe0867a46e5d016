/*
 * Writes or removes a desktop entry in the user's autostart folder so the desktop session starts
 * the program at login. The folder is $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that
 * variable is empty. The entry counts as enabled exactly when the file exists. setAutostart quotes
 * the executable for the Exec key and writes the text through QSaveFile, so a failed write leaves
 * any earlier entry as it was.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {
namespace {

// One quoted argument of an Exec line: inside the quotes ", `, $ and \ take a
// backslash, and the value's own escaping doubles every backslash again;
// % starts a field code and is written %%.
QString execArgument(const QString& path) {
  QString quoted;
  for (const QChar c : path) {
    if (c == '"' || c == '`' || c == '$') {
      // For example, the path a"b becomes "a\\"b" in the file, because the entry's escaping
      // doubles the backslash again.
      quoted += QStringLiteral("\\\\") + c;
    } else if (c == '\\') {
      quoted += QStringLiteral("\\\\\\\\");
    } else if (c == '%') {
      quoted += QStringLiteral("%%");
    } else {
      quoted += c;
    }
  }
  return '"' + quoted + '"';
}

}  // namespace

QString autostartFilePath() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = QDir::homePath() + "/.config";
  return config + "/autostart/daybook.desktop";
}

bool setAutostart(bool on, const QString& executable) {
  const QString path = autostartFilePath();
  // Turning autostart off when there is no entry counts as success.
  if (!on) return !QFile::exists(path) || QFile::remove(path);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QString text = QStringLiteral(
                           "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=데이북\n"
                           "Comment=보다 쉽고 편리한 캘린더 프로그램\n"
                           "Icon=daybook\n"
                           "Exec=%1\n"
                           "Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n")
                           .arg(execArgument(executable));
  file.write(text.toUtf8());
  // commit() moves the temporary file into place only if every write succeeded; otherwise the old
  // entry stays.
  return file.commit();
}

bool isAutostartEnabled() { return QFile::exists(autostartFilePath()); }

}  // namespace platform

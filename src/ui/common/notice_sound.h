// The sounds of notices: "mp3/wakeup.mp3" of the program folder (the built-in
// chime when the folder has none), played once through Qt Multimedia.  The
// player is created on the first sound; a machine without an audio output
// plays nothing and nothing waits for it.
#pragma once

#include <QObject>
#include <QUrl>

class QAudioOutput;
class QMediaPlayer;

namespace ui {

class NoticeSound : public QObject {
  Q_OBJECT
 public:
  explicit NoticeSound(QObject* parent = nullptr);

  // The program folder's file when it exists, else the built-in one.
  static QUrl soundUrl(const QString& fileName);

  void play(const QUrl& url);
  void stop();
  // How many sounds were asked for (tests count them; a missing device does
  // not change the count).
  int playRequests() const { return requests_; }

 private:
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* output_ = nullptr;
  int requests_ = 0;
};

}  // namespace ui

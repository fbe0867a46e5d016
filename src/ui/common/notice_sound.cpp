/*
 * Plays notice sounds through a QMediaPlayer that is created on the first request. Every request
 * is counted, even when no audio output exists. soundUrl prefers a file under the program folder
 * and otherwise points into the built-in resources.
 */
#include "ui/common/notice_sound.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>

#include "app/folders.h"

namespace ui {

NoticeSound::NoticeSound(QObject* parent) : QObject(parent) {}

QUrl NoticeSound::soundUrl(const QString& fileName) {
  const QString local = QString::fromStdString(app::programFolder()) + QStringLiteral("mp3/") + fileName;
  if (QFileInfo::exists(local)) return QUrl::fromLocalFile(local);
  return QUrl(QStringLiteral("qrc:/mp3/") + fileName);
}

void NoticeSound::play(const QUrl& url) {
  ++requests_;
  if (QMediaDevices::audioOutputs().isEmpty()) return;  // no sound device: the notice alone
  if (!player_) {
    player_ = new QMediaPlayer(this);
    output_ = new QAudioOutput(this);
    player_->setAudioOutput(output_);
  }
  // Stopping first makes a new sound start from its beginning even while the previous one is still
  // playing.
  player_->stop();
  player_->setLoops(1);
  player_->setSource(url);
  player_->play();
}

void NoticeSound::stop() {
  if (player_) player_->stop();
}

}  // namespace ui

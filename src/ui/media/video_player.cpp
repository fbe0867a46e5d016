/*
 * Drives a song drop-down, a continuous-play check box and an embedded player view from one list
 * of entries and a current index. setEntries fills the combo and saves the index in the settings.
 * CbSongsChange plays the selected entry and, when continuous play is on, arms the single-shot
 * timer for that entry's duration. When the timer fires, TmrNextTimer moves to the index
 * media::nextIndex gives and plays it through CbSongsChange. loadAtStart fills the list first; it
 * may start a background thread whose list is applied later on the GUI thread, unless the user has
 * replaced the list in the manager by then.
 */
#include "ui/media/video_player.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <thread>

#include "app/folders.h"
#include "app/settings.h"
#include "base/files.h"
#include "ui/media/player_view.h"
#include "ui/media/song_list_window.h"

namespace ui {

namespace {

// The user's music or videos folder, else the home folder.
std::string userFolder(QStandardPaths::StandardLocation location) {
  // An empty result means Qt reports no writable location of that kind, so the home folder is used
  // instead.
  QString folder = QStandardPaths::writableLocation(location);
  if (folder.isEmpty()) folder = QDir::homePath();
  return folder.toStdString();
}

}  // namespace

VideoPlayer::VideoPlayer(QComboBox* songs, QCheckBox* next, QWidget* cover, std::function<bool()> locked,
                         QObject* parent)
    : QObject(parent), CbSongs(songs), ChkNext(next), locked_(std::move(locked)) {
  // The view is a child of the cover widget, so it is deleted with the cover; it starts at the
  // cover's current size and Fit keeps it matched.
  YouTubePlayer = new PlayerView(cover);
  YouTubePlayer->setGeometry(cover->rect());
  TmrNext = new QTimer(this);
  TmrNext->setObjectName(QStringLiteral("TmrNext"));
  TmrNext->setSingleShot(true);
  // The timer is single-shot, so each armed interval fires at most once.
  connect(TmrNext, &QTimer::timeout, this, &VideoPlayer::TmrNextTimer);
  // activated fires only on a user's choice; the programmatic index changes below are also wrapped
  // in QSignalBlocker.
  connect(CbSongs, &QComboBox::activated, this, [this] { CbSongsChange(); });
  connect(ChkNext, &QCheckBox::clicked, this, [this] { ChkNextClick(); });
  // The default opener passes only http and https addresses to the desktop and ignores any other
  // scheme; callers may replace it.
  openUrl = [](const QString& url) {
    const QUrl target(url);
    if (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https"))
      QDesktopServices::openUrl(target);
  };
  // The player fills the cover panel whatever its size.
  struct Fit : QObject {
    PlayerView* view;
    explicit Fit(PlayerView* v) : QObject(v), view(v) {}
    // Returning false never consumes the event, so the cover still handles its own resize.
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Resize) view->setGeometry(static_cast<QWidget*>(watched)->rect());
      return false;
    }
  };
  // The filter is parented to the player view, so it is deleted with the view.
  cover->installEventFilter(new Fit(YouTubePlayer));
}

void VideoPlayer::loadAtStart(const std::string& folder) {
  const app::AppSettings& s = app::settings();
  ChkNext->setChecked(s.autoPlay);
  const std::string listFile = media::listFileNameOf(s.songList);
  // A user list counts only when the settings name a list file and that file exists in the given
  // folder.
  const bool userList = !listFile.empty() && base::fileExists(base::joinPath(folder, listFile));
  std::optional<std::vector<media::VideoEntry>> saved;
  // An empty optional from readListFile also falls back to the bundled list below.
  if (userList) saved = media::readListFile(base::joinPath(folder, listFile));
  setEntries(saved ? std::move(*saved) : media::bundledVideoList(), s.songIndex);
  // No server fetch when a user list was read, or when the environment variable is unset or empty.
  if (saved || qEnvironmentVariableIsEmpty("DAYBOOK_WEB_BASE")) return;
  // The server may be slow: the bundled list serves until its list arrives.
  QPointer<VideoPlayer> self(this);
  // The detached thread loads the list off the GUI thread; the queued call on qApp runs the result
  // back on the GUI thread.
  std::thread([self] {
    std::vector<media::VideoEntry> list = media::loadDefaultVideoList();
    QMetaObject::invokeMethod(
        qApp,
        [self, list = std::move(list)]() mutable {
          // A list confirmed in the manager in the meantime takes precedence over the server's
          // list.
          if (!self || self->replacedByUser_) return;
          // The current index is kept; setEntries then makes it valid for the new list's size.
          const int current = self->current_;
          self->setEntries(std::move(list), current);
        },
        Qt::QueuedConnection);
  }).detach();
}

void VideoPlayer::setEntries(std::vector<media::VideoEntry> entries, int current) {
  entries_ = std::move(entries);
  // media::validIndex decides the index for the new size; a negative result is treated as an empty
  // list by CbSongsChange.
  current_ = media::validIndex(current, static_cast<int>(entries_.size()));
  fillSongs();
  rememberCurrent();
}

void VideoPlayer::fillSongs() {
  // Blocks change signals while the combo is cleared and refilled.
  const QSignalBlocker block(CbSongs);
  CbSongs->clear();
  for (const media::VideoEntry& e : entries_) CbSongs->addItem(QString::fromStdString(media::songItemText(e)));
  CbSongs->setCurrentIndex(current_);
}

// A negative index, which means an empty list, is stored as 0.
void VideoPlayer::rememberCurrent() { app::settings().songIndex = std::max(current_, 0); }

void VideoPlayer::CbSongsChange() {
  // Outside lock mode nothing plays, and the combo's selection is not taken over either.
  if (!locked_()) return;
  const int selected = CbSongs->currentIndex();
  // Only a valid, different selection replaces current_; either way the index is revalidated and
  // written back, so the combo and current_ agree.
  if (selected >= 0 && selected != current_ && selected < static_cast<int>(entries_.size())) current_ = selected;
  current_ = media::validIndex(current_, static_cast<int>(entries_.size()));
  rememberCurrent();
  {
    const QSignalBlocker block(CbSongs);
    CbSongs->setCurrentIndex(current_);
  }
  // Any pending advance is cancelled first, so only the newly played entry's time counts.
  TmrNext->stop();
  if (current_ < 0) {  // an empty list: nothing plays, nothing waits
    YouTubePlayer->stopPlayer();
    return;
  }
  const media::VideoEntry& e = entries_[current_];
  YouTubePlayer->stopPlayer();
  YouTubePlayer->showVideo(QString::fromStdString(e.code));
  if (ChkNext->isChecked()) {
    // A very short or unreadable time still leaves a second of playing.
    TmrNext->setInterval(std::max(1, e.duration) * 1000);
    TmrNext->start();
  }
}

void VideoPlayer::ChkNextClick() {
  // The choice is saved even when the list is empty.
  app::settings().autoPlay = ChkNext->isChecked();
  if (current_ < 0) return;
  if (ChkNext->isChecked())
    CbSongsChange();  // the current video starts again with its full time
  else
    TmrNext->stop();
}

void VideoPlayer::TmrNextTimer() {
  TmrNext->stop();
  current_ = media::nextIndex(current_, static_cast<int>(entries_.size()));
  {
    const QSignalBlocker block(CbSongs);
    // Set without signals; CbSongsChange then reads this index as the selection and plays it.
    CbSongs->setCurrentIndex(current_);
  }
  CbSongsChange();
}

void VideoPlayer::stopPlayer() {
  TmrNext->stop();
  YouTubePlayer->stopPlayer();
}

void VideoPlayer::BtnSongClick(QWidget* owner) {
  // Playing stops while the manager is open only in lock mode, but the timer is stopped in any
  // mode.
  if (locked_()) YouTubePlayer->stopPlayer();
  TmrNext->stop();
  SongListWindow::Options options;
  // The manager works on a copy of the entries, so this list changes only when the dialog is
  // confirmed.
  options.entries = entries_;
  options.songList = app::settings().songList;
  options.folder = app::programFolder();
  options.openUrl = openUrl;
  options.saveSites = media::SaveSites::fromEnvironment();
  options.musicFolder = userFolder(QStandardPaths::MusicLocation);
  options.videoFolder = userFolder(QStandardPaths::MoviesLocation);
  options.busy = saveBusy;
  options.notice = saveNotice;
  options.balloon = saveBalloon;
  SongListWindow manager(std::move(options), owner);
  // On confirm, the chosen list replaces the current one from its first entry, and replacedByUser_
  // makes a late server list be dropped.
  if (manager.execModal()) {
    replacedByUser_ = true;
    app::settings().songList = manager.chosenSongList();
    setEntries(manager.entries(), 0);
  }
  // Runs whether or not the dialog was confirmed, so playing and the timer resume in lock mode.
  CbSongsChange();
}

}  // namespace ui

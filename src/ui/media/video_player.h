// The main window's video player in lock mode: the drop-down list of songs,
// continuous play ("연속재생", `TmrNext`), the embedded player over the
// calendar, and the list manager behind "유튜브관리".
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "media/video_list.h"

class QCheckBox;
class QComboBox;
class QTimer;
class QWidget;

namespace ui {

class PlayerView;

class VideoPlayer : public QObject {
  Q_OBJECT
 public:
  // The widgets stay the window's; `cover` receives the player view.
  // `locked` says whether the window is in lock mode (the player plays only then).
  VideoPlayer(QComboBox* songs, QCheckBox* next, QWidget* cover, std::function<bool()> locked,
              QObject* parent = nullptr);

  // At start: the user's list (`SongList` in the program folder) or the
  // default list, current entry `SongIndex`, continuous play `AutoPlay`.
  // The server's list replaces the bundled one when it arrives.
  void loadAtStart(const std::string& folder);
  void setEntries(std::vector<media::VideoEntry> entries, int current);
  const std::vector<media::VideoEntry>& entries() const { return entries_; }
  int current() const { return current_; }
  PlayerView* view() const { return YouTubePlayer; }
  QTimer* timer() const { return TmrNext; }

  // The selection changed (or lock mode began): plays the current entry.
  void CbSongsChange();
  void ChkNextClick();
  // The current entry's play time has passed: the next one plays.
  void TmrNextTimer();
  // Lock mode ended, the account was reset or the program exits.
  void stopPlayer();
  // "유튜브관리": the manager "재생 목록 관리"; a confirmed list replaces this one.
  void BtnSongClick(QWidget* owner);

  // Opens an address in the user's browser (tests record it instead).
  std::function<void(const QString& url)> openUrl;
  // How the manager's video saves show themselves in the program: the busy
  // indication, a notice without sound, a tray balloon.
  std::function<void(bool on, const QString& text)> saveBusy;
  std::function<void(const QStringList& lines)> saveNotice;
  std::function<void(const QString& text)> saveBalloon;

 private:
  void fillSongs();
  void rememberCurrent();

  QComboBox* CbSongs;
  QCheckBox* ChkNext;
  PlayerView* YouTubePlayer;
  QTimer* TmrNext;
  std::function<bool()> locked_;
  std::vector<media::VideoEntry> entries_;
  int current_ = -1;
  bool replacedByUser_ = false;
};

}  // namespace ui

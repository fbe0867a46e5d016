// "재생 목록 관리": edits a copy of the video list (cells, new rows, deleting
// checked rows, sorting, swapping rows by dragging), previews a video, searches
// the video site for an entry without a code, saves the list as a `.lst` file
// of the program folder and switches between the default and saved lists.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/video_list.h"
#include "media/video_saver.h"
#include "ui/common/skinned_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ui {

class PlayerView;

class SongListWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  struct Options {
    std::vector<media::VideoEntry> entries;  // the list the player has now
    std::string songList;                    // the user list in use, empty for the default
    std::string folder;                      // the program folder
    // Opens an address in the user's browser (the video site's search).
    std::function<void(const QString& url)> openUrl;

    // Video saving: the converter sites, their waits and the folders the
    // files go to (the user's music and videos folders).
    media::SaveSites saveSites;
    media::SaveTiming saveTiming;
    std::string musicFolder, videoFolder;
    // The converters' browser, made on the first save (Qt WebEngine unless given).
    std::function<std::unique_ptr<media::SaveHost>()> makeSaveHost;
    // The program's busy indication, notices without sound and tray balloons.
    std::function<void(bool on, const QString& text)> busy;
    std::function<void(const QStringList& lines)> notice;
    std::function<void(const QString& text)> balloon;
  };

  explicit SongListWindow(Options options, QWidget* parent = nullptr);

  // Shows the window modally; true when it was closed with "확인".
  bool execModal();
  const std::vector<media::VideoEntry>& entries() const { return entries_; }
  // The chosen user list's file name, empty for "원래 리스트".
  std::string chosenSongList() const;
  bool isChanged() const { return changed_; }
  // Saves not yet released (running, or waiting for the file type).
  int savesRunning() const;

 protected:
  void closeButtonClicked() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum Answer { Yes, No, Cancel };
  Answer ask(const QString& text);

  void createControls();
  void buildToolbar();
  QTableWidget* buildSongGrid();
  void connectSongGrid();
  void cellDoubleClicked(int row, int column);
  void buildStatusAndPlayer();
  void fillListChoice();
  void fillGrid();
  void fillRow(int row);
  int entryCount() const { return static_cast<int>(entries_.size()); }
  void cellEdited(int row, int column);
  void applyCurrentCell();
  void BtnAddClick();
  void BtnDelClick();
  void CheckAllClick(bool checked);
  void cellClicked(int row, int column);
  void headerClicked(int column);
  void previewOrSearch(int row);
  bool validate();
  bool saveList();
  void CbSongListChange(int index);
  void readList(int index);
  void closeWindow(bool confirmed);
  void placeCheckAll();

  // Video saving.
  struct RunningSave {
    std::unique_ptr<media::VideoSaver> save;
    QString title;  // the save title
  };
  void startVideoSave(int row);
  void bindSave(media::VideoSaver& save);
  void offerFormats(int seqId);
  void showSaveStatus(const QString& text, bool balloon);
  void releaseSave(int seqId);
  RunningSave* runningSave(int seqId);

  QTableWidget* HygSongs = nullptr;
  QCheckBox* CheckAll = nullptr;
  QPushButton* BtnAdd = nullptr;
  QPushButton* BtnDel = nullptr;
  QComboBox* CbSongList = nullptr;
  QPushButton* BtnYoutube = nullptr;
  QLabel* LblStatus = nullptr;
  PlayerView* YouTubePlayer = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnSave = nullptr;

  Options options_;
  // The host outlives the saves that use it.
  std::unique_ptr<media::SaveHost> saveHost_;
  std::vector<RunningSave> saves_;
  std::vector<media::VideoEntry> entries_;
  std::vector<bool> checks_;
  int sortSigns_[5] = {1, 1, 1, 1, 1};
  bool changed_ = false;
  bool filling_ = false;
  bool confirmed_ = false;
  int dragRow_ = -1;
  QPoint dragStart_;
  bool dragging_ = false;
};

}  // namespace ui

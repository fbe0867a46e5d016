// "재생 목록 관리": edits a copy of the video list (cells, new rows, deleting
// checked rows, sorting, swapping rows by dragging), previews a video, searches
// the video site for an entry without a code, saves the list as a `.lst` file
// of the program folder and switches between the default and saved lists.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "media/video_list.h"
#include "ui/common/skinned_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ui {

class PlayerView;

class TFrmSongList : public SkinnedWindow {
  Q_OBJECT
 public:
  struct Options {
    std::vector<media::VideoEntry> entries;  // the list the player has now
    std::string songList;                    // the user list in use, empty for the default
    std::string folder;                      // the program folder
    // Opens an address in the user's browser (the video site's search).
    std::function<void(const QString& url)> openUrl;
  };

  explicit TFrmSongList(Options options, QWidget* parent = nullptr);

  // Shows the window modally; true when it was closed with "확인".
  bool execModal();
  const std::vector<media::VideoEntry>& entries() const { return entries_; }
  // The chosen user list's file name, empty for "원래 리스트".
  std::string chosenSongList() const;
  bool isChanged() const { return changed_; }

 protected:
  void closeButtonClicked() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum Answer { Yes, No, Cancel };
  Answer ask(const QString& text);

  void createControls();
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

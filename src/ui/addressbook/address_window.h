// The address book window "주소록": the group tree, the initial-consonant
// tabs, the person grid with its details memo, search with suggestions, the
// group and person commands, workbook export and import and the route map.
// It edits copies (addressbook::AddressEditor) and writes everything back
// only when saved.
#pragma once

#include <QTableWidget>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>

#include "addressbook/address_editor.h"
#include "addressbook/google_sync.h"
#include "ui/addressbook/address_services.h"
#include "ui/common/skinned_window.h"
#include "ui/common/editing_grid.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabBar;

namespace ui {

class NameSearch;

// The grid; rows start their drags with the person's id.
class PersonGrid : public EditingGrid {
  Q_OBJECT
 public:
  using EditingGrid::EditingGrid;
  static constexpr const char* kMimeType = "application/x-daybook-person";
  std::function<QString(int row)> personIdAt;
  // A row whose double click does something else than editing its cell.
  std::function<bool(int row)> takesDoubleClick;

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override;
};

// The tree; a person dropped on a group node is reported.
class GroupTree : public QTreeWidget {
  Q_OBJECT
 public:
  using QTreeWidget::QTreeWidget;
 signals:
  void personDropped(const QString& groupId, const QString& personId);
  void deletePressed();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class AddressBookWindow : public SkinnedWindow, private addressbook::ContactsSyncListener {
  Q_OBJECT
 public:
  struct Options {
    std::string programFolder;     // holds bees/
    std::string documentsFolder;   // exports go to <documents>/데이북/
    addressbook::AddressBook* shared = nullptr;  // the process-wide lists by default
    AddressServices services = AddressServices::program();
    // The workbook to import (a file dialog by default); empty: none.
    std::function<QString(QWidget*)> chooseImportFile;
  };

  explicit AddressBookWindow(Options options, QWidget* parent = nullptr);
  ~AddressBookWindow() override;

  // Shows the window modally; true when the user saved.
  bool execModal();

  const addressbook::AddressEditor& editor() const { return *editor_; }
  // The last workbook exported.
  const QString& exportedFile() const { return exportFile_; }

  // Commands (the buttons' actions), for the window's callers and tests.
  bool save();
  void importFile(const QString& path);
  void exportBook();
  void editRow(int row);
  void addGroup();
  void dropPersonOnGroup(const QString& groupId, const QString& personId);
  // "구글읽기(&I)": Google's groups and contacts read; the merge follows.
  void readGoogle();
  // "구글저장(&S)": the changes since the read sent to Google in batches;
  // the save follows the last one.
  void writeGoogle();

 signals:
  // The steps of the Google synchronisation, each taken up by the window
  // once the event loop has run (messages 5184 to 5188):
  // 5184: Google's contacts were read; the window merges them.
  void googleContactsRead();
  // 5185: a batch of groups was sent and groups remain; the next batch goes.
  void googleGroupsBatchSent();
  // 5186: every group was sent; the first batch of persons goes.
  void googleGroupsSent();
  // 5187: a batch of persons was sent and persons remain; the next batch goes.
  void googleContactsBatchSent();
  // 5188: the last batch of persons was sent; the window saves and closes.
  void googleContactsSent();

 protected:
  void closeButtonClicked() override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();
  void buildToolbar();
  void setUpGoogleButtons();
  GroupTree* buildGroupTree();
  QTabBar* buildLetterTabs();
  PersonGrid* buildPersonGrid();
  void buildDetailsAndStatus();
  void connectToolbar();
  void connectGroupTree();
  void connectPersonGrid();
  void chooseAndImport();
  void startNewRow();
  void checkAllRows(bool on);
  void buildTree();
  void refreshGrid(bool showDetails = true);
  void fillRow(int row);
  void showDetails(int row);
  void showView(const std::string& key, int tab);
  void cellEdited(QTableWidgetItem* item);
  void cellClicked(int row, int column);
  // The person's SMS compose window; false when the row has no mobile number.
  bool openSms(int row);
  void headerClicked(int column);
  std::vector<int> checkedRows() const;
  void selectPersonRows(const std::vector<std::string>& ids, bool check);
  void groupRenamed(QTreeWidgetItem* item);
  void deleteGroups();
  void assignGroups();
  void deletePersons();
  void find(const QString& text);
  QTreeWidgetItem* nodeOf(const std::string& groupId) const;
  bool confirmLostCharacters();
  addressbook::GeoResult geocode(const std::string& address);
  // addressbook::ContactsSyncListener: each step's end as its signal.
  void contactsRead() override;
  void groupsBatchSent() override;
  void groupsSent() override;
  void contactsBatchSent() override;
  void contactsSent() override;
  addressbook::GoogleContactsSync& googleSync();
  // Runs a Google step with the program's wait; false (told to the user)
  // when it failed.  The progress window stays up only while a next step
  // is due.
  bool runGoogle(const std::function<void()>& call);
  void mergeGoogle();
  void sendGoogleGroups();
  void sendGoogleContacts();
  void finishGoogleWrite();

  Options options_;
  std::unique_ptr<addressbook::AddressEditor> editor_;
  // Made by the first Google step and dropped when the window closes.
  std::unique_ptr<addressbook::GoogleContactsSync> sync_;
  bool stepEnded_ = false;
  QString exportFile_;
  bool filling_ = false;
  bool closeSettled_ = false;
  bool saved_ = false;
  bool toldNotConfigured_ = false;

  QPushButton* BtnGroupAdd = nullptr;
  QPushButton* BtnGroupModify = nullptr;
  QPushButton* BtnGroupDel = nullptr;
  QPushButton* BtnRead = nullptr;
  QPushButton* BtnExcel = nullptr;
  QPushButton* BtnReadGoogle = nullptr;
  QPushButton* BtnWriteGoogle = nullptr;
  QPushButton* BtnGroup = nullptr;
  QPushButton* BtnAdd = nullptr;
  QPushButton* BtnEdit = nullptr;
  QPushButton* BtnDel = nullptr;
  NameSearch* search_ = nullptr;  // EdPeople, BtnFind, LbSuggest
  GroupTree* TreeView = nullptr;
  QTabBar* MDTabSet = nullptr;
  PersonGrid* HygMember = nullptr;
  QCheckBox* CheckAll = nullptr;
  QPlainTextEdit* MmProfile = nullptr;
  QLabel* StatusTotals = nullptr;
  QLabel* StatusGroup = nullptr;
  QPushButton* BtnOk = nullptr;
};

}  // namespace ui

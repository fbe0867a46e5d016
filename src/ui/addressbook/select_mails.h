// The attendee picker "참석자 이메일 추가" (AddressPickerWindow): the event window
// builds its attendee list from the address book here.  The left side
// browses the book (group tree, name search, initial-consonant tabs, person
// grid); the lower right holds the attendees, filled from the checked
// persons or typed in.  Attendees typed with a name the book does not know
// join the address book at OK.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "addressbook/attendee_picker.h"
#include "ui/common/skinned_window.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRect;
class QTabBar;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

class NameSearch;
class PersonGrid;

class AddressPickerWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  struct Options {
    std::string programFolder;                   // holds bees/; the program's by default
    addressbook::AddressBook* shared = nullptr;  // the process-wide lists by default
    // Opens the address book window; true when the user saved there.
    std::function<bool(QWidget*)> openAddressBook;
  };

  AddressPickerWindow(Options options, const QString& currentText, QWidget* parent = nullptr);
  ~AddressPickerWindow() override;

  // Shows the window modally; true after OK.
  bool execModal();
  QString resultText() const;
  const addressbook::AttendeePicker& picker() const { return *picker_; }

  // Commands (the buttons' actions), for tests.
  void addCheckedFromBook();
  void addTypedRow();
  void removeAttendees();
  void openAddressBook();
  void confirm();
  void find(const QString& text);

 private:
  void createControls();
  QTreeWidget* buildGroupTree();
  QTabBar* buildLetterTabs();
  QTableWidget* buildPersonGrid();
  QCheckBox* checkBox(const char* name, const QRect& geometry);
  void buildAttendeeHeader();
  PersonGrid* buildAttendeeGrid();
  void buildBottomRow();
  void connectBook();
  void connectAttendees();
  void checkRows(QTableWidget* grid, int rows, bool on);
  void buildTree();
  void showView(const std::string& key, int tab);
  void refreshPersons();
  void refreshAttendees();
  void attendeeEdited(QTableWidgetItem* item);

  Options options_;
  std::unique_ptr<addressbook::AttendeePicker> picker_;
  bool filling_ = false;
  bool accepted_ = false;

  NameSearch* search_ = nullptr;  // EdPeople, BtnFind, LbSuggest
  QTreeWidget* TreeView = nullptr;
  QTabBar* MDTabSet = nullptr;
  QTableWidget* HygMember = nullptr;
  QCheckBox* CheckAll = nullptr;
  QPushButton* BtnEmail = nullptr;
  QPushButton* BtnAdd = nullptr;
  QPushButton* BtnDel = nullptr;
  PersonGrid* HygPerson = nullptr;
  QCheckBox* CheckAttend = nullptr;
  QPushButton* BtnAddr = nullptr;
  QPushButton* BtnOk = nullptr;
  QLabel* Status = nullptr;
};

// The attendee text after OK; nothing when the user closed the window
// (the caller keeps its own text then).
std::optional<QString> pickAttendees(QWidget* owner, const QString& currentText);

}  // namespace ui

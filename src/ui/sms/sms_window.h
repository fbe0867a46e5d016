// The compose window "문자전송": one message, up to ten recipients (typed,
// from the address book or from earlier messages), the sender number, and
// the send through the carrier session the shared coordinator chooses.  The
// history of sent messages and the address book sit beside it in tabs.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sms/accounts.h"
#include "sms/message.h"
#include "sms/recipients.h"
#include "sms/send_coordinator.h"
#include "sms/sent_log.h"
#include "ui/addressbook/address_services.h"
#include "ui/common/window_openers.h"

namespace app {
struct AppSettings;
}
namespace views {
struct SmsDraft;
}
namespace addressbook {
class AttendeePicker;
}

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMimeData;
class QPoint;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace ui {

class PhoneNumberEdit;

// What every compose window shares for the run: the carrier sessions, the
// stored accounts, the program folder (with its trailing separator) and the
// user's own numbers; the settings record, map lookup and carrier pages for
// the settings window (no settings record: no settings window); the address
// book's windows (none: the book and the contact editor do not open).
struct SmsContext {
  sms::CarrierSessions& sessions;
  std::vector<sms::SmsAccount>& accounts;
  std::string folder;
  std::string cellPhone, myPhone;
  app::AppSettings* settings = nullptr;
  AddressServices services = {};
  sms::PortalConfig portals = {};
  AddressBookOpener* addressBook = nullptr;
};

class SmsWindow : public QDialog, private sms::SendView {
  Q_OBJECT
 public:
  SmsWindow(SmsContext& context, QWidget* owner = nullptr);
  ~SmsWindow() override;

  // Behaviour the other windows and the tests drive.
  bool addRecipient(const std::string& name, const std::string& number);
  const std::vector<sms::Recipient>& recipients() const { return recipients_.list(); }
  void setMessage(const QString& text);
  QString message() const;
  QString bytesText() const;
  void setSender(const QString& number);
  QString sender() const;
  void send();
  void reset();
  void deleteRecipients(const std::vector<std::size_t>& rows);
  // History tab: the entries shown, newest first.
  const std::vector<sms::HistoryEntry>& history() const { return history_; }
  // Adds the recipients of the entries and takes the text of the first.
  void takeFromHistory(const std::vector<std::size_t>& rows);
  void deleteHistoryEntries(const std::vector<std::size_t>& rows);
  // Address tab: the members listed for a name search ("" lists all).
  void findPersons(const QString& name);
  void addMember(int row);
  // The members of a group ("" everyone) under an initial-consonant tab (0 all).
  void showGroup(const std::string& groupId, int tab = 0);
  QStringList memberNames() const;
  // "그룹전체추가(&C)": the mobile numbers of every member of the group.
  void addGroupMembers(const std::string& groupId);
  // The names suggested while a name is typed (and shown under the box).
  QStringList suggestNames(const QString& typed);
  // History tab: the lines suggested for a search text, and the jump to one.
  QStringList suggestHistory(const QString& typed);
  void jumpToHistory(int suggestion);
  int currentHistoryRow() const;
  // Drags: what a member row, a history row or a group carries, and its drop
  // on the recipient grid.
  QMimeData* memberDrag(int row) const;
  QMimeData* historyDrag(int row) const;
  QMimeData* groupDrag(const std::string& groupId) const;
  void dropOnRecipients(const QMimeData& data);
  // The contact editor for the number of a recipient without a name.
  void addContactFor(int row);
  // "생활 정보 안내": the information pages (exchange rates, weather, an
  // English dictionary, the post office, the map around the user's address).
  enum InfoPage { kExchange = 0, kWeather, kDictionary, kPostOffice, kMyMap, kInfoPages };
  static const char* infoPageTitle(InfoPage page);
  // The page's address (environment DAYBOOK_INFO_<EXCHANGE|WEATHER|DICTIONARY|POST>
  // over the defaults); the map is the map page at the user's position.
  std::string infoPageUrl(InfoPage page) const;
  void openInfoPage(InfoPage page);
  // "주소록관리(&B)": the address book window; its changes show here after a save.
  void openAddressBook();
  QString statusText(int panel) const;
  void insertSpecialCharacter(const QString& character);
  // Escape: closes an open suggestion list, else the window.
  void reject() override;
  // "환경설정": the settings window on a tab; true when confirmed.
  bool openSettings(int tab);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // sms::SendView
  void showRemaining(const std::string& text) override;
  void showStatus(const std::string& text) override;
  void showProgress(const std::string& text) override;
  void warn(const std::string& text) override;
  void openAccountSettings() override;
  void loginFinished(sms::CarrierSession& session) override;
  void sendFinished(sms::CarrierSession& session, int remaining) override;
  void sendAbandoned() override;
  void resumeSend() override;

  void buildTop();
  QWidget* buildCompose();
  void addMessageRows(QGridLayout* g, QWidget* panel);
  void addSenderRow(QGridLayout* g, QWidget* panel);
  QTableWidget* buildRecipientGrid(QWidget* panel);
  QHBoxLayout* buildRowCountLine(QWidget* panel);
  void connectCompose();
  void recipientHeaderClicked(int column);
  QWidget* buildAddressPanel();
  QHBoxLayout* buildPersonFindLine(QWidget* panel);
  QTreeWidget* buildGroupTree(QWidget* panel);
  QTabBar* buildInitialTabs(QWidget* panel);
  QTableWidget* buildMemberGrid(QWidget* panel);
  QHBoxLayout* buildMemberNumbers(QWidget* panel);
  QHBoxLayout* buildMemberButtons(QWidget* panel);
  void connectAddressPanel();
  void groupMenu(const QPoint& at);
  QWidget* buildHistoryPanel();
  QHBoxLayout* buildHistoryFindLine(QWidget* panel);
  QTableWidget* buildHistoryGrid(QWidget* panel);
  QHBoxLayout* buildHistoryButtons(QWidget* panel);
  void connectHistoryPanel();
  void jumpToChosenHistory();
  void historyCellClicked(int row, int column);
  void historyCellDoubleClicked(int row, int column);
  void messageChanged();
  void refreshRecipients();
  void recipientCellChanged(int row, int column);
  void recipientCellClicked(int row, int column);
  void deleteCheckedRecipients();
  void setRowCount();
  void loadHistory();
  void showHistoryText();
  void pickSender();
  void pickSpecial();
  void startSend(const sms::SendCheck& check);
  void connectNext();
  int currentCarrier() const;
  std::size_t messageLimit() const;
  std::string nameOf(const std::string& number) const;
  std::vector<std::size_t> checkedRows(QTableWidget* grid) const;

  SmsContext& context_;
  sms::Recipients recipients_;
  std::unique_ptr<sms::SendCoordinator> coordinator_;
  std::vector<sms::HistoryEntry> history_;
  void fillTree();
  void fillMembers();
  void showMemberNumbers(int row);
  void showSuggestions(QListWidget* list, const QStringList& lines);
  std::unique_ptr<addressbook::AttendeePicker> book_;  // the address tab's view of the book
  std::vector<std::size_t> historyMatches_;
  std::vector<std::string> memberNumbers_;  // the selected member's numbers
  int memberRow_ = -1;  // history rows of the suggestions
  std::string sentText_;  // the text of the send in progress
  int rows_ = 10;
  bool filling_ = false;
  bool recipientsAscending_ = false;  // the next click on the name header flips it

  QPushButton* BtnConnect = nullptr;
  QPushButton* BtnEnv = nullptr;
  QPushButton* BtnAddress = nullptr;
  QPushButton* BtnInfo = nullptr;
  QPlainTextEdit* MemoText = nullptr;
  QLabel* LblBytes = nullptr;
  QPushButton* BtnReset = nullptr;
  QPushButton* BtnSpecial = nullptr;
  PhoneNumberEdit* EdtFrom = nullptr;
  QPushButton* BtnFromList = nullptr;
  QLabel* LblTo = nullptr;
  QTableWidget* GrdTo = nullptr;
  QPushButton* BtnDelete = nullptr;
  QLineEdit* EdtRows = nullptr;
  QPushButton* BtnRows = nullptr;
  QPushButton* BtnSend = nullptr;
  QTabWidget* Tabs = nullptr;
  QLineEdit* EdtFind = nullptr;
  QListWidget* LbSuggest = nullptr;
  QTreeWidget* TreeGroups = nullptr;
  QTabBar* TabInitials = nullptr;
  QTableWidget* GrdMembers = nullptr;
  QLabel* LblMember = nullptr;
  QCheckBox* ChkNumber[3] = {nullptr, nullptr, nullptr};
  QLineEdit* EdtHistoryFind = nullptr;
  QListWidget* LbHistorySuggest = nullptr;
  QTableWidget* GrdHistory = nullptr;
  QPlainTextEdit* MemoHistory = nullptr;
  QLabel* LblHistoryBytes = nullptr;
  QLabel* Status[3] = {nullptr, nullptr, nullptr};
  QTimer* Clock = nullptr;
};

// Opens the window modally with one recipient (when a number is given) and
// the text (when given).
void openSmsWindow(SmsContext& context, QWidget* owner, const std::string& name, const std::string& number,
                   const std::string& text);
// The same with several recipients (an event's attendees).
void openSmsWindowForList(SmsContext& context, QWidget* owner,
                          const std::vector<std::pair<std::string, std::string>>& recipients, const std::string& text);

// The compose window for one person, as the address book opens it.
class SmsWindows : public SmsOpener {
 public:
  explicit SmsWindows(SmsContext& context) : context_(context) {}
  void openSms(QWidget* owner, const std::string& name, const std::string& mobile) override {
    openSmsWindow(context_, owner, name, mobile, {});
  }

 private:
  SmsContext& context_;
};

// The window for the main window's "문자": the attendees with a mobile number
// in the address book, or else the user's own mobile number, and the text.
void openSmsWindowForDraft(SmsContext& context, QWidget* owner, const views::SmsDraft& draft);
// The recipients such a draft starts with.
std::vector<std::pair<std::string, std::string>> draftRecipients(const SmsContext& context,
                                                                 const views::SmsDraft& draft);

}  // namespace ui

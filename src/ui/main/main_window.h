// The main window: skinned, borderless, 1008 x 625, with the tool rows, the
// month calendar, the calendar tree, the schedule grid and the detail pane.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>
#include <memory>

#include "app/lock_password.h"
#include "ui/common/skinned_window.h"
#include "ui/main/item_commands.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QFrame;
class QMenu;
class QTimer;

namespace ui {

class MailWatch;
struct MailServices;
class MainViews;
class MonthCalendar;
class ReminderController;
class TrayController;
class VideoPlayer;
class ScheduleController;
class TreeController;
class MonthSource;
class ProportionalResizer;

// The compact view as the main window sees it (the view itself lives in
// src/ui/simple and registers with setCompactView).
class CompactView {
 public:
  virtual ~CompactView() = default;
  // Takes the main window's place, showing the month of `date`.
  virtual void showInstead(double date) = 0;
  virtual void hideView() = 0;
  virtual bool viewShown() const = 0;
  virtual void bringToFront() = 0;
  // Builds its month again (after a change it started).
  virtual void refreshMonth() = 0;
  // A command started from its menu is running.
  virtual bool actionRunning() const = 0;
  // The day its menu or its click chose for new entries (0: none).
  virtual double pickedDate() const = 0;
};

class MainWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 1008;
  static constexpr int kClientHeight = 625;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Brings the window back from the tray or from behind other windows
  // (a second copy of the program asks for this).
  void restoreFromTray();
  // The exit action: writes the settings and ends the application.
  void exitAction();
  bool hasTrayIcon() const;
  // The address book "주소록", shown modally ("주소록", tray "주소록(&A)").
  void openAddressBook();
  // The reminders, the briefing and the notices.
  ReminderController* reminders() const { return reminders_; }
  // The tray icon and its menu (the menu exists without a tray too).
  TrayController* tray() const { return tray_; }
  // The compact view; its button works from then on.
  void setCompactView(CompactView* view);
  // A second copy asked for the window: back from the tray, in front of the
  // other windows until the next reminder tick.
  void activate();
  bool topmostAfterActivation() const { return topmostAfterActivation_; }
  // "간편 보기": the compact view takes the window's place.
  void switchToCompact();
  // "오늘": the week briefing, or a message when the week is empty.
  void todayClick();
  // The settings window.
  void openSettings();
  // "지금 동기화" (tray and settings window) works from now on.
  void setSyncAvailable(bool available);
  // The desktop session ends (or the application quits): the exit action
  // runs once; the session is never refused and no shutdown is asked for.
  void sessionEnding();
  // Where the month views read their entries (the compact view shares it).
  MonthSource* monthSource() const { return monthSource_.get(); }
  // The upkeep pass ended: today's month, every year in the list.
  void upkeepFinished();
  // The month calendar's shown date.
  double shownDate() const;
  // The day new events and tasks start on: the one chosen in the compact
  // view while a command from it runs, else the main calendar's (0: none).
  double pickedDate() const;
  // Google accepted a new or changed item: it becomes the current item and
  // the views move to it (the compact view's own command refreshes that view).
  void itemWritten(const std::string& itemId, bool created);
  // The current item's row is selected 100 ms from now (once, however often asked).
  void selectCurrentItemLater();
  static constexpr int kSelectDelayMs = 100;
  // The diary window "나의 일기장", shown modally ("일기장", tray "다이어리(&D)").
  void openDiary();
  // Lock mode: the window becomes a video player until the Google password is given.
  bool isLocked() const { return locked_; }
  // The tree, the schedule list, the detail pane and their commands.
  MainViews* views() const { return views_; }
  // The lock mode's video player and its list.
  VideoPlayer* player() const { return player_; }
  // The mail watch: "메일", the tray's "메일(&M)" and the mail timer work once
  // the program gives its servers (the tray, the sound and the calendar list
  // are filled in here when not given).
  void setMailServices(MailServices services);
  MailWatch* mailWatch() const { return mail_; }
  // Another account signed in: the player stops, the tree and lists empty.
  void resetForAccount();

  // The hint of buttons whose feature is not there yet.
  static constexpr const char* kNotReadyHint = kNotReadyText;

 public slots:
  // The log-in button (another account); off while a sign-in runs.
  void setLoginEnabled(bool on);
  // A sign-in to Google proved the account: a lock whose password was
  // forgotten comes off.
  void unlockAfterSignIn();

 signals:
  // The log-in button was pressed: sign in with another account.
  void loginRequested();
  void exitRequested();
  // "지금 동기화": read what changed on Google now.
  void syncRequested();
  // The settings window was confirmed: the new values are in app::settings().
  void settingsChanged();
  // Lock mode turned on: the selected video starts.
  void lockVideoStartRequested();
  // Lock mode left: the embedded player stops.
  void playerStopRequested();
  // The lock password was forgotten: a sign-in to Google unlocks instead.
  void signInToUnlockRequested();

 protected:
  void closeButtonClicked() override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void toggleMaximised() override;

 private:
  // Upper tool row.
  QToolButton* BtnListAdd = nullptr;
  QPushButton* BtnListDel = nullptr;
  QComboBox* CbYear = nullptr;
  QPushButton* BtnToday = nullptr;
  QPushButton* BtnDiary = nullptr;
  QPushButton* BtnAddress = nullptr;
  QPushButton* BtnMail = nullptr;
  QToolButton* BtnEnv = nullptr;
  QLineEdit* EdSearch = nullptr;
  QListWidget* LstSuggest = nullptr;
  QToolButton* BtnFind = nullptr;
  QLabel* LblPlan = nullptr;
  QToolButton* BtnItemAdd = nullptr;
  QPushButton* BtnItemEdit = nullptr;
  QPushButton* BtnItemDel = nullptr;
  QPushButton* BtnSms = nullptr;
  // Panes.
  QFrame* PnlMain = nullptr;
  MonthCalendar* ImgSchedule = nullptr;
  QTreeWidget* TvList = nullptr;
  QFrame* SplVertical = nullptr;
  QTableWidget* HygPlan = nullptr;
  QFrame* SplHorizontal = nullptr;
  QTextBrowser* MemDetail = nullptr;
  QFrame* PnlVideo = nullptr;
  // Lower row.
  QPushButton* BtnSimple = nullptr;
  QPushButton* BtnExit = nullptr;
  QPushButton* BtnLogin = nullptr;
  QPushButton* BtnYoutube = nullptr;
  QCheckBox* ChkLock = nullptr;
  // Shown in lock mode only.
  QComboBox* CbSongs = nullptr;
  QCheckBox* ChkNext = nullptr;
  QPushButton* BtnYoutubeTop = nullptr;

  void createToolRow();
  void createPanes();
  void createLowerRow();
  void createViews();
  void connectCommands();
  void connectMonthCalendar();
  void loadHolidaysInBackground();
  void holidaysArrived();
  void nameWidgets();
  // Disables a control whose feature is missing, saying so in its hint.
  static void markNotReady(QWidget* control);
  // The list and item commands are on where the command sink offers them.
  void updateCommandButtons();
  void createTrayIcon();
  void createReminders();
  void remindersRunning();
  void selectCurrentItem();
  void trayClicked();
  void placeExitButton();
  void ChkLockClick(bool checked);
  void enterLockMode();
  bool askUnlock();
  // Asks for a lock password when none is set; false when the user gave none.
  bool ensureLockPassword();
  void leaveLockMode();
  void placeLockControls();
  QList<QWidget*> lockHiddenControls() const;
  QList<QWidget*> lockShownControls() const;

  ProportionalResizer* resizer_ = nullptr;
  MainViews* views_ = nullptr;
  TreeController* tree_ = nullptr;
  ScheduleController* schedule_ = nullptr;
  bool calendarsPresent_ = false;
  bool rowsPresent_ = false;
  std::unique_ptr<MonthSource> monthSource_;
  TrayController* tray_ = nullptr;
  VideoPlayer* player_ = nullptr;
  ReminderController* reminders_ = nullptr;
  CompactView* compact_ = nullptr;
  MailWatch* mail_ = nullptr;
  QTimer* TmrSelect = nullptr;
  bool topmostAfterActivation_ = false;
  bool exiting_ = false;
  bool locked_ = false;
  bool unlockBySignIn_ = false;
  app::UnlockAttempts unlockAttempts_;
  bool syncAvailable_ = false;
  QList<QPointer<QWidget>> hiddenByLock_;
};

// The program's version text shown in the tray hint.
QString programVersion();

}  // namespace ui

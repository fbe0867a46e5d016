/*
 * Builds the main window from widgets at fixed positions, hands the tree, grid, detail pane and
 * search controls to MainViews, and joins the month calendar, reminders, tray, video player and
 * mail watch around it. The construction order matters: the panes exist before createViews, views_
 * and monthSource_ before createReminders, and the tray before the reminders connect to it. Button
 * states follow the command sink's offers through updateCommandButtons, and writes the server
 * accepted reach the month calendar and the reminders through MainViews signals. Closing only
 * hides the window; exitAction saves the settings, emits exitRequested and quits. Lock mode hides
 * the working controls behind the video panel until a password or a sign-in unlocks it.
 */
#include "ui/main/main_window.h"

#include <chrono>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QWindow>
#include <QTableWidget>
#include <QTimer>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <thread>
#include <utility>

#include "app/event_extra.h"
#include "app/folders.h"
#include "app/settings.h"
#include "base/ini.h"
#include "calendar/holidays.h"
#include "calendar/year_index.h"
#include "sync/cache_patch.h"
#include "sync/cache_store.h"
#include "ui/common/env_window.h"
#include "ui/common/message.h"
#include "ui/common/notice_sound.h"
#include "ui/common/proportional_resizer.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"
#include "ui/common/unlock_window.h"
#include "ui/media/video_player.h"
#include "ui/addressbook/address_window.h"
#include "ui/diary/diary_window.h"
#include "ui/mail/mail_alarm_window.h"
#include "ui/mail/mail_watch_timer.h"
#include "ui/main/calendar_tree.h"
#include "ui/main/detail_pane.h"
#include "ui/main/main_views.h"
#include "ui/month/month_calendar.h"
#include "ui/month/month_source.h"
#include "ui/main/reminder_controller.h"
#include "ui/main/tray_controller.h"
#include "ui/main/schedule_list.h"
#include "views/briefing.h"

#ifndef DAYBOOK_VERSION
#define DAYBOOK_VERSION "0.1.0"
#endif

namespace ui {
namespace {

// The top of the upper tool row, the height of every button, and the top of the lower row, in the
// client size kClientWidth by kClientHeight that the resizer starts from.
constexpr int kToolTop = 37;
constexpr int kButtonHeight = 25;
constexpr int kLowerTop = 581;

QString programCaption() { return QStringLiteral("하루빛"); }

QPushButton* textButton(const QString& text, QWidget* parent, int x, int y, int w,
                        const QString& hint = {}) {
  auto* b = new QPushButton(text, parent);
  b->setFont(koreanFont(9));
  b->setGeometry(x, y, w, kButtonHeight);
  // Tab focus only: clicking one of these buttons leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::TabFocus);
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

QToolButton* dropDownButton(const QString& text, QWidget* parent, int x, int w,
                            const QString& icon) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setFont(koreanFont(9));
  b->setIcon(QIcon(loadPixmap(icon)));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // InstantPopup opens the menu on any click, so these buttons carry no click action of their own.
  b->setPopupMode(QToolButton::InstantPopup);
  b->setMenu(new QMenu(b));
  b->setGeometry(x, kToolTop, w, kButtonHeight);
  return b;
}

QToolButton* pictureButton(const QString& icon, const QString& hint, QWidget* parent, int x, int y,
                           int w, int h) {
  auto* b = new QToolButton(parent);
  b->setIcon(QIcon(loadPixmap(icon)));
  b->setToolTip(hint);
  b->setGeometry(x, y, w, h);
  return b;
}

QFrame* panel(QWidget* parent, const QRect& geometry) {
  auto* f = new QFrame(parent);
  f->setGeometry(geometry);
  return f;
}

}  // namespace

// DAYBOOK_VERSION comes from the build; the fallback above applies when it is not defined.
QString programVersion() { return QStringLiteral(DAYBOOK_VERSION); }

MainWindow::MainWindow(QWidget* parent)
    : SkinnedWindow(programCaption(), kMainBarColour, kMainClientColour,
                    kMinimise | kMaximise | kClose, parent) {
  setObjectName(QStringLiteral("TFrmMain"));
  setPaintedTitle(QStringLiteral("데이북"));
  setResizable(true);
  setFont(koreanFont(9));
  resize(kClientWidth, kClientHeight);
  closeButton()->setToolTip(QStringLiteral("종료"));
  // The window starts 10 px from the top and from the right edge of the primary screen's free
  // area; on a 1920 px wide area its left edge sits at 1920 minus kClientWidth minus 10.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().width() - kClientWidth - 10, 10);

  createToolRow();
  createPanes();
  createLowerRow();
  createViews();
  nameWidgets();

  resizer_ = new ProportionalResizer(this, QSize(kClientWidth, kClientHeight));
  // The title bar's own buttons are left out of the proportional resizing.
  for (QWidget* w : {static_cast<QWidget*>(minimiseButton()),
                     static_cast<QWidget*>(maximiseButton()), static_cast<QWidget*>(closeButton())})
    resizer_->exclude(w);
  // The window can shrink to three quarters of its design size in each direction.
  setMinimumSize(kClientWidth * 3 / 4, kClientHeight * 3 / 4);
  createTrayIcon();
  createReminders();
  // The end of the desktop session runs the exit action and lets the
  // session end; nothing here refuses it or asks for a shutdown.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { sessionEnding(); });
  // aboutToQuit also calls sessionEnding; after exitAction has set exiting_, that second call does
  // nothing.
  connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::sessionEnding);
}

MainWindow::~MainWindow() {
  // The attributes of events survive the run; an empty list keeps the file.
  app::eventExtras().save(app::programFolder() + "plan.dat");
}

// Tests and style sheets find the controls by these names.
void MainWindow::nameWidgets() {
  const std::pair<QWidget*, const char*> names[] = {{BtnListAdd, "BtnListAdd"},
                                                    {BtnListDel, "BtnListDel"},
                                                    {CbYear, "CbYear"},
                                                    {BtnToday, "BtnToday"},
                                                    {BtnDiary, "BtnDiary"},
                                                    {BtnAddress, "BtnAddress"},
                                                    {BtnMail, "BtnMail"},
                                                    {BtnEnv, "BtnEnv"},
                                                    {EdSearch, "EdSearch"},
                                                    {LstSuggest, "LstSuggest"},
                                                    {BtnFind, "BtnFind"},
                                                    {LblPlan, "LblPlan"},
                                                    {BtnItemAdd, "BtnItemAdd"},
                                                    {BtnItemEdit, "BtnItemEdit"},
                                                    {BtnItemDel, "BtnItemDel"},
                                                    {BtnSms, "BtnSms"},
                                                    {ImgSchedule, "ImgSchedule"},
                                                    {TvList, "TvList"},
                                                    {SplVertical, "SplVertical"},
                                                    {HygPlan, "HygPlan"},
                                                    {SplHorizontal, "SplHorizontal"},
                                                    {MemDetail, "MemDetail"},
                                                    {PnlVideo, "PnlVideo"},
                                                    {BtnSimple, "BtnSimple"},
                                                    {BtnExit, "BtnExit"},
                                                    {BtnLogin, "BtnLogin"},
                                                    {BtnYoutube, "BtnYoutube"},
                                                    {ChkLock, "ChkLock"},
                                                    {CbSongs, "CbSongs"},
                                                    {ChkNext, "ChkNext"},
                                                    {BtnYoutubeTop, "BtnYoutubeTop"}};
  // Every entry must point at a created widget, so this runs after the three create steps and
  // createViews.
  for (const auto& [widget, name] : names) widget->setObjectName(QString::fromLatin1(name));
}

void MainWindow::createToolRow() {
  // Each control of the row starts 2 px after the previous one ends, e.g. the delete button at 10
  // + 78 + 2 = 90.
  BtnListAdd = dropDownButton(QStringLiteral(" 추가"), this, 10, 78, QStringLiteral("IMAGE_ADD"));
  BtnListDel = textButton(QStringLiteral("삭제"), this, 90, kToolTop, 55);
  CbYear = new QComboBox(this);
  CbYear->setFont(koreanFont(9));
  // The order of the entries is relied on: index 0 is the one upkeepFinished and itemWritten
  // choose.
  CbYear->addItems({QStringLiteral("전체"), QStringLiteral("올해"), QStringLiteral("작년이전"),
                    QStringLiteral("내년이후")});
  CbYear->setGeometry(147, kToolTop, 68, kButtonHeight);
  BtnToday = textButton(QStringLiteral("오늘"), this, 217, kToolTop, 55);
  BtnDiary = textButton(QStringLiteral("일기장"), this, 274, kToolTop, 66);
  BtnAddress = textButton(QStringLiteral("주소록"), this, 342, kToolTop, 66);
  BtnMail = textButton(QStringLiteral("메일"), this, 410, kToolTop, 55);
  BtnEnv = pictureButton(QStringLiteral("IMAGE_CONFIGURE"), QStringLiteral("환경설정"), this, 467,
                         kToolTop, 23, kButtonHeight);
  EdSearch = new QLineEdit(this);
  EdSearch->setFont(koreanFont(9));
  // At kToolTop + 2 with height 21 the edit sits centred in the 25 px row, 2 px above and below.
  EdSearch->setGeometry(521, kToolTop + 2, 164, 21);
  EdSearch->setStyleSheet(QStringLiteral("QLineEdit:focus { background: rgb(223,254,143); }"));
  LstSuggest = new QListWidget(this);
  // The suggestion list lies just under the search edit and stays hidden until the schedule
  // controller fills and shows it.
  LstSuggest->setGeometry(521, 58, 163, 99);
  LstSuggest->hide();
  BtnFind = pictureButton(QStringLiteral("IMAGE_SEARCH"), QStringLiteral("일정 찾기"), this, 686,
                          kToolTop, 23, kButtonHeight);
  LblPlan = new QLabel(QStringLiteral("일정:"), this);
  LblPlan->setFont(koreanFont(9));
  LblPlan->setGeometry(715, kToolTop, 34, kButtonHeight);
  BtnItemAdd = dropDownButton(QStringLiteral(" 추가"), this, 749, 78, QStringLiteral("IMAGE_ADD"));
  BtnItemEdit = textButton(QStringLiteral("수정"), this, 829, kToolTop, 55);
  BtnItemDel = textButton(QStringLiteral("삭제"), this, 886, kToolTop, 55);
  BtnSms = textButton(QStringLiteral("문자"), this, 943, kToolTop, 55);
  connect(BtnDiary, &QPushButton::clicked, this, &MainWindow::openDiary);
  connect(BtnAddress, &QPushButton::clicked, this, &MainWindow::openAddressBook);
  connect(BtnEnv, &QToolButton::clicked, this, &MainWindow::openSettings);
  // The mail watch works once the program gives its servers (setMailServices).
  mail_ = new MailWatch(BtnMail, this);
  connect(BtnMail, &QPushButton::clicked, mail_, &MailWatch::BtnMailClick);
  // The mail button starts off with the not-ready hint; setMailServices later clears the hint.
  markNotReady(BtnMail);
}

void MainWindow::createPanes() {
  // PnlVideo below has the same rectangle, so in lock mode it covers the working panes exactly.
  PnlMain = panel(this, QRect(9, 67, 989, 509));
  PnlMain->setObjectName(QStringLiteral("PnlMain"));
  PnlMain->setStyleSheet(
      QStringLiteral("#PnlMain { background: white; border: 1px solid rgb(200,200,200); }"));
  ImgSchedule = new MonthCalendar(PnlMain);
  ImgSchedule->setGeometry(10, 10, 225, 243);
  TvList = new CalendarTree(PnlMain);
  TvList->setGeometry(10, 253, 225, 246);
  // Thin 2 px strips separate the panes: the grid starts at x 237 = 235 + 2 and the detail pane at
  // y 399 = 397 + 2.
  SplVertical = panel(PnlMain, QRect(235, 10, 2, 489));
  SplVertical->setStyleSheet(QStringLiteral("background: rgb(220,220,220);"));
  HygPlan = new ScheduleGrid(PnlMain);
  HygPlan->setGeometry(237, 10, 740, 387);
  SplHorizontal = panel(PnlMain, QRect(237, 397, 740, 2));
  SplHorizontal->setStyleSheet(QStringLiteral("background: rgb(220,220,220);"));
  MemDetail = new DetailPane(PnlMain);
  MemDetail->setGeometry(237, 399, 740, 98);
  PnlVideo = panel(this, QRect(9, 67, 989, 509));
  PnlVideo->hide();
}

void MainWindow::createViews() {
  TreeController::Widgets tree;
  tree.window = this;
  // TvList, HygPlan and MemDetail were created with these exact types in createPanes, so the
  // downcasts hold.
  tree.tree = static_cast<CalendarTree*>(TvList);
  tree.listAdd = BtnListAdd;
  ScheduleController::Widgets schedule;
  schedule.window = this;
  schedule.grid = static_cast<ScheduleGrid*>(HygPlan);
  schedule.detail = static_cast<DetailPane*>(MemDetail);
  schedule.search = EdSearch;
  schedule.suggestions = LstSuggest;
  schedule.year = CbYear;
  schedule.itemAdd = BtnItemAdd;
  schedule.itemEdit = BtnItemEdit;
  // MainViews builds both controllers; tree_ and schedule_ only point into it.
  views_ = new MainViews(tree, schedule, this);
  tree_ = &views_->tree();
  schedule_ = &views_->schedule();
  // The grid draws its rows with the tree's pictures, so a list shows the same picture in both.
  static_cast<ScheduleGrid*>(HygPlan)->setPictures(&static_cast<CalendarTree*>(TvList)->pictures());
  // Both connect steps need tree_ and schedule_, set just above.
  connectCommands();
  connectMonthCalendar();
}

void MainWindow::connectCommands() {
  QMenu* listMenu = BtnListAdd->menu();
  listMenu->addAction(QStringLiteral("캘린더(&C)"), QKeySequence(QStringLiteral("Ctrl+Ins")), tree_,
                      &TreeController::addCalendar);
  listMenu->addAction(QStringLiteral("일정(&T)"), QKeySequence(QStringLiteral("Shift+Ins")), tree_,
                      &TreeController::addTaskList);
  BtnItemAdd->menu()->setFont(koreanFont(9));
  BtnItemAdd->menu()->addActions(schedule_->addActions());

  connect(BtnListDel, &QPushButton::clicked, tree_, &TreeController::deleteList);
  connect(BtnItemEdit, &QPushButton::clicked, schedule_, &ScheduleController::editCurrentRow);
  connect(BtnItemDel, &QPushButton::clicked, schedule_, &ScheduleController::deleteChecked);
  connect(BtnSms, &QPushButton::clicked, schedule_, &ScheduleController::sendSms);
  connect(BtnFind, &QToolButton::clicked, schedule_, &ScheduleController::find);

  // Each flag keeps what the last signal said, and updateCommandButtons combines it with the
  // sink's offers.
  connect(tree_, &TreeController::calendarsPresent, this, [this](bool present) {
    calendarsPresent_ = present;
    updateCommandButtons();
  });
  connect(schedule_, &ScheduleController::rowsShown, this, [this](bool any) {
    rowsPresent_ = any;
    updateCommandButtons();
  });
  connect(tree_, &TreeController::itemsLoadingFinished, this, [this] { setLoginEnabled(true); });
  // A new sink can change what is offered, so the buttons are worked out again.
  connect(views_, &MainViews::commandSinkChanged, this, &MainWindow::updateCommandButtons);
  // At this point the default sink offers nothing, so every command control starts off with the
  // not-ready hint.
  updateCommandButtons();
}

void MainWindow::markNotReady(QWidget* control) {
  control->setEnabled(false);
  const QString hint = QString::fromUtf8(kNotReadyHint);
  // The hint is added on a new line after any tooltip the control already has.
  control->setToolTip(control->toolTip().isEmpty() ? hint
                                                   : control->toolTip() + QLatin1Char('\n') + hint);
}

// A button is on when its command has something to act on and the sink
// offers it; one that is off for want of the feature says so in its hint.
void MainWindow::updateCommandButtons() {
  const CommandHandlers& handlers = views_->handlers();
  const auto follow = [](QWidget* control, bool offered, bool applicable) {
    control->setEnabled(offered && applicable);
    // The tooltip is replaced, not added to: an offered control loses its tooltip, and an
    // unoffered one shows the hint alone.
    control->setToolTip(offered ? QString() : QString::fromUtf8(kNotReadyHint));
  };
  // Example: a sink that offers DeleteItems while no rows are shown leaves the item delete button
  // off with an empty tooltip.
  follow(BtnListAdd, handlers.offers(ItemCommand::AddList), true);
  follow(BtnListDel, handlers.offers(ItemCommand::DeleteList), calendarsPresent_);
  follow(BtnItemAdd, handlers.offers(ItemCommand::AddItem), true);
  follow(BtnItemEdit, handlers.offers(ItemCommand::EditItem), rowsPresent_);
  follow(BtnItemDel, handlers.offers(ItemCommand::DeleteItems), rowsPresent_);
  follow(BtnSms, handlers.offers(ItemCommand::SendSms), true);
  // The tree's context menu follows the same offers as the buttons.
  static_cast<CalendarTree*>(TvList)->setMenuCommands(handlers.offers(ItemCommand::EditList),
                                                      handlers.offers(ItemCommand::AddList),
                                                      handlers.offers(ItemCommand::DeleteList));
  // The schedule controller sets its own commands from the same handlers.
  schedule_->updateOfferedCommands();
}

void MainWindow::setLoginEnabled(bool on) {
  BtnLogin->setEnabled(on);
  // tray_ may still be null here, since the tray is created after the views.
  if (tray_) tray_->ActLogin->setEnabled(on);
}

void MainWindow::connectMonthCalendar() {
  // The bundled holidays fill the list only when it is empty; a download may replace them later.
  if (calendar::holidayList().empty()) calendar::holidayList() = calendar::bundledHolidays();
  loadHolidaysInBackground();
  // The month source asks for the store on each use, so it follows a store opened or replaced
  // later.
  monthSource_ = std::make_unique<StoreMonthSource>([this] { return views_->store(); });
  ImgSchedule->setSource(monthSource_.get());
  ImgSchedule->showMonth(base::now());
  connect(BtnToday, &QPushButton::clicked, this, &MainWindow::todayClick);
  connect(ImgSchedule, &MonthCalendar::daySelected, this,
          [this](double, const QStringList& itemIds) {
            std::vector<std::string> ids;
            for (const QString& id : itemIds) ids.push_back(id.toStdString());
            // The items of the picked day are marked in the schedule list.
            schedule_->markItems(ids);
          });
  connect(ImgSchedule, &MonthCalendar::newEventRequested, schedule_,
          [this] { schedule_->addEvent(); });
  connect(ImgSchedule, &MonthCalendar::dayMenuRequested, schedule_,
          [this](double, const QStringList& itemIds, const QPoint& at) {
            std::vector<std::string> ids;
            for (const QString& id : itemIds) ids.push_back(id.toStdString());
            schedule_->showDayMenu(ids, at);
          });
  // The loaded items are indexed afresh: the shown month gets its marks.
  connect(tree_, &TreeController::itemsLoadingFinished, ImgSchedule, &MonthCalendar::refresh);
  // After an accepted write the year index is built again with the change;
  // a change started from the compact view refreshes that view instead.
  connect(views_, &MainViews::itemsChangedOnServer, this, [this] {
    // The cached year index is dropped so the next refresh builds it again from the changed items.
    if (gsync::CacheStore* store = views_->store()) gsync::dropYearIndex(store->folder());
    if (reminders_) reminders_->dropIndexes();
    if (compact_ && compact_->actionRunning())
      compact_->refreshMonth();
    else
      ImgSchedule->refresh();
  });
}

// The program's web server may be slow or unreachable: the bundled list
// serves meanwhile, and the downloaded one replaces it when it arrives.
void MainWindow::loadHolidaysInBackground() {
  // Without DAYBOOK_WEB_BASE, or with it empty, nothing is downloaded and the bundled list stays.
  const QByteArray webBase = qgetenv("DAYBOOK_WEB_BASE");
  if (webBase.isEmpty()) return;
  static bool started = false;  // once per run, like the list itself
  if (started) return;
  started = true;
  // The worker may finish after the window is gone; the list is still set, and holidaysArrived
  // runs only while the window exists.
  QPointer<MainWindow> self(this);
  std::thread([self] {
    std::vector<calendar::Holiday> list = calendar::loadHolidays();
    // Queued on the application object, so the list is assigned and the views refreshed on the GUI
    // thread, not in the worker.
    QMetaObject::invokeMethod(
        qApp,
        [self, list = std::move(list)]() mutable {
          calendar::holidayList() = std::move(list);
          if (self) self->holidaysArrived();
        },
        Qt::QueuedConnection);
  }).detach();
}

void MainWindow::holidaysArrived() {
  // Year indexes made with the bundled list name the old holidays.
  if (gsync::CacheStore* store = views_->store()) gsync::dropYearIndex(store->folder());
  if (reminders_) reminders_->dropIndexes();
  ImgSchedule->refresh();
  // The compact view refreshes its month only while it is shown.
  if (compact_ && compact_->viewShown()) compact_->refreshMonth();
}

void MainWindow::createLowerRow() {
  BtnSimple = textButton(QStringLiteral("간편 보기"), this, 10, kLowerTop, 85,
                         QStringLiteral("간단화면으로"));
  // Centred in the design width, e.g. (kClientWidth - 74) / 2; placeExitButton centres it again on
  // every resize.
  BtnExit = textButton(QStringLiteral("종료(&X)"), this, (kClientWidth - 74) / 2, kLowerTop, 74);
  connect(BtnExit, &QPushButton::clicked, this, &MainWindow::exitAction);
  BtnLogin = textButton(QStringLiteral("로그인"), this, 797, kLowerTop, 66);
  BtnLogin->setEnabled(false);  // enabled once the items are loaded
  connect(BtnLogin, &QPushButton::clicked, this, &MainWindow::loginRequested);
  BtnYoutube = textButton(QStringLiteral("유튜브관리"), this, 865, kLowerTop, 85,
                          QStringLiteral("재생할 비디오 관리"));
  ChkLock = new QCheckBox(QStringLiteral("잠금"), this);
  ChkLock->setFont(koreanFont(9));
  ChkLock->setGeometry(955, kLowerTop, 50, kButtonHeight);
  connect(ChkLock, &QCheckBox::clicked, this, &MainWindow::ChkLockClick);

  CbSongs = new QComboBox(this);
  CbSongs->setGeometry(505, kToolTop, 338, kButtonHeight);
  // CbSongs, ChkNext and BtnYoutubeTop are hidden here and appear only in lock mode, through
  // lockShownControls.
  CbSongs->hide();
  ChkNext = new QCheckBox(QStringLiteral("연속재생"), this);
  ChkNext->setFont(koreanFont(9));
  ChkNext->setGeometry(846, kToolTop, 66, kButtonHeight);
  // The auto-play box starts from the settings, and exitAction writes it back.
  ChkNext->setChecked(app::settings().autoPlay);
  ChkNext->hide();
  BtnYoutubeTop = textButton(QStringLiteral("유튜브관리"), this, 913, kToolTop, 85,
                             QStringLiteral("재생할 비디오 관리"));
  BtnYoutubeTop->hide();
  // The compact view registers itself (setCompactView) before the button works.
  connect(BtnSimple, &QPushButton::clicked, this, &MainWindow::switchToCompact);
  markNotReady(BtnSimple);

  // The player reads locked_ through the function each time, so it sees the current lock state.
  player_ = new VideoPlayer(CbSongs, ChkNext, PnlVideo, [this] { return locked_; }, this);
  player_->loadAtStart(app::programFolder());
  // These callbacks are set before the tray and the reminders exist; each checks for them when
  // called.
  player_->saveBusy = [this](bool on, const QString& text) {
    if (tray_) tray_->busyIndication(on, text);
  };
  player_->saveNotice = [this](const QStringList& lines) {
    if (reminders_) reminders_->showNotice(lines, false);
  };
  player_->saveBalloon = [this](const QString& text) {
    if (tray_) tray_->announce(text);
  };
  for (QPushButton* button : {BtnYoutube, BtnYoutubeTop})
    connect(button, &QPushButton::clicked, this, [this] { player_->BtnSongClick(this); });
}

void MainWindow::createTrayIcon() {
  tray_ = new TrayController(this);
  connect(tray_, &TrayController::openRequested, this, &MainWindow::restoreFromTray);
  connect(tray_, &TrayController::singleClicked, this, &MainWindow::trayClicked);
  // The tray menu stays reachable while the window is locked; what would open
  // the user's data over the locked player waits for the unlock.
  auto unlessLocked = [this](QAction* action, auto command) {
    // While locked the command is refused with a warning instead of running.
    connect(action, &QAction::triggered, this, [this, command] {
      if (locked_)
        showWarning(this, QStringLiteral("잠금 모드에서는 쓸 수 없습니다.\r\n먼저 잠금을 해제하세요."));
      else
        command();
    });
  };
  unlessLocked(tray_->ActLogin, [this] { emit loginRequested(); });
  unlessLocked(tray_->ActToday, [this] { todayClick(); });
  // Sync and exit stay unguarded, so both work in lock mode.
  connect(tray_->ActSync, &QAction::triggered, this, &MainWindow::syncRequested);
  unlessLocked(tray_->ActDiary, [this] { openDiary(); });
  unlessLocked(tray_->ActAddress, [this] { openAddressBook(); });
  unlessLocked(tray_->ActMail, [this] { mail_->BtnMailClick(); });
  unlessLocked(tray_->ActEnv, [this] { openSettings(); });
  connect(tray_->ActExit, &QAction::triggered, this, &MainWindow::exitAction);
}

bool MainWindow::hasTrayIcon() const { return tray_ && tray_->hasIcon(); }

void MainWindow::createReminders() {
  // The reminders read the same month source as the calendar.
  reminders_ = new ReminderController(monthSource_.get(), this);
  reminders_->setOwner(this);
  connect(reminders_, &ReminderController::briefingStarting, this,
          [this] { ImgSchedule->showMonth(base::now()); });
  connect(reminders_, &ReminderController::noticeShown, tray_, &TrayController::announce);
  connect(tray_, &TrayController::soundStopRequested, reminders_, [this] { reminders_->sound().stop(); });
  // The first reminder tick after trayClicked or activate takes the stay-on-top flag off again.
  connect(reminders_, &ReminderController::ticked, this, [this] {
    if (!topmostAfterActivation_) return;
    topmostAfterActivation_ = false;
    if (QWindow* w = windowHandle()) w->setFlag(Qt::WindowStaysOnTopHint, false);
  });
  connect(reminders_, &ReminderController::remindersRunning, this, &MainWindow::remindersRunning);
  connect(views_, &MainViews::itemsDeletedOnServer, this, [this] {
    // Before the reminders have started there is nothing of theirs to rebuild.
    if (reminders_->stage() != views::ReminderStage::NotStarted) reminders_->rebuildAfterDeletion();
  });
  connect(views_, &MainViews::itemWrittenOnServer, this, &MainWindow::itemWritten);
  TmrSelect = new QTimer(this);
  TmrSelect->setObjectName(QStringLiteral("TmrSelect"));
  TmrSelect->setSingleShot(true);
  TmrSelect->setInterval(kSelectDelayMs);
  // A single-shot timer: each selectCurrentItemLater restarts it, so only the last request within
  // the delay selects.
  connect(TmrSelect, &QTimer::timeout, this, &MainWindow::selectCurrentItem);
  // A row the user presses meanwhile wins over the pending selection.
  connect(HygPlan, &QTableWidget::cellPressed, TmrSelect, &QTimer::stop);
  connect(reminders_, &ReminderController::whatsNewClosed, this, [this] {
    app::settings().noAccountStored = false;
    // The notice announced the video list: it opens once the closing step is over.
    QMetaObject::invokeMethod(this, [this] { player_->BtnSongClick(this); }, Qt::QueuedConnection);
  });
  connect(reminders_, &ReminderController::compactSwitchDue, this, [this] {
    setLoginEnabled(true);
    // The switch happens only with a registered compact view that is not already shown, and never
    // while locked.
    if (compact_ && !compact_->viewShown() && !locked_) switchToCompact();
  });
  // The first load of the run starts the reminders with a shown briefing;
  // later loads only bring new items to them.
  connect(tree_, &TreeController::itemsLoadingFinished, this, [this] {
    // The first finished load of the run starts the reminders; each later one only drops their
    // indexes.
    if (reminders_->stage() == views::ReminderStage::NotStarted)
      reminders_->firstLoadFinished();
    else
      reminders_->dropIndexes();
    // A user new to the program hears about saving videos; closing the
    // notice opens the video list.
    if (app::settings().noAccountStored)
      reminders_->showNotice({QStringLiteral("[ 유튜브 저장 기능 추가 ]"),
                              QStringLiteral("마음에 드는 유튜브를 Mp3, Mp4로 저장해보세요.")},
                             true);
  });
}

// The first notice was closed: today's cell is chosen when its month shows.
void MainWindow::remindersRunning() {
  // todayCell is negative when today is not in the shown month, and then nothing is chosen.
  const int todayCell = ImgSchedule->monthLayout().todayCell;
  if (todayCell >= 0) ImgSchedule->dayClick(todayCell);
}

void MainWindow::todayClick() {
  // buildBriefing returns false when there is nothing to show for the week, and the matching
  // message appears instead.
  if (!reminders_->buildBriefing(true))
    showMessage(this, QString::fromUtf8(views::kNothingThisWeek));
}

void MainWindow::openSettings() {
  SettingsWindow dialog(app::settings());
  dialog.setSyncAvailable(syncAvailable_);
  connect(&dialog, &SettingsWindow::syncRequested, this, &MainWindow::syncRequested);
  connect(&dialog, &SettingsWindow::mailSettingsRequested, this, [&dialog] { editMailConditions(&dialog); });
  if (dialog.execModal()) {
    mail_->settingsChanged();
    emit settingsChanged();
  }
  // However the window closed: the calendars from the cache, or the list
  // from Google when its file is missing (nothing when they are loaded).
  tree_->reloadCalendars();
}

void MainWindow::setMailServices(MailServices services) {
  // Only the services the caller left empty get these defaults; any given one is kept.
  if (!services.announce) services.announce = [this](const QString& text) { tray_->announce(text); };
  if (!services.sound) services.sound = &reminders_->sound();
  if (!services.notice) services.notice = [this](const QString& text) { reminders_->showNotice({text}, false); };
  if (!services.calendar)
    services.calendar = [this]() -> std::optional<MailCalendar> {
      const gsync::CacheStore* store = views_->store();
      if (!store) return std::nullopt;
      // The first calendar the user can write to: others refuse new events.
      for (const auto& list : store->calendars())
        if (list && list->owned) return MailCalendar{list->id, store->timeZone()};
      return std::nullopt;
    };
  mail_->setServices(std::move(services));
  BtnMail->setToolTip(QString());
  tray_->ActMail->setEnabled(true);
  tray_->ActMail->setToolTip(QString());
}

void MainWindow::setSyncAvailable(bool available) {
  syncAvailable_ = available;
  tray_->ActSync->setEnabled(available);
  // The tray's sync entry and its hint follow the flag; openSettings passes the same flag to the
  // settings window.
  tray_->ActSync->setToolTip(available ? QString() : QStringLiteral("구글 캘린더를 읽은 뒤에 쓸 수 있습니다."));
}

void MainWindow::upkeepFinished() {
  reminders_->dropIndexes();
  // While the compact view runs an action only its month is refreshed, and the main window keeps
  // its state.
  if (compact_ && compact_->actionRunning()) {
    compact_->refreshMonth();
    return;
  }
  ImgSchedule->showMonth(base::now());
  CbYear->setCurrentIndex(0);  // "전체"
  schedule_->yearFilterChanged();
  // The last event the pass changed or created.
  if (!reminders_->currentItemId().empty() && reminders_->stage() == views::ReminderStage::Running)
    selectCurrentItemLater();
}

double MainWindow::shownDate() const { return ImgSchedule->shownDate(); }

double MainWindow::pickedDate() const {
  // The compact view's picked date wins while it runs an action, so its commands use its own day.
  if (compact_ && compact_->actionRunning()) return compact_->pickedDate();
  return ImgSchedule->pickedDate();
}

void MainWindow::itemWritten(const std::string& itemId, bool created) {
  // The id is kept even when the compact view handles the refresh, so a later selection finds it.
  reminders_->setCurrentItemId(itemId);
  if (compact_ && compact_->actionRunning()) return;  // that view refreshes itself
  gsync::CacheStore* store = views_->store();
  const gsync::ItemRecord* item = store ? store->findItem(itemId) : nullptr;
  if (!item) return;
  base::DateTime day = item->start;
  if (created) {
    // A new item may fall outside the current year filter, so the filter goes back to the first
    // entry.
    CbYear->setCurrentIndex(0);  // "전체"
    schedule_->yearFilterChanged();
    // A repeating item shows on its day of this year when it has one.
    if (const base::DateTime thisYear = calendar::firstDayOfItemThisYear(store->folder(), itemId); thisYear > 0)
      day = thisYear;
  }
  // An item without a start leaves the shown month as it was.
  if (day > 0) ImgSchedule->showMonth(day);
  // A changed item is selected only while the reminders run; a new one always.
  if (created || reminders_->stage() == views::ReminderStage::Running) selectCurrentItemLater();
}

void MainWindow::selectCurrentItemLater() { TmrSelect->start(); }

// The item is looked up by id when the timer fires: a reload in between may
// have replaced or removed it.  Its row becomes current without a mark, so
// that a later "삭제" never takes it unless the user points at it.
void MainWindow::selectCurrentItem() {
  gsync::CacheStore* store = views_->store();
  if (!store || reminders_->currentItemId().empty()) return;
  if (gsync::ItemRecord* item = store->findItem(reminders_->currentItemId())) schedule_->focusItem(item);
}

void MainWindow::setCompactView(CompactView* view) {
  compact_ = view;
  // Without a compact view the button is off and its hint says not ready.
  BtnSimple->setEnabled(view != nullptr);
  BtnSimple->setToolTip(view ? QStringLiteral("간단화면으로") : QString::fromUtf8(kNotReadyHint));
}

void MainWindow::switchToCompact() {
  if (!compact_) return;
  hide();
  // The compact view opens on the month the calendar shows.
  compact_->showInstead(ImgSchedule->shownDate());
}

// A single click on the tray icon: the compact view to the front, and the
// main window above the others (without taking the focus) until the next
// reminder tick.  A shown main window keeps its taskbar button: Qt has no
// taskbar button of the application apart from its windows' own.
void MainWindow::trayClicked() {
  if (compact_ && compact_->viewShown()) compact_->bringToFront();
  if (!isVisible() || locked_) return;
  if (QWindow* w = windowHandle()) {
    // The flag is set without activating the window, so the focus stays where it was.
    w->setFlag(Qt::WindowStaysOnTopHint, true);
    topmostAfterActivation_ = true;
  }
}

void MainWindow::activate() {
  restoreFromTray();
  raise();
  activateWindow();
  // Unlike trayClicked this also raises and activates the window; the next reminder tick again
  // drops the stay-on-top flag.
  if (QWindow* w = windowHandle()) w->setFlag(Qt::WindowStaysOnTopHint, true);
  topmostAfterActivation_ = true;
}

void MainWindow::sessionEnding() {
  if (!exiting_) exitAction();
}

// The diary reads the month's entries and item details from the same cache
// store as the month calendar.
void MainWindow::openDiary() {
  // The diary keeps its files in the diary folder under the program folder.
  DiaryWindow diary(app::programFolder() + "diary/", monthSource_.get(), [this] { return views_->store(); }, this);
  diary.execModal();
}

void MainWindow::openAddressBook() {
  AddressBookWindow book(AddressBookWindow::Options{}, this);
  book.execModal();
}

void MainWindow::restoreFromTray() {
  if (compact_ && compact_->viewShown()) {
    compact_->hideView();
    // Coming back from the compact view hides it and refreshes the month calendar.
    ImgSchedule->refresh();
  }
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::closeButtonClicked() { close(); }

void MainWindow::resetForAccount() {
  player_->stopPlayer();
  views_->resetForAccount();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Only after exitAction has set exiting_ does the window really close.
  if (exiting_) return SkinnedWindow::closeEvent(event);
  // Closing only hides the window; the exit action ends the program.  Without
  // a tray there would be no way back, so the window is minimised instead.
  event->ignore();
  if (hasTrayIcon())
    hide();
  else
    showMinimized();
}

void MainWindow::exitAction() {
  if (exiting_) return;
  app::AppSettings& s = app::settings();
  // closing is set before the settings are written.
  s.closing = true;
  // Without a settings file this whole block, the player stop included, is skipped.
  if (!s.settingsFile.empty()) {
    base::IniFile ini(s.settingsFile);
    s.autoPlay = ChkNext->isChecked();
    player_->stopPlayer();
    app::writeExitEnvironment(ini, s);
    app::saveSettingsFile(ini);
  }
  // exiting_ is set before the emit and close, so closeEvent passes on to the base class and a
  // second exitAction or sessionEnding returns at once.
  exiting_ = true;
  // Listeners such as GoogleConnection::exiting run here, before the tray, the window and the
  // application go.
  emit exitRequested();
  tray_->hideIcon();
  if (compact_) compact_->hideView();
  close();
  QApplication::quit();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  SkinnedWindow::resizeEvent(event);
  placeExitButton();
  placeLockControls();
}

void MainWindow::toggleMaximised() {
  // In lock mode the window stays maximised.
  if (locked_) return;  // the locked player stays maximised
  SkinnedWindow::toggleMaximised();
}

QList<QWidget*> MainWindow::lockHiddenControls() const {
  // The controls lock mode hides; lockShownControls lists the ones it shows.
  return {BtnListAdd, BtnListDel, CbYear,     BtnToday,   BtnDiary, BtnAddress, BtnMail,
          BtnEnv,     EdSearch,   LstSuggest, BtnFind,    LblPlan,  BtnItemAdd, BtnItemEdit,
          BtnItemDel, BtnSms,     BtnLogin,   BtnYoutube, PnlMain};
}

QList<QWidget*> MainWindow::lockShownControls() const {
  return {ChkNext, BtnYoutubeTop, CbSongs, PnlVideo};
}

void MainWindow::ChkLockClick(bool checked) {
  // clicked carries the new state; when the lock or the unlock is refused the box is put back by
  // hand.
  if (checked) {
    if (ensureLockPassword())
      enterLockMode();
    else
      ChkLock->setChecked(false);
  } else if (askUnlock()) {
    leaveLockMode();
  } else {
    ChkLock->setChecked(true);  // setChecked does not emit clicked
  }
}

void MainWindow::enterLockMode() {
  if (locked_) return;
  locked_ = true;
  hiddenByLock_.clear();
  for (QWidget* w : lockHiddenControls()) {
    // Only controls visible now are recorded, so leaving the lock shows exactly these, and a
    // hidden suggestion list stays hidden.
    if (!w->isHidden()) hiddenByLock_ << w;
    w->hide();
  }
  for (QWidget* w : lockShownControls()) w->show();
  // PnlVideo shares PnlMain's rectangle and is raised to sit on top of it.
  PnlVideo->raise();
  reminders_->setPaused(true);  // no notices over the locked player
  mail_->setPaused(true);       // nor mail subjects
  // The maximise button is disabled and the window maximised; toggleMaximised also refuses while
  // locked.
  if (maximiseButton()) maximiseButton()->setEnabled(false);
  showMaximized();
  placeLockControls();
  player_->CbSongsChange();
  // player_->CbSongsChange() runs first, and only then is lockVideoStartRequested emitted.
  emit lockVideoStartRequested();
}

namespace {
double steadySeconds() {
  // The steady clock is unaffected by changes to the wall clock, so the unlock waits cannot be
  // shortened that way.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

bool MainWindow::ensureLockPassword() {
  app::AppSettings& s = app::settings();
  // A stored hash means a password exists and the lock needs no new one.
  if (!s.lockHash.empty()) return true;
  // The dialog comes back until the two entries match and are not empty, or the user cancels.
  for (;;) {
    UnlockWindow dialog(this, UnlockWindow::Mode::SetPassword);
    const std::optional<QString> typed = dialog.execModal();
    if (!typed) return false;
    if (typed->isEmpty()) {
      showWarning(this, QStringLiteral("잠금 암호를 입력하세요."));
      continue;
    }
    if (*typed != dialog.confirmation()) {
      showWarning(this, QStringLiteral("두 암호가 같지 않습니다. 다시 입력하세요."));
      continue;
    }
    s.lockHash = app::hashLockPassword(typed->toStdString());
    // An empty hash means hashing failed, and no lock is set.
    if (s.lockHash.empty()) {
      showWarning(this, QStringLiteral("잠금 암호를 만들지 못했습니다."));
      return false;
    }
    // A hash that could not be stored still holds in memory for this run.
    if (!s.settingsFile.empty() && !app::storeLockHash(s.settingsFile, s.lockHash))
      showWarning(this, QStringLiteral("잠금 암호를 설정 파일에 저장하지 못했습니다. 이번 실행에만 적용됩니다."));
    return true;
  }
}

bool MainWindow::askUnlock() {
  const std::string& hash = app::settings().lockHash;
  // While a wait is running the dialog does not open at all.
  if (const int wait = unlockAttempts_.secondsToWait(steadySeconds()); wait > 0) {
    showWarning(this, QString::fromStdString(app::lockWaitText(wait)));
    return false;
  }
  UnlockWindow dialog(this);
  const std::optional<QString> typed = dialog.execModal();
  // The forgotten path returns false, so ChkLockClick checks the box again; accountProven later
  // reaches unlockAfterSignIn.
  if (dialog.forgotten()) {
    // A sign-in to the account in use proves the user: it unlocks and the
    // next lock asks for a new password.
    unlockBySignIn_ = true;
    emit signInToUnlockRequested();
    return false;
  }
  if (!typed) return false;
  // A failed try may start a wait, so the wait is read again to choose between the wait text and
  // the wrong-password text.
  if (!unlockAttempts_.tryUnlock(hash, typed->toStdString(), steadySeconds())) {
    const int wait = unlockAttempts_.secondsToWait(steadySeconds());
    showWarning(this, QString::fromStdString(wait > 0 ? app::lockWaitText(wait) : app::wrongLockPasswordText()));
    return false;
  }
  return true;
}

void MainWindow::unlockAfterSignIn() {
  // Only a sign-in started from the forgotten path unlocks; any other sign-in finds the flag off.
  if (!unlockBySignIn_) return;
  unlockBySignIn_ = false;
  if (!locked_) return;
  app::AppSettings& s = app::settings();
  // The hash is cleared in memory and in the file, so the next lock asks for a new password.
  s.lockHash.clear();
  if (!s.settingsFile.empty()) app::storeLockHash(s.settingsFile, {});
  leaveLockMode();
  // setChecked does not emit clicked, so ChkLockClick does not run again.
  ChkLock->setChecked(false);
}

void MainWindow::leaveLockMode() {
  if (!locked_) return;
  locked_ = false;
  for (QWidget* w : lockShownControls()) w->hide();
  // The QPointer entries skip controls deleted while the lock was on.
  for (const QPointer<QWidget>& w : std::as_const(hiddenByLock_))
    if (w) w->show();
  hiddenByLock_.clear();
  player_->stopPlayer();
  emit playerStopRequested();
  reminders_->setPaused(false);
  mail_->setPaused(false);
  if (maximiseButton()) maximiseButton()->setEnabled(true);
  showNormal();
  // The window comes back at 940 px wide, the resizer lays out the controls for that size, and the
  // window is then centred on the primary screen.
  resize(940, kClientHeight);
  resizer_->apply();
  placeExitButton();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// In lock mode the lock box sits just left of the video list.
void MainWindow::placeLockControls() {
  if (!locked_ || !ChkLock || !CbSongs) return;
  const QRect list = CbSongs->geometry();
  // Example: with the video list's left edge at x 505 and a 50 px box, the box sits at x 449.
  ChkLock->move(list.left() - ChkLock->width() - 6, list.top());
}

void MainWindow::placeExitButton() {
  if (!BtnExit || !resizer_) return;
  const QRect g = BtnExit->geometry();
  // Example: 1000 px wide with a 74 px button puts it at x 463; its height stays as it was.
  BtnExit->move((width() - g.width()) / 2, g.y());
}

}  // namespace ui

/*
 * Builds and runs the compact view, a frameless, parentless window with the month calendar, a menu
 * button, an opacity slider and a day pane. The constructor lays out the controls, connects the
 * grid's click, double click and context menu, restores the opacity, shapes the window and
 * registers it with the main window; the destructor unregisters it. The window's shape is a mask
 * built from the controls' rectangles, the calendar picture's alpha and the drawn caption's alpha.
 * Item commands started here run through runCommand, so actionRunning() reports them. The position
 * is written to the settings on each move, but only after showInstead has placed the window.
 */
#include "ui/simple/simple_window.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "app/settings.h"
#include "base/fields.h"
#include "sync/cache_store.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"
#include "ui/main/detail_pane.h"
#include "ui/main/main_views.h"
#include "ui/month/month_calendar.h"
#include "ui/month/month_grid_widget.h"
#include "ui/month/month_source.h"
#include "ui/main/schedule_controller.h"
#include "ui/main/tray_controller.h"
#include "views/item_views.h"

namespace ui {
namespace {

// Positions and rectangles are in window coordinates of the fixed 233 x 407 window.
const QColor kFrameColour{170, 173, 178};
const QPoint kPicturePos{4, 28};
const QPoint kCaptionAnchor{5, 248};
const QRect kSliderFrame{83, 1, 146, 25};
const QRect kPaneArea{4, 268, 225, 135};
constexpr int kCaptionWidth = 225;
constexpr int kOutline = 3;  // the widest outline pass reaches this far from a letter

// The slider's groove and handle states are drawn from resource images.
QString sliderStyle() {
  return QStringLiteral(
      "QSlider::groove:horizontal { border-image: url(:/images/IMAGE_SLIDERBACK.png); height: 9px; }"
      "QSlider::handle:horizontal { image: url(:/images/IMAGE_SLIDER.png); width: 14px; margin: -4px 0; }"
      "QSlider::handle:horizontal:hover { image: url(:/images/IMAGE_SLIDEROVER.png); }"
      "QSlider::handle:horizontal:pressed { image: url(:/images/IMAGE_SLIDERGRAB.png); }");
}

}  // namespace

CompactWindow::CompactWindow(MainWindow& main, MonthSource* source, StoreGetter store)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool),
      main_(main),
      source_(source),
      store_(std::move(store)) {
  setObjectName(QStringLiteral("TFrmSimple"));
  setWindowTitle(QStringLiteral("간편 보기"));
  setFont(koreanFont(9));
  setFixedSize(kWidth, kHeight);

  BtnMenu = new QToolButton(this);
  BtnMenu->setObjectName(QStringLiteral("BtnMenu"));
  BtnMenu->setToolTip(QStringLiteral("메뉴"));
  BtnMenu->setIcon(QIcon(loadPixmap(QStringLiteral("IMAGE_SHORT"))));
  BtnMenu->setGeometry(45, 6, 30, 18);
  // Without a tray controller the button does nothing.
  connect(BtnMenu, &QToolButton::clicked, this, [this] {
    if (TrayController* tray = main_.tray()) tray->menu()->popup(QCursor::pos());
  });

  SldGrade = new QSlider(Qt::Horizontal, this);
  SldGrade->setObjectName(QStringLiteral("SldGrade"));
  SldGrade->setGeometry(84, 2, 144, 23);
  SldGrade->setRange(kMinGrade, kMaxGrade);
  SldGrade->setStyleSheet(sliderStyle());
  // setGrade sets the slider only when the value differs, so the signal it causes comes back once
  // and stops.
  connect(SldGrade, &QSlider::valueChanged, this, &CompactWindow::setGrade);

  ImgSchedule = new MonthCalendar(this, MonthCalendar::Style::Compact);
  ImgSchedule->setObjectName(QStringLiteral("ImgSchedule"));
  ImgSchedule->move(kPicturePos);
  ImgSchedule->setSource(source_);
  MonthGrid* grid = ImgSchedule->grid();
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter catches the grid's double clicks (see eventFilter).
  grid->installEventFilter(this);
  connect(grid, &QWidget::customContextMenuRequested, this, &CompactWindow::openCellMenu);
  connect(grid, &MonthGrid::cellClicked, this, &CompactWindow::describeDay);
  // The calendar's own new-event request runs through runCommand like the menu entries, so
  // actionRunning() is true while it runs.
  connect(ImgSchedule, &MonthCalendar::newEventRequested, this,
          [this] { runCommand([this] { main_.views()->schedule().addEvent(false); }); });
  // "오늘" shows today's day, then gives the week briefing.
  connect(ImgSchedule->BtnToday, &QPushButton::clicked, this, [this] {
    describeDay();
    main_.todayClick();
  });

  // MemDetail is typed as a QTextBrowser; describeDay casts it back to DetailPane to call
  // showLines.
  auto* pane = new DetailPane(this);
  MemDetail = pane;
  MemDetail->setObjectName(QStringLiteral("MemDetail"));
  MemDetail->setGeometry(kPaneArea);
  // The caption must exist before updateMask, which takes its letters' alpha into the window's
  // shape.
  buildCaption();

  const app::AppSettings& s = app::settings();
  // A saved grade of 300 becomes 255. If the value equals the slider's starting value, no
  // valueChanged is emitted, which is why the opacity is set directly on the next line.
  SldGrade->setValue(std::clamp(s.simpleGrade, kMinGrade, kMaxGrade));
  // Grade 255 gives opacity 1.0; grade 100 gives about 0.39.
  setWindowOpacity(SldGrade->value() / 255.0);
  updateMask();
  // The main window gets the pointer only now, when every control exists; the destructor clears it
  // again.
  main_.setCompactView(this);
}

CompactWindow::~CompactWindow() { main_.setCompactView(nullptr); }

int CompactWindow::grade() const { return SldGrade->value(); }

void CompactWindow::setGrade(int grade) {
  // Out-of-range grades are clamped first, so the opacity stays between 100/255 and 1.0 and the
  // setting stays in range.
  grade = std::clamp(grade, kMinGrade, kMaxGrade);
  if (SldGrade->value() != grade) SldGrade->setValue(grade);  // comes back here
  setWindowOpacity(grade / 255.0);
  app::settings().simpleGrade = grade;
}

// "이벤트/할일" as white letters in a dark outline over a three-step shadow:
// each pass writes the text at every offset around its anchor.  Drawn
// without smoothing so that the window's shape follows the letters exactly.
void CompactWindow::buildCaption() {
  QFont font = koreanFont(titleFontSize());
  // Without antialiasing, each pixel is either letter or transparent, so the alpha mask follows
  // the letters exactly.
  font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  // The caption is shortened to fit 225 pixels at the title font size.
  const QString text = QString::fromStdString(
      base::shortenText("이벤트/할일", kCaptionWidth,
                        [&](const std::string& s) { return metrics.horizontalAdvance(QString::fromStdString(s)); }));
  // The shadow reaches 2 * kOutline right of and below the anchor, the outline kOutline around it.
  caption_ = QImage(metrics.horizontalAdvance(text) + 3 * kOutline + 1, metrics.height() + 3 * kOutline + 1,
                    QImage::Format_ARGB32_Premultiplied);
  caption_.fill(Qt::transparent);
  // Shifting by kOutline puts the letters' anchor exactly at kCaptionAnchor in the window.
  captionOrigin_ = kCaptionAnchor - QPoint(kOutline, kOutline);
  QPainter p(&caption_);
  p.setFont(font);
  const QPoint anchor(kOutline, kOutline + metrics.ascent());
  auto writeAround = [&](const QColor& colour, QPoint from, int spread) {
    p.setPen(colour);
    for (int dx = -spread; dx <= spread; ++dx)
      for (int dy = -spread; dy <= spread; ++dy) p.drawText(from + QPoint(dx, dy), text);
  };
  const QColor shadows[] = {{147, 147, 147}, {113, 113, 113}, {80, 80, 80}};
  // Offsets 3, 2 and 1 run from the lightest to the darkest grey, each drawn 7 x 7 = 49 times.
  // They come before the outline, which paints over them.
  for (int i = 0; i < 3; ++i) writeAround(shadows[i], anchor + QPoint(3 - i, 3 - i), kOutline);
  // The later passes overwrite the earlier ones: a white halo 3 pixels wide, then the dark outline
  // 2 pixels wide, then the white letters themselves.
  writeAround(Qt::white, anchor, kOutline);
  writeAround(QColor(80, 75, 75), anchor, 2);
  writeAround(Qt::white, anchor, 0);
}

// Only the controls, the calendar picture (without its transparent corners)
// and the caption's letters are the window: the desktop shows everywhere else.
void CompactWindow::updateMask() {
  // Everything outside this region is cut out of the window, so clicks there reach the desktop
  // too.
  QRegion region;
  for (QWidget* w : {static_cast<QWidget*>(BtnMenu), static_cast<QWidget*>(SldGrade),
                     static_cast<QWidget*>(MemDetail)})
    region += w->geometry();
  // The slider frame is one pixel wider all round than the slider, so the border drawn in
  // paintEvent stays visible.
  region += kSliderFrame;
  const QImage picture = loadImage(QStringLiteral("IMAGE_SCHEDULE"));
  // A picture without alpha makes the calendar's whole rectangle part of the window.
  if (picture.hasAlphaChannel())
    region += QRegion(QBitmap::fromImage(picture.createAlphaMask())).translated(kPicturePos);
  else
    region += ImgSchedule->geometry();
  region += QRegion(QBitmap::fromImage(caption_.createAlphaMask())).translated(captionOrigin_);
  setMask(region);
}

// Example: a primary screen whose available area is 1920 x 1040 at 0,0 and a size of 233 x 407
// give x = 1919 - 233 - 10 + 1 = 1677 and y = 10. The window then ends 10 pixels from the right
// edge and sits 10 pixels from the top.
QPoint CompactWindow::visiblePosition(QPoint saved, QSize size) {
  const QRect wanted(saved, size);
  // The window must fit wholly inside one screen's available area; straddling two screens does not
  // count.
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(wanted)) return saved;
  const QScreen* primary = QGuiApplication::primaryScreen();
  // With no primary screen the saved position is used as is.
  if (!primary) return saved;
  const QRect area = primary->availableGeometry();
  return {area.right() - size.width() - 10 + 1, area.top() + 10};
}

void CompactWindow::showInstead(double date) {
  const app::AppSettings& s = app::settings();
  QPoint saved(s.simpleLeft, s.simpleTop);
  if (s.simpleLeft < 0) saved = QPoint(-10'000, -10'000);  // no position yet: the default place
  move(visiblePosition(saved, size()));
  // From here on, moveEvent writes the position to the settings; earlier moves are not saved.
  placed_ = true;
  // A date of zero or less shows today's month.
  ImgSchedule->showMonth(date > 0 ? date : base::now());
  describeDay();
  show();
  raise();
}

void CompactWindow::bringToFront() {
  show();
  raise();
  activateWindow();
}

void CompactWindow::refreshMonth() {
  ImgSchedule->refresh();
  describeDay();
}

void CompactWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (!placed_) return;
  app::settings().simpleLeft = x();
  app::settings().simpleTop = y();
}

void CompactWindow::mousePressEvent(QMouseEvent* event) {
  // A left press that reaches the window itself lets the platform drag the frameless window.
  if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
  QWidget::mousePressEvent(event);
}

void CompactWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(250, 250, 250));
  p.setPen(kFrameColour);
  // The rectangle is shrunk by one pixel because drawRect's outline extends one pixel right and
  // below the given rectangle.
  p.drawRect(kSliderFrame.adjusted(0, 0, -1, -1));
  p.drawImage(captionOrigin_, caption_);
}

double CompactWindow::pickedDate() const { return ImgSchedule->pickedDate(); }

std::vector<std::string> CompactWindow::existingItems(int cell) const {
  std::vector<std::string> ids;
  // Without a source, or for a negative cell, the list is empty; otherwise only ids whose item the
  // source still finds are kept.
  if (!source_ || cell < 0) return ids;
  for (const std::string& id : views::itemsOfCell(ImgSchedule->entries(), cell))
    if (source_->findItem(id)) ids.push_back(id);
  return ids;
}

// The chosen day in the pane: each item's detail lines, each holiday's name.
void CompactWindow::describeDay() {
  std::vector<std::string> lines;
  MonthGrid* grid = ImgSchedule->grid();
  const int cell = grid->currentCell();
  // Cells outside the shown month, or no current cell, leave the line list empty, so the pane is
  // given no lines.
  if (cell >= 0 && source_ && views::inShownMonth(ImgSchedule->monthLayout(), cell)) {
    gsync::CacheStore* store = store_ ? store_() : nullptr;
    for (const std::string& token : grid->tokensOf(cell)) {
      const views::TokenInfo info = source_->tokenInfo(token);
      if (info.type == views::TokenInfo::Type::Holiday) {
        lines.push_back(info.text);
        continue;
      }
      const gsync::ItemRecord* item = source_->findItem(token);
      // Items need a store and a list to read their cached copy; items without one are skipped
      // silently.
      if (!item || !store || !item->list) continue;
      if (const auto cached = views::findCachedItem(store->folder(), item->list->id, item->id)) {
        // A blank line separates one item's block from whatever came before it.
        if (!lines.empty()) lines.emplace_back();
        for (std::string& line : views::detailText(*cached, *item).lines) lines.push_back(std::move(line));
      }
    }
  }
  static_cast<DetailPane*>(MemDetail)->showLines(lines);
}

QString CompactWindow::dayText() const { return MemDetail->toPlainText(); }

// The command runs with the flag set; the flag goes when it ends in any way
// (done, cancelled, refused or failed).
void CompactWindow::runCommand(const std::function<void()>& command) {
  // The destructor clears the flag even when the command throws, so actionRunning() cannot stay
  // true after the command ends.
  struct Flag {
    bool& on;
    explicit Flag(bool& f) : on(f) { on = true; }
    ~Flag() { on = false; }
  } flag(actionRunning_);
  command();
}

void CompactWindow::addItemEntries(QMenu* menu, const std::vector<std::string>& ids, bool edit) {
  auto act = [this, edit](const std::string& id) {
    runCommand([this, edit, id] {
      // The item is looked up when the entry runs: a reload may have replaced it.
      const gsync::ItemRecord* item = source_ ? source_->findItem(id) : nullptr;
      if (!item) return;
      if (edit)
        main_.views()->schedule().editItem(item);
      else
        main_.views()->schedule().deleteOne(item);
    });
  };
  const QString text = edit ? QStringLiteral("이벤트 수정(&E)") : QStringLiteral("이벤트 삭제(&D)");
  const QKeySequence key(edit ? QStringLiteral("Ctrl+E") : QStringLiteral("Del"));
  // With no items the entry is shown disabled. With one item it acts on that item directly and
  // carries the shortcut. With several items a submenu lists them by title, or by id when the item
  // is gone, and has no shortcut.
  if (ids.size() <= 1) {
    QAction* action = menu->addAction(text);
    action->setShortcut(key);
    action->setEnabled(!ids.empty());
    if (!ids.empty()) connect(action, &QAction::triggered, this, [act, id = ids.front()] { act(id); });
    return;
  }
  QMenu* sub = menu->addMenu(text);
  for (const std::string& id : ids) {
    const gsync::ItemRecord* item = source_->findItem(id);
    sub->addAction(QString::fromStdString(item ? item->title : id), this, [act, id] { act(id); });
  }
}

QMenu* CompactWindow::cellMenu(int cell) {
  // Only one cell menu exists at a time; the previous one is deleted before a new one is built, so
  // a pointer returned earlier is no longer valid.
  delete menu_;
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("SimpleCellMenu"));
  menu_->setFont(koreanFont(9));
  // New entries start on the menu's day, not on the main window's.
  ImgSchedule->pickCell(cell);
  const std::vector<std::string> ids = existingItems(cell);
  ScheduleController& schedule = main_.views()->schedule();
  // The commands capture the schedule controller by reference and run through runCommand when
  // triggered.
  auto entry = [this](const QString& text, const QString& key, std::function<void()> command) {
    QAction* action = menu_->addAction(text);
    action->setShortcut(QKeySequence(key));
    connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
  };
  entry(QStringLiteral("이벤트 추가(&A)"), QStringLiteral("Ins"), [&schedule] { schedule.addEvent(false); });
  entry(QStringLiteral("음력 이벤트 추가(&L)"), QStringLiteral("Ctrl+Ins"), [&schedule] { schedule.addEvent(true); });
  entry(QStringLiteral("할일 추가(&T)"), QStringLiteral("Shift+Ins"), [&schedule] { schedule.addTask(); });
  menu_->addSeparator();
  addItemEntries(menu_, ids, true);
  menu_->addSeparator();
  // The same item list is offered twice, once for editing and once for deleting.
  addItemEntries(menu_, ids, false);
  return menu_;
}

void CompactWindow::openCellMenu(const QPoint& at) {
  MonthGrid* grid = ImgSchedule->grid();
  const int cell = grid->cellAt(at);
  // A position outside the cells opens no menu.
  if (cell < 0) return;
  cellMenu(cell)->popup(grid->mapToGlobal(at));
}

void CompactWindow::editFirstItem(int cell) {
  // The cell is picked even when it has no item, so the calendar follows the double click.
  ImgSchedule->pickCell(cell);
  const std::vector<std::string> ids = existingItems(cell);
  if (ids.empty()) return;
  runCommand([this, id = ids.front()] {
    if (const gsync::ItemRecord* item = source_->findItem(id)) main_.views()->schedule().editItem(item);
  });
}

bool CompactWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ImgSchedule->grid() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    editFirstItem(ImgSchedule->grid()->cellAt(mouse->position().toPoint()));
    // The double click is consumed here, so the grid never receives it.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ui

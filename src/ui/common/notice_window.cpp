/*
 * Builds the notice window from a cheer animation, a main line, further lines and an OK button,
 * sized from the widest line and the line count. In notice mode a 60-second timer starts when the
 * window is shown, and when the notice finishes it reports its slot through noticeClosed so that
 * the slot's owner can free it. In message mode the window runs modally and asks any sound to
 * stop. finish is the one exit for OK, the caption's close button, Enter, the timer and outside
 * close requests, and finished_ makes it act only once.
 */
#include "ui/common/notice_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QMetaMethod>
#include <QMovie>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>

#include "app/settings.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"

namespace ui {
namespace {

const QColor kNoticeBarColour{46, 146, 81};
const QColor kTextColour{24, 92, 48};
const QColor kShadowColour{190, 225, 200};

constexpr int kBaseWidth = 250;
constexpr int kBaseHeight = 168;
constexpr int kLineStep = 20;
constexpr int kTextTop = 88;
constexpr int kSlideMs = 200;

// A label whose text may carry a soft shadow one pixel down and right.
class ShadowLabel : public QLabel {
 public:
  ShadowLabel(const QString& text, bool shadow, QWidget* parent) : QLabel(text, parent), shadow_(shadow) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    if (shadow_) {
      p.setPen(kShadowColour);
      p.drawText(rect().translated(1, 1), int(alignment()), text());
    }
    p.setPen(kTextColour);
    p.drawText(rect(), int(alignment()), text());
  }

 private:
  bool shadow_;
};

// Picks the line with the most characters rather than the most pixels; among equal lengths the
// first wins. An empty list gives an empty string.
QString widestLine(const QStringList& lines) {
  QString widest;
  for (const QString& line : lines)
    if (line.size() > widest.size()) widest = line;
  return widest;
}

}  // namespace

NoticeWindow::NoticeWindow(const QStringList& lines, Mode mode, QWidget* owner)
    : SkinnedWindow(QStringLiteral("데이북 알림"), kNoticeBarColour, kMainClientColour, kClose, nullptr),
      lines_(lines.isEmpty() ? QStringList{QString()} : lines),
      mode_(mode),
      owner_(owner) {
  setObjectName(QStringLiteral("TFrmHi"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFont(koreanFont(9));
  createContent();
  placeContent();

  TmrClose = new QTimer(this);
  TmrClose->setSingleShot(true);
  TmrClose->setInterval(kCloseAfterMs);
  connect(TmrClose, &QTimer::timeout, this, &NoticeWindow::finish);
  connect(BtnOk, &QPushButton::clicked, this, &NoticeWindow::finish);
  // Enter reaches the window only while it (or its button) has the focus.
  connect(this, &SkinnedWindow::confirmed, BtnOk, &QPushButton::click);
}

void NoticeWindow::createContent() {
  const bool shadow = mode_ == Mode::Notice;
  ImgCheer = new QLabel(this);
  ImgCheer->setAlignment(Qt::AlignCenter);
  if (QMovie* movie = loadMovie(QStringLiteral("IMAGE_CHEER"), ImgCheer))
    ImgCheer->setMovie(movie);
  LblMain = new ShadowLabel(lines_.first(), shadow, this);
  // Lines may carry a server's or a mail's words: plain text only.
  LblMain->setTextFormat(Qt::PlainText);
  LblMain->setFont(koreanFont(10, true));
  LblMain->setAlignment(Qt::AlignCenter);
  for (int i = 1; i < lines_.size(); ++i) {
    const QString& text = lines_.at(i);
    // A line containing '[' is a heading: centred, in the main line's bold font, and shadowed in
    // notice mode. Other lines are left-aligned in the plain font.
    const bool heading = text.contains('[');
    QLabel* label = heading ? new ShadowLabel(text, shadow, this) : new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(heading ? LblMain->font() : koreanFont(9));
    label->setAlignment(heading ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    LblLines << label;
  }
  BtnOk = new QPushButton(QStringLiteral("확인(&O)"), this);
  BtnOk->setFont(koreanFont(9));
}

void NoticeWindow::placeContent() {
  const QFontMetrics metrics(LblMain->font());
  // Example: a widest line measuring 242 px gives labelWidth 250. That widens a notice to 300 px,
  // while a message keeps the base 250 px until labelWidth passes 275.
  const int labelWidth = metrics.horizontalAdvance(widestLine(lines_)) + 8;
  int width = kBaseWidth;
  if (mode_ == Mode::Notice && labelWidth > 200) width = labelWidth + 50;
  if (mode_ == Mode::Message && labelWidth > 275) width = labelWidth + 68;
  // Each extra line adds 20 px: three lines give two LblLines and a height of 168 + 40 = 208.
  const int height = kBaseHeight + kLineStep * int(LblLines.size());
  resize(width, height);

  ImgCheer->setGeometry(0, 36, width, 48);
  LblMain->setGeometry(10, kTextTop, width - 20, kLineStep);
  for (int i = 0; i < LblLines.size(); ++i) {
    QLabel* label = LblLines.at(i);
    const int top = kTextTop + kLineStep * (i + 1);
    if (label->alignment() & Qt::AlignHCenter)
      label->setGeometry(10, top, width - 20, kLineStep);
    else
      label->setGeometry(15, top, width - 25, kLineStep);
  }
  BtnOk->setGeometry((width - 90) / 2, height - 40, 90, 28);
}

void NoticeWindow::capHeight(int maxHeight) {
  // Does nothing when the window already fits, has no extra lines to scroll, or was already
  // capped, so a second call leaves the scroll area as it is.
  if (height() <= maxHeight || LblLines.isEmpty() || ScrLines) return;
  const int linesTop = kTextTop + kLineStep;
  const int linesHeight = kLineStep * int(LblLines.size());
  // below is the space under the lines, taken up by the button and margin; shown is what remains
  // for the lines, never less than one line. Example: 20 lines give height 568, linesTop 108,
  // linesHeight 400 and below 60. With maxHeight 400, shown is 232 and the window shrinks to 400
  // px.
  const int below = height() - linesTop - linesHeight;
  const int shown = std::max(kLineStep, maxHeight - linesTop - below);
  ScrLines = new QScrollArea(this);
  ScrLines->setObjectName(QStringLiteral("ScrLines"));
  ScrLines->setFrameShape(QFrame::NoFrame);
  ScrLines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrLines->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* content = new QWidget;
  content->resize(width(), linesHeight);
  for (QLabel* label : std::as_const(LblLines)) {
    const QRect g = label->geometry();
    // Each label moves into the scroll content, shifted up by linesTop so the first line sits at
    // the content's top. show is needed because reparented widgets start hidden.
    label->setParent(content);
    label->setGeometry(g.translated(0, -linesTop));
    label->show();
  }
  ScrLines->setWidget(content);
  ScrLines->setGeometry(0, linesTop, width(), shown);
  resize(width(), linesTop + shown + below);
  BtnOk->move(BtnOk->x(), height() - 40);
}

void NoticeWindow::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // The timer starts only for a notice that has not finished, so showing the window again after
  // finish does not arm a second close.
  if (mode_ == Mode::Notice && !finished_) TmrClose->start();
  BtnOk->setFocus();
  slideIn();
}

void NoticeWindow::slideIn() {
  // slid_ keeps later show events from animating again. The slide starts one window height above
  // the final position.
  if (slid_) return;
  slid_ = true;
  auto* slide = new QPropertyAnimation(this, "pos", this);
  slide->setDuration(kSlideMs);
  slide->setStartValue(pos() - QPoint(0, height()));
  slide->setEndValue(pos());
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void NoticeWindow::finish() {
  if (finished_) return;
  finished_ = true;
  TmrClose->stop();
  if (mode_ == Mode::Message) {
    emit mediaStopRequested();
    close();
    return;
  }
  const app::AppSettings& s = app::settings();
  // The mark is decided at close time from the settings: when no account is stored, a notice whose
  // main line contains the given phrase gets kMarkWhatsNew.
  if (s.noAccountStored && LblMain->text().contains(QStringLiteral("유튜브 저장"))) mark_ = kMarkWhatsNew;
  hide();
  // The slot's owner frees the window; without one it just closes.
  if (isSignalConnected(QMetaMethod::fromSignal(&NoticeWindow::noticeClosed)))
    emit noticeClosed(slot_);
  else
    close();
}

void NoticeWindow::closeEvent(QCloseEvent* event) {
  // Closed from outside (window manager): behave as if the user pressed OK.
  if (!finished_) finish();
  SkinnedWindow::closeEvent(event);
}

void NoticeWindow::execModal() {
  setWindowModality(Qt::ApplicationModal);
  const QWidget* owner = owner_ ? owner_->window() : nullptr;
  QRect area;
  if (owner && owner->isVisible())
    area = owner->frameGeometry();
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isValid()) move(area.center() - rect().center());
  runModal();
}

}  // namespace ui

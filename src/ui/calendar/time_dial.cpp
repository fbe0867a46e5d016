/*
 * Draws a 24-hour dial where the event's start and end are the two edges of a shaded arc, dragged
 * with the mouse in half-hour steps. It also wraps the dial in a modal window that converts
 * between time-list indexes (0 to 47) and dial angles. TimeDialWindow sets the angles once through
 * setAngles. From then on TimeDial alone holds them and emits changed on every edit, and the
 * window reads them back as indexes for its status line and its caller.
 */
#include "ui/calendar/time_dial.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace ui {
namespace {

// 360 degrees over 48 half hours, so one hour is 15 degrees.
constexpr double kStep = 7.5;  // one half hour
constexpr QPointF kCentre(150, 150);

// Rounds to the nearest half hour: 37 degrees gives 37.5, and 359 gives 360.
double snap(double angle) { return std::round(angle / kStep) * kStep; }

// The difference between two angles, folded into 0..180.
double apart(double a, double b) {
  // Example: 350 and 10 differ by 340, which folds to 20; fmod also brings an end past 360 (the
  // next day) back onto the face.
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

}  // namespace

QString halfHourText(int index) {
  // Wraps any integer into 0..47, so -1 reads as 47, "오후 11:30"; index 0 is "오전 12:00".
  index = ((index % 48) + 48) % 48;
  const int hour = index / 2;
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  return QStringLiteral("%1 %2:%3")
      .arg(hour < 12 ? QStringLiteral("오전") : QStringLiteral("오후"))
      .arg(h12, 2, 10, QChar('0'))
      .arg(index % 2 ? QStringLiteral("30") : QStringLiteral("00"));
}

TimeDial::TimeDial(QWidget* parent) : QWidget(parent) {
  setObjectName("ImgClock");
  setFixedSize(300, 300);
  setMouseTracking(false);
}

void TimeDial::setAngles(double start, double end) {
  start_ = snap(start);
  end_ = snap(end);
  while (end_ <= start_) end_ += 360;
  update();
  emit changed();
}

QPointF TimeDial::pointAt(double angle, double radius) {
  const double r = angle * M_PI / 180;
  // Angle 0 points up and angles grow clockwise because screen y grows downwards; 90 degrees is
  // the right edge.
  return kCentre + QPointF(radius * std::sin(r), -radius * std::cos(r));
}

double TimeDial::angleOf(QPointF pos) {
  const QPointF d = pos - kCentre;
  // The inverse of pointAt, mapped into 0..360.
  double a = std::atan2(d.x(), -d.y()) * 180 / M_PI;
  return a < 0 ? a + 360 : a;
}

void TimeDial::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Qt::white);
  p.setPen(QPen(QColor(0x60, 0x60, 0x60), 2));
  p.setBrush(QColor(0xfa, 0xfa, 0xf4));
  p.drawEllipse(kCentre, 140, 140);
  // The event's time, blended over the face.
  QPainterPath arc;
  arc.moveTo(kCentre);
  // Qt counts arc angles anticlockwise from three o'clock, hence the start as 90 - start_ and a
  // negative sweep so the arc runs clockwise.
  arc.arcTo(QRectF(kCentre.x() - 140, kCentre.y() - 140, 280, 280), 90 - start_, -(end_ - start_));
  arc.closeSubpath();
  p.save();
  p.setOpacity(150.0 / 256);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 214, 151));
  p.drawPath(arc);
  p.restore();
  QFont f = font();
  f.setPointSize(8);
  p.setFont(f);
  for (int h = 0; h < 24; ++h) {
    const double a = h * 15;
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(pointAt(a, 120), pointAt(a, 132));
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    p.drawLine(pointAt(a + kStep, 100), pointAt(a + kStep, 112));
    p.setPen(Qt::black);
    const QPointF c = pointAt(a, 108);
    p.drawText(QRectF(c.x() - 10, c.y() - 7, 20, 14), Qt::AlignCenter, QString::number(h));
  }
  p.setPen(QPen(QColor(0xd0, 0x60, 0x20), 2));
  p.drawLine(kCentre, pointAt(start_, 140));
  p.drawLine(kCentre, pointAt(end_, 140));
}

void TimeDial::mousePressEvent(QMouseEvent* event) {
  const double a = angleOf(event->position());
  // A press within 2 degrees of an edge grabs that edge. The end is tried first, so when both
  // edges lie on the same spot (a full day) the end is the one dragged.
  if (apart(a, end_) <= 2)
    drag_ = Drag::End;
  else if (apart(a, start_) <= 2)
    drag_ = Drag::Start;
  else
    drag_ = Drag::None;
}

void TimeDial::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ == Drag::None) return;
  const double a = snap(angleOf(event->position()));
  if (drag_ == Drag::Start) {
    // A start dragged beyond the end falls back to midnight.
    start_ = std::fmod(a, 360.0);
    if (start_ >= end_) start_ = 0;
  } else {
    double e = a;
    while (e <= start_) e += 360;
    if (e - start_ > 360) e -= 360;
    end_ = e;
  }
  update();
  emit changed();
}

void TimeDial::mouseReleaseEvent(QMouseEvent*) { drag_ = Drag::None; }

TimeDialWindow::TimeDialWindow(int startIndex, int endIndex, bool nextDay, QWidget* parent)
    : SkinnedWindow(QStringLiteral("이벤트 시간 설정"), QColor(0x4a, 0x7e, 0xbb), QColor(0xf4, 0xf6, 0xfa), kClose,
                    parent) {
  setObjectName("FrmTime");
  setWindowModality(Qt::ApplicationModal);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(10, 36, 10, 10);
  dial_ = new TimeDial(this);
  box->addWidget(dial_, 0, Qt::AlignHCenter);
  status_ = new QLabel(this);
  status_->setObjectName("StatusBar");
  box->addWidget(status_);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("확인(&O)"), this);
  ok->setObjectName("BtnOk");
  auto* cancel = new QPushButton(QStringLiteral("취소(&C)"), this);
  cancel->setObjectName("BtnCancel");
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  box->addLayout(buttons);
  connect(dial_, &TimeDial::changed, this, &TimeDialWindow::showStatus);
  connect(ok, &QPushButton::clicked, this, [this] {
    accepted_ = true;
    close();
  });
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);
  // Enter (confirmed) presses the OK button, so it takes the same accepting path.
  connect(this, &SkinnedWindow::confirmed, ok, &QPushButton::click);
  connect(this, &SkinnedWindow::cancelled, this, &QWidget::close);
  // An empty span within one day opens as an hour: start 10 gets end 12, and starts 46 and 47
  // become 45 to 47 so the end stays on that day.
  if (startIndex == endIndex && !nextDay) {
    if (startIndex >= 46)
      startIndex = 45, endIndex = 47;
    else
      endIndex = startIndex + 2;
  }
  // Example: start 44 and end 2 on the next day give 330 and 375 degrees.
  dial_->setAngles(startIndex * kStep, endIndex * kStep + (nextDay ? 360 : 0));
  showStatus();
  resize(330, 420);
}

bool TimeDialWindow::run() {
  runModal();
  return accepted_;
}

// Folds angles past a day back into the list: 375 degrees is index 50, read as 2.
int TimeDialWindow::startIndex() const { return static_cast<int>(std::lround(dial_->startAngle() / kStep)) % 48; }
int TimeDialWindow::endIndex() const { return static_cast<int>(std::lround(dial_->endAngle() / kStep)) % 48; }
// An end exactly at 360 is midnight of the next day, which reads as index 0 with nextDay true.
bool TimeDialWindow::nextDay() const { return dial_->endAngle() >= 360; }

void TimeDialWindow::showStatus() {
  status_->setText(QStringLiteral("[시작] %1    [종료] %2").arg(halfHourText(startIndex()), halfHourText(endIndex())));
}

}  // namespace ui

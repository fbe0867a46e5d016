// The time dial "이벤트 시간 설정" (TimeDialWindow): a 24-hour clock face with the
// event's time as an arc; its edges are dragged in half-hour steps.
#pragma once

#include <QWidget>

#include "ui/common/skinned_window.h"

class QLabel;
class QPushButton;

namespace ui {

// The face itself: midnight at the top, clockwise.  Angles in degrees,
// multiples of 7.5 (one half hour); the end may pass 360 (the next day).
class TimeDial : public QWidget {
  Q_OBJECT
 public:
  explicit TimeDial(QWidget* parent = nullptr);
  void setAngles(double start, double end);
  double startAngle() const { return start_; }
  double endAngle() const { return end_; }
  // The point on the face at this angle and radius.
  static QPointF pointAt(double angle, double radius);

 signals:
  void changed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  static double angleOf(QPointF pos);
  double start_ = 0, end_ = 15;
  enum class Drag { None, Start, End } drag_ = Drag::None;
};

class TimeDialWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  // Time-list indexes (0 to 47); `nextDay`: the end is on the day after.
  TimeDialWindow(int startIndex, int endIndex, bool nextDay, QWidget* parent = nullptr);
  // Modal; true when closed with "확인(&O)".
  bool run();
  int startIndex() const;
  int endIndex() const;
  bool nextDay() const;

 private:
  void showStatus();
  TimeDial* dial_ = nullptr;
  QLabel* status_ = nullptr;
  bool accepted_ = false;
};

// "오후 03:30" for a time-list index.
QString halfHourText(int index);

}  // namespace ui

/*
 * Shows the start-up picture in a frameless, translucent, always-on-top window centred on the
 * primary screen. showFor fades the window in and blocks in a local event loop for the given time
 * before closing it.
 */
#include "ui/common/splash.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include "ui/common/resources.h"

namespace ui {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  picture_ = loadPixmap(QStringLiteral("IMAGE_HELLO"));
  resize(picture_.isNull() ? QSize(400, 250) : picture_.size());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void SplashWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!picture_.isNull()) p.drawPixmap(0, 0, picture_);
}

void SplashWindow::showFor(int ms) {
  setWindowOpacity(0.0);
  show();
  raise();
  auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
  // The fade lasts three fifths of the wait and at least 1 ms: a 500 ms wait gives a 300 ms fade.
  fade->setDuration(qMax(1, ms * 3 / 5));
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  // Keys and clicks stay queued while this loop runs, so nothing reacts to input until the picture
  // closes.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  close();
}

}  // namespace ui

/*
 * Builds the tray menu in every case, but creates the tray icon only where a system tray exists,
 * so every icon call checks icon_ first. busyIndication(true) shows the first busy picture and
 * starts busyTimer_, whose timeouts step through the pictures in nextBusyPicture. busy() only
 * reports whether that timer runs. Turning the indication off emits soundStopRequested, restores
 * the program icon and covers any busy balloon. A single click on the icon ends the indication
 * before emitting singleClicked, and a double click emits openRequested.
 */
#include "ui/main/tray_controller.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "ui/common/resources.h"
#include "ui/common/skin.h"
#include "ui/common/not_ready.h"
#include "ui/main/main_window.h"

namespace ui {
namespace {

// With kBusyPictures at 8, i runs from 0 to 7, giving IMAGE_BUSY0 through IMAGE_BUSY7.
QString busyPictureName(int i) { return QStringLiteral("IMAGE_BUSY%1").arg(i); }

QIcon programIcon() { return QIcon(loadPixmap(QStringLiteral("IMAGE_GOOGLE"))); }

}  // namespace

TrayController::TrayController(QObject* parent) : QObject(parent) {
  busyTimer_ = new QTimer(this);
  busyTimer_->setInterval(kBusyStepMs);
  connect(busyTimer_, &QTimer::timeout, this, &TrayController::nextBusyPicture);
  createMenu();
  createIcon();
}

// menu_ is created without a parent, so it is deleted here. busyTimer_ and icon_ are children of
// this object and are deleted by Qt.
TrayController::~TrayController() { delete menu_; }

QString TrayController::homePage() {
  // The environment is read on every call, and an unset or empty variable gives an empty string.
  const QByteArray web = qgetenv("DAYBOOK_WEB_BASE");
  return web.isEmpty() ? QString() : QString::fromUtf8(web);
}

void TrayController::createMenu() {
  menu_ = new QMenu;
  menu_->setObjectName(QStringLiteral("TrayMenu"));
  menu_->setFont(koreanFont(9));
  menu_->setToolTipsVisible(true);
  ActOpen = menu_->addAction(QStringLiteral("데이북 열기(&O)"), this, &TrayController::openRequested);
  menu_->setDefaultAction(ActOpen);
  menu_->addSeparator();
  ActLogin = menu_->addAction(QStringLiteral("다른 아이디 로그인(&L)"));
  ActLogin->setEnabled(false);  // as the log-in button: once the items are loaded
  menu_->addSeparator();
  ActToday = menu_->addAction(QStringLiteral("오늘(&T)"));
  ActSync = menu_->addAction(QStringLiteral("지금 동기화(&S)"));
  ActSync->setEnabled(false);  // once the calendars are read from Google
  ActSync->setToolTip(QStringLiteral("구글 캘린더를 읽은 뒤에 쓸 수 있습니다."));
  ActDiary = menu_->addAction(QStringLiteral("다이어리(&D)"));
  ActAddress = menu_->addAction(QStringLiteral("주소록(&A)"));
  ActMail = menu_->addAction(QStringLiteral("메일(&M)"));
  ActEnv = menu_->addAction(QStringLiteral("환경 설정(&E)"));
  menu_->addSeparator();
  // The lambda reads homePage again when clicked, but whether the item is enabled is decided only
  // once, here.
  ActHome = menu_->addAction(QStringLiteral("홈페이지(&H)"), this,
                             [] { QDesktopServices::openUrl(QUrl(homePage())); });
  if (homePage().isEmpty()) {
    ActHome->setEnabled(false);
    ActHome->setToolTip(QStringLiteral("홈페이지 주소가 설정되지 않았습니다."));
  }
  menu_->addSeparator();
  ActExit = menu_->addAction(QStringLiteral("종료(&X)"));
  ActMail->setEnabled(false);
  ActMail->setToolTip(QString::fromUtf8(kNotReadyText));
}

void TrayController::createIcon() {
  // Without a tray, icon_ stays null and hasIcon() returns false.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;  // the menu still serves the compact view
  icon_ = new QSystemTrayIcon(programIcon(), this);
  icon_->setToolTip(QStringLiteral("데이북 ") + programVersion());
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
      emit openRequested();
    } else if (reason == QSystemTrayIcon::Trigger) {
      // A click stops the animation, and with it any sound, before the click is reported.
      if (busy()) busyIndication(false);
      emit singleClicked();
    }
  });
  icon_->show();
  icon_->showMessage(QStringLiteral("데이북"), QStringLiteral("보다 쉽고 편리한 캘린더 프로그램"),
                     QSystemTrayIcon::Information, kBalloonMs);
}

void TrayController::announce(const QString& text) {
  // Without an icon, the text is dropped.
  if (!icon_) return;
  icon_->setToolTip(text);
  icon_->showMessage(QStringLiteral("데이북"), text, QSystemTrayIcon::Information, kBalloonMs);
}

bool TrayController::busy() const { return busyTimer_->isActive(); }

void TrayController::busyIndication(bool on, const QString& text) {
  if (on) {
    busyPicture_ = 0;
    // Picture 0 appears at once instead of after the first 400 ms step.
    if (icon_) icon_->setIcon(QIcon(loadPixmap(busyPictureName(busyPicture_))));
    busyTimer_->start();
    // busyBalloon_ records the balloon so that turning the indication off knows it must cover it.
    if (!text.isEmpty() && icon_) {
      icon_->showMessage(QStringLiteral("데이북"), text, QSystemTrayIcon::Information, kBalloonMs);
      busyBalloon_ = true;
    }
    return;
  }
  // This is emitted on every call that turns the indication off, even when nothing was busy.
  emit soundStopRequested();
  busyTimer_->stop();
  if (icon_) {
    icon_->setIcon(programIcon());
    // A short empty message replaces the busy balloon (Qt has no call to hide one).
    if (busyBalloon_) icon_->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 1);
  }
  busyBalloon_ = false;
}

void TrayController::nextBusyPicture() {
  // The index wraps from 7 back to 0, so one full cycle takes 8 × 400 ms = 3.2 s.
  busyPicture_ = (busyPicture_ + 1) % kBusyPictures;
  if (icon_) icon_->setIcon(QIcon(loadPixmap(busyPictureName(busyPicture_))));
}

void TrayController::hideIcon() {
  if (icon_) icon_->hide();
}

}  // namespace ui

/*
 * Shows a stay-on-top window holding one help picture, closed by any key or its close button, and
 * opens Google's account security page alongside it.
 */
#include "ui/common/info_window.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QUrl>

#include "ui/common/resources.h"
#include "ui/common/skin.h"

#ifndef DAYBOOK_ACCOUNT_SECURITY_PAGE
// Used when the build does not define its own address for the page.
#define DAYBOOK_ACCOUNT_SECURITY_PAGE "https://myaccount.google.com/security"
#endif

namespace ui {
namespace {
const QColor kInfoBarColour{56, 194, 125};
}

InfoWindow::InfoWindow(QWidget* parent)
    : SkinnedWindow(QStringLiteral("지메일 설정"), kInfoBarColour, kMainClientColour, kClose, parent) {
  setObjectName(QStringLiteral("TFrmInfo"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // showGmailHelp creates the window without an owner, so it is deleted when closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  resize(999, 279);
  ImgWarning = new QLabel(this);
  ImgWarning->setGeometry(2, 30, 995, 247);
  ImgWarning->setPixmap(loadPixmap(QStringLiteral("IMAGE_MAILWARNING")));
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void InfoWindow::keyPressEvent(QKeyEvent* event) {
  // Every key closes the window and is not passed on.
  event->accept();
  close();
}

QString accountSecurityPage() { return QStringLiteral(DAYBOOK_ACCOUNT_SECURITY_PAGE); }

void showGmailHelp(const std::function<void(const QUrl&)>& openUrl) {
  auto* help = new InfoWindow;
  help->show();
  help->setFocus();
  const QUrl page(accountSecurityPage());
  // The caller's opener takes precedence; without one, the desktop's default handler opens the
  // page.
  if (openUrl)
    openUrl(page);
  else
    QDesktopServices::openUrl(page);
}

}  // namespace ui

#include "ui/media/player_view.h"

#include <QPalette>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "media/video_list.h"

namespace ui {

namespace {

// The page needs a real origin: the embed player refuses a page without one
// and a secure page may not hold a plain-http player (the local stand-ins).
QUrl pageOrigin() {
  const QUrl site(QString::fromStdString(media::videoSiteBase()));
  if (site.scheme() == QLatin1String("https")) return QUrl(QStringLiteral("https://daybook.localhost/"));
  return site.resolved(QUrl(QStringLiteral("/")));
}

}  // namespace

PlayerView::PlayerView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("YouTubePlayer"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
}

void PlayerView::makeBrowser() {
  if (browser_) return;
  browser_ = new QWebEngineView(this);
  browser_->setObjectName(QStringLiteral("PlayerBrowser"));
  browser_->page()->setBackgroundColor(Qt::black);
  // Continuous play counts the play time from the load, so nothing may wait
  // for a click.
  browser_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  browser_->setContextMenuPolicy(Qt::NoContextMenu);
  browser_->setGeometry(rect());
  connect(browser_, &QWebEngineView::loadFinished, this, &PlayerView::pageLoaded);
  browser_->show();
}

void PlayerView::showVideo(const QString& code) {
  code_ = code.trimmed();
  if (code_.isEmpty() && !browser_) return;  // nothing has played: already blank
  makeBrowser();
  browser_->setHtml(QString::fromStdString(media::playerPage(code_.toStdString())), pageOrigin());
}

void PlayerView::stopPlayer() {
  if (!browser_ || code_.isEmpty()) return;
  showVideo(QString());
}

void PlayerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (browser_) browser_->setGeometry(rect());
}

}  // namespace ui

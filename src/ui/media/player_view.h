// The embedded video player: a black area holding a browser view that shows
// the embed player page of one video, or the blank page.  The browser is made
// on the first video, so windows that never play one never start it.
#pragma once

#include <QString>
#include <QWidget>

class QWebEngineView;

namespace ui {

class PlayerView : public QWidget {
  Q_OBJECT
 public:
  explicit PlayerView(QWidget* parent = nullptr);

  // Shows the player page for the code, or the blank page for an empty code.
  void showVideo(const QString& code);
  // Stops what plays: the page is replaced by the blank page.
  void stopPlayer();
  // The code shown now (empty when stopped).
  QString code() const { return code_; }
  // The browser, once a video was shown (null before).
  QWebEngineView* browser() const { return browser_; }

 signals:
  // The page for the code (or the blank page) has loaded.
  void pageLoaded(bool ok);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void makeBrowser();
  QWebEngineView* browser_ = nullptr;
  QString code_;
};

}  // namespace ui

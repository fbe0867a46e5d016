// The tray icon with its menu, its balloon and the busy animation.  The menu
// exists also without a system tray (the compact view opens it from its menu
// button); the icon only where the desktop has a tray.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace ui {

class TrayController : public QObject {
  Q_OBJECT
 public:
  static constexpr int kBusyPictures = 8;
  static constexpr int kBusyStepMs = 400;
  static constexpr int kBalloonMs = 10'000;

  explicit TrayController(QObject* parent = nullptr);
  ~TrayController() override;

  QMenu* menu() const { return menu_; }
  bool hasIcon() const { return icon_ != nullptr; }
  QSystemTrayIcon* icon() const { return icon_; }

  // The hint becomes the text and a balloon titled "데이북" shows it.
  void announce(const QString& text);
  // On: the icon cycles through the eight busy pictures and, with a text,
  // a balloon shows it.  Off: the program's icon again.
  void busyIndication(bool on, const QString& text = {});
  bool busy() const;
  int busyPicture() const { return busyPicture_; }
  void hideIcon();

  QAction* ActOpen = nullptr;
  QAction* ActLogin = nullptr;
  QAction* ActToday = nullptr;
  QAction* ActSync = nullptr;
  QAction* ActDiary = nullptr;
  QAction* ActAddress = nullptr;
  QAction* ActMail = nullptr;
  QAction* ActEnv = nullptr;
  QAction* ActHome = nullptr;
  QAction* ActExit = nullptr;

  // The program's home page; empty when none is configured.
  static QString homePage();

 signals:
  void openRequested();
  void singleClicked();
  // The busy indication was turned off: any sound stops.
  void soundStopRequested();

 private:
  void createMenu();
  void createIcon();
  void nextBusyPicture();

  QMenu* menu_ = nullptr;
  QSystemTrayIcon* icon_ = nullptr;
  QTimer* busyTimer_ = nullptr;
  int busyPicture_ = 0;
  bool busyBalloon_ = false;
};

}  // namespace ui

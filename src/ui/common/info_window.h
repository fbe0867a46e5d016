// The Gmail settings help "지메일 설정": a picture that explains how to let
// the program sign in to Gmail, shown while the account security page opens.
#pragma once

#include <functional>

#include "ui/common/skinned_window.h"

class QLabel;
class QUrl;

namespace ui {

class InfoWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  explicit InfoWindow(QWidget* parent = nullptr);

  QLabel* ImgWarning = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // any key closes
};

// The address of Google's account security page ("로그인 및 보안").
QString accountSecurityPage();
// Shows the help window and opens the security page with `openUrl` (the
// desktop's browser when empty).
void showGmailHelp(const std::function<void(const QUrl&)>& openUrl = {});

}  // namespace ui

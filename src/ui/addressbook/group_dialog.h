// The group dialog "그룹 지정": a check list of the groups.
#pragma once

#include <string>
#include <vector>

#include "addressbook/address_book.h"
#include "ui/common/skinned_window.h"

class QListWidget;
class QPushButton;

namespace ui {

class GroupDialog : public SkinnedWindow {
  Q_OBJECT
 public:
  GroupDialog(const std::vector<addressbook::AddressGroup>& groups, const std::vector<std::string>& chosen,
               QWidget* parent = nullptr);
  // Shows the dialog modally; true when confirmed with "확인".
  bool execModal();
  // The ids of the checked groups, in list order.
  std::vector<std::string> chosenIds() const;

 private:
  std::vector<addressbook::AddressGroup> groups_;
  QListWidget* ChkGroup = nullptr;
  QPushButton* BtnOk = nullptr;
  bool confirmed_ = false;
};

// Opens the dialog with its top-left corner at `topLeft` (screen), the given
// groups pre-checked; on "확인" replaces `ids` with the checked ones and
// returns true, otherwise leaves them.
bool chooseGroups(QWidget* owner, const QPoint& topLeft, std::vector<std::string>& ids,
                  const std::vector<addressbook::AddressGroup>& groups);

}  // namespace ui

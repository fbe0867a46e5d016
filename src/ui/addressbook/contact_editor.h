// The contact editor "주소록 추가": one person's fields, the person's groups
// (through the group dialog), the homepage and a route map to the address.
// It only collects input; the caller stores it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "addressbook/address_book.h"
#include "addressbook/address_editor.h"
#include "ui/addressbook/address_services.h"
#include "ui/common/skinned_window.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class ContactEditor : public SkinnedWindow {
  Q_OBJECT
 public:
  enum Column { kGroup = 0, kName, kMobile, kPhone1, kPhone2, kFax, kPosition, kCompany, kColumns };

  // `chosen`: the ids of the person's groups as the caller keeps them.
  ContactEditor(std::vector<addressbook::AddressGroup> groups, std::vector<std::string> chosen,
              AddressServices services, QWidget* parent = nullptr);

  // Fills the fields; with a number the title names it.
  void setPerson(const addressbook::AddressPerson& person, const QString& number = {});
  // Shows the dialog modally; true when confirmed with "확인".
  bool execModal();
  addressbook::ContactInput input() const;
  QString groupCellText() const;

  // The group cell's button: the group dialog below the grid.
  void chooseGroupsClicked();
  // "길찾기": looks the address up and opens the route from the user's address.
  void BtnMapClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();
  void cellChanged(int column);
  bool mobileValid() const;
  void updateGroupCell();
  void BtnOkClick();
  QString cell(int column) const;

  std::vector<addressbook::AddressGroup> groups_;
  std::vector<std::string> chosen_;
  AddressServices services_;
  bool groupsChanged_ = false;
  std::optional<std::pair<double, double>> lookedUp_;
  bool filling_ = false;
  bool confirmed_ = false;

  QTableWidget* HygMember = nullptr;
  QLineEdit* EdUrl = nullptr;
  QPushButton* BtnUrl = nullptr;
  QLineEdit* EdAddress = nullptr;
  QPushButton* BtnMap = nullptr;
  QLineEdit* EdEmail = nullptr;
  QLineEdit* EdComment = nullptr;
  QPushButton* BtnOk = nullptr;
};

// A web address as typed, with "http://" when it has no scheme.
QString webAddress(const QString& typed);

}  // namespace ui

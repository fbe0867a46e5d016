/*
 * Builds a check list from the given groups, pre-checking each group whose id is among the chosen
 * ids, and reports the checked ids only after the dialog is closed through its OK button.
 * chooseGroups wraps the whole round trip: it places the dialog, runs it modally and overwrites
 * the caller's ids only on confirmation. Rows are created in the order of groups_, so row i always
 * stands for groups_[i], which chosenIds depends on.
 */
#include "ui/addressbook/group_dialog.h"

#include <QListWidget>
#include <QPushButton>

#include "ui/common/resources.h"
#include "ui/common/skin.h"

namespace ui {

GroupDialog::GroupDialog(const std::vector<addressbook::AddressGroup>& groups,
                           const std::vector<std::string>& chosen, QWidget* parent)
    : SkinnedWindow(QStringLiteral("그룹 지정"), kMainBarColour, kMainClientColour, kClose, parent), groups_(groups) {
  setObjectName(QStringLiteral("TFrmSetGroup"));
  setWindowModality(Qt::ApplicationModal);
  setFont(koreanFont(9));
  setFixedSize(179, 246);
  ChkGroup = new QListWidget(this);
  ChkGroup->setObjectName(QStringLiteral("ChkGroup"));
  ChkGroup->setGeometry(8, 36, 163, 168);
  for (const addressbook::AddressGroup& g : groups_) {
    auto* item = new QListWidgetItem(QString::fromStdString(g.name), ChkGroup);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    // A linear search per group; chosen ids that match no group are ignored, and a duplicate id
    // changes nothing.
    const bool on = std::find(chosen.begin(), chosen.end(), g.id) != chosen.end();
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  // A click anywhere on a row toggles it, not only on the box.
  connect(ChkGroup, &QListWidget::itemClicked, this, [](QListWidgetItem* item) {
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
  BtnOk = new QPushButton(QStringLiteral("확인(&O)"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setIcon(loadIcon(QStringLiteral("IMAGE_OK")));
  BtnOk->setGeometry(50, 210, 80, 26);
  connect(BtnOk, &QPushButton::clicked, this, [this] {
    // Set before close() so execModal can read it once runModal returns; any other way of closing
    // leaves it false.
    confirmed_ = true;
    close();
  });
  // SkinnedWindow's confirmed signal presses the OK button, so it takes the same path that sets
  // confirmed_.
  connect(this, &SkinnedWindow::confirmed, BtnOk, &QPushButton::click);
}

bool GroupDialog::execModal() {
  // Reset first so a dialog run a second time doesn't report an earlier confirmation.
  confirmed_ = false;
  runModal(ChkGroup);
  return confirmed_;
}

std::vector<std::string> GroupDialog::chosenIds() const {
  std::vector<std::string> ids;
  for (int i = 0; i < ChkGroup->count(); ++i)
    if (ChkGroup->item(i)->checkState() == Qt::Checked) ids.push_back(groups_[i].id);
  return ids;
}

bool chooseGroups(QWidget* owner, const QPoint& topLeft, std::vector<std::string>& ids,
                  const std::vector<addressbook::AddressGroup>& groups) {
  GroupDialog dialog(groups, ids, owner);
  dialog.move(keepOnScreen(topLeft.x(), topLeft.y(), dialog.width(), dialog.height()));
  if (!dialog.execModal()) return false;
  ids = dialog.chosenIds();
  return true;
}

}  // namespace ui

/*
 * A one-row dialog for entering or editing one person: the grid holds group, name, four numbers,
 * position and company, and the line edits below hold homepage, address, email and comment.
 * setPerson fills the widgets, and filling_ keeps those writes from counting as user edits.
 * cellChanged reformats the number cells and checks the mobile, while a click on the group cell
 * opens chooseGroups on chosen_. execModal returns true only when BtnOkClick passed mobileValid;
 * the caller then reads input(), which also carries the chosen group ids, groupsChanged_ and any
 * coordinates found by the route button.
 */
#include "ui/addressbook/contact_editor.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/settings.h"
#include "base/text.h"
#include "ui/addressbook/group_dialog.h"
#include "ui/common/env_window.h"
#include "ui/common/message.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"

namespace ui {
namespace {

// Every edit box is white and turns light green while it has focus.
const QString kEditStyle =
    QStringLiteral("QLineEdit { background: white; } QLineEdit:focus { background: rgb(223,254,143); }");

// Puts a right-aligned caption 70 pixels wide at x 10 and the edit at x 84 on the same row y; the
// edit accepts at most 80 characters.
QLineEdit* labelledEdit(QWidget* parent, const QString& caption, int y, int width, const char* name) {
  auto* label = new QLabel(caption, parent);
  label->setFont(koreanFont(9));
  label->setGeometry(10, y, 70, 22);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setFont(koreanFont(9));
  edit->setGeometry(84, y, width, 22);
  edit->setMaxLength(80);
  edit->setStyleSheet(kEditStyle);
  return edit;
}

QPushButton* button(QWidget* parent, const QString& text, const QString& icon, const QRect& r, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFont(koreanFont(9));
  b->setIcon(loadIcon(icon));
  b->setGeometry(r);
  return b;
}

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QString webAddress(const QString& typed) {
  const QString text = typed.trimmed();
  if (text.isEmpty() || text.contains(QStringLiteral("://"))) return text;
  return QStringLiteral("http://") + text;
}

// updateGroupCell runs here so the group cell shows the chosen groups, or "그룹 미지정", before any
// person is set.
ContactEditor::ContactEditor(std::vector<addressbook::AddressGroup> groups, std::vector<std::string> chosen,
                         AddressServices services, QWidget* parent)
    : SkinnedWindow(QStringLiteral("주소록 추가"), kMainBarColour, kMainClientColour, kClose, parent),
      groups_(std::move(groups)),
      chosen_(std::move(chosen)),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("TFrmAddName"));
  setWindowModality(Qt::ApplicationModal);
  setFont(koreanFont(9));
  setFixedSize(682, 314);
  createControls();
  updateGroupCell();
}

void ContactEditor::createControls() {
  auto* label = new QLabel(QStringLiteral("전화번호 :"), this);
  label->setFont(koreanFont(9));
  label->setGeometry(10, 44, 70, 22);
  HygMember = new QTableWidget(1, kColumns, this);
  HygMember->setObjectName(QStringLiteral("HygMember"));
  HygMember->setGeometry(10, 68, 662, 58);
  HygMember->verticalHeader()->hide();
  HygMember->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  HygMember->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  HygMember->setHorizontalHeaderLabels({QStringLiteral("그룹"), QStringLiteral("이름"), QStringLiteral("핸드폰"),
                                        QStringLiteral("전화번호1"), QStringLiteral("전화번호2"),
                                        QStringLiteral("팩스번호"), QStringLiteral("직위"), QStringLiteral("회사")});
  // The design widths, narrowed to fit the dialog.
  const int widths[kColumns] = {92, 105, 92, 92, 92, 92, 68, 80};
  // The design widths add up to 713 and are scaled to 658, so the name column's 105 becomes
  // int(105 × 0.9229) = 96.
  const double fit = 658.0 / 713.0;
  for (int c = 0; c < kColumns; ++c) {
    HygMember->setColumnWidth(c, int(widths[c] * fit));
    HygMember->setItem(0, c, new QTableWidgetItem);
  }
  // The group cell is enabled but neither editable nor selectable; a click on it opens the group
  // chooser instead.
  HygMember->item(0, kGroup)->setFlags(Qt::ItemIsEnabled);
  HygMember->item(0, kGroup)->setToolTip(QStringLiteral("클릭하면 그룹을 고릅니다."));
  connect(HygMember, &QTableWidget::cellClicked, this, [this](int, int column) {
    if (column == kGroup) chooseGroupsClicked();
  });
  HygMember->installEventFilter(this);
  // itemChanged also fires on programmatic setText, so filling_ lets only user edits reach
  // cellChanged.
  connect(HygMember, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!filling_) cellChanged(item->column());
  });

  EdUrl = labelledEdit(this, QStringLiteral("홈페이지:"), 140, 470, "EdUrl");
  BtnUrl = button(this, QStringLiteral("열기(&O)"), QStringLiteral("IMAGE_VISIT_SITE"), QRect(562, 139, 100, 24), "BtnUrl");
  EdAddress = labelledEdit(this, QStringLiteral("주소 :"), 170, 470, "EdAddress");
  BtnMap = button(this, QStringLiteral("길찾기(&R)"), QStringLiteral("IMAGE_MAP"), QRect(562, 169, 100, 24), "BtnMap");
  EdEmail = labelledEdit(this, QStringLiteral("  이메일:"), 200, 470, "EdEmail");
  EdComment = labelledEdit(this, QStringLiteral("(s)He is :"), 230, 470, "EdComment");
  BtnOk = button(this, QStringLiteral("확인(&O)"), QStringLiteral("IMAGE_OK"), QRect(291, 272, 100, 28), "BtnOk");
  // OK stays disabled until a cell changes or setPerson runs.
  BtnOk->setEnabled(false);

  connect(EdUrl, &QLineEdit::textChanged, this, [this](const QString& t) { BtnUrl->setEnabled(!t.trimmed().isEmpty()); });
  connect(EdAddress, &QLineEdit::textChanged, this, [this](const QString& t) { BtnMap->setEnabled(!t.trimmed().isEmpty()); });
  // textEdited fires only for user typing, so the setText here does not loop; the text is replaced
  // only when withoutJikhalsi changes it.
  connect(EdAddress, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString clean = withoutJikhalsi(text);
    if (clean != text) EdAddress->setText(clean);
  });
  // Both start disabled; the textChanged handlers enable them once text appears, including text
  // put in by setPerson.
  BtnUrl->setEnabled(false);
  BtnMap->setEnabled(false);
  connect(BtnUrl, &QPushButton::clicked, this, [this] {
    if (services_.openUrl) services_.openUrl(webAddress(EdUrl->text()));
  });
  connect(BtnMap, &QPushButton::clicked, this, &ContactEditor::BtnMapClick);
  connect(BtnOk, &QPushButton::clicked, this, &ContactEditor::BtnOkClick);
  // Enter moves on; in the last box it confirms.
  connect(EdUrl, &QLineEdit::returnPressed, EdAddress, qOverload<>(&QWidget::setFocus));
  connect(EdAddress, &QLineEdit::returnPressed, EdEmail, qOverload<>(&QWidget::setFocus));
  connect(EdEmail, &QLineEdit::returnPressed, EdComment, qOverload<>(&QWidget::setFocus));
  connect(EdComment, &QLineEdit::returnPressed, this, [this] {
    if (BtnOk->isEnabled()) BtnOk->click();
  });
}

// Enter in the grid (not in a cell editor, which takes its own Enter) moves
// one column right, and from "회사" on to the address.
bool ContactEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == HygMember && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      const int column = HygMember->currentColumn();
      // std::max keeps the move from landing left of the name column, for example when there is no
      // current cell (column -1); returning true consumes the key.
      if (column >= kCompany) EdAddress->setFocus();
      else HygMember->setCurrentCell(0, std::max(int(kName), column + 1));
      return true;
    }
  }
  return SkinnedWindow::eventFilter(watched, event);
}

QString ContactEditor::cell(int column) const { return HygMember->item(0, column)->text().trimmed(); }

// The numbers are shown through formatPhone. filling_ guards only the grid, since the line edits
// do not reach cellChanged. The caption gets the name and formatted number only when number is
// non-empty, and OK is enabled so an unchanged person can be confirmed.
void ContactEditor::setPerson(const addressbook::AddressPerson& p, const QString& number) {
  filling_ = true;
  HygMember->item(0, kName)->setText(fromStd(p.name));
  HygMember->item(0, kMobile)->setText(fromStd(addressbook::formatPhone(p.mobile)));
  HygMember->item(0, kPhone1)->setText(fromStd(addressbook::formatPhone(p.phone1)));
  HygMember->item(0, kPhone2)->setText(fromStd(addressbook::formatPhone(p.phone2)));
  HygMember->item(0, kFax)->setText(fromStd(addressbook::formatPhone(p.fax)));
  HygMember->item(0, kPosition)->setText(fromStd(p.position));
  HygMember->item(0, kCompany)->setText(fromStd(p.company));
  filling_ = false;
  EdUrl->setText(fromStd(p.homepage));
  EdAddress->setText(fromStd(p.address));
  EdEmail->setText(fromStd(p.email));
  EdComment->setText(fromStd(p.comment));
  if (!number.isEmpty())
    setCaptionTitle(QStringLiteral("%1 (%2)").arg(fromStd(p.name),
                                                  fromStd(addressbook::formatPhone(number.toStdString()))));
  BtnOk->setEnabled(true);
}

// An empty mobile passes. Otherwise the normalised value must start with "01" and have at least 9
// characters: "0101234567" passes, "01012345" does not.
bool ContactEditor::mobileValid() const {
  const std::string typed = cell(kMobile).toStdString();
  if (typed.empty()) return true;
  const std::string digits = addressbook::normaliseNumber(typed);
  return base::startsWith(digits, "01") && digits.size() >= 9;
}

// Any change enables OK; only the columns from kMobile to kFax are reformatted. A bad mobile is
// left as typed with a warning and the cursor put back on it; any other number is rewritten under
// filling_ so the rewrite does not come back here.
void ContactEditor::cellChanged(int column) {
  BtnOk->setEnabled(true);
  if (column < kMobile || column > kFax) return;
  const QString text = cell(column);
  if (column == kMobile && !text.isEmpty() && !mobileValid()) {
    showWarning(this, QStringLiteral("전화 번호 오류입니다. 빠진 번호가 없는지 확인해주세요."));
    HygMember->setCurrentCell(0, kMobile);
    return;
  }
  filling_ = true;
  HygMember->item(0, column)->setText(fromStd(addressbook::formatPhone(text.toStdString())));
  filling_ = false;
}

QString ContactEditor::groupCellText() const { return HygMember->item(0, kGroup)->text(); }

// Shows the name of the first chosen id and appends " 외" when more ids are chosen; if that id is
// not in groups_ the default text stays. The "  …" suffix is always added.
void ContactEditor::updateGroupCell() {
  QString text = QStringLiteral("그룹 미지정");
  if (!chosen_.empty()) {
    for (const addressbook::AddressGroup& g : groups_)
      if (g.id == chosen_.front()) text = fromStd(g.name);
    if (chosen_.size() > 1) text += QStringLiteral(" 외");
  }
  filling_ = true;
  HygMember->item(0, kGroup)->setText(text + QStringLiteral("  …"));
  filling_ = false;
}

void ContactEditor::chooseGroupsClicked() {
  // The chooser opens at a fixed offset from the grid's top-left corner; when chooseGroups returns
  // false, chosen_ and groupsChanged_ stay unchanged.
  const QPoint corner = HygMember->mapToGlobal(QPoint(0, 0)) + QPoint(-43, 55);
  if (!chooseGroups(this, corner, chosen_, groups_)) return;
  groupsChanged_ = true;
  updateGroupCell();
}

void ContactEditor::BtnMapClick() {
  const std::string address = EdAddress->text().trimmed().toStdString();
  // Nothing happens without an address or a geocoder. A failed lookup warns with geoFailureText;
  // otherwise the coordinates are kept in lookedUp_ (a value that does not parse stays 0), and a
  // route from the settings' own point and address to the found point opens only when both openUrl
  // and settings are present.
  if (address.empty() || !services_.geocode) return;
  const addressbook::GeoResult found = services_.geocode(address);
  if (!found.found()) {
    showWarning(this, fromStd(addressbook::geoFailureText(found, address)));
    return;
  }
  double x = 0, y = 0;
  base::parseDouble(found.mapX, x);
  base::parseDouble(found.mapY, y);
  lookedUp_ = std::make_pair(x, y);
  if (services_.openUrl && services_.settings) {
    const app::AppSettings& s = *services_.settings;
    services_.openUrl(fromStd(addressbook::routeUrl(services_.geoConfig, s.mapX, s.mapY, found.mapX, found.mapY,
                                                    s.myAddress, address)));
  }
}

void ContactEditor::BtnOkClick() {
  // An open cell editor is applied first, with its checks.
  HygMember->setCurrentCell(-1, -1);
  // cellChanged only warns about a bad mobile, so it is checked again here before the dialog may
  // be confirmed.
  if (!mobileValid()) {
    showWarning(this, QStringLiteral("전화 번호 오류입니다. 빠진 번호가 없는지 확인해주세요."));
    HygMember->setCurrentCell(0, kMobile);
    HygMember->setFocus();
    return;
  }
  confirmed_ = true;
  close();
}

// confirmed_ is reset so that an earlier confirm does not carry over; only BtnOkClick sets it.
bool ContactEditor::execModal() {
  confirmed_ = false;
  runModal(HygMember);
  return confirmed_;
}

// Every field is trimmed text as shown, so the numbers arrive formatted rather than normalised.
// groupIds is always passed, and groupsChanged tells whether the chooser changed it.
addressbook::ContactInput ContactEditor::input() const {
  addressbook::ContactInput in;
  in.name = cell(kName).toStdString();
  in.mobile = cell(kMobile).toStdString();
  in.phone1 = cell(kPhone1).toStdString();
  in.phone2 = cell(kPhone2).toStdString();
  in.fax = cell(kFax).toStdString();
  in.position = cell(kPosition).toStdString();
  in.company = cell(kCompany).toStdString();
  in.homepage = EdUrl->text().trimmed().toStdString();
  in.address = EdAddress->text().trimmed().toStdString();
  in.email = EdEmail->text().trimmed().toStdString();
  in.comment = EdComment->text().trimmed().toStdString();
  in.groupsChanged = groupsChanged_;
  in.groupIds = chosen_;
  in.lookedUp = lookedUp_;
  return in;
}

}  // namespace ui

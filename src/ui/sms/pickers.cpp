/*
 * Provides three small dialogs for the SMS screens. Each stores its choice and calls accept(): a
 * popup grid of special characters; a list of sent-from numbers whose checked rows can be deleted
 * and saved back to a folder; and a list of recipients with their names. The pick functions run a
 * dialog modally and return its choice, or nothing when it is closed without one.
 */
#include "ui/sms/pickers.h"

#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "addressbook/address_book.h"
#include "base/text.h"
#include "sms/message.h"
#include "sms/sent_log.h"
#include "ui/common/message.h"

namespace ui {
namespace {

QString formatted(const std::string& number) { return QString::fromStdString(addressbook::formatPhone(number)); }

// Clears only the editable flag; the cell stays selectable.
QTableWidgetItem* readOnly(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

}  // namespace

// ------------------------------------------------------------ special characters

const std::vector<std::vector<QString>>& SpecialCharPicker::table() {
  // Built once, then shared by every picker. Each UTF-8 line is split into one-character strings,
  // giving four rows of eleven that match the 4 x 11 grid read below.
  static const std::vector<std::vector<QString>> rows = [] {
    const char* lines[] = {"★☆☎☏☜☞※♥♡♣♠", "♤♧♨ㆀ『』♩♪♬■□", "▣▤▦▨▩▒▲△▶▷▼", "▽◀◁◆◇◈●○◎⊙◐"};
    std::vector<std::vector<QString>> out;
    for (const char* line : lines) {
      std::vector<QString> row;
      for (const QChar c : QString::fromUtf8(line)) row.push_back(QString(c));
      out.push_back(row);
    }
    return out;
  }();
  return rows;
}

// As a popup, the dialog closes on a click outside it, and exec then returns Rejected.
SpecialCharPicker::SpecialCharPicker(QWidget* owner) : QDialog(owner, Qt::Popup) {
  setObjectName("FrmSpecialChar");
  setWindowTitle(QStringLiteral("특수문자 선택"));
  Grid = new QTableWidget(4, 11, this);
  Grid->setObjectName("GrdChars");
  Grid->horizontalHeader()->hide();
  Grid->verticalHeader()->hide();
  Grid->horizontalHeader()->setDefaultSectionSize(22);
  Grid->verticalHeader()->setDefaultSectionSize(22);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 11; ++c) {
      QTableWidgetItem* item = readOnly(table()[r][c]);
      item->setTextAlignment(Qt::AlignCenter);
      Grid->setItem(r, c, item);
    }
  // Eleven columns and four rows of 22-pixel cells, plus 4 pixels: 246 x 92.
  Grid->setFixedSize(22 * 11 + 4, 22 * 4 + 4);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(Grid);
  connect(Grid, &QTableWidget::cellDoubleClicked, this, &SpecialCharPicker::choose);
}

void SpecialCharPicker::choose(int row, int column) {
  // Coordinates outside the 4 x 11 table are ignored and the dialog stays open.
  if (row < 0 || row >= 4 || column < 0 || column >= 11) return;
  chosen_ = table()[row][column];
  accept();
}

// The dialog lives on the stack; its choice is read after exec returns.
std::optional<QString> pickSpecialCharacter(QWidget* owner, const QPoint& at) {
  SpecialCharPicker picker(owner);
  picker.move(at);
  if (picker.exec() != QDialog::Accepted) return std::nullopt;
  return picker.chosen();
}

// ------------------------------------------------------------ sent-from numbers

SenderNumberPicker::SenderNumberPicker(QWidget* owner, std::string folder, const std::vector<std::string>& ownNumbers,
                           const std::string& current)
    : QDialog(owner), folder_(std::move(folder)) {
  setObjectName("FrmSentFrom");
  setWindowTitle(QStringLiteral("보낸번호 리스트"));
  numbers_ = sms::loadSentFrom(folder_);
  // Own numbers are added as digits only, and only when the saved list lacks them, so they come
  // after the saved ones.
  for (const std::string& own : ownNumbers) {
    const std::string digits = sms::digitsOnly(own);
    if (!digits.empty() && std::find(numbers_.begin(), numbers_.end(), digits) == numbers_.end())
      numbers_.push_back(digits);
  }
  Grid = new QTableWidget(0, 2, this);
  Grid->setObjectName("GrdNumbers");
  Grid->setHorizontalHeaderLabels({QString(), QStringLiteral("전화번호")});
  Grid->verticalHeader()->hide();
  Grid->setColumnWidth(0, 24);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setToolTip(QStringLiteral("원하는 전화번호를 더블클릭하세요."));
  auto* btnDelete = new QPushButton(QStringLiteral("삭제(&D)"), this);
  btnDelete->setObjectName("BtnDelete");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("원하는 전화번호를 더블클릭하세요."), this));
  layout->addWidget(Grid);
  layout->addWidget(btnDelete);
  fill();
  // The row matching the current number, compared as digits, is selected if present.
  const auto at = std::find(numbers_.begin(), numbers_.end(), sms::digitsOnly(current));
  if (at != numbers_.end()) Grid->selectRow(static_cast<int>(at - numbers_.begin()));
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { choose(row); });
  connect(btnDelete, &QPushButton::clicked, this, &SenderNumberPicker::deleteChecked);
  resize(220, 260);
}

void SenderNumberPicker::fill() {
  // Rebuilds every row, so all check boxes start unchecked again.
  Grid->setRowCount(static_cast<int>(numbers_.size()));
  for (int r = 0; r < Grid->rowCount(); ++r) {
    auto* box = readOnly(QString());
    box->setFlags(box->flags() | Qt::ItemIsUserCheckable);
    box->setCheckState(Qt::Unchecked);
    Grid->setItem(r, 0, box);
    Grid->setItem(r, 1, readOnly(formatted(numbers_[static_cast<std::size_t>(r)])));
  }
}

void SenderNumberPicker::choose(int row) {
  if (row < 0 || row >= static_cast<int>(numbers_.size())) return;
  // The choice is returned in formatted form, not as the stored digits.
  chosen_ = addressbook::formatPhone(numbers_[static_cast<std::size_t>(row)]);
  accept();
}

void SenderNumberPicker::check(int row, bool checked) {
  // A row without an item is left alone.
  if (QTableWidgetItem* box = Grid->item(row, 0)) box->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void SenderNumberPicker::deleteChecked() {
  std::vector<std::size_t> rows;
  for (int r = 0; r < Grid->rowCount(); ++r)
    if (Grid->item(r, 0)->checkState() == Qt::Checked) rows.push_back(static_cast<std::size_t>(r));
  // With nothing checked, the current row is deleted instead. With neither, nothing happens.
  if (rows.empty() && Grid->currentRow() >= 0) rows.push_back(static_cast<std::size_t>(Grid->currentRow()));
  if (rows.empty()) return;
  const QString question =
      rows.size() == 1 ? QStringLiteral("'%1' 번호를 삭제하시겠습니까?").arg(formatted(numbers_[rows[0]]))
                       : QStringLiteral("'번호 %1개'를 삭제하시겠습니까?").arg(rows.size());
  if (!askConfirm(this, question)) return;
  // Rows were collected in ascending order, so erasing from the back keeps the remaining indices
  // valid: for rows 1 and 3, row 3 goes first, then row 1.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) numbers_.erase(numbers_.begin() + static_cast<long>(*it));
  // If saving fails, a warning is shown, but the dialog still shows the shortened list.
  if (!sms::saveSentFrom(folder_, numbers_)) showWarning(this, QStringLiteral("보낸 번호 리스트를 저장하지 못했습니다."));
  fill();
}

std::optional<std::string> pickSentFromNumber(QWidget* owner, const std::string& folder,
                                              const std::vector<std::string>& ownNumbers, const std::string& current) {
  SenderNumberPicker picker(owner, folder, ownNumbers, current);
  if (picker.exec() != QDialog::Accepted) return std::nullopt;
  return picker.chosen();
}

// ------------------------------------------------------------ recipient list

RecipientListWindow::RecipientListWindow(QWidget* owner, const std::vector<std::string>& numbers,
                                     const std::function<std::string(const std::string&)>& nameOf)
    : QDialog(owner), numbers_(numbers) {
  setObjectName("FrmRecipientList");
  setWindowTitle(QStringLiteral("같이 보낸번호 리스트"));
  Grid = new QTableWidget(static_cast<int>(numbers_.size()), 2, this);
  Grid->setObjectName("GrdNumbers");
  Grid->setHorizontalHeaderLabels({QStringLiteral("이름"), QStringLiteral("전화번호")});
  Grid->verticalHeader()->hide();
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (int r = 0; r < Grid->rowCount(); ++r) {
    const std::string& n = numbers_[static_cast<std::size_t>(r)];
    // Without a name function, the name column is left empty.
    Grid->setItem(r, 0, readOnly(QString::fromStdString(nameOf ? nameOf(n) : std::string())));
    Grid->setItem(r, 1, readOnly(formatted(n)));
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Grid);
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { choose(row); });
  // Opens just below and right of the pointer.
  move(QCursor::pos() + QPoint(8, 8));
  resize(240, 220);
}

void RecipientListWindow::choose(int row) {
  if (row < 0 || row >= static_cast<int>(numbers_.size())) return;
  // The chosen number is returned formatted, as in SenderNumberPicker::choose.
  chosen_ = addressbook::formatPhone(numbers_[static_cast<std::size_t>(row)]);
  accept();
}

}  // namespace ui

/*
 * Adds a search box, its button and a hidden suggestion list as children of the given window and
 * ties them together with signals and one event filter. Typing refills the list from the
 * suggestions callback and shows it only when it has names; Enter, the button or activating a
 * suggestion all go through find, which trims the text, closes the list, empties the box and emits
 * findRequested. The filter watches the box, the list and the window itself, so Down and Escape
 * can be handled while the list is open.
 */
#include "ui/addressbook/name_search.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ui/common/resources.h"
#include "ui/common/skin.h"

namespace ui {
namespace {

// Pixel sizes: the box and the button share one row of this height, and the list opens one pixel
// below that row.
constexpr int kRowHeight = 24;
constexpr int kButtonWidth = 26;
constexpr int kListHeight = 120;

}  // namespace

// Parented to the window so it lives as long as the widgets it filters; the widgets are children
// of the window, not of this object.
NameSearch::NameSearch(QWidget* window, QPoint topLeft, int width, Suggestions suggestions)
    : QObject(window), window_(window), suggestions_(std::move(suggestions)) {
  EdPeople = new QLineEdit(window);
  EdPeople->setObjectName(QStringLiteral("EdPeople"));
  // The box gets the width less the button and a 2-pixel gap: with width 188 it is 160 wide and
  // the button starts at x+162.
  EdPeople->setGeometry(topLeft.x(), topLeft.y(), width - kButtonWidth - 2, kRowHeight);
  EdPeople->setPlaceholderText(QStringLiteral("이름 찾기"));
  EdPeople->setStyleSheet(QStringLiteral("QLineEdit:focus { background: rgb(223,254,143); }"));
  BtnFind = new QPushButton(window);
  BtnFind->setObjectName(QStringLiteral("BtnFind"));
  BtnFind->setIcon(loadIcon(QStringLiteral("IMAGE_SEARCH")));
  BtnFind->setGeometry(topLeft.x() + width - kButtonWidth, topLeft.y(), kButtonWidth, kRowHeight);
  BtnFind->setToolTip(QStringLiteral("사람 찾기"));
  LbSuggest = new QListWidget(window);
  LbSuggest->setObjectName(QStringLiteral("LbSuggest"));
  LbSuggest->setFont(koreanFont(9));
  LbSuggest->setGeometry(topLeft.x(), topLeft.y() + kRowHeight + 1, width, kListHeight);
  LbSuggest->hide();

  // The window itself is also filtered so an Escape that reaches it can close the list first.
  EdPeople->installEventFilter(this);
  LbSuggest->installEventFilter(this);
  window->installEventFilter(this);
  // textEdited fires only for user edits, so setText from a chosen name or clear() in
  // closeSuggestions doesn't reopen the list.
  connect(EdPeople, &QLineEdit::textEdited, this, &NameSearch::suggest);
  connect(EdPeople, &QLineEdit::returnPressed, this, &NameSearch::find);
  connect(BtnFind, &QPushButton::clicked, this, &NameSearch::find);
  connect(LbSuggest, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    // The text is set before find so find reads the chosen name.
    EdPeople->setText(item->text());
    find();
  });
}

bool NameSearch::suggestionsOpen() const { return LbSuggest->isVisible(); }

void NameSearch::closeSuggestions() {
  LbSuggest->hide();
  EdPeople->clear();
}

void NameSearch::suggest(const QString& text) {
  LbSuggest->clear();
  for (const std::string& name : suggestions_(text.toStdString())) LbSuggest->addItem(QString::fromStdString(name));
  // An empty result hides the list instead of showing an empty box.
  LbSuggest->setVisible(LbSuggest->count() > 0);
  // Raised so it paints over sibling widgets created before it.
  if (LbSuggest->isVisible()) LbSuggest->raise();
}

void NameSearch::find() {
  // Read before closeSuggestions, which empties the box.
  const QString text = EdPeople->text().trimmed();
  closeSuggestions();
  emit findRequested(text);
}

bool NameSearch::eventFilter(QObject* watched, QEvent* event) {
  // Nothing is intercepted while the list is hidden, so Escape and Down then behave as usual.
  if (event->type() == QEvent::KeyPress && LbSuggest->isVisible()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == EdPeople && key == Qt::Key_Down) {
      // Focus moves onto the first name so further arrow keys move inside the list.
      LbSuggest->setCurrentRow(0);
      LbSuggest->setFocus();
      // Returning true consumes the key so the box never sees it.
      return true;
    }
    // The window's own Escape (closing it) waits until the list is closed.
    if (key == Qt::Key_Escape && (watched == EdPeople || watched == LbSuggest || watched == window_)) {
      closeSuggestions();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ui

// The name search of the address book windows: the box "이름 찾기"
// (EdPeople) with its button "사람 찾기" (BtnFind), and the list of names
// (LbSuggest) that opens under them while a name is typed.  Down moves into
// the list; Escape, in the box, the list or anywhere in the window while
// the list is open, closes it and empties the box; Enter, the button or a
// chosen name asks for the search.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace ui {

class NameSearch : public QObject {
  Q_OBJECT
 public:
  using Suggestions = std::function<std::vector<std::string>(const std::string& typed)>;

  // The box and its button at `topLeft` of `window`, `width` wide together;
  // the list under them as wide.  `suggestions` gives the names for a text.
  NameSearch(QWidget* window, QPoint topLeft, int width, Suggestions suggestions);

  bool suggestionsOpen() const;
  // Closes the list and empties the box.
  void closeSuggestions();

 signals:
  // The trimmed text to search for; the list is closed and the box emptied.
  void findRequested(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void suggest(const QString& text);
  void find();

  QWidget* window_;
  Suggestions suggestions_;
  QLineEdit* EdPeople = nullptr;
  QPushButton* BtnFind = nullptr;
  QListWidget* LbSuggest = nullptr;
};

}  // namespace ui

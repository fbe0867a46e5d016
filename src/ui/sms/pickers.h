// The small pop-ups of the compose window: the special characters, the
// numbers the user sent from, and the numbers one message went to.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTableWidget;

namespace ui {

// "특수문자 선택": 4 rows of 11 characters; a double click chooses.
class SpecialCharPicker : public QDialog {
  Q_OBJECT
 public:
  explicit SpecialCharPicker(QWidget* owner);
  static const std::vector<std::vector<QString>>& table();
  void choose(int row, int column);
  const QString& chosen() const { return chosen_; }

 private:
  QTableWidget* Grid = nullptr;
  QString chosen_;
};
// Shown at `at` (global); the chosen character, or nothing.
std::optional<QString> pickSpecialCharacter(QWidget* owner, const QPoint& at);

// "보낸번호 리스트": the numbers of sent.dat plus the user's own numbers
// when missing, formatted, with check boxes; a double click chooses and
// "삭제(&D)" removes the checked ones (or the current one) from the file.
class SenderNumberPicker : public QDialog {
  Q_OBJECT
 public:
  SenderNumberPicker(QWidget* owner, std::string folder, const std::vector<std::string>& ownNumbers,
               const std::string& current);
  std::vector<std::string> numbers() const { return numbers_; }  // digits
  void choose(int row);
  void check(int row, bool checked);
  void deleteChecked();
  const std::string& chosen() const { return chosen_; }  // formatted

 private:
  void fill();
  QTableWidget* Grid = nullptr;
  std::string folder_;
  std::vector<std::string> numbers_;
  std::string chosen_;
};
std::optional<std::string> pickSentFromNumber(QWidget* owner, const std::string& folder,
                                              const std::vector<std::string>& ownNumbers, const std::string& current);

// "같이 보낸번호 리스트": the numbers of a history entry with their names.
class RecipientListWindow : public QDialog {
  Q_OBJECT
 public:
  RecipientListWindow(QWidget* owner, const std::vector<std::string>& numbers,
                    const std::function<std::string(const std::string&)>& nameOf);
  void choose(int row);
  const std::string& chosen() const { return chosen_; }  // formatted

 private:
  QTableWidget* Grid = nullptr;
  std::vector<std::string> numbers_;
  std::string chosen_;
};

}  // namespace ui

/*
 * Tests the attendee picker window, which has a book grid (HygMember) and an attendee grid
 * (HygPerson) and opens on a semicolon-separated address text. Its fixture writes two groups, one
 * membership file and three people into a temporary bees/ folder, then loads them into shared_.
 * Attendees come from checked book rows, from typing in the attendee grid or from the starting
 * text. confirm() builds resultText from the attendee rows and adds new names to person.dat, and
 * the test checks this by reading the folder again.
 */
#include "ui/addressbook/select_mails.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "addressbook/address_book.h"
#include "app/settings.h"
#include "base/datetime.h"
#include "base/files.h"
#include "support/ui_test_support.h"
#include "support/temp_folder.h"
#include "support/process_state.h"

namespace {

namespace ab = addressbook;
using uitest::child;

class SelectMailsTest : public ::testing::Test {
 protected:
  testsupport::FixedClock clock_{base::encodeDateTime(2025, 3, 9, 14, 30)};
  testsupport::TempFolder temp_;
  void SetUp() override {
    uitest::application();
    root_ = temp_.folder();
    bees_ = root_ + "bees/";
    std::filesystem::create_directories(bees_);
    ASSERT_TRUE(base::writeLines(bees_ + "group.dat", {"gr00001|가족", "gr00002|회사"}));
    ASSERT_TRUE(base::writeLines(bees_ + "gr00002.dat", {"me00001", "me00003"}));
    ASSERT_TRUE(base::writeLines(bees_ + "person.dat",
                                 {"me00001|김민지|01012345678|021234567|||서울특별시 강남구|minji@example.com|45725.5|팀장님|0|0|과장|데이북|",
                                  "me00002|박서준|01098765432||||||45725.5||0|0|||",
                                  "me00003|이하늘|01055556666||||부산|sky@example.com|45725.5||0|0|대리|데이북|"}));
    ab::AddressFolder(bees_).load(shared_, settings_);
  }
  std::unique_ptr<ui::AddressPickerWindow> open(const QString& text) {
    ui::AddressPickerWindow::Options options;
    options.programFolder = root_;
    options.shared = &shared_;
    auto w = std::make_unique<ui::AddressPickerWindow>(std::move(options), text);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  static int rowOf(QTableWidget* g, const char* name) {
    for (int r = 0; r < g->rowCount(); ++r)
      if (g->item(r, 1) && g->item(r, 1)->text() == QString::fromUtf8(name)) return r;
    return -1;
  }
  // The cell editor is found as the visible line edit in the viewport, not by focus.
  static void typeInto(QTableWidget* g, int row, int column, const QString& text) {
    g->setCurrentCell(row, column);
    g->editItem(g->item(row, column));
    QLineEdit* line = nullptr;
    for (QLineEdit* editor : g->viewport()->findChildren<QLineEdit*>())
      if (editor->isVisible()) line = editor;
    ASSERT_NE(line, nullptr);
    line->selectAll();
    uitest::typeText(line, text);
    QTest::keyClick(line, Qt::Key_Return);
    QCoreApplication::processEvents();
  }

  std::string root_, bees_;
  app::AppSettings settings_;
  ab::AddressBook shared_;
};

TEST_F(SelectMailsTest, BuildsTheAttendeeListFromTheBookAndByTyping) {
  // Only entries with an address count, so the status gives two. The known address shows the
  // book's name, and the leading space before the second address is dropped. The grid pads to ten
  // rows.
  auto w = open(QStringLiteral("sky@example.com;회의실; new@test.kr"));
  auto* people = child<QTableWidget>(*w, "HygMember");
  auto* attendees = child<QTableWidget>(*w, "HygPerson");
  EXPECT_EQ(child<QTabBar>(*w, "MDTabSet")->count(), 16);
  EXPECT_EQ(people->columnCount(), 12);
  EXPECT_EQ(attendees->rowCount(), 10);
  EXPECT_EQ(attendees->item(0, 1)->text(), QStringLiteral("이하늘"));
  EXPECT_EQ(attendees->item(1, 2)->text(), QStringLiteral("new@test.kr"));
  EXPECT_EQ(child<QLabel>(*w, "Status")->text(), QStringLiteral("추가된 참석자 전체 이메일 갯수는 2개입니다."));

  // Two checked persons, one without an address: the other is added and the user told.
  ASSERT_EQ(people->item(rowOf(people, "박서준"), 3)->text(), QStringLiteral("010-9876-5432"));
  people->item(rowOf(people, "김민지"), 0)->setCheckState(Qt::Checked);
  people->item(rowOf(people, "박서준"), 0)->setCheckState(Qt::Checked);
  QString warning;
  uitest::whenModal<QMessageBox>([&](QMessageBox* box) {
    warning = box->text();
    box->accept();
  });
  QTest::mouseClick(child<QPushButton>(*w, "BtnEmail"), Qt::LeftButton);
  EXPECT_EQ(warning, QStringLiteral("'박서준' 님은 이메일주소가 없어 추가할 수 없습니다."));
  EXPECT_EQ(attendees->item(2, 1)->text(), QStringLiteral("김민지"));
  EXPECT_EQ(people->item(rowOf(people, "김민지"), 0)->checkState(), Qt::Unchecked);

  // A typed row: a known address takes the book's name; a new name and address.
  QTest::mouseClick(child<QPushButton>(*w, "BtnAdd"), Qt::LeftButton);
  typeInto(attendees, 3, 2, QStringLiteral("minji@example.com"));
  EXPECT_EQ(attendees->item(3, 1)->text(), QStringLiteral("김민지"));
  QTest::mouseClick(child<QPushButton>(*w, "BtnAdd"), Qt::LeftButton);
  typeInto(attendees, 4, 1, QStringLiteral("최우식"));
  typeInto(attendees, 4, 2, QStringLiteral("woosik@test.kr"));

  // The group tree shows the group's members; the "A" tab nobody here.
  QTreeWidget* tree = child<QTreeWidget>(*w, "TreeView");
  // Child 1 is the second group, whose file lists me00001 and me00003.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualItemRect(tree->topLevelItem(0)->child(1)).center());
  EXPECT_EQ(people->item(0, 1)->text(), QStringLiteral("김민지"));
  EXPECT_EQ(people->item(1, 1)->text(), QStringLiteral("이하늘"));
  uitest::saveScreenshot(w.get(), QStringLiteral("select_mails"));

  // Removing the second attendee asks first.
  attendees->item(1, 0)->setCheckState(Qt::Checked);
  QString question;
  uitest::whenModal<QMessageBox>([&](QMessageBox* box) {
    question = box->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text().startsWith(QStringLiteral("예"))) return b->click();
    box->reject();
  });
  QTest::mouseClick(child<QPushButton>(*w, "BtnDel"), Qt::LeftButton);
  EXPECT_EQ(question, QStringLiteral("'new@test.kr' 참석자를 삭제하시겠습니까?"));

  w->confirm();
  // Addresses are joined in row order, each followed by ";". The entry without an address and the
  // deleted row are left out, and a repeated address stays repeated.
  EXPECT_EQ(w->resultText(), QStringLiteral("sky@example.com;minji@example.com;minji@example.com;woosik@test.kr;"));
  // Only the new name joins the book, and person.dat has it at once.
  ab::AddressBook reloaded;
  ab::AddressFolder(bees_).load(reloaded, settings_);
  // shared_ grows with the new person too, so the sizes match. The address the book already knew
  // is not added again.
  ASSERT_EQ(reloaded.persons.size(), shared_.persons.size());
  EXPECT_EQ(reloaded.persons.back().name, "최우식");
  EXPECT_EQ(reloaded.persons.back().email, "woosik@test.kr");
  EXPECT_EQ(reloaded.persons.back().id, "me00004");
  EXPECT_EQ(std::count_if(reloaded.persons.begin(), reloaded.persons.end(),
                          [](const ab::AddressPerson& p) { return p.email == "minji@example.com"; }),
            1);
}

// What the desktop's input method is told by a widget: whether it composes
// (Hangul) there, and the hints.
std::pair<bool, Qt::InputMethodHints> inputMode(QWidget* widget) {
  // The widget answers through inputMethodQuery. ImEnabled says whether composing is on, and
  // ImHints carries the hint flags as an int.
  QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImHints);
  QCoreApplication::sendEvent(widget, &query);
  return {query.value(Qt::ImEnabled).toBool(), Qt::InputMethodHints(query.value(Qt::ImHints).toInt())};
}

TEST_F(SelectMailsTest, NameSearchAndTheKeyboardOfEachAttendeeColumn) {
  auto w = open(QString());
  auto* people = child<QTableWidget>(*w, "HygMember");
  auto* edit = child<QLineEdit>(*w, "EdPeople");
  auto* list = child<QListWidget>(*w, "LbSuggest");
  edit->setFocus();
  uitest::typeText(edit, QStringLiteral("김"));
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("김민지"));
  // Escape closes the suggestions first, wherever the focus is; the window stays.
  people->setFocus();
  // Escape with the focus on the grid still closes the list and clears the search edit first,
  // leaving the window open.
  QTest::keyClick(people, Qt::Key_Escape);
  EXPECT_FALSE(list->isVisible());
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_TRUE(w->isVisible());

  uitest::typeText(edit, QStringLiteral("하늘"));
  // Down moves into the list and Return picks the entry. The view then shows just that person, and
  // the tree selects their group.
  QTest::keyClick(edit, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(w->picker().viewSize(), 1);
  EXPECT_EQ(people->item(0, 1)->text(), QStringLiteral("이하늘"));
  EXPECT_EQ(child<QTreeWidget>(*w, "TreeView")->currentItem()->text(0), QStringLiteral("회사"));

  // Names are typed through the input method, e-mail addresses past it.
  auto* attendees = child<QTableWidget>(*w, "HygPerson");
  attendees->setCurrentCell(0, 1);
  // The name column keeps composing on, both in the grid and in its editor. The e-mail column
  // turns it off and sets the e-mail hint.
  EXPECT_TRUE(inputMode(attendees).first);
  attendees->editItem(attendees->item(0, 1));
  QWidget* nameEditor = attendees->indexWidget(attendees->currentIndex());
  ASSERT_NE(nameEditor, nullptr);
  EXPECT_TRUE(inputMode(nameEditor).first);
  EXPECT_FALSE(inputMode(nameEditor).second & Qt::ImhPreferLatin);
  attendees->setCurrentCell(0, 2);
  EXPECT_FALSE(inputMode(attendees).first);
  attendees->editItem(attendees->item(0, 2));
  QWidget* mailEditor = attendees->indexWidget(attendees->currentIndex());
  ASSERT_NE(mailEditor, nullptr);
  EXPECT_FALSE(inputMode(mailEditor).first);
  EXPECT_TRUE(inputMode(mailEditor).second & Qt::ImhEmailCharactersOnly);
}

}  // namespace

/*
 * Drives the address book window, its contact editor, its group dialog and the settings window
 * through real Qt widgets, which are found by object name, against files written into a temporary
 * bees/ folder. The fixture writes group.dat, one membership file per group and person.dat, then
 * loads them into shared_. It starts the GeoStandin server and builds services whose geocoder
 * calls that server over HTTP and whose URL opener only records URLs. Modal boxes and dialogs are
 * answered by callbacks that must be registered with uitest::whenModal before the action that
 * opens them. Each test then checks grid cells, status texts and the files that a save writes.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "addressbook/address_book.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/http.h"
#include "geo_standin.h"
#include "support/ui_test_support.h"
#include "ui/addressbook/address_window.h"
#include "ui/addressbook/contact_editor.h"
#include "ui/addressbook/group_dialog.h"
#include "ui/common/env_window.h"
#include "base/ini.h"
#include "base/secret.h"
#include "base/text.h"
#include "support/workbook_support.h"
#include "support/temp_folder.h"
#include "support/process_state.h"

namespace {

namespace ab = addressbook;
using uitest::application;
using uitest::child;

// Answers the next message box with the button of that text and keeps its text.
void answerNextBox(const QString& button, QString* text = nullptr) {
  // The handler runs once the box is modal. The box's text is copied before any click, because the
  // box is gone afterwards. If no button matches, the failure is recorded and the box is rejected,
  // so the modal loop still ends and the test goes on.
  uitest::whenModal<QMessageBox>([button, text](QMessageBox* box) {
    if (text) *text = box->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == button) return b->click();
    ADD_FAILURE() << "no button " << button.toStdString() << " in " << box->text().toStdString();
    box->reject();
  });
}

// Fields are built in declaration order before SetUp runs. The fixed clock therefore governs every
// test, including the date-stamped export file name.
class AddressWindowTest : public ::testing::Test {
 protected:
  testsupport::FixedClock clock_{base::encodeDateTime(2025, 3, 9, 14, 30)};
  testsupport::TempFolder temp_;
  void SetUp() override {
    application();
    root_ = temp_.folder();
    bees_ = root_ + "bees/";
    std::filesystem::create_directories(bees_);
    // Each group.dat line is id|name. A group file lists member ids: me00001 belongs to both
    // groups and me00002 only to the second. So the second group holds two people and the first
    // person's profile names both groups.
    ASSERT_TRUE(base::writeLines(bees_ + "group.dat", {"gr00001|가족", "gr00002|친구"}));
    ASSERT_TRUE(base::writeLines(bees_ + "gr00001.dat", {"me00001"}));
    ASSERT_TRUE(base::writeLines(bees_ + "gr00002.dat", {"me00001", "me00002"}));
    // Fields are separated by pipes, with the id first, the name second and the mobile number
    // third, stored as digits only. me00003 has no mobile number, which the double-click test
    // relies on.
    ASSERT_TRUE(base::writeLines(bees_ + "person.dat",
                                 {"me00001|김민지|01012345678|021234567|||서울특별시 강남구 청담동|minji@example.com|45725.5|대학 동기|513068|1108038|과장|데이북|minji.example",
                                  "me00002|박서준|01098765432||||||45725.5||0|0|||",
                                  "me00003|하지원|||||부산광역시 해운대구 우동||45725.5||0|0|배우||"}));
    // The path is emptied so that tests start without a settings file. The settings-window test
    // sets its own path.
    settings_.settingsFile.clear();
    // The server must be running before services() reads its base address.
    ASSERT_TRUE(standin_.start());
    loadShared();
  }
  void loadShared() { ab::AddressFolder(bees_).load(shared_, settings_); }

  // The key matches the one standin_ was built with, so its lookups succeed. The geocoder captures
  // a copy of the config and makes a new HTTP client for each call.
  ui::AddressServices services() {
    ui::AddressServices s;
    s.geoConfig.apiBase = standin_.base();
    s.geoConfig.key = "ui-key";
    s.geoConfig.mapBase = "http://map.test";
    const ab::GeoConfig config = s.geoConfig;
    s.geocode = [config](const std::string& address) {
      base::CurlHttpClient http;
      return ab::geocodeAddress(address, config, http);
    };
    // URLs are collected in opened_ instead of being opened, and the route-map test reads them
    // from there. The lambda captures this, so the fixture must outlive every window that uses
    // these services.
    s.openUrl = [this](const QString& url) { opened_ << url; };
    s.settings = &settings_;
    return s;
  }
  // The export test writes under documentsFolder. The wait for exposure comes before any mouse
  // clicks, because clicks on viewports need a window that is shown. EXPECT is used here because
  // ASSERT cannot return a value.
  std::unique_ptr<ui::AddressBookWindow> open() {
    ui::AddressBookWindow::Options options;
    options.programFolder = root_;
    options.documentsFolder = root_ + "documents";
    options.shared = &shared_;
    options.services = services();
    auto window = std::make_unique<ui::AddressBookWindow>(std::move(options));
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }
  static QTableWidget* grid(ui::AddressBookWindow& w) { return child<QTableWidget>(w, "HygMember"); }
  // Returns the first row whose name cell matches exactly, or -1 if none does. Rows without a name
  // item are skipped, because the grid also shows blank rows.
  static int rowOf(ui::AddressBookWindow& w, const char* name) {
    QTableWidget* g = grid(w);
    for (int r = 0; r < g->rowCount(); ++r)
      if (g->item(r, ab::kColName) && g->item(r, ab::kColName)->text() == QString::fromUtf8(name)) return r;
    return -1;
  }
  // Types into the grid cell the way a user does: open its editor, type, Enter.
  static void typeInto(QTableWidget* g, int row, int column, const QString& text) {
    // The current cell is set first so that the editor opens on it and takes the focus, which the
    // next lines rely on to find it.
    g->setCurrentCell(row, column);
    g->editItem(g->item(row, column));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor);
    ASSERT_NE(line, nullptr);
    // Selecting everything first makes the typed text replace the cell's old value instead of
    // extending it.
    line->selectAll();
    uitest::typeText(line, text);
    QTest::keyClick(line, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits on the next turn of the loop
  }

  std::string root_, bees_;
  app::AppSettings settings_;
  ab::AddressBook shared_;
  QStringList opened_;
  // Each address comes with the two coordinates the server answers for it. The first is me00003's
  // address and the one used by the settings test; the second is typed in the edit test.
  geostandin::GeoStandin standin_{"ui-key",
                                  {{"부산광역시 해운대구 우동", 129.158927591458, 35.1631139674063},
                                   {"서울특별시 마포구 와우산로 94", 126.925554591431, 37.5513459029069}}};
};

TEST_F(AddressWindowTest, ShowsTheBookWithFifteenTabsAndFourteenColumns) {
  auto w = open();
  EXPECT_EQ(child<QTabBar>(*w, "MDTabSet")->count(), 15);
  EXPECT_EQ(child<QTabBar>(*w, "MDTabSet")->tabText(14), "하");
  QTableWidget* g = grid(*w);
  EXPECT_EQ(g->columnCount(), 14);
  EXPECT_EQ(g->horizontalHeaderItem(13)->text(), "길찾기");
  // The grid has at least ten rows although the book holds four people, because it keeps blank
  // rows below them. The filtered view later shows this as an empty second row.
  EXPECT_GE(g->rowCount(), 10);
  // Sorted by name; the own record came with the load.
  EXPECT_EQ(g->item(0, ab::kColName)->text(), "김민지");
  // The number is stored as digits only and shown with dashes.
  EXPECT_EQ(g->item(0, ab::kColMobile)->text(), "010-1234-5678");
  EXPECT_FALSE(g->item(0, ab::kColMap)->icon().isNull());
  // The count is four: three people from person.dat plus the own record.
  EXPECT_EQ(child<QLabel>(*w, "StatusTotals")->text(), "전체 등록된 주소 4개");
  EXPECT_TRUE(child<QPlainTextEdit>(*w, "MmProfile")->toPlainText().startsWith("그룹: 가족, 친구\n이름: 김민지"));
  auto* tree = child<QTreeWidget>(*w, "TreeView");
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "전체");
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
  // services() sets no session and the Google read button is off; the Google tests set a session
  // and find it on.
  EXPECT_FALSE(child<QPushButton>(*w, "BtnReadGoogle")->isEnabled());
  EXPECT_TRUE(uitest::saveScreenshot(w.get(), "TFrmAddress"));

  // A tab and a group node narrow the view; the header sorts.
  child<QTabBar>(*w, "MDTabSet")->setCurrentIndex(6);  // "바"
  EXPECT_EQ(g->item(0, ab::kColName)->text(), "박서준");
  EXPECT_TRUE(g->item(1, ab::kColName)->text().isEmpty());
  // Tab 0 shows everyone again. The first header click on the name column sorts it in descending
  // order, which puts the last name first. The +5 puts the click inside the section.
  child<QTabBar>(*w, "MDTabSet")->setCurrentIndex(0);
  QTest::mouseClick(g->horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(g->horizontalHeader()->sectionViewportPosition(ab::kColName) + 5, 5));
  EXPECT_EQ(g->item(0, ab::kColName)->text(), "하지원");
  // Child 1 is the second line of group.dat, whose file lists two members.
  QTreeWidgetItem* friends = tree->topLevelItem(0)->child(1);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(friends).center());
  EXPECT_EQ(child<QLabel>(*w, "StatusGroup")->text(), "'친구' 그룹에 등록된 주소는 2개입니다.");
}

TEST_F(AddressWindowTest, AddEditAssignByDragDeleteAndSave) {
  auto w = open();
  QTableWidget* g = grid(*w);
  // A new row typed into.
  const int fresh = w->editor().viewSize();
  typeInto(g, fresh, ab::kColName, "최우식");
  ASSERT_EQ(w->editor().persons().back().name, "최우식");
  const std::string id = w->editor().persons().back().id;
  EXPECT_EQ(id, "me00004");

  // The contact editor changes the numbers and the address.
  uitest::whenModal<ui::ContactEditor>([](ui::ContactEditor* dialog) {
    auto* cells = child<QTableWidget>(*dialog, "HygMember");
    EXPECT_EQ(cells->item(0, ui::ContactEditor::kName)->text(), "최우식");
    EXPECT_EQ(dialog->groupCellText(), "그룹 미지정  …");
    cells->item(0, ui::ContactEditor::kMobile)->setText("010-4444-5555");
    EXPECT_EQ(cells->item(0, ui::ContactEditor::kMobile)->text(), "010-4444-5555");
    child<QLineEdit>(*dialog, "EdAddress")->setText("서울특별시 마포구 와우산로 94");
    child<QPushButton>(*dialog, "BtnOk")->click();
  });
  w->editRow(rowOf(*w, "최우식"));
  const ab::AddressPerson& edited = w->editor().persons().back();
  EXPECT_EQ(edited.mobile, "01044445555");
  EXPECT_EQ(edited.address, "서울특별시 마포구 와우산로 94");
  EXPECT_GT(edited.mapX, 0);  // looked up on the stand-in

  // Dragged onto "가족".
  auto* tree = child<QTreeWidget>(*w, "TreeView");
  const int row = rowOf(*w, "최우식");
  // The drag is replayed as enter, move and drop events on the tree's viewport at the centre of
  // the first group. The move must be accepted for the drop to count. The events do not take
  // ownership of the mime data, so it is deleted here.
  QMimeData* data = g->model()->mimeData({g->model()->index(row, ab::kColName)});
  ASSERT_NE(data, nullptr);
  QTreeWidgetItem* family = tree->topLevelItem(0)->child(0);
  const QPoint at = tree->visualItemRect(family).center();
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
  QApplication::sendEvent(tree->viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, {});
  QApplication::sendEvent(tree->viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, {});
  QApplication::sendEvent(tree->viewport(), &drop);
  delete data;
  // The drop switches the view to the target group and keeps the dropped person as the current
  // row.
  EXPECT_EQ(w->editor().viewKey(), "gr00001");
  EXPECT_EQ(w->editor().groupsOf(id), std::vector<std::string>{"gr00001"});
  EXPECT_EQ(g->currentRow(), rowOf(*w, "최우식"));

  // 박서준 deleted from the whole book: checked, then "삭제".
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(0)).center());
  g->item(rowOf(*w, "박서준"), ab::kColCheck)->setCheckState(Qt::Checked);
  QString question;
  answerNextBox("예(&Y)", &question);
  child<QPushButton>(*w, "BtnDel")->click();
  EXPECT_EQ(question, "'박서준' 주소를 삭제하시겠습니까?");
  EXPECT_EQ(rowOf(*w, "박서준"), -1);

  // BtnOk saves and closes the window. gr00002 loses me00002 because the deleted person leaves
  // every membership. shared_ then holds the own record, me00001, me00003 and me00004.
  child<QPushButton>(*w, "BtnOk")->click();
  EXPECT_FALSE(w->isVisible());
  const std::string persons = base::readTextFile(bees_ + "person.dat");
  EXPECT_EQ(persons.find("박서준"), std::string::npos);
  EXPECT_NE(persons.find("me00004|최우식|01044445555"), std::string::npos);
  EXPECT_EQ(ab::AddressFolder(bees_).members("gr00001"), (std::vector<std::string>{"me00001", "me00004"}));
  EXPECT_EQ(ab::AddressFolder(bees_).members("gr00002"), std::vector<std::string>{"me00001"});
  EXPECT_EQ(shared_.persons.size(), 4u);
}

TEST_F(AddressWindowTest, ClosingAsksBeforeDroppingEdits) {
  const std::string before = *base::readBytes(bees_ + "person.dat");
  auto w = open();
  QTableWidget* g = grid(*w);
  // A single edited cell marks the book as changed, so closing has to ask.
  typeInto(g, rowOf(*w, "하지원"), ab::kColCompany, "데이북");

  // Cancel stays.
  answerNextBox("취소");
  w->close();
  QTest::qWait(50);
  EXPECT_TRUE(w->isVisible());
  // Escape asks too; "아니요" drops the edit.
  QString question;
  // "No" closes the window without saving, so person.dat keeps its earlier bytes.
  answerNextBox("아니요(&N)", &question);
  QTest::keyClick(w.get(), Qt::Key_Escape);
  QTest::qWait(50);
  EXPECT_EQ(question, "바뀐 내용을 저장하시겠습니까?");
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(*base::readBytes(bees_ + "person.dat"), before);

  // A membership-only change counts; "예" saves it.
  auto again = open();
  again->dropPersonOnGroup("gr00001", "me00003");
  answerNextBox("예(&Y)");
  again->close();
  QTest::qWait(50);
  EXPECT_FALSE(again->isVisible());
  EXPECT_EQ(ab::AddressFolder(bees_).members("gr00001"), (std::vector<std::string>{"me00001", "me00003"}));
}

TEST_F(AddressWindowTest, SavingRefusesShortNumbers) {
  auto w = open();
  // Nine digits are too few. The save fails, the message is shown and the cursor moves to the
  // mobile column. me00003's line still has an empty mobile field.
  typeInto(grid(*w), rowOf(*w, "하지원"), ab::kColMobile, "010-123-456");
  QString text;
  answerNextBox("확인", &text);
  EXPECT_FALSE(w->save());
  EXPECT_EQ(text, "잘못된 전화번호입니다.\n전화번호를 다시 입력하시기 바랍니다.");
  EXPECT_EQ(grid(*w)->currentColumn(), int(ab::kColMobile));
  EXPECT_TRUE(w->isVisible());
  EXPECT_NE(base::readTextFile(bees_ + "person.dat").find("me00003|하지원||"), std::string::npos);  // nothing saved
}

TEST_F(AddressWindowTest, SavingNamesCharactersCp949CannotKeep) {
  const std::string before = *base::readBytes(bees_ + "person.dat");
  auto w = open();
  // CP949 cannot encode the emoji. The save names that character and asks. "No" leaves the file
  // untouched; "yes" saves it with "?" in its place.
  typeInto(grid(*w), rowOf(*w, "하지원"), ab::kColComment, "좋아요 😀");
  QString question;
  answerNextBox("아니요(&N)", &question);
  EXPECT_FALSE(w->save());
  EXPECT_TRUE(question.contains("😀")) << question.toStdString();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(*base::readBytes(bees_ + "person.dat"), before);
  answerNextBox("예(&Y)");
  EXPECT_TRUE(w->save());
  EXPECT_NE(base::readTextFile(bees_ + "person.dat").find("좋아요 ?"), std::string::npos);
}

TEST_F(AddressWindowTest, ImportsAndExportsWorkbooks) {
  auto w = open();
  const std::string in = root_ + "in.xlsx";
  // The header row has eleven columns and one data row follows. The imported person comes in
  // checked. The ten-column sheet below is refused with a format message, and the book stays at
  // five people.
  ASSERT_TRUE(workbooktest::writeXlsx(in, {{"이름", "핸드폰", "전화번호1", "전화번호2", "팩스번호", "이메일", "홈페이지", "주소",
                                            "직위", "회사", "(s)He is"},
                                           {"한소희", "010-7777-8888", "", "", "", "", "", "", "", "", "배우"}}));
  QString text;
  answerNextBox("확인", &text);
  w->importFile(QString::fromStdString(in));
  EXPECT_EQ(text, "'주소 1개'가 추가(수정)되었습니다.");
  const int row = rowOf(*w, "한소희");
  ASSERT_GE(row, 0);
  EXPECT_EQ(grid(*w)->item(row, ab::kColCheck)->checkState(), Qt::Checked);

  const std::string narrow = root_ + "narrow.xlsx";
  ASSERT_TRUE(workbooktest::writeXlsx(narrow, {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}}));
  answerNextBox("확인", &text);
  w->importFile(QString::fromStdString(narrow));
  EXPECT_TRUE(text.startsWith("이엑셀파일의 형식이어야 추가될 수 있습니다."));
  EXPECT_EQ(w->editor().persons().size(), 5u);

  answerNextBox("확인", &text);
  // The file name carries the fixed clock's date. The workbook has six rows: a header and the five
  // people.
  child<QPushButton>(*w, "BtnExcel")->click();
  const std::string out = root_ + "documents/데이북/주소록(20250309).xlsx";
  EXPECT_EQ(text, QString::fromStdString("'" + out + "' 파일로 저장되었습니다."));
  const nlohmann::json read = workbooktest::readXlsx(out);
  ASSERT_TRUE(read.is_object());
  EXPECT_EQ(read["rows"].size(), 6u);
}

TEST_F(AddressWindowTest, SearchSuggestsNames) {
  auto w = open();
  auto* edit = child<QLineEdit>(*w, "EdPeople");
  edit->setFocus();
  // Two names contain the typed syllable. Enter applies the search, closes the list and clears the
  // edit. The tree then selects the group of the first person found.
  uitest::typeText(edit, "지");
  auto* list = child<QListWidget>(*w, "LbSuggest");
  EXPECT_TRUE(list->isVisible());
  EXPECT_EQ(list->count(), 2);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(w->editor().viewKey(), "g");
  EXPECT_EQ(w->editor().viewSize(), 2);
  EXPECT_TRUE(edit->text().isEmpty());
  // The first person found is in "가족": that node is highlighted.
  EXPECT_EQ(child<QTreeWidget>(*w, "TreeView")->currentItem()->text(0), "가족");
}

TEST_F(AddressWindowTest, ContactEditorGroupsNumbersAndRouteMap) {
  // These settings give the start point, sX and sY, of the route URL built below.
  settings_.mapX = "513068";
  settings_.mapY = "1108038";
  // With two groups, the cell shows the first id's group name, followed by a word meaning "and
  // others".
  ui::ContactEditor two(shared_.groups, {"gr00002", "gr00001"}, services());
  EXPECT_EQ(two.groupCellText(), "친구 외  …");
  ui::ContactEditor editor(shared_.groups, {}, services());
  // The caption uses the number given here, formatted, and not the stored one.
  editor.setPerson(shared_.persons[2], "0519998888");
  EXPECT_EQ(editor.captionTitle(), "하지원 (051-999-8888)");
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  EXPECT_TRUE(uitest::saveScreenshot(&editor, "TFrmAddName"));

  // A Seoul number is no mobile number: refused, the dialog stays.
  auto* cells = child<QTableWidget>(editor, "HygMember");
  QString text;
  answerNextBox("확인", &text);
  // The check runs when the cell changes, so the message box appears during setText. BtnOk checks
  // again and keeps the dialog open.
  cells->item(0, ui::ContactEditor::kMobile)->setText("02-123-4567");
  EXPECT_EQ(text, "전화 번호 오류입니다. 빠진 번호가 없는지 확인해주세요.");
  answerNextBox("확인");
  child<QPushButton>(editor, "BtnOk")->click();
  EXPECT_TRUE(editor.isVisible());
  cells->item(0, ui::ContactEditor::kMobile)->setText("0109998888");
  EXPECT_EQ(cells->item(0, ui::ContactEditor::kMobile)->text(), "010-999-8888");

  // Enter walks the grid to the right, then on to the address.
  cells->setFocus();
  // Enter moves right from the position column to company. From the last grid column it moves on
  // to the address edit.
  cells->setCurrentCell(0, ui::ContactEditor::kPosition);
  QTest::keyClick(cells, Qt::Key_Return);
  EXPECT_EQ(cells->currentColumn(), int(ui::ContactEditor::kCompany));
  QTest::keyClick(cells, Qt::Key_Return);
  EXPECT_EQ(editor.focusWidget(), child<QLineEdit>(editor, "EdAddress"));

  // The word 직할시 goes as it is typed.
  auto* address = child<QLineEdit>(editor, "EdAddress");
  address->clear();
  uitest::typeText(address, "부산직할시");
  EXPECT_EQ(address->text(), "부산");

  address->setText("부산광역시 해운대구 우동");
  // The URL is built from the map base, the start point in settings and the coordinates that
  // lookedUp records for the address.
  child<QPushButton>(editor, "BtnMap")->click();
  ASSERT_EQ(opened_.size(), 1);
  EXPECT_TRUE(opened_[0].startsWith("http://map.test/?map_type=TYPE_SKYVIEW&map_hybrid=true&target=car&sX=513068&sY=1108038&eX="));
  ASSERT_TRUE(editor.input().lookedUp.has_value());

  // The group cell opens the group dialog.
  uitest::whenModal<ui::GroupDialog>([](ui::GroupDialog* dialog) {
    auto* list = child<QListWidget>(*dialog, "ChkGroup");
    EXPECT_EQ(list->count(), 2);
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(uitest::saveScreenshot(dialog, "TFrmSetGroup"));
    child<QPushButton>(*dialog, "BtnOk")->click();
  });
  editor.chooseGroupsClicked();
  EXPECT_EQ(editor.groupCellText(), "친구  …");
  EXPECT_TRUE(editor.input().groupsChanged);
  EXPECT_EQ(editor.input().groupIds, std::vector<std::string>{"gr00002"});
}

// The settings window stores my address with the position the map lookup
// found for it.
TEST_F(AddressWindowTest, SettingsWindowLooksMyAddressUp) {
  // The environment variables point the lookup at the server and must be set before
  // installSettingsMapLookup. XDG_CONFIG_HOME is moved under the temp folder. Everything is
  // restored before the checks, so nothing from this test leaks into later tests.
  qputenv("DAYBOOK_GEO_API", QByteArray::fromStdString(standin_.base()));
  qputenv("DAYBOOK_GEO_KEY", "ui-key");
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");  // start at login is written there
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root_ + "config"));
  ui::installSettingsMapLookup();
  settings_.settingsFile = root_ + "daybook.ini";
  ui::SettingsWindow window(settings_);
  window.EdAddress->setText(QStringLiteral("부산광역시 해운대구 우동"));
  window.BtnOk->click();
  // These setters are static, so they are cleared here to keep later windows from using this
  // test's locator and map opener.
  ui::SettingsWindow::setAddressLocator(nullptr);
  ui::SettingsWindow::setMapOpener(nullptr);
  qunsetenv("DAYBOOK_GEO_API");
  qunsetenv("DAYBOOK_GEO_KEY");
  if (config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
  else qputenv("XDG_CONFIG_HOME", config);
  const auto [x, y] = geostandin::toCongnamul(129.158927591458, 35.1631139674063);
  EXPECT_EQ(settings_.mapX, base::formatShortest(x));
  EXPECT_EQ(settings_.mapY, base::formatShortest(y));
  // The decoded entry is address|longitude|latitude|mapX|mapY, and mapX and mapY must equal the
  // converted coordinates printed in shortest form.
  EXPECT_EQ(base::decodeSecret(base::IniFile(settings_.settingsFile).readString("Environment", "MyAddress")),
            "부산광역시 해운대구 우동|129.158927591458|35.1631139674063|" + settings_.mapX + "|" + settings_.mapY);
}

}  // namespace

namespace {

TEST_F(AddressWindowTest, DoubleClickingAPersonWithAMobileOpensTheSmsWindow) {
  std::vector<std::pair<std::string, std::string>> opened;
  ui::AddressBookWindow::Options options;
  options.programFolder = root_;
  options.shared = &shared_;
  options.services = services();
  // The SMS opener is replaced by a recorder of the name and the digit-only number. The grid is
  // cast to PersonGrid to reach isEditing.
  options.services.openSms = [&opened](QWidget*, const std::string& name, const std::string& mobile) {
    opened.emplace_back(name, mobile);
  };
  ui::AddressBookWindow w(std::move(options));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto* g = static_cast<ui::PersonGrid*>(grid(w));
  // A single click selects the cell first; the double click follows at the same point. The short
  // wait lets any deferred editing start before the checks.
  const auto doubleClick = [g](int row) {
    const QRect cell = g->visualRect(g->model()->index(row, ab::kColName));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::qWait(20);
  };
  doubleClick(rowOf(w, "김민지"));
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{"김민지", "01012345678"}}));
  EXPECT_FALSE(g->isEditing()) << "the double click is not also an edit";
  // Without a mobile number the double click edits the cell as before.
  doubleClick(rowOf(w, "하지원"));
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_TRUE(g->isEditing());
}

}  // namespace

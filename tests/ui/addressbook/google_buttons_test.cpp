// The address book window's "구글읽기" and "구글저장" against the stand-in.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "addressbook/address_book.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/text.h"
#include "support/ui_test_support.h"
#include "sync/standin_session.h"
#include "ui/addressbook/address_window.h"
#include "ui/common/progress_window.h"

namespace {

namespace ab = addressbook;
using uitest::child;

// Builds on StandinSessionTest, which supplies folder_, session_ and server_. The application must
// exist before the base SetUp runs. Tests that need more data rewrite the files and load them
// again.
class GoogleButtonsTest : public synctest::StandinSessionTest {
 protected:
  void SetUp() override {
    uitest::application();
    StandinSessionTest::SetUp();
    std::filesystem::create_directories(folder_ + "bees");
    ASSERT_TRUE(base::writeLines(folder_ + "bees/person.dat", {"me00001|영희|010-2222-3333||||||45725.5||0|0|||"}));
    ab::AddressFolder(folder_ + "bees/").load(shared_, settings_);
  }
  std::unique_ptr<ui::AddressBookWindow> open() {
    ui::AddressBookWindow::Options options;
    options.programFolder = folder_;
    options.documentsFolder = folder_ + "documents";
    options.shared = &shared_;
    options.services.settings = &settings_;
    // With a session, the Google read button is enabled. No geocoder or URL opener is set.
    options.services.session = session_.get();
    auto w = std::make_unique<ui::AddressBookWindow>(std::move(options));
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  // The window's step signals in the order they came.
  void record(ui::AddressBookWindow& w) {
    // Each signal appends its label, so tests can compare the exact order and number of steps
    // emitted.
    const auto note = [this](const char* name) { return [this, name] { steps_.push_back(name); }; };
    QObject::connect(&w, &ui::AddressBookWindow::googleContactsRead, note("5184"));
    QObject::connect(&w, &ui::AddressBookWindow::googleGroupsBatchSent, note("5185"));
    QObject::connect(&w, &ui::AddressBookWindow::googleGroupsSent, note("5186"));
    QObject::connect(&w, &ui::AddressBookWindow::googleContactsBatchSent, note("5187"));
    QObject::connect(&w, &ui::AddressBookWindow::googleContactsSent, note("5188"));
  }
  std::vector<std::string> steps_;
  app::AppSettings settings_;
  ab::AddressBook shared_;
};

using Steps = std::vector<std::string>;

TEST_F(GoogleButtonsTest, ReadMergesThenWriteSendsInStepsAndSaves) {
  // 55 groups and 60 persons Google does not know yet: two batches each.
  std::vector<std::string> groups, persons = {"me00001|영희|010-2222-3333||||||45725.5||0|0|||"};
  for (int i = 1; i <= 55; ++i) groups.push_back(base::format("gr%05d|모임%d", i, i));
  for (int i = 2; i <= 61; ++i) persons.push_back(base::format("me%05d|회원%d|0109000%04d||||||45725.5||0|0|||", i, i, i));
  ASSERT_TRUE(base::writeLines(folder_ + "bees/group.dat", groups));
  ASSERT_TRUE(base::writeLines(folder_ + "bees/person.dat", persons));
  ab::AddressFolder(folder_ + "bees/").load(shared_, settings_);

  auto w = open();
  record(*w);
  auto* read = child<QPushButton>(*w, "BtnReadGoogle");
  auto* write = child<QPushButton>(*w, "BtnWriteGoogle");
  EXPECT_TRUE(read->isEnabled());
  EXPECT_FALSE(write->isEnabled());
  // Only the read step is emitted inside the click. The merge waits for the event loop, after
  // which the write button comes on and the read button goes off.
  QTest::mouseClick(read, Qt::LeftButton);
  EXPECT_EQ(steps_, Steps{"5184"});
  EXPECT_TRUE(read->isEnabled());  // the merge comes when the event loop has run
  QTRY_VERIFY(write->isEnabled());
  EXPECT_FALSE(read->isEnabled());
  EXPECT_EQ(w->editor().persons().size(), 64u);  // the own record, 61 here (영희 now 김영희) and two new
  EXPECT_EQ(child<QLabel>(*w, "StatusGroup")->text(), QStringLiteral("구글 주소록에서 2개를 추가하고 1개를 고쳤습니다."));
  EXPECT_EQ(base::readLines(folder_ + "bees/person.dat")->size(), 62u);  // nothing in bees/ before the write saves

  QString lastProgress;
  // The progress text is captured during the last step because the progress window is gone once
  // the window closes.
  QObject::connect(w.get(), &ui::AddressBookWindow::googleContactsSent, [&] {
    if (ui::progressWindow()) lastProgress = ui::progressWindow()->LblText->text();
  });
  steps_.clear();
  // Each click or loop turn sends one batch. The remaining steps run through the event loop, and
  // after the last one the window saves and closes.
  QTest::mouseClick(write, Qt::LeftButton);
  EXPECT_EQ(steps_, Steps{"5185"});  // one batch per step
  QTRY_VERIFY(!w->isVisible());  // saved and closed after the last step
  EXPECT_EQ(steps_, (Steps{"5185", "5186", "5187", "5188"}));
  EXPECT_EQ(lastProgress, QStringLiteral("주소록 계정 전송중... (3/3)"));
  EXPECT_EQ(ui::progressWindow(), nullptr);
  EXPECT_EQ(base::readLines(folder_ + "bees/person.dat")->size(), 64u);
  const standin::Json contacts = server_->contacts();
  int madeGroups = 0;
  // starts_with gives a bool, which adds one for each server group created from the local list.
  for (const auto& g : contacts["groups"]) madeGroups += g["name"].get<std::string>().starts_with("모임");
  EXPECT_EQ(madeGroups, 55);
}

TEST_F(GoogleButtonsTest, AReadWaitingForTheSignInRunsAfterIt) {
  // Counts how often the session asks for a sign-in instead of opening one.
  struct Host final : gsync::RequestHost {
    int signIns = 0;
    void signInNeeded() override { ++signIns; }
  } host;
  session_->setHost(&host);
  const gsync::TokenState signedIn = session_->tokens();
  // The tokens are saved and then cleared, so the read must wait for a sign-in. No step is emitted
  // yet.
  session_->tokens().clear();
  auto w = open();
  record(*w);
  QTest::mouseClick(child<QPushButton>(*w, "BtnReadGoogle"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.signIns, 1);
  EXPECT_TRUE(steps_.empty());
  EXPECT_EQ(ui::progressWindow(), nullptr);  // no progress while the user signs in

  // The sign-in is done: the token tick repeats the held read.
  session_->tokens() = signedIn;
  // With the tokens restored, a token tick inside session_->run repeats the held read.
  session_->run([&] { session_->requests().tokenTick(); });
  EXPECT_EQ(steps_, Steps{"5184"});
  QTRY_VERIFY(child<QPushButton>(*w, "BtnWriteGoogle")->isEnabled());
  EXPECT_EQ(w->editor().persons()[0].name, "김영희");
  // host is a local, so the session must drop it before the test returns.
  session_->setHost(nullptr);
}

}  // namespace

// The address book window's "구글읽기" and "구글저장" against the stand-in.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "addressbook/address_book.h"
#include "app/settings.h"
#include "base/files.h"
#include "support/ui_test_support.h"
#include "sync/standin_session.h"
#include "ui/addressbook/address_window.h"

namespace {

namespace ab = addressbook;
using uitest::child;

class GoogleButtonsTest : public synctest::StandinSessionTest {
 protected:
  void SetUp() override {
    uitest::application();
    StandinSessionTest::SetUp();
    std::filesystem::create_directories(folder_ + "bees");
    ASSERT_TRUE(base::writeLines(folder_ + "bees/person.dat", {"me00001|영희|010-2222-3333||||||45725.5||0|0|||"}));
    ab::AddressFolder(folder_ + "bees/").load(shared_, settings_);
  }
  std::unique_ptr<ui::TFrmAddress> open() {
    ui::TFrmAddress::Options options;
    options.programFolder = folder_;
    options.documentsFolder = folder_ + "documents";
    options.shared = &shared_;
    options.services.settings = &settings_;
    options.services.session = session_.get();
    auto w = std::make_unique<ui::TFrmAddress>(std::move(options));
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  app::AppSettings settings_;
  ab::AddressBook shared_;
};

TEST_F(GoogleButtonsTest, ReadMergesThenWriteSendsAndSaves) {
  auto w = open();
  auto* read = child<QPushButton>(*w, "BtnReadGoogle");
  auto* write = child<QPushButton>(*w, "BtnWriteGoogle");
  EXPECT_TRUE(read->isEnabled());
  EXPECT_FALSE(write->isEnabled());
  QSignalSpy merged(w.get(), &ui::TFrmAddress::googleContactsMerged);
  QTest::mouseClick(read, Qt::LeftButton);
  EXPECT_EQ(merged.count(), 1);
  EXPECT_FALSE(read->isEnabled());
  EXPECT_TRUE(write->isEnabled());
  EXPECT_EQ(w->editor().persons().size(), 4u);  // the own record, 김영희 (was 영희) and two new
  EXPECT_EQ(w->editor().persons()[0].name, "김영희");
  EXPECT_EQ(child<QLabel>(*w, "StatusGroup")->text(), QStringLiteral("구글 주소록에서 2개를 추가하고 1개를 고쳤습니다."));
  // Nothing is in bees/ until the write saves.
  EXPECT_EQ(base::readLines(folder_ + "bees/person.dat")->size(), 2u);

  QSignalSpy sent(w.get(), &ui::TFrmAddress::googlePersonsSent);
  QTest::mouseClick(write, Qt::LeftButton);
  EXPECT_EQ(sent.count(), 1);
  EXPECT_FALSE(w->isVisible());  // saved and closed
  EXPECT_EQ(base::readLines(folder_ + "bees/person.dat")->size(), 4u);
  EXPECT_TRUE(base::fileExists(folder_ + "bees/group.dat"));
}

}  // namespace

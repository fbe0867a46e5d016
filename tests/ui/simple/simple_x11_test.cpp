// The compact view's opacity as an X window manager reads it: the window's
// _NET_WM_WINDOW_OPACITY property, read back with xprop under Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "app/settings.h"
#include "support/memory_month_source.h"
#include "support/ui_test_support.h"
#include "ui/main/main_window.h"
#include "ui/simple/simple_window.h"
#include "support/process_state.h"

namespace {

// The property's value as a share of fully opaque; -1 when it is not set.
double opacityProperty(const QWidget& window) {
  QProcess xprop;
  xprop.start(QStringLiteral(DAYBOOK_XPROP),
              {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("_NET_WM_WINDOW_OPACITY")});
  if (!xprop.waitForFinished(10'000)) return -2;
  const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("= (\\d+)")).match(out);
  return m.hasMatch() ? m.captured(1).toDouble() / 4294967295.0 : -1;
}

TEST(CompactViewOnX11, TheSliderSetsTheWindowOpacityProperty) {
  uitest::application();
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const testsupport::FreshSharedRecords records;
  app::settings().simpleGrade = 200;
  uitest::MemoryMonthSource source({});
  ui::MainWindow main;
  ui::CompactWindow simple(main, &source, {});
  simple.showInstead(base::encodeDate(2025, 3, 12));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&simple));
  QTRY_VERIFY_WITH_TIMEOUT(std::abs(opacityProperty(simple) - 200 / 255.0) < 0.001, 5000);
  simple.setGrade(128);
  QTRY_VERIFY_WITH_TIMEOUT(std::abs(opacityProperty(simple) - 128 / 255.0) < 0.001, 5000);
}

}  // namespace

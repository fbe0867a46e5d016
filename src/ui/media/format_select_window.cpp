/*
 * Shows a skinned dialog with one radio button per item, the first one checked, and an OK button.
 * execModal runs it application-modal and returns the index of the checked radio. It returns -1
 * when the dialog is closed without OK or has no items. The width fits the caption and the widest
 * item, and the height grows with the number of items.
 */
#include "ui/media/format_select_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>

#include "ui/common/skin.h"

namespace ui {

namespace {
constexpr int kBaseHeight = 120;
constexpr int kItemHeight = 20;
constexpr int kMinWidth = 260;
constexpr int kFirstItemTop = 44;
constexpr int kLeft = 24;
}  // namespace

FormatSelectWindow::FormatSelectWindow(const QString& caption, const QStringList& items, QWidget* parent)
    : SkinnedWindow(caption, kMainBarColour, kMainClientColour, kClose, nullptr) {
  setObjectName(QStringLiteral("TFrmSelect"));
  setFont(koreanFont(9));
  const QFontMetrics metrics(koreanFont(9));
  // The extra 60 px beside the caption's text width leaves room on the caption bar.
  int widest = metrics.horizontalAdvance(caption) + 60;
  for (int i = 0; i < items.size(); ++i) {
    auto* radio = new QRadioButton(items[i], this);
    radio->setObjectName(QStringLiteral("Radio%1").arg(i));
    radio->setFont(koreanFont(9));
    radio->setChecked(i == 0);
    Radios << radio;
    // Each item needs its text width, both side margins and 30 px for the radio indicator.
    widest = std::max(widest, metrics.horizontalAdvance(items[i]) + 2 * kLeft + 30);
  }
  const int width = std::max(kMinWidth, widest);
  // For example, 3 items give a height of 120 + 3 × 20 = 180 px.
  resize(width, kBaseHeight + kItemHeight * static_cast<int>(items.size()));
  for (int i = 0; i < Radios.size(); ++i) Radios[i]->setGeometry(kLeft, kFirstItemTop + i * kItemHeight, width - 2 * kLeft, kItemHeight);
  BtnOk = new QPushButton(QStringLiteral("확인(&O)"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setFont(koreanFont(9));
  // The button is centred: with a width of 260, x = 88, and it sits 44 px above the bottom.
  BtnOk->setGeometry((width - 84) / 2, height() - 44, 84, 28);
  // BtnOkClick repeats the empty check because the confirmed signal can also call it.
  BtnOk->setEnabled(!items.isEmpty());
  connect(BtnOk, &QPushButton::clicked, this, &FormatSelectWindow::BtnOkClick);
  connect(this, &SkinnedWindow::confirmed, this, &FormatSelectWindow::BtnOkClick);
  // The parent is used only for placement: the dialog is centred on the parent's window when that
  // is shown, and otherwise on the primary screen.
  if (parent && parent->window()->isVisible())
    move(parent->window()->frameGeometry().center() - rect().center());
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void FormatSelectWindow::BtnOkClick() {
  if (Radios.isEmpty()) return;
  accepted_ = true;
  close();
}

int FormatSelectWindow::execModal() {
  // Resetting the flag keeps an earlier OK from counting in a second run.
  accepted_ = false;
  setWindowModality(Qt::ApplicationModal);
  runModal(Radios.isEmpty() ? nullptr : Radios.first());
  if (!accepted_) return -1;
  for (int i = 0; i < Radios.size(); ++i)
    if (Radios[i]->isChecked()) return i;
  return -1;
}

}  // namespace ui

/*
 * Builds a modal, always-on-top window, with every control at a fixed pixel position, for editing
 * the mail alarm conditions: subject words to include, subject words to exclude, sender domains,
 * the check interval and the phone alert. Each of the three lists is described by one WordList
 * record, so signal wiring, button enabling, adding, deleting and key handling all run the same
 * code over include_, exclude_ and domain_. The constructor creates the controls and then fills
 * them from the settings. Nothing is written until BtnOkClick, which stores the rules and the
 * [MailAlarm] values, recomputes the flags of the shared mail list, sets confirmed_ and closes the
 * window. execModal clears confirmed_ before it runs the window, so its result tells whether the
 * OK path ran.
 */
#include "ui/mail/mail_alarm_window.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include "app/folders.h"
#include "app/settings.h"
#include "base/ini.h"
#include "base/text.h"
#include "mail/mail_account.h"
#include "mail/mail_list.h"
#include "ui/common/message.h"
#include "ui/common/skin.h"

namespace ui {
namespace {

const QColor kAlarmBarColour{53, 106, 83};
constexpr int kWidth = 616;
constexpr int kHeight = 454;
// Minutes used when the interval box does not hold a whole number.
constexpr int kDefaultInterval = 10;

// Creates a line edit at an absolute position; the focused box gets a coloured background, so the
// active word box stands out from the others.
QLineEdit* editBox(QWidget* parent, const QRect& geometry, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setGeometry(geometry);
  e->setStyleSheet(QStringLiteral("QLineEdit { background: white; } "
                                  "QLineEdit:focus { background: rgb(223,254,143); }"));
  return e;
}

QPushButton* button(const QString& text, QWidget* parent, const QRect& geometry, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(geometry);
  // TabFocus means a mouse click on the button does not take keyboard focus away from the word box
  // or list.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

QCheckBox* checkBox(const QString& text, QWidget* parent, int x, int y, const char* name) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(QString::fromLatin1(name));
  // Only a position is given, so the box is first sized to fit its own text.
  c->adjustSize();
  c->move(x, y);
  return c;
}

QListWidget* listBox(QWidget* parent, const QRect& geometry, bool sorted, const char* name) {
  auto* l = new QListWidget(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(geometry);
  // Several items can be selected at once; deleteItems then removes all of them after a single
  // question.
  l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The include and exclude lists are sorted, while the domain list passes false and keeps the
  // order the domains were added in.
  l->setSortingEnabled(sorted);
  return l;
}

// Converts between Qt string lists and std::string vectors through QString's UTF-8 conversions, in
// list order.
std::vector<std::string> toStrings(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

QStringList fromStrings(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) out << QString::fromStdString(s);
  return out;
}

}  // namespace

// createControls must run before fillFromSettings, because the filling writes into the widgets and
// ends with updateButtons, which reads the WordList records that createControls sets up.
MailAlarmWindow::MailAlarmWindow(QWidget* parent)
    : SkinnedWindow(QStringLiteral("이메일 알람 조건 설정"), kAlarmBarColour, kMainClientColour, kClose, parent) {
  setObjectName(QStringLiteral("TFrmMailAlarm"));
  setWindowModality(Qt::ApplicationModal);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setFont(koreanFont(9));
  resize(kWidth, kHeight);
  closeButton()->setToolTip(QStringLiteral("닫기"));
  createControls();
  fillFromSettings();
  // Centres the window on the primary screen's available area; with no screen it keeps its default
  // position.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void MailAlarmWindow::createControls() {
  ChkSubject = checkBox(QStringLiteral("제목"), this, 20, 44, "ChkSubject");
  EdInclude = editBox(this, QRect(20, 72, 150, 23), "EdInclude");
  BtnAddIn = button(QStringLiteral("포함단어"), this, QRect(174, 71, 72, 25), "BtnAddIn");
  BtnDelIn = button(QStringLiteral("삭제"), this, QRect(250, 71, 48, 25), "BtnDelIn");
  LbInclude = listBox(this, QRect(20, 100, 278, 130), true, "LbInclude");
  EdExclude = editBox(this, QRect(318, 72, 150, 23), "EdExclude");
  BtnAddEx = button(QStringLiteral("제외단어"), this, QRect(472, 71, 72, 25), "BtnAddEx");
  BtnDelEx = button(QStringLiteral("삭제"), this, QRect(548, 71, 48, 25), "BtnDelEx");
  LbExclude = listBox(this, QRect(318, 100, 278, 130), true, "LbExclude");

  ChkDomain = checkBox(QStringLiteral("이메일 주소 도메인"), this, 20, 244, "ChkDomain");
  EdDomain = editBox(this, QRect(20, 272, 200, 23), "EdDomain");
  // The domain box starts with text that contains a dot, so its add button is enabled as soon as
  // the domain check box is on.
  EdDomain->setText(QStringLiteral("naver.com"));
  BtnAddDomain = button(QStringLiteral("추가"), this, QRect(224, 271, 60, 25), "BtnAddDomain");
  BtnDelDomain = button(QStringLiteral("삭제"), this, QRect(288, 271, 60, 25), "BtnDelDomain");
  LbDomain = listBox(this, QRect(20, 300, 576, 80), false, "LbDomain");

  for (const auto& [text, x] : {std::pair{QStringLiteral("주기:"), 20}, std::pair{QStringLiteral("분마다"), 122}}) {
    auto* label = new QLabel(text, this);
    label->adjustSize();
    label->move(x, 396);
  }
  EdInterval = editBox(this, QRect(56, 392, 60, 23), "EdInterval");
  EdInterval->setAlignment(Qt::AlignRight);
  ChkSMS = checkBox(QStringLiteral("새메일스마트폰팝업알람"), this, 300, 395, "ChkSMS");
  // Centres the button horizontally: (616 - 100) / 2 = 258.
  BtnOk = button(QStringLiteral("확인(&O)"), this, QRect((kWidth - 100) / 2, 414, 100, 28), "BtnOk");
  BtnOk->setDefault(true);

  // include_ and exclude_ share ChkSubject, so one check box switches both subject lists. word and
  // particle are only used by deleteItems to build its question.
  include_ = {ChkSubject, EdInclude, BtnAddIn, BtnDelIn, LbInclude, "포함단어", "를"};
  exclude_ = {ChkSubject, EdExclude, BtnAddEx, BtnDelEx, LbExclude, "제외단어", "를"};
  domain_ = {ChkDomain, EdDomain, BtnAddDomain, BtnDelDomain, LbDomain, "도메인", "을"};
  // Every change of a check box, box text or list selection re-runs updateButtons. The lambdas
  // hold a pointer to a member record, which lives as long as the window. The event filters route
  // Enter and Delete keys to eventFilter.
  for (WordList* w : {&include_, &exclude_, &domain_}) {
    connect(w->check, &QCheckBox::toggled, this, &MailAlarmWindow::updateButtons);
    connect(w->edit, &QLineEdit::textChanged, this, &MailAlarmWindow::updateButtons);
    connect(w->list, &QListWidget::itemSelectionChanged, this, &MailAlarmWindow::updateButtons);
    connect(w->add, &QPushButton::clicked, this, [this, w] { addItem(*w); });
    connect(w->del, &QPushButton::clicked, this, [this, w] { deleteItems(*w); });
    w->edit->installEventFilter(this);
    w->list->installEventFilter(this);
  }
  connect(BtnOk, &QPushButton::clicked, this, &MailAlarmWindow::BtnOkClick);
}

void MailAlarmWindow::fillFromSettings() {
  const app::AppSettings& s = app::settings();
  // The lists come from programRules, while the check boxes, interval and phone alert come
  // straight from the settings fields.
  const mail::MailAlarmRules rules = mail::programRules(s);
  ChkSubject->setChecked(s.mailSubject);
  ChkDomain->setChecked(s.mailDomain);
  EdInterval->setText(QString::number(s.mailInterval));
  ChkSMS->setChecked(s.alarmSms);
  LbInclude->addItems(fromStrings(rules.include));
  LbExclude->addItems(fromStrings(rules.exclude));
  LbDomain->addItems(fromStrings(rules.domains));
  // Runs after the lists are filled, so each delete button reflects its loaded item count.
  updateButtons();
}

void MailAlarmWindow::updateButtons() {
  for (WordList* w : {&include_, &exclude_, &domain_}) {
    const bool on = w->check->isChecked();
    const QString text = w->edit->text().trimmed();
    // A domain needs its dot before it can be added.
    const bool typed = !text.isEmpty() && (w != &domain_ || text.contains(QLatin1Char('.')));
    w->edit->setEnabled(on);
    w->list->setEnabled(on);
    w->add->setEnabled(on && typed);
    // Delete follows the item count, not the selection; deleteItems returns early when nothing is
    // selected.
    w->del->setEnabled(on && w->list->count() > 0);
  }
}

// Returns true, after a warning and with focus back in the box, when text must not be added. The
// include and exclude lists refuse each other's words. The domain list has no counterpart, so only
// the character test applies to it.
bool MailAlarmWindow::refusedByOther(const WordList& w, const QString& text) {
  const WordList* other = &w == &include_ ? &exclude_ : (&w == &exclude_ ? &include_ : nullptr);
  if (other && !other->list->findItems(text, Qt::MatchExactly).isEmpty()) {
    showWarning(this, &w == &include_ ? QStringLiteral("제외단어 리스트에 이미 있는 단어입니다.")
                                      : QStringLiteral("포함단어 리스트에 이미 있는 단어입니다."));
    w.edit->setFocus();
    return true;
  }
  // The lists are CP949 files: a character they cannot hold is never stored as "?".
  if (QString::fromStdString(base::cp949Lossy(text.toStdString())) != text) {
    showWarning(this, QStringLiteral("저장할 수 없는 글자가 들어 있습니다: ") + text);
    w.edit->setFocus();
    return true;
  }
  return false;
}

void MailAlarmWindow::addItem(WordList& w) {
  // Surrounding spaces are trimmed before storing. The check box test also covers a call that does
  // not come through the enabled add button.
  const QString text = w.edit->text().trimmed();
  if (text.isEmpty() || !w.check->isChecked()) return;
  if (refusedByOther(w, text)) return;
  // A word already in the same list is not added a second time, but the box is still cleared as
  // though it had been added.
  if (w.list->findItems(text, Qt::MatchExactly).isEmpty()) w.list->addItem(text);
  w.edit->clear();
  updateButtons();
}

void MailAlarmWindow::deleteItems(WordList& w) {
  const QList<QListWidgetItem*> chosen = w.list->selectedItems();
  if (chosen.isEmpty()) return;
  // Example: one selected include item "abc" gives "'abc' 포함단어를 삭제하시겠습니까?"; three selected items
  // give "'포함단어 3개'를 삭제하시겠습니까?".
  const QString particle = QString::fromUtf8(w.particle);
  const QString word = QString::fromUtf8(w.word);
  const QString question =
      chosen.size() == 1
          ? QStringLiteral("'%1' %2%3 삭제하시겠습니까?").arg(chosen.front()->text(), word, particle)
          : QStringLiteral("'%1 %2개'%3 삭제하시겠습니까?").arg(word).arg(chosen.size()).arg(particle);
  // The question must not hide behind this always-on-top window.
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  // Changing window flags hides a visible Qt widget, so the window is shown again before the
  // question appears.
  show();
  const bool yes = askConfirm(this, question);
  // When the user declines, the buttons are still refreshed and nothing is deleted.
  if (!yes) return updateButtons();
  // Deleting a QListWidgetItem also takes it out of its list.
  for (QListWidgetItem* item : chosen) delete item;
  updateButtons();
}

// In a word box, Enter adds the word when the add button is enabled, and the key is consumed
// either way. In a list, Delete removes the selection only when that list's delete button is
// enabled. Every other event goes to the base class.
bool MailAlarmWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    for (WordList* w : {&include_, &exclude_, &domain_}) {
      if (watched == w->edit && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (w->add->isEnabled()) addItem(*w);
        return true;  // Enter in a word box adds, it never confirms the window
      }
      if (watched == w->list && key == Qt::Key_Delete && w->del->isEnabled()) {
        deleteItems(*w);
        return true;
      }
    }
  }
  return SkinnedWindow::eventFilter(watched, event);
}

QStringList MailAlarmWindow::items(const QListWidget* list) {
  QStringList out;
  // Returns the items in display order, which is sorted for the include and exclude lists.
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

void MailAlarmWindow::BtnOkClick() {
  app::AppSettings& s = app::settings();
  bool numeric = false;
  const int minutes = EdInterval->text().trimmed().toInt(&numeric);
  // Examples: "15" gives 15, "0" or "-3" gives 1, and "" or "abc" gives the default of 10.
  s.mailInterval = numeric ? std::max(1, minutes) : kDefaultInterval;
  mail::MailAlarmRules rules;
  rules.include = toStrings(items(LbInclude));
  rules.exclude = toStrings(items(LbExclude));
  rules.domains = toStrings(items(LbDomain));
  // A switch stays on only when it has something to test. For example, a checked subject box with
  // both word lists empty is stored as off. The domain switch works the same way.
  s.mailSubject = ChkSubject->isChecked() && (!rules.include.empty() || !rules.exclude.empty());
  s.mailDomain = ChkDomain->isChecked() && !rules.domains.empty();
  s.alarmSms = ChkSMS->isChecked();
  rules.subjectOn = s.mailSubject;
  rules.domainOn = s.mailDomain;

  // The in-memory settings have already changed at this point. A failure of the rule files or of
  // the settings file only produces the warning below.
  bool saved = mail::saveAlarmRules(app::programFolder(), rules);
  if (!s.settingsFile.empty()) {
    base::IniFile ini(s.settingsFile);
    ini.writeInteger("MailAlarm", "Interval", s.mailInterval);
    ini.writeBool("MailAlarm", "Subject", s.mailSubject);
    ini.writeBool("MailAlarm", "Domain", s.mailDomain);
    ini.writeBool("MailAlarm", "AlarmSMS", s.alarmSms);
    // saveSettingsFile is evaluated first, so it runs even when saving the rule files already
    // failed.
    saved = app::saveSettingsFile(ini) && saved;
  }
  if (!saved) showWarning(this, QStringLiteral("알람 조건을 저장하지 못했습니다. 이번 실행에만 적용됩니다."));

  // Known senders stay reserved whatever the conditions say.
  const mail::SenderLookup known = mail::addressBookLookup();
  std::vector<mail::MailEntry>& shared = mail::sharedMailList().entries;
  // The flags of the shared list are recomputed with the new rules, and then every sender known to
  // the address book is marked reserved again.
  mail::refreshMailFlags(shared, rules);
  for (mail::MailEntry& e : shared)
    if (known(e.senderAddress)) e.reserved = true;
  confirmed_ = true;
  close();
}

bool MailAlarmWindow::execModal() {
  // Only BtnOkClick sets confirmed_, so a window closed any other way returns false.
  confirmed_ = false;
  runModal(ChkSubject);
  return confirmed_;
}

bool editMailConditions(QWidget* owner) {
  // The window lives on the stack for the length of the modal run, parented to the owner's
  // top-level window.
  MailAlarmWindow window(owner ? owner->window() : nullptr);
  return window.execModal();
}

}  // namespace ui

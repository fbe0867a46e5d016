/*
 * Builds the settings window at fixed positions and loads it from an AppSettings record. On
 * confirmation it writes the edited values back to that record, to the record's settings file when
 * it has one, and to the platform's start-at-login setting. Two hooks set through static setters
 * are shared by every window: a locator that positions the typed address, and a map opener. While
 * either hook is unset, its step is skipped. execModal returns whether BtnOkClick, reached by the
 * OK button or by Enter, ended the showing.
 */
#include "ui/common/env_window.h"

#include "keyring/secrets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include "app/settings.h"
#include "base/ini.h"
#include "base/secret.h"
#include "platform/autostart.h"
#include "ui/common/message.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"

namespace ui {
namespace {

const QColor kEnvBarColour{53, 106, 83};
const QString kJikhalsi = QStringLiteral("직할시");

// A function-local static, so the hook set by setAddressLocator is shared by all windows and
// starts empty.
std::function<void(app::AppSettings&)>& addressLocator() {
  static std::function<void(app::AppSettings&)> locator;
  return locator;
}

std::function<void(QWidget*, const QString&)>& mapOpener() {
  static std::function<void(QWidget*, const QString&)> opener;
  return opener;
}

QLabel* label(const QString& text, QWidget* parent, int x, int y) {
  auto* l = new QLabel(text, parent);
  l->setFont(koreanFont(9));
  l->adjustSize();
  l->move(x, y);
  return l;
}

// Every edit box is 22 pixels high and turns light green while it has focus.
QLineEdit* editBox(QWidget* parent, int x, int y, int w) {
  auto* e = new QLineEdit(parent);
  e->setFont(koreanFont(9));
  e->setGeometry(x, y, w, 22);
  e->setStyleSheet(QStringLiteral("QLineEdit { background: white; } "
                                  "QLineEdit:focus { background: rgb(223,254,143); }"));
  return e;
}

QCheckBox* checkBox(const QString& text, QWidget* parent, int x, int y) {
  auto* c = new QCheckBox(text, parent);
  c->setFont(koreanFont(9));
  c->adjustSize();
  c->move(x, y);
  return c;
}

QPushButton* button(const QString& text, QWidget* parent, const QRect& geometry) {
  auto* b = new QPushButton(text, parent);
  b->setFont(koreanFont(9));
  b->setGeometry(geometry);
  return b;
}

}  // namespace

QString withoutJikhalsi(const QString& address) {
  QString text = address;
  return text.remove(kJikhalsi);
}

// Delegates to the other constructor with the process-wide settings record.
SettingsWindow::SettingsWindow(QWidget* parent) : SettingsWindow(app::settings(), parent) {}

SettingsWindow::SettingsWindow(app::AppSettings& settings, QWidget* parent)
    : SkinnedWindow(QStringLiteral("환경설정"), kEnvBarColour, kMainClientColour, kClose, parent),
      settings_(settings) {
  setObjectName(QStringLiteral("TFrmEnv"));
  setWindowModality(Qt::ApplicationModal);
  setFont(koreanFont(9));
  resize(551, 301);
  createControls();
  fillFromSettings();
  // Centres the window on the primary screen's free area; with no screen it keeps its default
  // position.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void SettingsWindow::createControls() {
  // The hidden caption label carries the title font of every skinned caption.
  LblCaption = new QLabel(captionTitle(), this);
  LblCaption->setFont(koreanFont(9, true));
  LblCaption->hide();
  setTitleFontSize(LblCaption->font().pointSize());

  // The account is the address a sign-in proved; it is never typed here.
  label(QStringLiteral("구글 계정:"), this, 30, 54);
  EdGoogle = editBox(this, 120, 50, 220);
  EdGoogle->setReadOnly(true);
  EdGoogle->setPlaceholderText(QStringLiteral("구글 연결 창에서 로그인하세요"));
  ChkSecretsInFile = checkBox(QStringLiteral("로그인 정보를 파일에 저장 (보안 약함)"), this, 120, 84);
  ChkSecretsInFile->setToolTip(QString::fromStdString(keyring::fileStoreWarningText()));
  label(QStringLiteral("주소:"), this, 30, 118);
  EdAddress = editBox(this, 120, 114, 320);
  BtnMap = button(QStringLiteral("약도"), this, QRect(448, 113, 72, 24));
  BtnMap->setIcon(loadIcon(QStringLiteral("IMAGE_MAP")));

  ChkAlarmEmail = checkBox(QStringLiteral("이메일 알람"), this, 120, 148);
  BtnMailSetting = button(QStringLiteral("이메일 설정"), this, QRect(240, 145, 96, 24));
  ChkAlarmSound = checkBox(QStringLiteral("알람 소리"), this, 120, 174);
  ChkAutoExe = checkBox(QStringLiteral("컴퓨터를 시작할 때 자동실행"), this, 120, 200);

  // Changes made on the phone or the web: how often they are read, and
  // whether the cache survives the exit so the next start shows it at once.
  ChkKeepCache = checkBox(QStringLiteral("캐시 유지"), this, 120, 230);
  label(QStringLiteral("동기화 간격:"), this, 220, 231);
  SpnSyncMinutes = new QSpinBox(this);
  SpnSyncMinutes->setFont(koreanFont(9));
  // Allows up to one day in minutes; 0 shows as "안 함".
  SpnSyncMinutes->setRange(0, 24 * 60);
  SpnSyncMinutes->setSuffix(QStringLiteral(" 분"));
  SpnSyncMinutes->setSpecialValueText(QStringLiteral("안 함"));
  SpnSyncMinutes->setGeometry(300, 227, 70, 22);
  BtnSyncNow = button(QStringLiteral("지금 동기화"), this, QRect(380, 226, 96, 24));
  // The sync button starts disabled until the owner reports a Google session through
  // setSyncAvailable.
  setSyncAvailable(false);

  LblMessage = label(QString(), this, 30, 235);
  LblMessage->setStyleSheet(QStringLiteral("color: rgb(200, 40, 40);"));
  // This geometry replaces the position that label() gave, placing the message right-aligned next
  // to the OK button.
  LblMessage->setGeometry(340, 256, 190, 18);
  LblMessage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Centred horizontally in the 551-pixel width, so x = 225.
  BtnOk = button(QStringLiteral("확인(&O)"), this, QRect((551 - 100) / 2, 262, 100, 28));
  BtnOk->setDefault(true);

  connect(BtnOk, &QPushButton::clicked, this, &SettingsWindow::BtnOkClick);
  // Enter in the window stores the values just as the OK button does.
  connect(this, &SkinnedWindow::confirmed, this, &SettingsWindow::BtnOkClick);
  // textEdited fires only for the user's typing, so the setText inside EdAddressChange does not
  // trigger it again. textChanged also covers fillFromSettings, which keeps the map button in
  // step.
  connect(EdAddress, &QLineEdit::textEdited, this, &SettingsWindow::EdAddressChange);
  connect(EdAddress, &QLineEdit::textChanged, this, &SettingsWindow::updateButtons);
  connect(ChkAlarmEmail, &QCheckBox::toggled, this, &SettingsWindow::updateButtons);
  connect(BtnMap, &QPushButton::clicked, this, &SettingsWindow::BtnMapClick);
  connect(BtnMailSetting, &QPushButton::clicked, this, &SettingsWindow::mailSettingsRequested);
  connect(BtnSyncNow, &QPushButton::clicked, this, &SettingsWindow::syncRequested);
  // Connected to clicked rather than toggled, so unchecking here or loading from settings does not
  // ask again.
  connect(ChkSecretsInFile, &QCheckBox::clicked, this, &SettingsWindow::ChkSecretsInFileClick);
}

void SettingsWindow::ChkSecretsInFileClick(bool on) {
  // A file anyone with the user's files can read: only on the user's
  // explicit word after the warning.
  if (on && !askConfirm(this, QString::fromStdString(keyring::fileStoreWarningText()) +
                                  QStringLiteral("\n\n그래도 파일에 저장하시겠습니까?")))
    ChkSecretsInFile->setChecked(false);
}

void SettingsWindow::fillFromSettings() {
  EdGoogle->setText(QString::fromStdString(settings_.googleId));
  ChkSecretsInFile->setChecked(settings_.secretsInFile);
  EdAddress->setText(QString::fromStdString(settings_.myAddress));
  ChkAlarmEmail->setChecked(settings_.alarmEmail);
  ChkAlarmSound->setChecked(settings_.alarmSound);
  ChkAutoExe->setChecked(settings_.autoExe);
  ChkKeepCache->setChecked(settings_.keepCache);
  SpnSyncMinutes->setValue(settings_.syncMinutes);
  // Called explicitly because a value equal to the control's current one emits no change signal.
  updateButtons();
}

void SettingsWindow::setAddressLocator(std::function<void(app::AppSettings&)> locator) {
  addressLocator() = std::move(locator);
}

void SettingsWindow::setSyncAvailable(bool available) {
  BtnSyncNow->setEnabled(available);
  BtnSyncNow->setToolTip(available ? QStringLiteral("구글에서 바뀐 내용을 지금 읽어옵니다.")
                                   : QStringLiteral("구글 캘린더를 읽은 뒤에 쓸 수 있습니다."));
}

// The shown text, trimmed; storeSettings never writes it back.
QString SettingsWindow::googleId() const { return EdGoogle->text().trimmed(); }

void SettingsWindow::updateButtons() {
  // The map needs an address, and the mail settings only matter with the mail alarm on.
  BtnMap->setEnabled(!EdAddress->text().trimmed().isEmpty());
  BtnMailSetting->setEnabled(ChkAlarmEmail->isChecked());
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only forwards to SkinnedWindow.
  return SkinnedWindow::eventFilter(watched, event);
}

void SettingsWindow::EdAddressChange() {
  const QString text = EdAddress->text();
  // Removes every "직할시" as it is typed or pasted and keeps the cursor on the same character.
  // Example: in "부산직할시 해운대구" with the cursor at the end (10), the text left of it loses three
  // characters, so the cursor moves to 7.
  if (!text.contains(kJikhalsi)) return;
  const int cursor = EdAddress->cursorPosition();
  const int before = int(withoutJikhalsi(text.left(cursor)).size());
  EdAddress->setText(withoutJikhalsi(text));
  EdAddress->setCursorPosition(before);
}

void SettingsWindow::setMapOpener(std::function<void(QWidget*, const QString&)> opener) {
  mapOpener() = std::move(opener);
}

void SettingsWindow::BtnMapClick() {
  // The hint is shown first, then mapRequested goes out, then the installed opener, if any, runs
  // with the trimmed address.
  showMessage(this, QStringLiteral("지도에서 주소를 클릭한후 '지도공유 -> 지도 퍼가기'를 선택하세요."));
  const QString address = EdAddress->text().trimmed();
  emit mapRequested(address);
  if (mapOpener()) mapOpener()(this, address);
}

void SettingsWindow::storeSettings() {
  app::AppSettings& s = settings_;
  const QString address = EdAddress->text().trimmed();
  // An empty address leaves the stored address and position untouched and is not written to the
  // file.
  if (!address.isEmpty()) {
    s.myAddress = address.toStdString();
    // The locator runs after myAddress is set, so it positions the new text.
    if (addressLocator()) addressLocator()(s);
  }
  s.alarmEmail = ChkAlarmEmail->isChecked();
  s.alarmSound = ChkAlarmSound->isChecked();
  s.autoExe = ChkAutoExe->isChecked();
  s.keepCache = ChkKeepCache->isChecked();
  s.syncMinutes = SpnSyncMinutes->value();
  // Compared before the record is overwritten, for the restart message at the end.
  const bool secretsChanged = s.secretsInFile != ChkSecretsInFile->isChecked();
  s.secretsInFile = ChkSecretsInFile->isChecked();

  // With no settings file, the values live only in the record for this run.
  if (!s.settingsFile.empty()) {
    base::IniFile ini(s.settingsFile);
    if (!address.isEmpty())
      ini.writeString("Environment", "MyAddress", base::encodeSecret(app::formatMyAddress(s)));
    ini.writeBool("Environment", "AlarmEmail", s.alarmEmail);
    ini.writeBool("Environment", "AlarmSound", s.alarmSound);
    ini.writeBool("Environment", "AutoExe", s.autoExe);
    ini.writeBool("Environment", "KeepCache", s.keepCache);
    ini.writeInteger("Environment", "SyncMinutes", s.syncMinutes);
    ini.writeBool("Environment", "SecretsInFile", s.secretsInFile);
    // After a failed save the record still holds the new values; the warning says they last only
    // this run.
    if (!app::saveSettingsFile(ini))
      showWarning(this, QStringLiteral("설정 파일을 저장하지 못했습니다. 이번 실행에만 적용됩니다."));
  }
  // Start at login is a convenience: when it cannot be changed nothing else suffers.
  platform::setAutostart(s.autoExe, QCoreApplication::applicationFilePath());
  if (secretsChanged)
    showMessage(this, QStringLiteral("로그인 정보를 저장할 곳은 프로그램을 다시 시작하면 바뀝니다. 그때 다시 "
                                     "로그인해야 할 수 있습니다."));
}

void SettingsWindow::BtnOkClick() {
  storeSettings();
  // Set after storing, so a failed file save still counts as confirmed.
  confirmed_ = true;
  close();
}

void SettingsWindow::closeButtonClicked() {
  // The title bar's close button closes without storing.
  confirmed_ = false;
  close();
}

bool SettingsWindow::execModal() {
  // Reset so a window shown again does not report an earlier confirmation.
  confirmed_ = false;
  runModal(EdAddress);
  return confirmed_;
}

}  // namespace ui

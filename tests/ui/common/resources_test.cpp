/*
 * Checks the embedded pictures and text through the ui loaders: hasResource, loadImage,
 * loadPixmap, loadIcon, loadMovie, loadResource and loadTextResource. The pictures() table gives
 * each picture's name, type and expected size. Both the loading check and the contact-sheet writer
 * go through that table. Only a QGuiApplication is needed because no widgets are built, and the
 * Resources fixture makes sure it exists before each test.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QMap>
#include <QMovie>
#include <QPainter>
#include <QSet>

#include "ui/common/resources.h"

namespace {

// The application is created once on the heap and never destroyed. argc and argv are static
// because QGuiApplication keeps referring to them for as long as it exists.
QGuiApplication& application() {
  static int argc = 1;
  static char name[] = "ui_resources_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QGuiApplication(argc, argv);
  return *app;
}

class Resources : public ::testing::Test {
 protected:
  // Every test may load pixmaps or fonts, which need the application object to exist first.
  void SetUp() override { application(); }
};

// One expected picture: the name and the type string passed to the loaders, plus the size its
// users rely on.
struct PictureCase {
  const char* name;
  const char* type;
  QSize size;  // empty: the callers take whatever size the picture has
};

const QSize kIcon(16, 16);
const QSize kTree(14, 16);
const QSize kCaptionButton(12, 12);
// A default-constructed QSize is invalid and reports isEmpty(), so pictures marked kAny skip the
// size check.
const QSize kAny;

// Every picture name the program asks for.
const std::vector<PictureCase>& pictures() {
  // The table is built on the first call and reused on later calls. It is defined after the size
  // constants, so they are already set when it is filled.
  static const std::vector<PictureCase> cases = {
      {"IMAGE_ADD", "PNG", kIcon},
      {"IMAGE_BUSY0", "PNG", kIcon},
      {"IMAGE_BUSY1", "PNG", kIcon},
      {"IMAGE_BUSY2", "PNG", kIcon},
      {"IMAGE_BUSY3", "PNG", kIcon},
      {"IMAGE_BUSY4", "PNG", kIcon},
      {"IMAGE_BUSY5", "PNG", kIcon},
      {"IMAGE_BUSY6", "PNG", kIcon},
      {"IMAGE_BUSY7", "PNG", kIcon},
      {"IMAGE_CAR", "PNG", kIcon},
      {"IMAGE_CHECK", "PNG", kIcon},
      {"IMAGE_CHECKCLICK", "PNG", kIcon},
      {"IMAGE_CHEER", "GIF", kAny},
      {"IMAGE_CLOSE", "PNG", kCaptionButton},
      {"IMAGE_CLOSE_ON", "PNG", kCaptionButton},
      {"IMAGE_COLOREVT", "PNG", kAny},
      {"IMAGE_COLORSEL", "PNG", kAny},
      {"IMAGE_CONFIGURE", "PNG", kIcon},
      {"IMAGE_D", "PNG", kIcon},
      {"IMAGE_DIARY", "PNG", kIcon},
      {"IMAGE_EDIT", "PNG", kIcon},
      {"IMAGE_EXCEL", "PNG", kIcon},
      {"IMAGE_GCAL", "PNG", kTree},
      {"IMAGE_GOOGLE", "ICO", kIcon},
      {"IMAGE_GROUP", "PNG", kIcon},
      {"IMAGE_GTASK", "PNG", kTree},
      {"IMAGE_GTASKS", "PNG", kTree},
      {"IMAGE_HELLO", "JPG", kAny},
      {"IMAGE_HOTMAIL", "PNG", kIcon},
      {"IMAGE_KEY", "PNG", kIcon},
      {"IMAGE_KOREA", "PNG", kIcon},
      {"IMAGE_M", "PNG", kIcon},
      {"IMAGE_MAILWARNING", "PNG", {995, 247}},
      {"IMAGE_MAP", "PNG", kIcon},
      {"IMAGE_MAXMIZE", "PNG", kCaptionButton},
      {"IMAGE_MAXMIZE_ON", "PNG", kCaptionButton},
      {"IMAGE_MEETING", "PNG", kIcon},
      {"IMAGE_MEMBER", "PNG", kIcon},
      {"IMAGE_MEMORIAL", "PNG", kIcon},
      {"IMAGE_MINIMIZE", "PNG", kCaptionButton},
      {"IMAGE_MINIMIZE_ON", "PNG", kCaptionButton},
      {"IMAGE_MONEY", "PNG", kIcon},
      {"IMAGE_MOON", "PNG", kIcon},
      {"IMAGE_NEW", "PNG", kIcon},
      {"IMAGE_NORMAL", "PNG", kCaptionButton},
      {"IMAGE_NORMAL_ON", "PNG", kCaptionButton},
      {"IMAGE_OK", "PNG", kIcon},
      {"IMAGE_PIN", "PNG", kIcon},
      {"IMAGE_PLAY", "PNG", kIcon},
      {"IMAGE_PROGRESS", "PNG", {227, 87}},
      {"IMAGE_READ", "PNG", kIcon},
      {"IMAGE_SAVE", "PNG", kIcon},
      {"IMAGE_SCHEDULE", "PNG", {225, 216}},
      {"IMAGE_SEARCH", "PNG", kIcon},
      {"IMAGE_SHORT", "PNG", kIcon},
      {"IMAGE_SLIDER", "PNG", kAny},
      {"IMAGE_SLIDERBACK", "PNG", {144, 23}},
      {"IMAGE_SLIDERGRAB", "PNG", kAny},
      {"IMAGE_SLIDEROVER", "PNG", kAny},
      {"IMAGE_TRASH", "PNG", kIcon},
      {"IMAGE_UNREAD", "PNG", kIcon},
      {"IMAGE_VISIT_SITE", "PNG", kIcon},
      {"IMAGE_W", "PNG", kIcon},
      {"IMAGE_WORK", "PNG", kIcon},
      {"IMAGE_Y", "PNG", kIcon},
      {"IMAGE_YOUTUBE", "PNG", kIcon},
  };
  return cases;
}

// The image is converted to non-premultiplied ARGB32 first. In a premultiplied format a fully
// transparent pixel would carry zero colour, so the magenta test could never pass. The pixel must
// have alpha 0 and RGB exactly 255, 0, 255.
bool isTransparentMagenta(const QImage& image, int x, int y) {
  const QRgb p = image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
  return qAlpha(p) == 0 && qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 255;
}

// "key=value" lines as a map; a line without "=" fails the test.
QMap<QString, QString> keyValues(const QStringList& lines) {
  QMap<QString, QString> map;
  for (const QString& line : lines) {
    // eq > 0 rejects both a missing "=" and an empty key such as "=red". The value keeps
    // everything after the first "=", so "a=b=c" maps a to "b=c". On a repeated key, insert keeps
    // the last value.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    EXPECT_GT(eq, 0) << line.toStdString();
    if (eq > 0) map.insert(line.left(eq), line.mid(eq + 1));
  }
  return map;
}

// Shortens the conversion for streaming a QString into a gtest failure message.
std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

TEST_F(Resources, EveryPictureLoadsWithTheSizeItsCallersExpect) {
  for (const PictureCase& c : pictures()) {
    SCOPED_TRACE(c.name);
    const QString name = QLatin1String(c.name);
    // hasResource must agree with the loader for every listed name and type.
    ASSERT_TRUE(ui::hasResource(name, QLatin1String(c.type)));
    const QImage image = ui::loadImage(name, QLatin1String(c.type));
    ASSERT_FALSE(image.isNull());
    // The size is checked only when the table gives one.
    if (!c.size.isEmpty()) {
      EXPECT_EQ(image.size(), c.size);
    }
    // Lookup by name alone finds the same picture, whatever its type.
    EXPECT_EQ(ui::loadPixmap(name).size(), image.size());
  }
}

TEST_F(Resources, PictureNamesAreUniqueAcrossTypes) {
  // completeBaseName drops only the last suffix, so two files with the same base name and
  // different extensions count as duplicates. Name-only lookup depends on there being none.
  const QDir images(QStringLiteral(":/images"));
  QSet<QString> seen;
  for (const QFileInfo& file : images.entryInfoList(QDir::Files)) {
    EXPECT_FALSE(seen.contains(file.completeBaseName())) << text(file.fileName());
    seen.insert(file.completeBaseName());
  }
}

TEST_F(Resources, TreeAndMarkPicturesAreTransparentOutsideTheirShape) {
  // Transparent pixels carry magenta, so colour-keyed drawing and alpha drawing agree.
  for (const char* name : {"IMAGE_GCAL", "IMAGE_GTASKS", "IMAGE_GTASK", "IMAGE_D", "IMAGE_W", "IMAGE_M", "IMAGE_Y",
                           "IMAGE_WORK", "IMAGE_MEETING", "IMAGE_MEMORIAL", "IMAGE_MONEY", "IMAGE_KOREA",
                           "IMAGE_MOON", "IMAGE_DIARY"}) {
    SCOPED_TRACE(name);
    const QImage image = ui::loadImage(QLatin1String(name));
    // Without an alpha channel the magenta check below would not mean transparency.
    ASSERT_TRUE(image.hasAlphaChannel());
    // Either top corner may lie outside the shape, so the picture passes if one of them is
    // transparent magenta.
    EXPECT_TRUE(isTransparentMagenta(image, image.width() - 1, 0) || isTransparentMagenta(image, 0, 0));
  }
}

TEST_F(Resources, MonthPictureIsOpaqueUnderTheDayGridAndTransparentAtItsCorners) {
  const QImage month = ui::loadImage(QStringLiteral("IMAGE_SCHEDULE")).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(month.size(), QSize(225, 216));
  // Checks each pixel of rows 59 to 172 and columns 14 to 209 for full opacity. ASSERT stops at
  // the first bad pixel so a failure reports one point, not thousands.
  for (int y = 59; y < 59 + 114; ++y)
    for (int x = 14; x < 14 + 196; ++x) ASSERT_EQ(qAlpha(month.pixel(x, y)), 255) << x << "," << y;
  // The bottom-left corner lies outside the picture's shape.
  EXPECT_TRUE(isTransparentMagenta(month, 0, month.height() - 1));
}

TEST_F(Resources, PaletteBasesHoldEveryColourSquare) {
  // Calendar colours: 12 a row from (6, 6), second row at top 26.  Event colours:
  // one row of 11 from (9, 6), 23 pixels apart.
  const QImage calendars = ui::loadImage(QStringLiteral("IMAGE_COLORSEL"));
  // Twelve squares a row from x 6, 20 pixels apart: the last starts at 6 + 11 × 20 = 226 and is 16
  // wide, so the width must be at least 242. The second row starts at 26, so the height must be at
  // least 26 + 16 = 42.
  EXPECT_GE(calendars.width(), 11 * 20 + 6 + 16);
  EXPECT_GE(calendars.height(), 26 + 16);
  const QImage events = ui::loadImage(QStringLiteral("IMAGE_COLOREVT"));
  // Eleven squares from x 9, 23 pixels apart: the last starts at 9 + 10 × 23 = 239, so the width
  // must be at least 255 and the height at least 22.
  EXPECT_GE(events.width(), 10 * 23 + 9 + 16);
  EXPECT_GE(events.height(), 6 + 16);
}

TEST_F(Resources, TheAnimatedPictureAnimatesAndTheIconHasSeveralSizes) {
  QMovie* movie = ui::loadMovie(QStringLiteral("IMAGE_CHEER"));
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(movie->isValid());
  EXPECT_GT(movie->frameCount(), 1);
  // loadMovie hands back a movie that is already running. The caller owns it, so it is deleted
  // below.
  EXPECT_EQ(movie->state(), QMovie::Running);
  // The current frame has the same size as the still image read from the same GIF.
  EXPECT_EQ(movie->currentImage().size(), ui::loadImage(QStringLiteral("IMAGE_CHEER"), QStringLiteral("GIF")).size());
  delete movie;
  const QIcon icon = ui::loadIcon(QStringLiteral("IMAGE_GOOGLE"));
  // The icon file holds both a 16-pixel and a 32-pixel image, so a 32-pixel request is not an
  // upscaled small one.
  EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
  EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
  EXPECT_EQ(icon.pixmap(QSize(32, 32)).size(), QSize(32, 32));
}

TEST_F(Resources, MissingOrMalformedNamesGiveEmptyValues) {
  const QString missing = QStringLiteral("IMAGE_NOT_THERE");
  EXPECT_FALSE(ui::hasResource(missing, QStringLiteral("PNG")));
  // Every loader reports a missing name with an empty value (no value, a null image, a null icon
  // or nullptr) rather than failing.
  EXPECT_FALSE(ui::loadResource(missing, QStringLiteral("PNG")).has_value());
  EXPECT_TRUE(ui::loadPixmap(missing).isNull());
  EXPECT_TRUE(ui::loadImage(missing, QStringLiteral("JPG")).isNull());
  EXPECT_TRUE(ui::loadIcon(missing).isNull());
  EXPECT_EQ(ui::loadMovie(missing), nullptr);
  EXPECT_TRUE(ui::loadTextResource(QStringLiteral("NOT_THERE")).isEmpty());
  // A picture asked for under the wrong type, an unknown type, a path.
  EXPECT_TRUE(ui::loadImage(QStringLiteral("IMAGE_ADD"), QStringLiteral("GIF")).isNull());
  EXPECT_FALSE(ui::loadResource(QStringLiteral("IMAGE_ADD"), QStringLiteral("BMP")).has_value());
  // A name containing a path is refused even though it points at a real text resource.
  EXPECT_FALSE(ui::loadResource(QStringLiteral("../text/CALENDAR_COLOR"), QStringLiteral("TXT")).has_value());
  // A text resource cannot be loaded as a picture.
  EXPECT_TRUE(ui::loadImage(QStringLiteral("CALENDAR_COLOR"), QStringLiteral("TXT")).isNull());
  // Types are case-insensitive.
  EXPECT_TRUE(ui::loadResource(QStringLiteral("IMAGE_ADD"), QStringLiteral("png")).has_value());
}

TEST_F(Resources, MonthColoursCoverSundaySaturdayAndEveryMonth) {
  // The keys must be exactly sun, sat and 1 to 12, no more and no fewer, and every value must be a
  // colour string that QColor accepts.
  const auto colours = keyValues(ui::loadTextResource(QStringLiteral("CALENDAR_COLOR")));
  QStringList expected = {QStringLiteral("sun"), QStringLiteral("sat")};
  for (int month = 1; month <= 12; ++month) expected << QString::number(month);
  EXPECT_EQ(QSet<QString>(colours.keyBegin(), colours.keyEnd()), QSet<QString>(expected.begin(), expected.end()));
  for (auto it = colours.begin(); it != colours.end(); ++it)
    EXPECT_TRUE(QColor::isValidColor(it.value())) << text(it.key()) << "=" << text(it.value());
}

// Not a check: a sheet of every picture for people to look at.
TEST_F(Resources, WritesAContactSheet) {
  const QString folder = qEnvironmentVariable("DAYBOOK_SCREENSHOTS");
  // The sheet is written only when DAYBOOK_SCREENSHOTS names a folder, which is created if needed.
  if (folder.isEmpty()) GTEST_SKIP() << "DAYBOOK_SCREENSHOTS is not set";
  QDir().mkpath(folder);
  constexpr int kWidth = 1100, kLabel = 14, kGap = 10;
  struct Placed {
    QPoint at;
    QImage image;
    QString label;
  };
  std::vector<Placed> placed;
  int x = kGap, y = kGap, rowHeight = 0;
  for (const PictureCase& c : pictures()) {
    QImage image = ui::loadImage(QLatin1String(c.name), QLatin1String(c.type));
    // Pictures up to 48 pixels wide are enlarged three times without smoothing so small icons stay
    // crisp; 16 by 16 becomes 48 by 48.
    if (image.width() <= 48) image = image.scaled(image.size() * 3, Qt::KeepAspectRatio, Qt::FastTransformation);
    // Each cell is at least 130 pixels wide so its label fits under a small picture.
    const int cellWidth = qMax(image.width(), 130);
    // When the next cell would pass the 1100-pixel sheet width, the layout starts a new row below
    // the tallest item of the current row.
    if (x + cellWidth > kWidth) {
      x = kGap;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    // mid(6) drops the "IMAGE_" prefix, so IMAGE_ADD is labelled ADD.
    placed.push_back({QPoint(x, y), image, QString::fromLatin1(c.name).mid(6)});
    x += cellWidth + kGap;
    // A row's height is its tallest picture plus the 14-pixel label band.
    rowHeight = qMax(rowHeight, image.height() + kLabel);
  }
  // The sheet height is known only after the layout: the last row's y plus its height plus one
  // gap.
  QImage sheet(kWidth, y + rowHeight + kGap, QImage::Format_ARGB32);
  sheet.fill(QColor(242, 242, 242));
  QPainter p(&sheet);
  QFont font = p.font();
  font.setPixelSize(10);
  p.setFont(font);
  for (const Placed& item : placed) {
    // Caption buttons are white on the caption bar; show them on it.
    if (item.label.startsWith(QLatin1String("MINIMIZE")) || item.label.startsWith(QLatin1String("MAXMIZE")) ||
        item.label.startsWith(QLatin1String("NORMAL")) || item.label.startsWith(QLatin1String("CLOSE")))
      p.fillRect(QRect(item.at, item.image.size()), QColor(88, 0, 176));
    p.drawImage(item.at, item.image);
    p.setPen(QColor(60, 60, 70));
    // The label baseline sits 3 pixels above the bottom of the label band.
    p.drawText(item.at.x(), item.at.y() + item.image.height() + kLabel - 3, item.label);
  }
  p.end();
  EXPECT_TRUE(sheet.save(QDir(folder).filePath(QStringLiteral("resources_contact_sheet.png"))));
}

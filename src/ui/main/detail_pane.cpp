/*
 * Shows an item's detail lines as read-only rich text in which spans that views::linkSpans marks
 * as links become anchors. showLines rebuilds the HTML through detailHtml and scrolls back to the
 * top. A clicked anchor goes to openLink, which checks the URL before handing it to opener_, set
 * here to the desktop's URL handler.
 */
#include "ui/main/detail_pane.h"

#include <QDesktopServices>
#include <QScrollBar>
#include <QUrl>

#include "views/item_views.h"
#include "ui/common/skin.h"

namespace ui {

// Both the shown text and each link address are HTML-escaped, and lines are joined by <br> inside
// a pre-wrap div, so spaces and line breaks inside a line stay as typed.
QString detailHtml(const std::vector<std::string>& lines) {
  QString html = QStringLiteral("<div style=\"white-space: pre-wrap;\">");
  bool first = true;
  for (const std::string& line : lines) {
    if (!first) html += QStringLiteral("<br>");
    first = false;
    for (const views::TextSpan& span : views::linkSpans(line)) {
      const QString text = QString::fromStdString(span.text).toHtmlEscaped();
      if (span.url.empty()) {
        html += text;
      } else {
        // The link goes through QUrl and out in encoded form, so characters outside ASCII or
        // spaces reach the href percent-encoded.
        const QString url = QString::fromUtf8(QUrl(QString::fromStdString(span.url)).toEncoded()).toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(url, text);
      }
    }
  }
  return html + QStringLiteral("</div>");
}

DetailPane::DetailPane(QWidget* parent) : QTextBrowser(parent) {
  setObjectName(QStringLiteral("MemDetail"));
  setReadOnly(true);
  // Qt never follows links itself: every click arrives at openLink through anchorClicked.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFont(koreanFont(9));
  setFrameShape(QFrame::NoFrame);
  setStyleSheet(QStringLiteral("QTextBrowser { background: white; } QTextBrowser:focus { background: rgb(223,254,143); }"));
  document()->setDocumentMargin(6);
  opener_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  connect(this, &QTextBrowser::anchorClicked, this, &DetailPane::openLink);
}

void DetailPane::showLines(const std::vector<std::string>& lines) {
  clear();
  // An empty list leaves the pane cleared, with no empty div set as its content.
  if (!lines.empty()) setHtml(detailHtml(lines));
  verticalScrollBar()->setValue(0);
}

void DetailPane::openLink(const QUrl& url) {
  if (!url.isValid() || !views::isOpenableUrl(url.toString().toStdString())) return;
  if (opener_) opener_(url);
}

}  // namespace ui

/*
 * Draws calendar and task-list pictures and shows the lists as a tree of check boxes. PictureList
 * keeps three fixed pictures, with magenta made transparent, and adds one bar picture per new
 * colour, found again by its pixel (3, 3). Each tree node stores the address of its ListRecord
 * and, apart from that, the list id; the two group nodes point at records the tree owns. Ticks
 * spread to all descendants and a cleared node clears its parent. Internal changes block the
 * tree's signals, so only user changes and setNodeChecked emit checkChanged.
 */
#include "ui/main/calendar_tree.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "ui/common/resources.h"
#include "ui/common/skin.h"
#include "ui/main/item_commands.h"
#include "views/item_views.h"

namespace ui {
namespace {

// Holds the record's address as a quintptr, which recordOf casts back; the pointer stays usable
// only while the record lives or until showRecord replaces it.
constexpr int kRecordRole = Qt::UserRole + 1;
// The list id, kept beside the record: a node is found by id also after the
// store has let its record go (a deletion the server accepted).
constexpr int kIdRole = Qt::UserRole + 2;
const QRgb kMagenta = qRgb(255, 0, 255);

// The pictures use magenta for transparent pixels.
QImage keyedPicture(const QString& name) {
  // Converting to ARGB32 lets setPixel below write alpha; a picture that fails to load becomes a
  // transparent 14 x 16 one, so indices 0 to 2 keep their meaning.
  QImage image = loadImage(name).convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) {
    image = QImage(PictureList::kWidth, PictureList::kHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
  }
  // Compares only the RGB bits, so every magenta pixel becomes fully transparent whatever its
  // alpha was.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (kMagenta & 0xFFFFFF))
        image.setPixel(x, y, qRgba(0, 0, 0, 0));
  return image;
}

// Splits 0xRRGGBB into an opaque colour, e.g. 0x3366CC gives qRgb(0x33, 0x66, 0xCC) with alpha
// 255.
QRgb rgbOf(int colour) { return qRgb((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF); }

}  // namespace

// ---------------------------------------------------------------- pictures

PictureList::PictureList() { reset(); }

void PictureList::reset() {
  // The order must match kCalendar, kTaskList and kDoneTask (0, 1, 2).
  pictures_ = {keyedPicture(QStringLiteral("IMAGE_GCAL")),
               keyedPicture(QStringLiteral("IMAGE_GTASKS")),
               keyedPicture(QStringLiteral("IMAGE_GTASK"))};
}

int PictureList::pictureForColour(int colour) {
  const QRgb wanted = rgbOf(colour);
  // The search starts at kFirstColour, so a fixed picture never answers for a colour; the first
  // match wins.
  for (std::size_t i = kFirstColour; i < pictures_.size(); ++i)
    if (pictures_[i].pixel(3, 3) == wanted) return static_cast<int>(i);
  // A coloured bar on a transparent ground.  The bar is drawn opaque whatever
  // its colour, so a magenta calendar keeps its colour.
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.fillRect(QRect(0, 1, 11, 14), QColor::fromRgb(wanted));
  painter.setPen(QColor::fromRgb(wanted).darker(130));
  painter.drawRect(QRect(0, 1, 10, 13));
  painter.end();
  // Writes the exact colour at (3, 3), the key that the search above compares later lookups
  // against.
  image.setPixel(3, 3, wanted);
  pictures_.push_back(image);
  // The new index, e.g. 3 for the first colour asked for after a reset.
  return static_cast<int>(pictures_.size()) - 1;
}

QPixmap PictureList::picture(int index) const {
  // A negative or too large index gives a null pixmap, hence no icon.
  if (index < 0 || static_cast<std::size_t>(index) >= pictures_.size()) return {};
  return QPixmap::fromImage(pictures_[index]);
}

// ---------------------------------------------------------------- tree

CalendarTree::CalendarTree(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("TvList"));
  setHeaderHidden(true);
  setColumnCount(1);
  setFont(koreanFont(9));
  setIconSize(QSize(PictureList::kWidth, PictureList::kHeight));
  setIndentation(16);
  setFrameShape(QFrame::NoFrame);
  setStyleSheet(QStringLiteral("QTreeWidget:focus { background: rgb(223,254,143); }"));
  // The tree owns the group records; picture -1 makes showRecord set an empty icon.
  allRecord_.name = "전체";
  allRecord_.picture = -1;
  calendarsRecord_.name = "캘린더";
  calendarsRecord_.picture = PictureList::kCalendar;
  resetNodes();
  connect(this, &QTreeWidget::itemChanged, this, &CalendarTree::onItemChanged);
  // A click on a check box only ticks or clears it: reporting it as a click
  // on the name too would show that list alone and undo the new filter.
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node, int) {
    // itemClicked is emitted inside the base mouseReleaseEvent, while checkedByClick_ still tells
    // whether that click changed a box.
    if (!checkedByClick_) emit nodeClicked(node);
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* node, int) { emit editRequested(node); });
}

void CalendarTree::resetNodes() {
  // Blocking keeps clear() and the check states set by makeNode away from onItemChanged; resetting
  // pictures drops every colour picture, so indices held by earlier records are no longer valid.
  const QSignalBlocker block(this);
  clear();
  pictures_.reset();
  top_ = makeNode(nullptr, allRecord_);
  calendars_ = makeNode(top_, calendarsRecord_);
  top_->setExpanded(true);
}

QTreeWidgetItem* CalendarTree::makeNode(QTreeWidgetItem* parent, const gsync::ListRecord& record) {
  // makeNode blocks no signals itself; each caller does it. A new node starts checked.
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  node->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(&record)));
  node->setCheckState(0, Qt::Checked);
  showRecord(node, record);
  return node;
}

void CalendarTree::showRecord(QTreeWidgetItem* node, const gsync::ListRecord& record) {
  const QSignalBlocker block(this);
  node->setText(0, QString::fromStdString(record.name));
  node->setIcon(0, record.picture >= 0 ? QIcon(pictures_.picture(record.picture)) : QIcon());
  node->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(&record)));
  // The id kept as text lets findListNode work without touching the record.
  node->setData(0, kIdRole, QString::fromStdString(record.id));
}

QTreeWidgetItem* CalendarTree::addListNode(QTreeWidgetItem* parent,
                                           const gsync::ListRecord& record) {
  const QSignalBlocker block(this);
  return makeNode(parent, record);
}

QTreeWidgetItem* CalendarTree::addList(const gsync::ListRecord& record) {
  // Task lists go to top_ after the 캘린더 node, so in tree order they follow all calendars.
  return addListNode(record.isTaskList ? top_ : calendars_, record);
}

const gsync::ListRecord* CalendarTree::recordOf(const QTreeWidgetItem* node) const {
  if (!node) return nullptr;
  return reinterpret_cast<const gsync::ListRecord*>(node->data(0, kRecordRole).value<quintptr>());
}

QTreeWidgetItem* CalendarTree::findListNode(const std::string& id) const {
  const QString wanted = QString::fromStdString(id);
  for (QTreeWidgetItem* node : nodesInOrder())
    if (node->data(0, kIdRole).toString() == wanted) return node;
  return nullptr;
}

void CalendarTree::updateListNode(const gsync::ListRecord& record) {
  if (QTreeWidgetItem* node = findListNode(record.id)) showRecord(node, record);
}

void CalendarTree::removeListNode(const std::string& id) {
  // An empty id is ignored and the two group nodes are never removed; deleting a node also deletes
  // its children.
  if (id.empty()) return;
  QTreeWidgetItem* node = findListNode(id);
  if (!node || node == top_ || node == calendars_) return;
  const QSignalBlocker block(this);
  delete node;
}

std::vector<QTreeWidgetItem*> CalendarTree::nodesInOrder() const {
  std::vector<QTreeWidgetItem*> nodes;
  // The iterator needs a non-const tree; it walks depth first, each parent before its children.
  for (QTreeWidgetItemIterator it(const_cast<CalendarTree*>(this)); *it; ++it) nodes.push_back(*it);
  return nodes;
}

std::vector<QTreeWidgetItem*> CalendarTree::leaves() const {
  std::vector<QTreeWidgetItem*> found;
  for (QTreeWidgetItem* node : nodesInOrder())
    if (node->childCount() == 0) found.push_back(node);
  return found;
}

std::vector<const gsync::ListRecord*> CalendarTree::checkedLeaves() const {
  std::vector<const gsync::ListRecord*> found;
  for (QTreeWidgetItem* node : leaves())
    if (node->checkState(0) == Qt::Checked) found.push_back(recordOf(node));
  return found;
}

std::vector<QTreeWidgetItem*> CalendarTree::taskListNodes() const {
  std::vector<QTreeWidgetItem*> found;
  for (int i = 0; i < top_->childCount(); ++i)
    if (const gsync::ListRecord* record = recordOf(top_->child(i)); record && record->isTaskList)
      found.push_back(top_->child(i));
  return found;
}

QTreeWidgetItem* CalendarTree::deleteTarget() const {
  const std::vector<QTreeWidgetItem*> nodes = nodesInOrder();
  std::vector<views::TreeNodeInfo> infos;
  int focused = -1;
  // One info per node in the same order, so the returned index maps back to nodes; focused stays
  // -1 when no node is current.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const gsync::ListRecord* record = recordOf(nodes[i]);
    infos.push_back({record ? record->name : std::string{}, nodes[i]->checkState(0) == Qt::Checked,
                     nodes[i]->childCount() > 0, record ? record->id : std::string{}});
    if (nodes[i] == currentItem()) focused = static_cast<int>(i);
  }
  const int index = views::deleteTargetIndex(infos, focused);
  return index >= 0 ? nodes[index] : nullptr;
}

void CalendarTree::setNodeChecked(QTreeWidgetItem* node, bool checked) {
  if (!node) return;
  // No blocker here, so onItemChanged propagates the change and emits checkChanged.
  node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);  // runs onItemChanged
}

void CalendarTree::setAllChecked(bool checked) {
  // With signals blocked, each node is set one by one and nothing is propagated or reported.
  const QSignalBlocker block(this);
  for (QTreeWidgetItem* node : nodesInOrder())
    node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CalendarTree::onItemChanged(QTreeWidgetItem* node, int column) {
  // propagating_ stops changes made during propagation from re-entering; itemChanged for other
  // columns is ignored.
  if (propagating_ || column != 0) return;
  if (inMouseRelease_) checkedByClick_ = true;
  const Qt::CheckState state = node->checkState(0);
  propagating_ = true;
  {
    const QSignalBlocker block(this);
    propagate(node, state);
    // A cleared node clears its parent; the grandparent and the siblings stay.
    QTreeWidgetItem* parent = node->parent();
    // Only the direct parent: clearing a calendar clears 캘린더, but 전체 stays checked because that
    // second change is made with signals blocked.
    if (state == Qt::Unchecked && parent && parent->checkState(0) != Qt::Unchecked)
      parent->setCheckState(0, Qt::Unchecked);
  }
  propagating_ = false;
  viewport()->update();
  // Emitted once, for the node the user changed, after all its descendants are updated.
  emit checkChanged(node);
}

void CalendarTree::propagate(QTreeWidgetItem* node, Qt::CheckState state) {
  for (int i = 0; i < node->childCount(); ++i) {
    // Each child takes the state first, then its own subtree, so the whole subtree ends in one
    // state.
    node->child(i)->setCheckState(0, state);
    propagate(node->child(i), state);
  }
}

void CalendarTree::mouseReleaseEvent(QMouseEvent* event) {
  // The flags bracket the base handler, and checkedByClick_ is cleared afterwards so the next
  // click starts clean.
  inMouseRelease_ = true;
  QTreeWidget::mouseReleaseEvent(event);
  inMouseRelease_ = false;
  checkedByClick_ = false;
}

void CalendarTree::setMenuCommands(bool edit, bool add, bool remove) {
  editOffered_ = edit;
  addOffered_ = add;
  removeOffered_ = remove;
}

void CalendarTree::keyPressEvent(QKeyEvent* event) {
  // Delete is used up here and never reaches the tree's own key handling.
  if (event->key() == Qt::Key_Delete) {
    emit deleteRequested();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void CalendarTree::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.setFont(koreanFont(9));
  menu.setToolTipsVisible(true);
  // A disabled entry gets kNotReadyText as its tooltip.
  const auto offer = [](QAction* action, bool on) {
    action->setEnabled(on);
    if (!on) action->setToolTip(QString::fromUtf8(kNotReadyText));
  };
  offer(menu.addAction(QStringLiteral("수정(&E)"), this,
                       [this] { emit editRequested(currentItem()); }),
        editOffered_);
  QMenu* add = menu.addMenu(QStringLiteral("추가(&A)"));
  add->addAction(QStringLiteral("캘린더(&C)"), QKeySequence(QStringLiteral("Ctrl+Ins")), this,
                 &CalendarTree::addCalendarRequested);
  add->addAction(QStringLiteral("일정(&T)"), QKeySequence(QStringLiteral("Shift+Ins")), this,
                 &CalendarTree::addTaskListRequested);
  // Disabling the submenu's action greys both add entries at once.
  offer(add->menuAction(), addOffered_);
  offer(menu.addAction(QStringLiteral("삭제(&D)"), this, &CalendarTree::deleteRequested),
        removeOffered_);
  // exec blocks until the menu closes; 수정 acts on the current node, not the node under the cursor.
  menu.exec(event->globalPos());
}

}  // namespace ui

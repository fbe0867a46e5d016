/*
 * Commits and closes the grid's open cell editor on request, so its text reaches the cells before
 * they are read.
 */
#include "ui/common/editing_grid.h"

#include <QApplication>

namespace ui {

void EditingGrid::applyOpenEditor() {
  if (!isEditing()) return;
  QWidget* editor = indexWidget(currentIndex());
  if (!editor) editor = QApplication::focusWidget();
  if (editor && viewport()->isAncestorOf(editor)) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

}  // namespace ui

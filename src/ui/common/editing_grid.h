#pragma once

#include <QTableWidget>

namespace ui {

// A grid whose open cell editor can be applied from outside, before the
// window reads the cells (a button pressed while a cell is still edited).
class EditingGrid : public QTableWidget {
  Q_OBJECT
 public:
  using QTableWidget::QTableWidget;
  void applyOpenEditor();
  bool isEditing() const { return state() == QAbstractItemView::EditingState; }
};

}  // namespace ui

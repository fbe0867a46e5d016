// The diary's day grid: the month grid with larger cells (70 x 48), each
// showing its day number, the day's entry mark and, when the day has a
// diary entry, the diary mark.
#pragma once

#include <set>

#include "ui/month/month_grid_widget.h"

namespace ui {

// Blends a toward b by `percent`: each of red, green and blue becomes
// a + round(percent * (b - a) / 100).
QColor blendColour(const QColor& a, const QColor& b, int percent);

class DiaryGrid : public MonthGrid {
  Q_OBJECT
 public:
  static constexpr QSize kCellSize{70, 48};
  static constexpr int kMarkFadeLevel = 150;

  explicit DiaryGrid(QWidget* parent = nullptr);

  // How tokens are drawn, and the days (day numbers) that have a diary entry.
  void setDiary(views::TokenLookup lookup, std::set<int> diaryDays);
  bool hasDiary(int cell) const;
  // The background of a cell as drawn (selection and today included).
  QColor diaryBackground(int cell, bool highlighted) const;

 protected:
  void drawCell(QPainter& painter, int cell, bool highlighted) override;

 private:
  QImage mark(const std::string& pictureName, const QColor& background, bool fade) const;

  views::TokenLookup lookup_;
  std::set<int> diaryDays_;
};

}  // namespace ui

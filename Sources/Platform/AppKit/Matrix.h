#pragma once
// Matrix: a grid of button cells, in rows and columns. Cells are listed row
// by row; a cell's represented object is its "representedObject" property.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QWidget>

#include <functional>
#include <vector>

namespace vl {

class Matrix : public QWidget {
 public:
  Matrix(int rows, int columns, QWidget* parent = nullptr);
  // Cells made by makeCell (the matrix becomes their parent).
  Matrix(int rows, int columns, const std::function<QAbstractButton*()>& makeCell, QWidget* parent = nullptr);

  // Radio mode: the cells are checkable and exactly one is on once one was chosen.
  void setRadioMode(bool radio);
  bool isRadioMode() const { return group_ != nullptr; }
  QAbstractButton* selectedCell() const { return group_ ? group_->checkedButton() : nullptr; }
  // Selects the cell; a cell that is not one of the matrix's (or none) selects none.
  void selectCell(QAbstractButton* cell);
  // Every cell gets the fixed size; the matrix fits them with the spacing.
  void setCellSize(QSize size, QSize spacing = QSize(0, 0));

  int numberOfRows() const { return rows_; }
  int numberOfColumns() const { return columns_; }
  QAbstractButton* cellAtRow(int row, int column) const;
  std::vector<QAbstractButton*> cells() const;

  static QVariant representedObject(const QAbstractButton* cell);
  static void setRepresentedObject(QAbstractButton* cell, const QVariant& object);

 private:
  void fill(const std::function<QAbstractButton*()>& makeCell);

  int rows_, columns_;
  QGridLayout* grid_;
  QButtonGroup* group_ = nullptr;
};

}  // namespace vl

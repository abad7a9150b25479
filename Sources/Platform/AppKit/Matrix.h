#pragma once
// Matrix: a grid of button cells, in rows and columns. Cells are listed row
// by row; a cell's represented object is its "representedObject" property.
#include <QAbstractButton>
#include <QGridLayout>
#include <QWidget>

#include <vector>

namespace vl {

class Matrix : public QWidget {
 public:
  Matrix(int rows, int columns, QWidget* parent = nullptr);

  int numberOfRows() const { return rows_; }
  int numberOfColumns() const { return columns_; }
  QAbstractButton* cellAtRow(int row, int column) const;
  std::vector<QAbstractButton*> cells() const;

  static QVariant representedObject(const QAbstractButton* cell);
  static void setRepresentedObject(QAbstractButton* cell, const QVariant& object);

 private:
  int rows_, columns_;
  QGridLayout* grid_;
};

}  // namespace vl

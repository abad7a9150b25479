#pragma once
// VLLayersTableView: the table of the layers panel. Rows are selected whole
// (Shift and Ctrl extend), painted in the dark look (selected rows in the
// selection colour), the check columns toggle on a click, a double click on
// a title edits it with the whole text selected (Return keeps, Escape drops),
// and rows are dragged as "LayerDataStorage". A click never takes the
// keyboard focus from the canvas; Tab still reaches the table.
#include <QTableView>

class VLLayersTableView : public QTableView {
  Q_OBJECT

 public:
  explicit VLLayersTableView(QWidget* parent = nullptr);

  // The rectangle of a check mark inside a cell: 16 points high, centred.
  static QRect checkRect(const QRect& cell);
};

#pragma once
// VLTableView: a table that never takes the keyboard focus, so clicking it
// leaves the focus in the document's text (the font panel's lists).
#include <QTableView>

class VLTableView : public QTableView {
 public:
  explicit VLTableView(QWidget* parent = nullptr) : QTableView(parent) { setFocusPolicy(Qt::NoFocus); }
};

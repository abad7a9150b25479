/*
 * Gives access to the two footer buttons through plain pointers that a caller may read or replace.
 */
#pragma once
// VLStrokeTableFooterView: the stroke list's footer with its add and remove
// buttons.
#include <QWidget>

class VLSharpButton;

class VLStrokeTableFooterView : public QWidget {
 public:
  explicit VLStrokeTableFooterView(QWidget* parent = nullptr);
  VLSharpButton* addButton() const { return addButton_; }
  void setAddButton(VLSharpButton* button);
  VLSharpButton* removeButton() const { return removeButton_; }
  void setRemoveButton(VLSharpButton* button);
  QSize sizeHint() const override { return {260, 30}; }

 private:
  // Null only until the constructor stores the built button, which Qt deletes with its parent
  // view.
  VLSharpButton* addButton_ = nullptr;
  VLSharpButton* removeButton_ = nullptr;
};

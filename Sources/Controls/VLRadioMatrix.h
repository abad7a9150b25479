#pragma once
// VLRadioMatrix: the common part of the code-built radio rows (fill type,
// welcome switch, content categories): one row of cells in radio mode
// without spacing, each with a tag; the checked cell's tag is the row's
// value ("selectedTag", a user property with a change signal). The row
// redraws when its window becomes or stops being active.
#include "Platform/AppKit/Matrix.h"

class VLRadioMatrix : public vl::Matrix {
  Q_OBJECT
  Q_PROPERTY(int selectedTag READ selectedTag WRITE setSelectedTag NOTIFY selectedTagChanged USER true)

 public:
  struct CellSpec {
    QString title;  // the key of the localized title and tool tip
    int tag;
    QString image, alternateImage;
  };

  VLRadioMatrix(const std::vector<CellSpec>& specs, QSize cellSize, const std::function<QAbstractButton*()>& makeCell,
                bool titled, QWidget* parent = nullptr);

  static int tagOf(const QAbstractButton* cell);
  // The tag of the checked cell; -1 while none is.
  int selectedTag() const;
  void setSelectedTag(int tag);
  QAbstractButton* cellWithTag(int tag) const;

 Q_SIGNALS:
  void selectedTagChanged(int tag);

 protected:
  void changeEvent(QEvent* event) override;
};

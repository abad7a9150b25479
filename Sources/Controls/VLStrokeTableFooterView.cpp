/*
 * Creates two buttons at fixed places as children of the view and keeps pointers to them; their
 * clicks are not connected here.
 */
#include "Controls/VLStrokeTableFooterView.h"

#include "Controls/VLSharpButton.h"

VLStrokeTableFooterView::VLStrokeTableFooterView(QWidget* parent) : QWidget(parent) {
  auto* add = new VLSharpButton(QStringLiteral("+"), this);
  add->setAccessibleName(tr("Add Stroke"));
  add->setGeometry(10, 3, 24, 24);
  auto* remove = new VLSharpButton(QStringLiteral("\u2212"), this);
  remove->setAccessibleName(tr("Remove Stroke"));
  remove->setGeometry(38, 3, 24, 24);
  setAddButton(add);
  setRemoveButton(remove);
}

// Only the pointer is replaced; the earlier button is neither hidden nor deleted.
void VLStrokeTableFooterView::setAddButton(VLSharpButton* button) { addButton_ = button; }
void VLStrokeTableFooterView::setRemoveButton(VLSharpButton* button) { removeButton_ = button; }

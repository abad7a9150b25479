/*
 * Shows strokes as a list with a footer of buttons and width controls below it. Each row is a list
 * item whose widget is a VLSharpTableRowView, and that holds the cell view with the controls;
 * cellViewAtRow walks down this chain and rowForView searches it from a control. The list's own
 * highlight is transparent, so showSelection copies the selection state to the row views after
 * each selection change and each call of setNumberOfRows. The builder returns the view pointers
 * and leaves values and actions to its caller.
 */
#include "Window/VLStyleInspectorStroke.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpTableRowView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLStrokeTableCellView.h"
#include "Controls/VLStrokeTableFooterView.h"
#include "Controls/VLTextField.h"
#include "Platform/Foundation/Bundle.h"

namespace {
QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }
constexpr int kVisibleRows = 3;
}  // namespace

VLStrokeTableView::VLStrokeTableView(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("strokeTableView"));
  setAccessibleName(localized("Strokes"));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setFrameShape(QFrame::NoFrame);
  setSpacing(0);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, VLSkin::sharpContentViewColor());
  palette.setColor(QPalette::Highlight, Qt::transparent);  // the row views draw the selection
  setPalette(palette);
  QObject::connect(this, &QListWidget::itemSelectionChanged, this, [this] { showSelection(); });
}

// Each step passes a null on, so a row out of range or an item without a widget answers null.
VLStrokeTableCellView* VLStrokeTableView::cellViewAtRow(int row) const {
  QListWidgetItem* it = item(row);
  QWidget* rowView = it ? itemWidget(it) : nullptr;
  return rowView ? rowView->findChild<VLStrokeTableCellView*>() : nullptr;
}

// The match goes by ancestry, so a control nested deeper in the cell is found too, as is the cell
// itself. A null control matches nothing.
int VLStrokeTableView::rowForView(const QWidget* control) const {
  for (int row = 0; row < count(); ++row) {
    const VLStrokeTableCellView* cell = cellViewAtRow(row);
    if (cell && control && (control == cell || cell->isAncestorOf(control))) return row;
  }
  return -1;
}

void VLStrokeTableView::setNumberOfRows(int rows) {
  // A negative count empties the table. takeItem hands the item over without destroying it, hence
  // the delete.
  rows = std::max(rows, 0);
  while (count() > rows) delete takeItem(count() - 1);
  while (count() < rows) {
    // Creating the item with the list as parent appends it, which raises count() and lets the loop
    // end.
    auto* it = new QListWidgetItem(this);
    auto* rowView = new VLSharpTableRowView();
    rowView->setObjectName(QStringLiteral("StrokeTableCellView"));
    auto* layout = new QHBoxLayout(rowView);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* cell = new VLStrokeTableCellView(rowView);
    // Narrower slider so that the style pop-up ends inside the inspector column.
    cell->widthSlider()->setGeometry(52, 8, 72, 21);
    // Slider, field and pop-up end at 124, 170 and 256, with gaps of 6 between them.
    cell->widthTextField()->setGeometry(130, 7, 40, 22);
    cell->styleButton()->setGeometry(176, 6, 80, VLPopUpButton::kHeight);
    layout->addWidget(cell);
    // The list does not measure the widget placed on an item, so the row height has to be given
    // here.
    it->setSizeHint(QSize(cell->sizeHint().width(), VLStrokeTableCellView::kRowHeight));
    // The row view was made without a parent; from here the list owns it.
    setItemWidget(it, rowView);
  }
  showSelection();
}

// Asks for the selected items, not the current one, because clearSelection leaves the current item
// in place.
int VLStrokeTableView::selectedRow() const {
  const QList<QListWidgetItem*> items = selectedItems();
  return items.isEmpty() ? -1 : row(items.front());
}

// A row outside the table leaves the selection as it is, so -1 does not deselect; deselectAll does
// that.
void VLStrokeTableView::selectRow(int row) {
  if (QListWidgetItem* it = item(row)) {
    setCurrentItem(it, QItemSelectionModel::ClearAndSelect);
    scrollToItem(it);
  }
}

void VLStrokeTableView::deselectAll() { clearSelection(); }

// The cast gives null for an item that has no row view yet, and such an item is passed over.
void VLStrokeTableView::showSelection() {
  for (int r = 0; r < count(); ++r)
    if (auto* rowView = qobject_cast<VLSharpTableRowView*>(itemWidget(item(r)))) rowView->setSelected(item(r)->isSelected());
}

VLStyleInspectorStrokeUI buildStyleInspectorStroke(QWidget* host) {
  VLStyleInspectorStrokeUI ui;
  ui.host = host;
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(0);
  ui.strokeTableView = new VLStrokeTableView(host);
  ui.strokeTableView->setMinimumHeight(kVisibleRows * VLStrokeTableCellView::kRowHeight);
  // The stretch factor gives all spare height to the table; the footer keeps its fixed height.
  column->addWidget(ui.strokeTableView, 1);

  // The footer: add and delete at the left, the selected stroke's width at the right.
  ui.footerView = new VLStrokeTableFooterView(host);
  ui.footerView->setObjectName(QStringLiteral("strokeTableFooterView"));
  ui.footerView->setFixedHeight(ui.footerView->sizeHint().height() + 4);
  ui.addStrokeButton = ui.footerView->addButton();
  ui.addStrokeButton->setObjectName(QStringLiteral("addStrokeButton"));
  ui.addStrokeButton->setToolTip(localized("Add Stroke"));
  ui.addStrokeButton->setAccessibleName(localized("Add Stroke"));
  ui.deleteStrokeButton = ui.footerView->removeButton();
  ui.deleteStrokeButton->setObjectName(QStringLiteral("deleteStrokeButton"));
  ui.deleteStrokeButton->setToolTip(localized("Delete Stroke"));
  ui.deleteStrokeButton->setAccessibleName(localized("Delete Stroke"));
  for (VLSharpButton* b : {ui.addStrokeButton, ui.deleteStrokeButton}) b->setFocusPolicy(Qt::StrongFocus);

  ui.widthStrokeSlider = new VLSlider(ui.footerView);
  ui.widthStrokeSlider->setObjectName(QStringLiteral("widthStrokeSlider"));
  ui.widthStrokeSlider->setAccessibleName(localized("Width of the selected stroke"));
  // The slider covers 0.1 to 20 points, while the field and the stepper reach 1000.
  ui.widthStrokeSlider->setRange(1, 200);  // tenths of a point, as in the rows
  ui.widthStrokeSlider->setGeometry(72, 7, 96, 21);
  ui.widthStrokeTextField = new VLTextField(ui.footerView);
  ui.widthStrokeTextField->setObjectName(QStringLiteral("widthStrokeTextField"));
  ui.widthStrokeTextField->setAccessibleName(localized("Width of the selected stroke"));
  ui.widthStrokeTextField->setValidator(new QDoubleValidator(0, 1000, 2, ui.widthStrokeTextField));
  // These controls are in no layout. Slider, field and stepper end at 168, 218 and 237, so
  // widening one means moving the next.
  ui.widthStrokeTextField->setGeometry(174, 6, 44, 22);
  ui.widthStrokeStepper = new VLStepper(ui.footerView);
  ui.widthStrokeStepper->setObjectName(QStringLiteral("widthStrokeStepper"));
  ui.widthStrokeStepper->setAccessibleName(localized("Width of the selected stroke"));
  ui.widthStrokeStepper->setMinValue(0.1);
  ui.widthStrokeStepper->setMaxValue(1000);
  ui.widthStrokeStepper->setIncrement(0.5);
  ui.widthStrokeStepper->setFocusPolicy(Qt::StrongFocus);
  ui.widthStrokeStepper->setFrame(QRect(222, 5, 15, VLStepper::kHeight));
  column->addWidget(ui.footerView);
  return ui;
}

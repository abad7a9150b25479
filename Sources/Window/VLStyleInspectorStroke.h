#pragma once
// The views of the style inspector's "STROKE" section: the stroke table (one
// row per stroke of the current layer: colour well, width slider, dash
// style pop-up, width field), its footer with the add and delete buttons and
// the width controls of the selected stroke (slider, field, stepper).
// buildStyleInspectorStroke fills the section host and answers the outlets;
// VLStyleController (VLStyleControllerStrokes.cpp) fills and connects them.
#include <QListWidget>

#include "Window/VLWindowController.h"

class VLSharpButton;
class VLSharpTableRowView;
class VLSlider;
class VLStepper;
class VLStrokeTableCellView;
class VLStrokeTableFooterView;
class VLTextField;

// The stroke table: a list whose rows are VLSharpTableRowView holding a
// VLStrokeTableCellView; the row views show the selection.
class VLStrokeTableView : public QListWidget {
 public:
  explicit VLStrokeTableView(QWidget* parent = nullptr);
  int numberOfRows() const { return count(); }
  // The row's cell view; null for a row outside the table.
  VLStrokeTableCellView* cellViewAtRow(int row) const;
  // The row holding the control (a subview of a row's cell view); -1 for
  // a control that is in no row of the table.
  int rowForView(const QWidget* control) const;
  // Adds or removes rows at the end so that the table has `rows` rows;
  // rows that stay keep their views.
  void setNumberOfRows(int rows);
  // The selected row; -1 for none.
  int selectedRow() const;
  void selectRow(int row);
  void deselectAll();

 private:
  void showSelection();
};

struct VLStyleInspectorStrokeUI {
  QWidget* host = nullptr;
  VLStrokeTableView* strokeTableView = nullptr;
  VLStrokeTableFooterView* footerView = nullptr;
  VLSharpButton* addStrokeButton = nullptr;
  VLSharpButton* deleteStrokeButton = nullptr;
  VLSlider* widthStrokeSlider = nullptr;
  VLTextField* widthStrokeTextField = nullptr;
  VLStepper* widthStrokeStepper = nullptr;
};

// Builds the section into the host (the window's "strokeView").
VLStyleInspectorStrokeUI buildStyleInspectorStroke(QWidget* host);

// Adds "strokeControls:" (the STROKE section's switch) to the window's commands.
void registerStrokeCommands(VLWindowController::CommandTable& table);

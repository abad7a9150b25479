#pragma once
// VLTransformMatrix: the transform pop-over's grid of 24 warp presets, 12
// rows by 2 columns of VLTransformCell (100 x 76 points each, no spacing),
// cell i at row i / 2 and column i % 2. It behaves as a radio matrix that
// may show no selection: a click on a cell selects it alone and sends the
// action; the arrow keys move the selection and send it too. Clicks on a
// cell whose tag is not below maxTag() are ignored (25 for the 2D set, 300
// for the 3D set).
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VLTransformCell;

class VLTransformMatrix : public QWidget {
 public:
  static constexpr int kRows = 12;
  static constexpr int kColumns = 2;
  static constexpr int kCellCount = kRows * kColumns;

  explicit VLTransformMatrix(QWidget* parent = nullptr);

  // The tags of the set in cell order; "Free-Points" (22) is never offered.
  static std::array<int64_t, kCellCount> presetTags(bool is3D);
  // The title of a warp type; empty for numbers without one.
  static std::string titleByNumber(int64_t type);

  // Renews the cells with the 2D or 3D set (tags, 3D flag, tool tips).
  void fillCellsWith3DContent(bool is3D);
  bool shows3DContent() const { return is3D_; }
  uint64_t maxTag() const { return maxTag_; }

  const std::vector<VLTransformCell*>& cells() const { return cells_; }
  VLTransformCell* cellAt(int row, int column) const;
  VLTransformCell* cellWithTag(int64_t tag) const;
  // The cells tagged 18, 19, 20 and 21.
  std::vector<VLTransformCell*> splineCells() const;

  VLTransformCell* selectedCell() const;
  // Selects the cell with the tag alone; false (nothing selected) when no
  // cell has it.
  bool selectCellWithTag(int64_t tag);
  void deselectAllCells();

  // Called after the user chose a cell.
  void setAction(std::function<void()> action) { action_ = std::move(action); }

  // What a click on the cell does: selects it and sends the action, unless
  // its tag is not below maxTag(); answers whether it was handled.
  bool clickCell(VLTransformCell* cell);

  QSize sizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::vector<VLTransformCell*> cells_;
  std::function<void()> action_;
  uint64_t maxTag_ = 25;
  bool is3D_ = false;
};

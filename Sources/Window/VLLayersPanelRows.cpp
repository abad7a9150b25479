/*
 * Converts between panel rows, layer indexes and drag data, keeping no state of its own. The
 * caller supplies the layer count each time, and it must be the count before the move for the
 * results to fit together.
 */
#include "Window/VLLayersPanelRows.h"

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "VelloraValueAdditions.h"

namespace VLLayersPanelRows {

int rowHeightForMode(uint64_t mode) { return mode == 1 ? kThumbnailRowHeight : kListRowHeight; }

// With five layers, row 0 gives index 4 and row 4 gives 0. The formula is its own inverse, so
// reversed() can serve both directions.
int64_t layerIndexForRow(int64_t row, int64_t count) {
  if (row < 0 || row >= count) return -1;
  return count - 1 - row;
}

namespace {
VLIndexSet reversed(const VLIndexSet& indexes, int64_t count) {
  // An empty stack must leave here, because count - 1 below would wrap to a huge unsigned number.
  if (count <= 0) return {};
  VLIndexSet inside;
  for (size_t i : indexes)
    if (static_cast<int64_t>(i) < count) inside.insert(i);
  const std::set<uint64_t> r = VelloraValueAdditions::reversedIndexSetWithMaxIndex(
      std::set<uint64_t>(inside.begin(), inside.end()), static_cast<uint64_t>(count - 1));
  return VLIndexSet(r.begin(), r.end());
}
}  // namespace

VLIndexSet layerIndexesForRows(const VLIndexSet& rows, int64_t count) { return reversed(rows, count); }
VLIndexSet rowsForLayerIndexes(const VLIndexSet& indexes, int64_t count) { return reversed(indexes, count); }

std::vector<int64_t> dragOrder(const VLIndexSet& rows, int64_t dropRow, int64_t count) {
  std::vector<int64_t> order;
  if (rows.empty()) return order;
  // With five layers and rows {2, 3}, dropping above row 0 gives the order 1, 2, while dropping at
  // row 5 gives 2, 1.
  const bool lastFirst = dropRow < static_cast<int64_t>(*rows.begin());
  auto take = [&](size_t row) {
    const int64_t index = layerIndexForRow(static_cast<int64_t>(row), count);
    if (index >= 0) order.push_back(index);
  };
  if (lastFirst)
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) take(*it);
  else
    for (size_t row : rows) take(row);
  return order;
}

// With five layers, d = 0 gives 5, one past the top layer, and d = 5 gives 0.
int64_t dropTargetIndex(int64_t dropRow, int64_t count) { return count - dropRow; }

vl::Data archivedRows(const VLIndexSet& rows) {
  vl::Array numbers;
  for (size_t row : rows) numbers.push_back(vl::Value(static_cast<int64_t>(row)));
  // A failed archive yields empty data, which dropMimeData() rejects.
  return vl::KeyedArchive::archivedDataWithRootObject(vl::Value(numbers)).value_or(vl::Data{});
}

std::optional<VLIndexSet> unarchivedRows(const vl::Data& data, int64_t count) {
  const vl::Value root = vl::KeyedArchive::unarchiveObjectWithData(data);
  if (!root.isArray()) {
    VLLog("layers panel: the dragged rows do not unarchive");
    return std::nullopt;
  }
  VLIndexSet rows;
  for (const vl::Value& number : root.arrayValue()) {
    // A non-number becomes -1 and so fails the same range check. One bad entry discards the whole
    // drag, whereas an empty array yields an empty set.
    const int64_t row = number.isNumber() ? number.integerValue() : -1;
    if (row < 0 || row >= count) {
      VLLog("layers panel: dragged row %s outside the %ld rows", number.description().c_str(),
            static_cast<long>(count));
      return std::nullopt;
    }
    rows.insert(static_cast<size_t>(row));
  }
  return rows;
}

}  // namespace VLLayersPanelRows

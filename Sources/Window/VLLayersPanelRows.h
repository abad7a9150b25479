#pragma once
// Row arithmetic of the layers panel: rows run from the top of the stack
// down, so row r shows the layer at index count - 1 - r; a drop "above row d"
// lands at index count - d, counted before the move.
#include <cstdint>
#include <optional>
#include <vector>

#include "Core3/VLCanvasInterfaces.h"
#include "Platform/Foundation/Value.h"

namespace VLLayersPanelRows {

// The private drag type of rows (the keyed archive of the row numbers).
inline constexpr const char* LayerDataStoragePboardType = "LayerDataStorage";

// Row heights by display mode: 0 titles, 1 preview images.
inline constexpr int kListRowHeight = 32;
inline constexpr int kThumbnailRowHeight = 53;
int rowHeightForMode(uint64_t mode);

// -1 outside the stack.
int64_t layerIndexForRow(int64_t row, int64_t count);
// Rows to layer indexes and back; entries outside the stack are dropped.
VLIndexSet layerIndexesForRows(const VLIndexSet& rows, int64_t count);
VLIndexSet rowsForLayerIndexes(const VLIndexSet& indexes, int64_t count);

// The layer indexes of the dragged rows in the order they are moved: from
// the last row to the first when dropping above the first dragged row,
// else from the first to the last.
std::vector<int64_t> dragOrder(const VLIndexSet& rows, int64_t dropRow, int64_t count);
// The index the dragged layers are moved to, one after another.
int64_t dropTargetIndex(int64_t dropRow, int64_t count);

// The drag data of the rows, and the rows read back (none when the data is
// not such an archive or names a row outside the stack).
vl::Data archivedRows(const VLIndexSet& rows);
std::optional<VLIndexSet> unarchivedRows(const vl::Data& data, int64_t count);

}  // namespace VLLayersPanelRows

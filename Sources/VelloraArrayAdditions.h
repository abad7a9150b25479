#pragma once
// Operations on arrays of values: union bounds of boxed rectangles, distinct
// objects, first indexes, per-element calls and key-value settings, and the
// file listings of path arrays and folders.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

namespace VelloraArrayAdditions {

// A call made on each element with the arguments given.
using Selector = std::function<vl::Value(const vl::Value& receiver, const vl::Array& arguments)>;

// For each element in order, the selector's result with the arguments (a null
// result stays null). An empty selector throws std::invalid_argument
// ("aSelector cannot be NULL.").
vl::Array resultsOfMakeObjectsPerformSelector(const vl::Array& array, const Selector& selector,
                                              const vl::Array& arguments = {});

// The paths with one of the extensions (compared exactly), followed for each
// path that is a folder by its entries with a listed extension (the whole tree
// below it with readSubfolders, its top level otherwise), joined to the
// folder's path; entries in name order. None for an empty receiver.
std::optional<std::vector<std::string>> listFilesWithExtensions(const std::vector<std::string>& paths,
                                                                const std::vector<std::string>& extensions,
                                                                bool readSubfolders);

// The smallest rectangle enclosing every boxed rectangle (other values are
// skipped); the zero rectangle when there is none.
vl::Rect unionBounds(const vl::Array& rectangles);

// The indexes of the first occurrences of the objects (absent ones skipped).
std::set<uint64_t> indexesOfObjects(const vl::Array& array, const vl::Array& objects);
size_t numberOfDistinctObjects(const vl::Array& array);
// Exactly one distinct object (false for an empty array).
bool isAllObjectsIdentical(const vl::Array& array);
// The distinct objects (here: in order of first occurrence).
vl::Array arrayWithDistinctObjects(const vl::Array& array);

// Sets key of element i (an object) to values[i], skipping elements whose
// current value already is that value. Counts that differ are a programming
// error: logged as "different counts in arrays", nothing set, false.
bool setValueArray(const vl::Array& objects, const vl::Array& values, const std::string& key);

// 0 for any array, so that integer key paths of a multiple selection read 0.
int intValue(const vl::Array& array);

// Replaces the contents with the names of the folder's entries that end in
// "." + extension (the dot added when missing) and do not begin with ".", in
// name order. False, contents unchanged, when the folder cannot be listed.
bool readFilesFromFolder(std::vector<std::string>& names, const std::string& folder, const std::string& extension);

// Inserts the objects at the index keeping their order (clamped to the end).
void insertObjects(vl::Array& array, const vl::Array& objects, size_t index);

}  // namespace VelloraArrayAdditions

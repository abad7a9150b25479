#pragma once
// Operations on strings and paths: path tests, image-type tests, unique file
// and layer names, template-set identifiers and digests.
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Platform/Foundation/Geometry.h"

namespace VelloraStringAdditions {

// The point of a stored point string "{x, y}".
vl::Point pointValue(const std::string& s);

bool isFolder(const std::string& path);
bool existFile(const std::string& path);
// The extension after the last "." of the last path component, "" when none.
std::string pathExtension(const std::string& path);
std::string deletingPathExtension(const std::string& path);
std::string lastPathComponent(const std::string& path);
std::string deletingLastPathComponent(const std::string& path);
// Joins with exactly one "/" between the parts.
std::string appendingPathComponent(const std::string& folder, const std::string& name);

// Whether the lower-case extension is an accepted image type
// (VelloraImageAdditions::imageFileTypesEx), a PDF or an EPS type.
bool hasImageExtention(const std::string& path);
bool hasPDFExtention(const std::string& path);
bool hasEPSExtention(const std::string& path);
// Whether the extension names an image type (raster, PDF, EPS, SVG, AI).
bool isImageFileType(const std::string& path);
// Whether the file exists and its type (from the extension, else from its
// content) is readable as an image, or is PDF or EPS.
bool isImageFile(const std::string& path);
// The folder joined with its first entry (by name) with an accepted image
// extension; nullopt when there is none.
std::optional<std::string> firstImagePathInFolder(const std::string& folder);

std::string stringAddPrefix(const std::string& s, const std::string& prefix);
std::string stringAddPrefixAsPathComponent(const std::string& s, const std::string& folder);

// Creates each missing folder of the path from the root down, with the given
// permissions (-1: the default); false at the first failure, true otherwise
// (also for an empty path).
bool createDirectoriesWithAttributes(const std::string& path, int permissions = -1);
// Moves the file to the desktop's trash; the path it landed at, nullopt
// (logged "Move operation did not succeed!") on failure.
std::optional<std::string> moveFileToUserTrash(const std::string& path);

// Unique names (see the implementation for the exact candidate rules).
std::optional<std::string> generateUniqueFileName(const std::string& path);
std::string nextMatchingFilenameForIndex(const std::string& path, long index, long* actualIndex = nullptr);
std::string generateUniqueNameWithExistsNames(const std::string& name, const std::vector<std::string>& existing);
std::string generateUniqueNameForCopyWithExistsNames(const std::string& name, const std::vector<std::string>& existing,
                                                     const std::string& copyWord = "copy");
std::string generateUniqueFileNameWithGUID(const std::string& path);

// A run of copy names made unique one after another: take() answers what
// generateUniqueNameForCopyWithExistsNames answers for the name among the
// names given and every answer taken before, and takes it. Each candidate
// costs one look-up in a hash set, and the numbered candidates already found
// taken are skipped, so a run of n names costs about n look-ups.
class UniqueCopyNames {
 public:
  explicit UniqueCopyNames(const std::vector<std::string>& existing, std::string copyWord = "copy");
  std::string take(const std::string& name);
  // The candidates looked up so far.
  size_t lookups() const { return lookups_; }

 private:
  bool isTaken(const std::string& name);
  long long firstFreeNumber(const std::string& stem, long long from);

  std::string copyWord_;
  std::unordered_set<std::string> names_;
  // Per stem, numbers known taken and the number to try after each.
  std::unordered_map<std::string, std::unordered_map<long long, long long>> skips_;
  size_t lookups_ = 0;
};

// Template-set identifiers ("com.quenmark.Marrow.set.<folder>").
// setID2Folder throws std::invalid_argument("NOT ID") for a string without ".".
std::string setID2Folder(const std::string& setId);
bool isSetId(const std::string& s);
std::string folder2setID(const std::string& folder);
std::string file2DesignID(const std::string& file);
std::optional<std::string> designIDFromProductId(const std::string& productId);
std::string setIDFromProductId(const std::string& productId);
std::string designIDToProductIdForSet(const std::string& designId, const std::string& setId);

// SHA-256 of the UTF-8 bytes as 64 lower-case hexadecimal digits.
std::string hash256(const std::string& s);

}  // namespace VelloraStringAdditions

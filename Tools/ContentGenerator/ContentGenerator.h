#pragma once
// The generator of the bundled content library: every file below "Content",
// the bundle resources "DefaultBall.xml" and "a.pdf", and the strings tables
// that name the library's categories and items. Everything is computed from
// fixed seeds and fixed recipes, so two runs write the same bytes.
#include <QImage>

#include <map>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

namespace content {

// One picture for the contact sheet, with its caption.
struct SheetEntry {
  std::string caption;
  QImage image;
};

class Library {
 public:
  // `bundle` is the resources folder the library is written into.
  explicit Library(std::string bundle);

  const std::string& bundle() const { return bundle_; }
  // <bundle>/Content/<relative>.
  std::string contentFile(const std::string& relative) const;
  // Creates the parent folders and writes the bytes; false (logged) on failure.
  bool writeBytes(const std::string& path, const vl::Data& bytes);
  bool writeImage(const std::string& path, const QImage& image, int jpegQuality = 92);
  bool writePropertyList(const std::string& path, const vl::Value& plist);

  // An entry of a strings table ("LocalizableIcons", "LocalizableNames", "LocalizableShaders").
  void name(const std::string& table, const std::string& key, const std::string& value);
  // Writes every table into <bundle>/en.lproj, keys sorted.
  bool writeStringsTables();

  void addToSheet(const std::string& caption, const QImage& image);
  // The file as our image reading draws it (PDF pages through the PDF renderer).
  void addFileToSheet(const std::string& caption, const std::string& path);
  const std::vector<SheetEntry>& sheet() const { return sheet_; }

  // Failures seen so far; the program exits with an error when there are any.
  int failures() const { return failures_; }
  void fail(const std::string& what);

 private:
  std::string bundle_;
  std::map<std::string, std::map<std::string, std::string>> tables_;
  std::vector<SheetEntry> sheet_;
  int failures_ = 0;
};

// The parts of the library, in the order the program writes them (later
// parts use the files of earlier ones).
void writeImages(Library& library);     // textures, masks, normal maps, environment maps, clip art pictures
void writeVectors(Library& library);    // vector tiles, shapes, clip art outlines, the sample letter
void writeShaders(Library& library);    // shader-ball presets and DefaultBall.xml
void writeGradients(Library& library);  // gradient presets of the Styles folder
void writeMaterials(Library& library);  // 3D material presets, previews rendered by the 3D engine
void writeStyles(Library& library);     // style packages and 3D style templates
void writeTemplates(Library& library);  // sample documents, some with 3D titles

// One image holding every picture of the sheet in a grid with captions.
QImage contactSheet(const std::vector<SheetEntry>& entries);

}  // namespace content

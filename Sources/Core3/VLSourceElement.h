#pragma once
// VLSourceElement: where a layer's content came from, in the form documents
// of the previous generation stored: a header naming the kind of content
// ("Text", "Combine Shape", "Icons", "Custom Icons", "Finder", "Basic
// Shapes", ...), an object (text, shape, file path or name) and an optional
// represented object. The stored dictionary has the keys "header", "object"
// and "representedObject".
//
// Icon paths are stored relative to the user's folders with the prefixes
// "[CUSTOM_ICONS]" (VLWorkspace::folderCustomIcons) and "[CUSTOM_TEXT_ICONS]"
// (VLPreferencesController::folderCustomTextIcons); reading joins them back
// inside those folders only, and a custom icon missing on this machine is
// written again from the outline stored with it.
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"
#include "Platform/Text/AttributedString.h"

class VLShape;

class VLSourceElement {
 public:
  struct Keys {
    static constexpr const char* header = "header";
    static constexpr const char* object = "object";
    static constexpr const char* representedObject = "representedObject";
    // Of a combined shape's represented object.
    static constexpr const char* layersInfo = "layersInfo";
    static constexpr const char* operation = "operation";
  };
  static constexpr const char* kText = "Text";
  static constexpr const char* kCombineShape = "Combine Shape";
  static constexpr const char* kIcons = "Icons";
  static constexpr const char* kCustomIcons = "Custom Icons";
  static constexpr const char* kFinder = "Finder";
  static constexpr const char* kCustomIconsPrefix = "[CUSTOM_ICONS]";
  static constexpr const char* kCustomTextIconsPrefix = "[CUSTOM_TEXT_ICONS]";

  VLSourceElement() = default;
  VLSourceElement(std::string header, vl::Value object);

  static VLSourceElement elementWithAttributedString(const vl::AttributedString& text);
  static VLSourceElement emptyElement();
  static VLSourceElement elementWithCombineShape(const std::shared_ptr<VLShape>& shape);
  static VLSourceElement elementWithCombineShape(const std::shared_ptr<VLShape>& shape, const vl::Value& layersInfo,
                                                 int64_t compositeOperation);
  static VLSourceElement elementWithImagePath(const std::string& path);
  static VLSourceElement elementWithPrefetchedImagePath(const std::string& path);
  // With the file's modification date (links resolved) as represented object.
  static VLSourceElement elementWithCustomIconByPath(const std::string& path);

  const std::string& header() const { return header_; }
  void setHeader(std::string header) { header_ = std::move(header); }
  // Text travels as a vl::AttributedStringObject; a shape as a VLShape.
  const vl::Value& object() const { return object_; }
  void setObject(vl::Value object) { object_ = std::move(object); }
  // Null when there is none.
  const vl::Value& representedObject() const { return representedObject_; }
  void setRepresentedObject(vl::Value object) { representedObject_ = std::move(object); }
  // The text of a "Text" element.
  std::optional<vl::AttributedString> text() const;
  // The shape of a "Combine Shape" element.
  std::shared_ptr<VLShape> shape() const;

  // The same element, or equal headers, objects and represented objects; an
  // element without a represented object equals only itself.
  bool isEqualTo(const VLSourceElement& other) const;
  // Same header, copies of the object and of the represented object.
  VLSourceElement copy() const;
  std::string description() const;

  // The stored dictionary (see the class comment).
  vl::Value saveData() const;
  // Rebuilds from a stored dictionary; missing keys leave the element partly
  // empty. Custom icons that are missing here are written again.
  static VLSourceElement initWithDataDict(const vl::Value& dictionary);
  // An older layer's data source: its "source element" (or the dictionary
  // itself without one); a "Finder" element whose picture file is gone takes
  // the picture the dictionary carries under "image", written into the
  // sandbox, as object and represented object.
  static VLSourceElement initWithBigDataDict(const vl::Value& dictionary);

  // The picture carried by an older layer for a "Finder" element whose
  // represented path is not a readable picture, written into the sandbox;
  // none otherwise (a picture that cannot be read is logged).
  static std::optional<std::string> recoverEmbeddedImage(const std::string& header, const vl::Value& represented,
                                                         const vl::Value& imageData);
  // A regular file that reads as a picture: a path from a document may name
  // any file on the machine, and only pictures are copied or replaced.
  static bool isPictureFile(const std::string& path);
  // The file a stored icon path names: the prefixes joined inside their
  // folders, any other path cut to its last two components inside the
  // custom-icons folder; none (logged) when the name would leave the folder.
  static std::optional<std::string> resolvedIconPath(const std::string& stored);

 private:
  // Writes the outline as a one-page PDF at the path; false when it has none.
  static bool recreateIcon(const std::string& path, const vl::Value& outline);

  std::string header_;
  vl::Value object_;
  vl::Value representedObject_;
};

#pragma once
// VL3TextDataSource: a text layer's content (source type 0): attributed text
// whose glyph outlines, at the text's own point sizes, are the layer's
// outlines. Stored as the keyed archive of the attributed string plus the
// PostScript name of each run's font under "Custom Font Names".
#include <functional>
#include <optional>
#include <string>

#include "Core3/VL3DataSource.h"
#include "Platform/Text/AttributedString.h"

class VL3TextDataSource : public VL3DataSource {
  VL_OBJECT(VL3TextDataSource, VL3DataSource)

  struct Keys : VL3DataSource::Keys {
    VL_KEYS(string, text)
  };

 public:
  VL3TextDataSource() = default;
  // Font sizes and kerning out of range are clamped, here and in setText.
  explicit VL3TextDataSource(const vl::AttributedString& text);
  // Plain text in one font (by PostScript or family name) and point size.
  VL3TextDataSource(const std::string& text, const std::string& fontName, double fontSize);

  static std::shared_ptr<VL3TextDataSource> initWithText(const vl::AttributedString& text);

  const vl::AttributedString& text() const { return text_; }
  // Replaces the text and invalidates the source.
  void setText(const vl::AttributedString& text);
  const std::string& string() const { return text_.string(); }

  int sourceType() const override { return Text; }
  bool isTextSource() const override { return true; }
  bool isEmpty() const override { return text_.length() == 0; }
  // 1 for a text without outline height (empty or only blanks).
  double oneStringHeightAspect() override;

  // Finds fonts that documents carry or that were downloaded, by PostScript
  // name, for runs whose stored font is not installed. The font manager
  // installs it; without one such runs keep their stored font.
  using FontResolver = std::function<std::optional<vl::FontDescriptor>(const std::string& postScriptName)>;
  static void setFontResolver(FontResolver resolver);

  // The PostScript name of the font the system uses for a descriptor; empty
  // without a usable font.
  static std::string installedPostScriptName(const vl::FontDescriptor& font);

  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 protected:
  void updateCache() override;
  // Glyph outlines are laid out at the text's own size: a resize stretches them.
  bool outlinesFollowSize() const override { return false; }
  std::shared_ptr<VL3DataSource> makeInstance() const override { return std::make_shared<VL3TextDataSource>(); }

 private:
  vl::AttributedString text_;
  float heightAspectCache_ = 0;
};

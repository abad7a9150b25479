/*
 * Holds attributed text and supplies its glyph outlines, which VLToolBox builds when the cache is
 * refreshed. Text that enters through a constructor, setText or deserialize passes through
 * withUsableSizes, so layout works with clamped font sizes and kerning. setText also notifies
 * observers and invalidates the outlines. On saving, the PostScript names of the font runs are
 * written beside the archived text, and on loading those names decide whether a process-wide
 * resolver is asked for a replacement font.
 */
#include "Core3/VL3TextDataSource.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include <mutex>

#include "ArchiveKeys.h"
#include "Geometry/VLGeometryLimits.h"
#include "Geometry/VLToolBox.h"
#include "Platform/Foundation/KeyedArchiveText.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Text/FontLookup.h"
#include "Platform/Text/TextLayout.h"

VL_DEFINE_OBJECT(VL3TextDataSource, VL3DataSource)

void VL3TextDataSource::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::string, &VL3TextDataSource::string);
  // The text by key: an attributed string object, or a plain string that
  // takes the attributes of the current first character.
  info.add(
      Keys::text,
      [](const vl::Object& o) {
        const auto& source = static_cast<const VL3TextDataSource&>(o);
        return vl::Value(std::make_shared<vl::AttributedStringObject>(vl::ArchivedText::from(source.text())));
      },
      [](vl::Object& o, const vl::Value& v) {
        auto& source = static_cast<VL3TextDataSource&>(o);
        // A value of another kind is logged and leaves the current text in place, with no
        // notification.
        if (auto boxed = v.objectAs<vl::AttributedStringObject>())
          source.setText(boxed->text().attributedString());
        else if (v.isString())
          source.setText(vl::AttributedString(v.stringValue(), source.text().attributesAtIndex(0)));
        else
          VLLog("VL3TextDataSource: text must be attributed text or a string");
      });
}

namespace {

// Guards the one resolver that the sources share: setFontResolver replaces it and deserialize
// copies it, possibly on different threads. The storage is a function-local static, so it exists
// at its first use, whatever the order of static initialisation.
std::mutex resolverMutex;
VL3TextDataSource::FontResolver& resolverStorage() {
  static VL3TextDataSource::FontResolver resolver;
  return resolver;
}

// The text cut to its first characters `head`, with their attributes.
vl::AttributedString prefix(const vl::AttributedString& text, const std::string& head) {
  vl::AttributedString out(head);
  // The last run is cut to the new length. For head "ab" of "abcd" with runs 0..1 and 1..4, units
  // is 2 and the second run is set at location 1 with length 1. Stopping at the first run past the
  // end relies on runs being in order of location.
  const uint64_t units = out.length();
  for (const vl::AttributeRun& run : text.runs()) {
    if (run.range.location >= units) break;
    const uint64_t end = std::min<uint64_t>(run.range.max(), units);
    out.setAttributes(run.attributes, vl::Range{run.range.location, end - run.range.location});
  }
  return out;
}


}  // namespace

std::string VL3TextDataSource::installedPostScriptName(const vl::FontDescriptor& font) {
  // Without a QGuiApplication, as in a command-line tool, the result is empty; postScriptNameOf
  // then falls back to the family name.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  return vl::postScriptNameOfFont(vl::fontForDescriptor(font));
}

namespace {

// The name a run's font is stored under: its PostScript name, else that of
// the installed font it resolves to, else its family.
std::string postScriptNameOf(const vl::FontDescriptor& font) {
  if (!font.postScriptName.empty()) return font.postScriptName;
  const std::string installed = VL3TextDataSource::installedPostScriptName(font);
  return installed.empty() ? font.family : installed;
}

// Font sizes and kerning brought into the range text layout can use.
vl::AttributedString withUsableSizes(const vl::AttributedString& text) {
  using VLGeometryLimits::kMaxFontSize;
  // Changes go into a copy while the loop walks the untouched original, so setting attributes
  // cannot disturb the runs being read.
  vl::AttributedString out = text;
  for (const vl::AttributeRun& run : text.runs()) {
    vl::TextAttributes a = run.attributes;
    if (a.font) a.font->size = VLGeometryLimits::clamped(a.font->size, 0, kMaxFontSize, 12, "font size");
    if (a.kerning) *a.kerning = VLGeometryLimits::clamped(*a.kerning, -kMaxFontSize, kMaxFontSize, 0, "kerning");
    if (!(a == run.attributes)) out.setAttributes(a, run.range);
  }
  return out;
}

}  // namespace

VL3TextDataSource::VL3TextDataSource(const vl::AttributedString& text) : text_(withUsableSizes(text)) {}

VL3TextDataSource::VL3TextDataSource(const std::string& text, const std::string& fontName, double fontSize) {
  vl::TextAttributes attributes;
  vl::FontDescriptor font;
  font.postScriptName = fontName;
  font.size = fontSize;
  attributes.font = font;
  text_ = withUsableSizes(vl::AttributedString(text, attributes));
}

std::shared_ptr<VL3TextDataSource> VL3TextDataSource::initWithText(const vl::AttributedString& text) {
  return std::make_shared<VL3TextDataSource>(text);
}

void VL3TextDataSource::setFontResolver(FontResolver resolver) {
  std::lock_guard<std::mutex> lock(resolverMutex);
  resolverStorage() = std::move(resolver);
}

void VL3TextDataSource::setText(const vl::AttributedString& text) {
  // The new text is in place before observers are told, so one that reads it back gets the new
  // value.
  text_ = withUsableSizes(text);
  didChangeValueForKey(Keys::string);
  didChangeValueForKey(Keys::text);
  setCacheInvalidate();
}

void VL3TextDataSource::updateCache() {
  bezierPathArrayCache_ = VLToolBox::bezierPathArrayWithAttributedString(&text_);
  heightAspectCache_ = 0;
}

// Height of the first line's outlines divided by that of the whole text: 20 over 50 gives 0.4.
// Zero marks a ratio not yet computed. The ratio is stored last because fetching the outlines may
// refresh the cache, and updateCache sets it back to zero.
double VL3TextDataSource::oneStringHeightAspect() {
  if (heightAspectCache_ != 0) return heightAspectCache_;
  const std::string& all = text_.string();
  const size_t newline = all.find('\n');
  const vl::AttributedString firstLine = newline == std::string::npos ? text_ : prefix(text_, all.substr(0, newline));
  const std::shared_ptr<VLBezierPathArray> first = VLToolBox::bezierPathArrayWithAttributedString(&firstLine);
  const std::shared_ptr<VLBezierPathArray> whole = bezierPathArray();
  const double h1 = first && first->count() ? first->bounds().height() : 0;
  const double h = whole && whole->count() ? whole->bounds().height() : 0;
  if (!(h > 0) || !(h1 > 0)) return 1.0;  // no outline height: no aspect to apply
  heightAspectCache_ = static_cast<float>(h1 / h);
  return heightAspectCache_;
}

vl::Value VL3TextDataSource::serialize() const {
  vl::Value d = VL3DataSource::serialize();
  // Text that cannot be archived leaves its key out, and deserialize then keeps the text the
  // object already has.
  if (std::optional<vl::Data> data = vl::KeyedArchive::archivedAttributedString(text_))
    d.mutableDictionary()[key_text] = *data;
  // Names are keyed by the decimal start of their run, so runs starting at 0 and 5 give the keys
  // "0" and "5". deserialize looks them up by the same positions, so a change to this key format
  // has to be made there too.
  vl::Dictionary fontNames;
  for (const vl::AttributeRun& run : text_.runs())
    if (run.attributes.font) fontNames[std::to_string(run.range.location)] = postScriptNameOf(*run.attributes.font);
  if (!fontNames.empty()) d.mutableDictionary()[key_customFontNames] = vl::Value(std::move(fontNames));
  return d;
}

bool VL3TextDataSource::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!VL3DataSource::deserialize(dictionary, buildVersion)) return false;
  if (dictionary.contains(key_text)) {
    // Unreadable text empties the source but does not fail the load.
    std::optional<vl::AttributedString> text;
    if (dictionary[key_text].isData()) text = vl::KeyedArchive::unarchivedAttributedString(dictionary[key_text].dataValue());
    if (text) {
      text_ = withUsableSizes(*text);
    } else {
      VLLog("VL3TextDataSource: the stored text cannot be read, the layer has no text");
      text_ = vl::AttributedString();
    }
    heightAspectCache_ = 0;
    setCacheInvalidateNoKVO();
  }
  const vl::Value& names = dictionary[key_customFontNames];
  if (!names.isDictionary()) return true;
  // The resolver is copied under the lock and called after its release, so a slow font lookup
  // blocks no other thread and a resolver that calls setFontResolver does not deadlock.
  FontResolver resolver;
  {
    std::lock_guard<std::mutex> lock(resolverMutex);
    resolver = resolverStorage();
  }
  vl::AttributedString copy = text_;
  for (const vl::AttributeRun& run : text_.runs()) {
    const vl::Value& stored = names[std::to_string(run.range.location)];
    if (!stored.isString() || !run.attributes.font) continue;
    const vl::FontDescriptor& font = *run.attributes.font;
    if (installedPostScriptName(font) == stored.stringValue()) continue;
    std::optional<vl::FontDescriptor> found = resolver ? resolver(stored.stringValue()) : std::nullopt;
    if (!found) continue;
    // The resolver is given only a name, so the size comes from the run. The run's other
    // attributes, such as kerning, are kept as well.
    found->size = font.size;
    vl::TextAttributes attributes = run.attributes;
    attributes.font = *found;
    copy.setAttributes(attributes, run.range);
  }
  // Going through setText notifies observers, which is done only if a font was really replaced.
  if (!(copy == text_)) setText(copy);
  return true;
}

/*
 * Archives attributed text, with its fonts, tab stops and paragraph styles, in keyed-archive form
 * and reads it back. Text in the program's own types is first converted to the Archived...
 * structs, which are boxed as objects so that the archive registry can pick the matching encode
 * function. A string is stored with its distinct attribute sets and, when it has several runs, a
 * compact list of run lengths and set indexes. Lengths are counted in UTF-16 units although the
 * strings are UTF-8. Decoders report a problem through failWithError and return null, and the
 * public functions at the end register the classes before they touch an archive.
 */
#include "Platform/Foundation/KeyedArchiveText.h"

#include <cmath>
#include <mutex>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchivePaths.h"
#include "Platform/Foundation/Log.h"

namespace vl {

// ---- conversions to and from our attributed text ----

ArchivedParagraphStyle ArchivedParagraphStyle::from(const ParagraphStyle& style) {
  // Only these four fields are carried over; indents, tab stops, line heights, writing direction
  // and line breaking keep the defaults of the archived struct.
  ArchivedParagraphStyle s;
  s.alignment = style.alignment;
  s.lineSpacing = style.lineSpacing;
  s.paragraphSpacing = style.paragraphSpacing;
  s.lineHeightMultiple = style.lineHeightMultiple;
  return s;
}

// The way back carries the same four fields, so whatever else an archive held, such as tab stops
// or indents, is left behind. Callers that need those values should work with ArchivedText itself.
ParagraphStyle ArchivedParagraphStyle::paragraphStyle() const {
  ParagraphStyle s;
  s.alignment = alignment;
  s.lineSpacing = lineSpacing;
  s.paragraphSpacing = paragraphSpacing;
  s.lineHeightMultiple = lineHeightMultiple;
  return s;
}

ArchivedTextAttributes ArchivedTextAttributes::from(const TextAttributes& attributes) {
  ArchivedTextAttributes a;
  if (attributes.font) {
    const FontDescriptor& f = *attributes.font;
    // The family name stands in when there is no PostScript name, since encodeFont refuses an
    // empty name. The flags value 16 is the same one decodeFont assumes when "NSfFlags" is absent.
    a.font = ArchivedFont{f.postScriptName.empty() ? f.family : f.postScriptName, f.size, 16};
  }
  if (attributes.color) {
    const RGBAColor& c = *attributes.color;
    a.color = Color::rgb(c.red, c.green, c.blue, c.alpha);
  }
  a.kerning = attributes.kerning;
  // Ligature, baseline offset, underline, strikethrough and link are not filled in here, so they
  // stay at their defaults and come only from archives or from callers that build the struct
  // directly.
  if (attributes.paragraphStyle) a.paragraphStyle = ArchivedParagraphStyle::from(*attributes.paragraphStyle);
  return a;
}

// Carries back font, colour, kerning and paragraph style. The archived name goes into
// postScriptName, whichever field from() took it from, and the font flags are not passed on.
TextAttributes ArchivedTextAttributes::textAttributes() const {
  TextAttributes a;
  if (font) {
    FontDescriptor f;
    f.postScriptName = font->name;
    f.size = font->size;
    a.font = f;
  }
  if (color) a.color = RGBAColor{color->red(), color->green(), color->blue(), color->alpha()};
  a.kerning = kerning;
  if (paragraphStyle) a.paragraphStyle = paragraphStyle->paragraphStyle();
  return a;
}

// Run ranges are copied as they stand. For the result to be encodable they must start at 0, follow
// each other without gaps and cover the text in UTF-16 units, which encodeAttributedString checks.
ArchivedText ArchivedText::from(const AttributedString& text) {
  ArchivedText t;
  t.string = text.string();
  for (const AttributeRun& run : text.runs()) t.runs.push_back({run.range, ArchivedTextAttributes::from(run.attributes)});
  return t;
}

AttributedString ArchivedText::attributedString() const {
  AttributedString s(string);
  for (const ArchivedTextRun& run : runs) s.setAttributes(run.attributes.textAttributes(), run.range);
  return s;
}

// Counts UTF-16 units without converting, taking the input as well-formed UTF-8. A letter "a"
// gives 1, the two bytes C3 A9 give 1, and the four bytes F0 9F 98 80 give 2, because their lead
// byte passes both tests.
size_t utf16Length(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++n;  // a lead byte starts a character
    if (c >= 0xF0) ++n;           // four-byte sequences need a surrogate pair
  }
  return n;
}

// ---- boxes ----

VL_DEFINE_OBJECT(FontObject, Object)
void FontObject::registerProperties(ClassInfo&) {}
// The cast gives null for an object of another class, and the test of o in front keeps that from
// being dereferenced. The other boxes below compare in the same way.
bool FontObject::isEqual(const Object& other) const {
  auto* o = dynamic_cast<const FontObject*>(&other);
  return o && o->font_ == font_;
}

VL_DEFINE_OBJECT(ParagraphStyleObject, Object)
void ParagraphStyleObject::registerProperties(ClassInfo&) {}
bool ParagraphStyleObject::isEqual(const Object& other) const {
  auto* o = dynamic_cast<const ParagraphStyleObject*>(&other);
  return o && o->style_ == style_;
}

VL_DEFINE_OBJECT(TextTabObject, Object)
void TextTabObject::registerProperties(ClassInfo&) {}
bool TextTabObject::isEqual(const Object& other) const {
  auto* o = dynamic_cast<const TextTabObject*>(&other);
  return o && o->tab_ == tab_;
}

VL_DEFINE_OBJECT(AttributedStringObject, Object)
void AttributedStringObject::registerProperties(ClassInfo&) {}
bool AttributedStringObject::isEqual(const Object& other) const {
  auto* o = dynamic_cast<const AttributedStringObject*>(&other);
  return o && o->text_ == text_;
}

namespace {

using KeyedArchive::Decoder;
using KeyedArchive::Encoder;

// A finite real under key, `fallback` when absent; false after failing the decoder.
bool readReal(Decoder& d, const char* key, double fallback, double* out) {
  *out = fallback;
  if (!d.containsValueForKey(key)) return true;
  const double v = d.decodeDouble(key);
  if (d.failed()) return false;
  if (!std::isfinite(v)) {
    // The message takes the class name from the decoder because one decode function can serve two
    // classes, such as NSParagraphStyle and its mutable form.
    d.failWithError(d.className() + ": \"" + key + "\" is not finite");
    return false;
  }
  *out = v;
  return true;
}

// Both bounds are inclusive. An absent key gives the fallback without a range check, so callers
// must pass a fallback that is valid for them. Several callers cast the result to an enum or use
// it as a table index and depend on the range.
bool readInt(Decoder& d, const char* key, int64_t fallback, int64_t minimum, int64_t maximum, int64_t* out) {
  *out = fallback;
  if (!d.containsValueForKey(key)) return true;
  const int64_t v = d.decodeInt(key);
  if (d.failed()) return false;
  if (v < minimum || v > maximum) {
    d.failWithError(d.className() + ": \"" + key + "\" " + std::to_string(v) + " is out of range");
    return false;
  }
  *out = v;
  return true;
}

// ---- NSFont ----

void encodeFont(const Value& v, Encoder& e) {
  auto box = v.objectAs<FontObject>();
  // A nameless font is refused here because decodeFont would refuse it on reading, and the archive
  // would be unusable.
  if (!box || box->font().name.empty()) {
    e.failWithError("NSFont: the value is not a named font");
    return;
  }
  e.encodeString(box->font().name, "NSName");
  e.encodeDouble(box->font().size, "NSSize");
  e.encodeInt(box->font().flags, "NSfFlags");
}

Value decodeFont(Decoder& d) {
  ArchivedFont f;
  f.name = d.decodeString("NSName");
  if (d.failed()) return Value();
  if (f.name.empty()) {
    d.failWithError("NSFont without a name");
    return Value();
  }
  int64_t flags = 0;
  if (!readReal(d, "NSSize", 12, &f.size) || !readInt(d, "NSfFlags", 16, INT32_MIN, INT32_MAX, &flags)) return Value();
  // This readReal has no minimum, unlike the one for paths, because indents may be negative; the
  // size therefore needs its own check.
  if (f.size < 0) {
    d.failWithError("NSFont: negative size");
    return Value();
  }
  if (f.size == 0) f.size = 12;  // 0 asks for the user's default size
  f.flags = flags;
  return Value(std::make_shared<FontObject>(f));
}

// ---- NSTextTab ----

void encodeTab(const Value& v, Encoder& e) {
  auto box = v.objectAs<TextTabObject>();
  if (!box) {
    e.failWithError("NSTextTab: the value is not a tab stop");
    return;
  }
  e.encodeDouble(box->tab().location, "NSLocation");
  // Left is expressed by leaving the key out. On reading, decodeTab then finds no
  // "NSTextAlignment", falls through to "NSType", gets its default 0 and maps that to Left again.
  if (box->tab().alignment != TextAlignment::Left) e.encodeInt(static_cast<int64_t>(box->tab().alignment), "NSTextAlignment");
}

Value decodeTab(Decoder& d) {
  TextTab t;
  if (!readReal(d, "NSLocation", 0, &t.location)) return Value();
  int64_t v = 0;
  if (d.containsValueForKey("NSTextAlignment")) {
    if (!readInt(d, "NSTextAlignment", 0, 0, 4, &v)) return Value();
    t.alignment = static_cast<TextAlignment>(v);
  } else {
    // Older archives: the tab type (left, right, centre, decimal).
    if (!readInt(d, "NSType", 0, 0, 3, &v)) return Value();
    // Indexed by the tab type, which readInt has limited to 0 to 3. Type 3, decimal, has no
    // counterpart of its own here and becomes Right.
    static const TextAlignment kByType[] = {TextAlignment::Left, TextAlignment::Right, TextAlignment::Center,
                                            TextAlignment::Right};
    t.alignment = kByType[v];
  }
  return Value(std::make_shared<TextTabObject>(t));
}

// ---- NSParagraphStyle ----

struct RealKey {
  const char* key;
  double ArchivedParagraphStyle::*field;
};
// Pairs each archive key with the field it fills, and drives both encoding and decoding, so a new
// real attribute needs one row here and no other code. Encoding leaves out a zero and decoding
// reads an absent key as zero; the two must stay in step.
const RealKey kParagraphReals[] = {
    {"NSLineSpacing", &ArchivedParagraphStyle::lineSpacing},
    {"NSParagraphSpacing", &ArchivedParagraphStyle::paragraphSpacing},
    {"NSParagraphSpacingBefore", &ArchivedParagraphStyle::paragraphSpacingBefore},
    {"NSLineHeightMultiple", &ArchivedParagraphStyle::lineHeightMultiple},
    {"NSMinLineHeight", &ArchivedParagraphStyle::minimumLineHeight},
    {"NSMaxLineHeight", &ArchivedParagraphStyle::maximumLineHeight},
    {"NSHeadIndent", &ArchivedParagraphStyle::headIndent},
    {"NSFirstLineHeadIndent", &ArchivedParagraphStyle::firstLineHeadIndent},
    {"NSTailIndent", &ArchivedParagraphStyle::tailIndent},
    {"NSDefaultTabInterval", &ArchivedParagraphStyle::defaultTabInterval},
};

void encodeParagraphStyle(const Value& v, Encoder& e) {
  auto box = v.objectAs<ParagraphStyleObject>();
  if (!box) {
    e.failWithError("NSParagraphStyle: the value is not a paragraph style");
    return;
  }
  const ArchivedParagraphStyle& s = box->style();
  e.encodeInt(static_cast<int64_t>(s.alignment), "NSAlignment");
  // Each tab stop is boxed so that it is archived as an NSTextTab object of its own; the key is
  // left out when there are none.
  if (!s.tabStops.empty()) {
    Array tabs;
    for (const TextTab& t : s.tabStops) tabs.push_back(Value(std::make_shared<TextTabObject>(t)));
    e.encodeObject(Value(std::move(tabs)), "NSTabStops");
  }
  for (const RealKey& r : kParagraphReals)
    if (s.*r.field != 0) e.encodeDouble(s.*r.field, r.key);
  // Natural is left out and the other directions are stored one higher than their enum value,
  // which keeps 0 free to mean Natural. The decoder subtracts the one again: a stored 2 becomes
  // the enum value 1.
  if (s.baseWritingDirection != WritingDirection::Natural)
    e.encodeInt(static_cast<int64_t>(s.baseWritingDirection) + 1, "NSWritingDirection");
  if (s.lineBreakMode != 0) e.encodeInt(s.lineBreakMode, "NSLineBreakMode");
}

Value decodeParagraphStyle(Decoder& d) {
  ArchivedParagraphStyle s;
  int64_t alignment = 0, direction = 0;
  // An absent alignment means Natural rather than the enum value 0. The limits 4 and 2 keep the
  // casts that follow within the values this code accepts.
  if (!readInt(d, "NSAlignment", static_cast<int64_t>(TextAlignment::Natural), 0, 4, &alignment) ||
      !readInt(d, "NSWritingDirection", 0, 0, 2, &direction) || !readInt(d, "NSLineBreakMode", 0, 0, 5, &s.lineBreakMode))
    return Value();
  s.alignment = static_cast<TextAlignment>(alignment);
  s.baseWritingDirection = direction == 0 ? WritingDirection::Natural : static_cast<WritingDirection>(direction - 1);
  for (const RealKey& r : kParagraphReals)
    if (!readReal(d, r.key, 0, &(s.*r.field))) return Value();
  const Value tabs = d.decodeObject("NSTabStops");
  if (d.failed()) return Value();
  // Null stands for a missing key or an archived nil and is accepted; a value of any other kind
  // than an array is an error.
  if (!tabs.isNull() && !tabs.isArray()) {
    d.failWithError(d.className() + ": \"NSTabStops\" is not an array");
    return Value();
  }
  for (const Value& t : tabs.arrayValue()) {
    auto tab = t.objectAs<TextTabObject>();
    if (!tab) {
      d.failWithError(d.className() + ": \"NSTabStops\" holds something other than tab stops");
      return Value();
    }
    s.tabStops.push_back(tab->tab());
  }
  return Value(std::make_shared<ParagraphStyleObject>(std::move(s)));
}

// ---- attribute dictionaries ----

Value attributeDictionary(const ArchivedTextAttributes& a) {
  Dictionary d;
  if (a.font) d["NSFont"] = Value(std::make_shared<FontObject>(*a.font));
  if (a.color) d["NSColor"] = ValueConvert<Color>::to(*a.color);
  if (a.paragraphStyle) d["NSParagraphStyle"] = Value(std::make_shared<ParagraphStyleObject>(*a.paragraphStyle));
  if (a.kerning) d["NSKern"] = Value(*a.kerning);
  if (a.ligature) d["NSLigature"] = Value(static_cast<long long>(*a.ligature));
  if (a.baselineOffset) d["NSBaselineOffset"] = Value(*a.baselineOffset);
  if (a.underlineStyle) d["NSUnderline"] = Value(static_cast<long long>(*a.underlineStyle));
  if (a.strikethroughStyle) d["NSStrikethrough"] = Value(static_cast<long long>(*a.strikethroughStyle));
  if (a.link) d["NSLink"] = Value(*a.link);
  return Value(std::move(d));
}

// The attributes of a decoded dictionary; an empty message on success.
std::string readAttributes(const Value& dict, ArchivedTextAttributes* out) {
  if (!dict.isDictionary()) return "an attribute set is not a dictionary";
  ArchivedTextAttributes a;
  auto number = [&](const char* key, bool integral, std::string* error) -> std::optional<double> {
    const Value& v = dict[key];
    if (!dict.contains(key)) return std::nullopt;
    // A real is accepted as a whole number when it has no fraction: 2.0 passes for "NSUnderline",
    // 2.5 does not. Infinity and NaN are refused for both kinds.
    if (!v.isNumber() || !std::isfinite(v.doubleValue()) || (integral && v.type() == Value::Type::Real &&
                                                             v.doubleValue() != std::floor(v.doubleValue()))) {
      *error = std::string("\"") + key + "\" is not a " + (integral ? "whole number" : "number");
      return std::nullopt;
    }
    return v.doubleValue();
  };
  // A whole number that fits a 64-bit integer; a real beyond that range (or
  // an unsigned integer above it) is refused instead of being converted.
  auto whole = [&](const char* key, std::string* error) -> std::optional<int64_t> {
    if (!number(key, true, error)) return std::nullopt;
    const Value& v = dict[key];
    const double d = v.doubleValue();
    // The upper bound is exclusive because 2^63 is exactly representable as a double but is one
    // more than the largest 64-bit signed integer.
    if (v.isUnsignedInteger() || (v.type() == Value::Type::Real && !(d >= -0x1p63 && d < 0x1p63))) {
      *error = std::string("\"") + key + "\" is out of range";
      return std::nullopt;
    }
    return v.integerValue();
  };
  std::string error;
  if (dict.contains("NSFont")) {
    auto f = dict["NSFont"].objectAs<FontObject>();
    if (!f) return "\"NSFont\" is not a font";
    a.font = f->font();
  }
  if (dict.contains("NSColor")) {
    auto c = dict["NSColor"].objectAs<ColorObject>();
    if (!c) return "\"NSColor\" is not a colour";
    a.color = c->color();
  }
  if (dict.contains("NSParagraphStyle")) {
    auto p = dict["NSParagraphStyle"].objectAs<ParagraphStyleObject>();
    if (!p) return "\"NSParagraphStyle\" is not a paragraph style";
    a.paragraphStyle = p->style();
  }
  // The five reads share one error string that is tested once afterwards, so when several
  // attributes are bad the last message is the one reported.
  a.kerning = number("NSKern", false, &error);
  a.baselineOffset = number("NSBaselineOffset", false, &error);
  a.ligature = whole("NSLigature", &error);
  a.underlineStyle = whole("NSUnderline", &error);
  a.strikethroughStyle = whole("NSStrikethrough", &error);
  if (!error.empty()) return error;
  if (dict.contains("NSLink")) {
    if (!dict["NSLink"].isString()) return "\"NSLink\" is not a URL";
    a.link = dict["NSLink"].stringValue();
  }
  *out = std::move(a);
  return {};
}

// ---- NSAttributedString ----

void putVarint(Data& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

// Reads back what putVarint wrote and moves *pos past it. It takes at most nine bytes, or 63 bits,
// so the shift stays below 64. It returns false when the data ends, or the ninth byte is used up,
// before a byte without the top bit; *out is then left alone.
bool getVarint(const Data& in, size_t* pos, uint64_t* out) {
  uint64_t v = 0;
  for (int shift = 0; shift < 63 && *pos < in.size(); shift += 7) {
    const uint8_t b = in[(*pos)++];
    v |= uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) {
      *out = v;
      return true;
    }
  }
  return false;
}

void encodeAttributedString(const Value& v, Encoder& e) {
  auto box = v.objectAs<AttributedStringObject>();
  if (!box) {
    e.failWithError("NSAttributedString: the value is not attributed text");
    return;
  }
  const ArchivedText& text = box->text();
  const size_t length = utf16Length(text.string);
  // Runs merged where neighbours share their attributes; empty runs dropped.
  std::vector<ArchivedTextRun> runs;
  // next is where the coming run has to start. A gap or an overlap is refused because the archive
  // stores lengths without positions, so neither could be expressed.
  size_t next = 0;
  for (const ArchivedTextRun& run : text.runs) {
    if (run.range.location != next) {
      e.failWithError("NSAttributedString: the attribute runs do not follow each other");
      return;
    }
    next = run.range.location + run.range.length;
    if (run.range.length == 0) continue;
    // Runs {0,3} and {3,2} with equal attributes become {0,5}. This can bring the list down to one
    // run, which takes the shorter form below.
    if (!runs.empty() && runs.back().attributes == run.attributes)
      runs.back().range.length += run.range.length;
    else
      runs.push_back(run);
  }
  // Text with no runs at all is allowed and means no attributes; once there are runs they must
  // reach the end exactly.
  if (next != length && !(text.runs.empty())) {
    e.failWithError("NSAttributedString: the attribute runs do not cover the text");
    return;
  }
  e.encodeString(text.string, "NSString");
  if (runs.empty()) return;
  // With a single run the attribute dictionary is stored directly and "NSAttributeInfo" is left
  // out; decodeAttributedString then applies it to the whole string.
  if (runs.size() == 1) {
    e.encodeObject(attributeDictionary(runs.front().attributes), "NSAttributes");
    return;
  }
  // Holds pointers into runs, which must not change from here on. Runs of lengths 2, 1 and 2 with
  // attributes A, B, A give the dictionaries [A, B] and the info bytes 02 00 01 01 02 00.
  std::vector<const ArchivedTextAttributes*> distinct;
  Data info;
  for (const ArchivedTextRun& run : runs) {
    size_t index = 0;
    while (index < distinct.size() && !(*distinct[index] == run.attributes)) ++index;
    if (index == distinct.size()) distinct.push_back(&run.attributes);
    putVarint(info, run.range.length);
    putVarint(info, index);
  }
  Array dictionaries;
  for (const ArchivedTextAttributes* a : distinct) dictionaries.push_back(attributeDictionary(*a));
  e.encodeObject(Value(std::move(dictionaries)), "NSAttributes");
  e.encodeData(info, "NSAttributeInfo");
}

Value decodeAttributedString(Decoder& d) {
  if (!d.containsValueForKey("NSString")) {
    d.failWithError(d.className() + " without \"NSString\"");
    return Value();
  }
  ArchivedText text;
  text.string = d.decodeString("NSString");
  const Value attributes = d.decodeObject("NSAttributes");
  // Asked separately because decodeData answers empty data for a missing key, and the two cases
  // take different paths below.
  const bool hasInfo = d.containsValueForKey("NSAttributeInfo");
  const Data info = d.decodeData("NSAttributeInfo");
  if (d.failed()) return Value();
  const size_t length = utf16Length(text.string);

  // Brings both stored forms into one list: a lone dictionary becomes a list of one set, and nil
  // leaves the list empty.
  Array sets;
  if (attributes.isDictionary())
    sets.push_back(attributes);
  else if (attributes.isArray())
    sets = attributes.arrayValue();
  else if (!attributes.isNull()) {
    d.failWithError(d.className() + ": \"NSAttributes\" is neither a dictionary nor an array");
    return Value();
  }
  std::vector<ArchivedTextAttributes> parsed(sets.size());
  for (size_t i = 0; i < sets.size(); ++i) {
    std::string error = readAttributes(sets[i], &parsed[i]);
    if (!error.empty()) {
      d.failWithError(d.className() + ": " + error);
      return Value();
    }
  }

  if (!hasInfo) {
    if (parsed.size() > 1) {
      d.failWithError(d.className() + ": several attribute sets without \"NSAttributeInfo\"");
      return Value();
    }
    // One set, or none, covers the whole text. Text archived without attributes therefore comes
    // back with a single run of empty attributes, and empty text with no run at all.
    if (length > 0) text.runs.push_back({Range{0, length}, parsed.empty() ? ArchivedTextAttributes{} : parsed[0]});
    return Value(std::make_shared<AttributedStringObject>(std::move(text)));
  }

  size_t pos = 0, covered = 0;
  while (pos < info.size()) {
    uint64_t runLength = 0, index = 0;
    if (!getVarint(info, &pos, &runLength) || !getVarint(info, &pos, &index)) {
      d.failWithError(d.className() + ": \"NSAttributeInfo\" ends inside a run");
      return Value();
    }
    // The index comes from the data and is checked before it is used on parsed, even for a run of
    // zero length. If there are no attribute sets, the first run already fails here.
    if (index >= parsed.size()) {
      d.failWithError(d.className() + ": run " + std::to_string(text.runs.size()) + " refers to attribute set " +
                      std::to_string(index) + " of " + std::to_string(parsed.size()));
      return Value();
    }
    // covered never exceeds length, so the subtraction can't wrap, whereas covered + runLength
    // could with a huge stored value. With 10 characters and 8 covered, a run of 3 is refused
    // because 3 > 2.
    if (runLength > length - covered) {
      d.failWithError(d.className() + ": the runs are longer than the " + std::to_string(length) + " characters");
      return Value();
    }
    if (runLength == 0) continue;
    text.runs.push_back({Range{covered, static_cast<size_t>(runLength)}, parsed[index]});
    covered += runLength;
  }
  // Runs that stop short are refused as well. An info block without any bytes is thus valid only
  // for empty text.
  if (covered != length) {
    d.failWithError(d.className() + ": the runs cover " + std::to_string(covered) + " of " + std::to_string(length) +
                    " characters");
    return Value();
  }
  return Value(std::make_shared<AttributedStringObject>(std::move(text)));
}

}  // namespace

// Every public function that reads or writes an archive below goes through this first. The path
// classes have their own once flag, so registering them from inside this one does not wait on
// itself.
void registerTextArchiveClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerPathArchiveClasses();
    using KeyedArchive::registerClass;
    registerClass("NSFont", {"NSFont", "NSObject"}, decodeFont, encodeFont, &FontObject::staticClassInfo());
    registerClass("NSTextTab", {"NSTextTab", "NSObject"}, decodeTab, encodeTab, &TextTabObject::staticClassInfo());
    registerClass("NSParagraphStyle", {"NSParagraphStyle", "NSObject"}, decodeParagraphStyle, encodeParagraphStyle,
                  &ParagraphStyleObject::staticClassInfo());
    // The mutable names share the functions and boxes of the plain ones but give no object class.
    // They can be read, while a boxed value is written under the plain name unless another class
    // is asked for by name.
    registerClass("NSMutableParagraphStyle", {"NSMutableParagraphStyle", "NSParagraphStyle", "NSObject"},
                  decodeParagraphStyle, encodeParagraphStyle);
    registerClass("NSAttributedString", {"NSAttributedString", "NSObject"}, decodeAttributedString,
                  encodeAttributedString, &AttributedStringObject::staticClassInfo());
    registerClass("NSMutableAttributedString", {"NSMutableAttributedString", "NSAttributedString", "NSObject"},
                  decodeAttributedString, encodeAttributedString);
  });
}

namespace KeyedArchive {

std::optional<Data> archivedAttributedString(const ArchivedText& text) {
  registerTextArchiveClasses();
  return archivedDataWithRootObject(Value(std::make_shared<AttributedStringObject>(text)));
}

// Goes through ArchivedText::from, so only the attributes converted there reach the archive.
std::optional<Data> archivedAttributedString(const AttributedString& text) {
  return archivedAttributedString(ArchivedText::from(text));
}

// Returns the archived form with everything the decoder kept, including attributes that the
// program's own text type is not given by unarchivedAttributedString.
std::optional<ArchivedText> unarchivedText(const Data& data) {
  registerTextArchiveClasses();
  Value v = unarchiveObjectWithData(data);
  if (v.isNull()) return std::nullopt;
  auto box = v.objectAs<AttributedStringObject>();
  // Any registered class can be the root of an archive, so a successful decode may still hold
  // something else, such as a font; its type is logged and nothing is returned.
  if (!box) {
    logMessage("KeyedArchive: the archive holds a %s, not attributed text", Value::typeName(v.type()));
    return std::nullopt;
  }
  return box->text();
}

std::optional<AttributedString> unarchivedAttributedString(const Data& data) {
  auto text = unarchivedText(data);
  if (!text) return std::nullopt;
  return text->attributedString();
}

}  // namespace KeyedArchive
}  // namespace vl

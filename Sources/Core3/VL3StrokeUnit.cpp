/*
 * Keeps a list of stroke dictionaries and draws them as nested bands along one outline. Stored
 * widths are multiplied by the scale factor to give the widths shown, and setters divide by
 * storageDivisor on the way in. Edits go through limitedList or effectLength and end in
 * listChanged, which drops the cache and notifies. Drawing takes the outline from the data
 * provider, starts at the summed width and paints from the last stroke to the first, each narrower
 * than the one beneath.
 */
#include "Core3/VL3StrokeUnit.h"

#include <cmath>

#include "ArchiveKeys.h"
#include "Core3/VL3DataProvider2D.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "VLNumberRange.h"
#include "VelloraColorAdditions.h"
#include "VelloraGraphicsContextAdditions.h"

VL_DEFINE_OBJECT(VL3StrokeUnit, VL3Unit2D)

namespace {

// Lives for the whole process, so strokeAtIndex can return a reference even when the index is past
// the end.
const vl::Dictionary& emptyDescription() {
  static const vl::Dictionary empty;
  return empty;
}

}  // namespace

void VL3StrokeUnit::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::isStroke, &VL3StrokeUnit::isStroke, &VL3StrokeUnit::setIsStroke);
  info.property(Keys::strokeList, &VL3StrokeUnit::strokeList, &VL3StrokeUnit::setStrokeList);
  info.property(Keys::selectedStrokeIndex, &VL3StrokeUnit::selectedStrokeIndex, &VL3StrokeUnit::setSelectedStrokeIndex);
  info.property(Keys::countStroke, &VL3StrokeUnit::countStroke);
  info.property(Keys::fullWidth, &VL3StrokeUnit::fullWidth);
}

VL3StrokeUnit::VL3StrokeUnit() { strokeList_.push_back(vl::Value(strokeWithColor(vl::Color::rgb(0, 0, 0, 1), 1))); }

// --- the list ---

void VL3StrokeUnit::listChanged() {
  // The full width is derived from the list, so both keys are announced together. Code that writes
  // through mutableStroke must call this afterwards, or the old drawing stays cached.
  setCacheInvalidate();
  didChangeValueForKey(Keys::strokeList);
  didChangeValueForKey(Keys::fullWidth);
}

vl::Array VL3StrokeUnit::limitedList(vl::Array list) {
  list.resize(VLNumberRange::count(list.size(), kMaxStrokeCount, "strokes"));
  for (vl::Value& entry : list) {
    // Entries without a numeric width pass through unchanged. A NaN width differs from everything,
    // itself included, so the test below always replaces it with what effectLength returns.
    if (!entry.isDictionary() || !entry[kWidthKey].isNumber()) continue;
    const double width = entry[kWidthKey].doubleValue();
    const double limited = effectLength(width, "Stroke width");
    if (limited != width) entry.mutableDictionary()[kWidthKey] = limited;
  }
  return list;
}

bool VL3StrokeUnit::hasRoomForStroke() const {
  if (strokeList_.size() < kMaxStrokeCount) return true;
  VLLog("VL3StrokeUnit: a layer has at most %zu strokes; no stroke is added", kMaxStrokeCount);
  return false;
}

void VL3StrokeUnit::setStrokeList(const vl::Array& list) {
  vl::Array kept;
  kept.reserve(list.size());
  for (const vl::Value& entry : list) {
    if (entry.isDictionary()) kept.push_back(entry);
    else vl::logMessage("VL3StrokeUnit: a stroke list entry is a %s, not a dictionary; left out",
                        vl::Value::typeName(entry.type()));
  }
  kept = limitedList(std::move(kept));
  // The comparison comes after filtering and limiting, so a list that differs only in dropped
  // entries causes no redraw.
  if (kept == strokeList_) return;
  strokeList_ = std::move(kept);
  listChanged();
}

const vl::Dictionary& VL3StrokeUnit::strokeAtIndex(size_t index) const {
  return index < strokeList_.size() ? strokeList_[index].dictionaryValue() : emptyDescription();
}

// Null past the end. The pointer leads into the list, so don't hold it across an insertion or
// removal.
vl::Dictionary* VL3StrokeUnit::mutableStroke(size_t index) {
  return index < strokeList_.size() ? &strokeList_[index].mutableDictionary() : nullptr;
}

void VL3StrokeUnit::setStroke(const vl::Dictionary& description, size_t index) {
  if (index >= strokeList_.size()) return;
  // Wraps the description in a list of one to get the same width limit as a whole list.
  strokeList_[index] = limitedList({vl::Value(description)}).front();
  listChanged();
}

void VL3StrokeUnit::addStroke(const vl::Dictionary& description) {
  if (!hasRoomForStroke()) return;
  strokeList_.push_back(limitedList({vl::Value(description)}).front());
  listChanged();
}

void VL3StrokeUnit::insertStroke(const vl::Dictionary& description, size_t index) {
  // An index equal to the count is allowed and appends. A larger one returns before the room
  // check, so it logs nothing.
  if (index > strokeList_.size() || !hasRoomForStroke()) return;
  strokeList_.insert(strokeList_.begin() + static_cast<std::ptrdiff_t>(index),
                     limitedList({vl::Value(description)}).front());
  listChanged();
}

void VL3StrokeUnit::removeStrokeAtIndex(size_t index) {
  if (index >= strokeList_.size()) return;
  strokeList_.erase(strokeList_.begin() + static_cast<std::ptrdiff_t>(index));
  listChanged();
}

void VL3StrokeUnit::setIsStroke(bool on) {
  if (on == isStroke_) return;
  isStroke_ = on;
  setCacheInvalidate();
  didChangeValueForKey(Keys::isStroke);
}

double VL3StrokeUnit::storedWidth(size_t index) const {
  return index < strokeList_.size() ? strokeList_[index][kWidthKey].doubleValue() : 0.0;
}

// Stored widths 2 and 3 with scale factor 2 give 10.
double VL3StrokeUnit::fullWidth() const {
  double sum = 0;
  for (size_t i = 0; i < strokeList_.size(); ++i) sum += storedWidth(i);
  return sum * scaleFactor();
}

void VL3StrokeUnit::allParametresScale(double factor) {
  // Works on shown widths, so setWidthStroke converts each back to storage. Every stroke sends its
  // own change notification.
  for (size_t i = 0; i < strokeList_.size(); ++i) setWidthStroke(widthStrokeForIndex(i) * factor, i);
}

void VL3StrokeUnit::setWidthStroke(double width, size_t index) {
  vl::Dictionary* d = mutableStroke(index);
  if (!d) return;
  (*d)[kWidthKey] = effectLength(width / storageDivisor(), "Stroke width");
  listChanged();
}

double VL3StrokeUnit::widthStrokeForIndex(size_t index) const { return storedWidth(index) * scaleFactor(); }

void VL3StrokeUnit::setStrokeColor(const vl::Color& color, size_t index) {
  vl::Dictionary* d = mutableStroke(index);
  if (!d) return;
  (*d)[kColorKey] = vl::ValueConvert<vl::Color>::to(color);
  listChanged();
}

std::optional<vl::Color> VL3StrokeUnit::strokeColorForIndex(size_t index) const {
  if (index >= strokeList_.size()) return std::nullopt;
  return unarchivedStoredColor(strokeList_[index][kColorKey]);
}

void VL3StrokeUnit::setStrokeStyle(int32_t style, size_t index) {
  vl::Dictionary* d = mutableStroke(index);
  if (!d) return;
  (*d)[kStyleKey] = static_cast<long long>(style);
  listChanged();
}

int32_t VL3StrokeUnit::strokeStyleForIndex(size_t index) const {
  return index < strokeList_.size() ? static_cast<int32_t>(strokeList_[index][kStyleKey].integerValue()) : 0;
}

void VL3StrokeUnit::setSelectedStrokeIndex(size_t index) {
  // The selection isn't drawn, so the cache stays valid.
  selectedStrokeIndex_ = index;
  didChangeValueForKey(Keys::selectedStrokeIndex);
}

std::optional<VL3StrokeUnit::LineDash> VL3StrokeUnit::lineDashAtIndex(int32_t style) {
  // On and off lengths in halves of the line width; createLineDashAtIndex turns them into real
  // lengths.
  static const LineDash patterns[] = {
      {100, 0, 100, 0},  // solid
      {20, 10, 20, 10},  // long dash
      {5, 5, 5, 5},      // dots
      {20, 10, 5, 10},   // dash-dot
  };
  if (style < 0 || style > 3) return std::nullopt;
  return patterns[style];
}

std::optional<VL3StrokeUnit::LineDash> VL3StrokeUnit::createLineDashAtIndex(int32_t style, double strokeWidth) const {
  std::optional<LineDash> dash = lineDashAtIndex(style);
  if (!dash) return std::nullopt;
  // Long dash at width 4: 20 * 4 * 0.5 = 40 on and 20 off. Width 0 gives a pattern of zeros, which
  // drawOutline must not stroke.
  for (double& length : *dash) length = length * strokeWidth * 0.5;
  return dash;
}

void VL3StrokeUnit::assignDataProvider(std::shared_ptr<VL3DataProvider2D> provider) {
  VL3Unit2D::assignDataProvider(std::move(provider));
  // The outline comes from the provider, so a drawing made with the previous one is stale.
  setCacheInvalidate();
}

// --- descriptions ---

vl::Dictionary VL3StrokeUnit::strokeWithColor(const vl::Color& color, double width) {
  vl::Dictionary d;
  d[kColorKey] = vl::ValueConvert<vl::Color>::to(color);
  d[kWidthKey] = width;
  return d;
}

vl::Dictionary VL3StrokeUnit::defaultStrokeDesc1(double factor) {
  // Dividing cancels the later scaling: with factor 4 the stored width is 0.25, shown as 1 at
  // scale factor 4.
  return strokeWithColor(vl::Color::rgb(0, 0, 0, 1), 1 / factor);
}

vl::Dictionary VL3StrokeUnit::defaultStrokeDesc2(double factor) {
  return strokeWithColor(vl::Color::white(0.73, 1, vl::Color::Space::DeviceWhite), 1 / factor);
}

// Deep copies let the list builders below edit entries without touching the unit's own strokes.
vl::Array VL3StrokeUnit::copyStrokeList(const vl::Array& list) {
  vl::Array copy;
  copy.reserve(list.size());
  for (const vl::Value& entry : list)
    if (entry.isDictionary()) copy.push_back(entry.deepCopy());
  return copy;
}

// An existing index returns that stroke, but solid whatever its dash style. Past the end the
// colour alternates with the count: after one stroke the next is grey, after two it is black.
vl::Dictionary VL3StrokeUnit::defaultStrokeDescForModIndex(size_t index) const {
  vl::Dictionary d;
  if (index < strokeList_.size()) d = strokeList_[index].dictionaryValue();
  else if (strokeList_.size() % 2 == 1) d = defaultStrokeDesc2(storageDivisor());
  else d = defaultStrokeDesc1(storageDivisor());
  d[kStyleKey] = static_cast<long long>(kSolid);
  return d;
}

// Returns an edited copy and leaves the unit alone, as do the two builders below. The width isn't
// limited until the list is handed to setStrokeList.
vl::Array VL3StrokeUnit::strokeListWithWidth(double width, size_t index) const {
  vl::Array list = copyStrokeList(strokeList_);
  if (index < list.size()) list[index].mutableDictionary()[kWidthKey] = width / storageDivisor();
  return list;
}

vl::Array VL3StrokeUnit::strokeListAddStrokeDesc(const vl::Dictionary& description) const {
  vl::Array list = copyStrokeList(strokeList_);
  list.push_back(vl::Value(description));
  return list;
}

vl::Array VL3StrokeUnit::strokeListMinusStrokeDescOfNum(size_t number) const {
  if (number >= strokeList_.size()) return strokeList_;
  vl::Array list = copyStrokeList(strokeList_);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(number));
  return list;
}

// --- drawing ---

void VL3StrokeUnit::applyWidthEtalon(const vl::Rect& rect) {
  // Scales the strokes with the layer's diagonal: a 300 by 400 rect has diagonal 500, so a
  // reference of 250 asks for factor 2. Zero or a negative reference leaves the factor alone.
  if (widthEtalon_ > 0) storeScaleFactor(effectScaleFactor(std::hypot(rect.width(), rect.height()) / widthEtalon_));
}

void VL3StrokeUnit::draw(const vl::Rect& rect, float scale, const vl::Rect&) {
  vl::GraphicsContext* context = VelloraGraphicsContextAdditions::currentContext();
  VL3DataProvider2D* provider = dataProvider().get();
  if (!context || !provider) return;
  applyWidthEtalon(rect);
  if (provider->isImageProvider()) {
    // The rectangle starts at zero because drawOutline itself moves the outline to the rect's
    // origin.
    drawOutline(*context, vl::BezierPath::withRect(vl::Rect(0, 0, rect.width(), rect.height())), rect, scale);
    return;
  }
  if (std::shared_ptr<vl::BezierPath> outline = provider->bezierPathForSize(rect.size))
    drawOutline(*context, *outline, rect, scale);
}

void VL3StrokeUnit::drawOutline(vl::GraphicsContext& context, const vl::BezierPath& outline, const vl::Rect& rect,
                                float scale) {
  context.saveGraphicsState();
  // Has to precede fullWidth below, which uses the factor set here.
  applyWidthEtalon(rect);
  vl::AffineTransform placement;
  placement.scale(scale);
  placement.translate(rect.minX(), rect.minY());
  context.concat(placement);
  double a = fullWidth();
  // Widest first, so that later bands cover the middle and leave the edges visible. Widths 2 and 4
  // at factor 1: stroke 1 is painted 6 wide, then stroke 0 is painted 2 wide over it, leaving 2 of
  // stroke 1 on each side.
  for (size_t k = strokeList_.size(); k-- > 0;) {
    vl::StrokeStyle style;
    style.lineWidth = a;
    style.lineCap = vl::LineCapStyle::Round;
    style.lineJoin = vl::LineJoinStyle::Round;
    const int32_t dashStyle = strokeStyleForIndex(k);
    // Dashes follow the width of the whole band as painted, not the stroke's own width.
    if (std::optional<LineDash> dash = createLineDashAtIndex(dashStyle, a)) {
      style.dashPattern.assign(dash->begin(), dash->end());
      // Starts ten line widths into the pattern. At width 4 that is 40, the end of the first long
      // dash, so the line begins with the gap; for dots it is two full periods and the line begins
      // with a dot.
      style.dashPhase = a * 10;
    } else {
      vl::logMessage("index %i out of bounds line dash array bounds [0, %i]", dashStyle, 3);
    }
    // A band of no width draws nothing (and a dash of zero lengths would
    // put the context into an error state).
    if (a > 0 && std::isfinite(a)) {
      context.setStrokeColor(VelloraColorAdditions::toRGBAColor(strokeColorForIndex(k).value_or(vl::Color())));
      context.stroke(outline, style);
    }
    // Runs for skipped bands too, so that the next stroke gets its proper width.
    a -= widthStrokeForIndex(k);
  }
  recordDraw(scale, rect);
  context.restoreGraphicsState();
}

// --- storage ---

vl::Array VL3StrokeUnit::_archivedStrokeList() const {
  vl::Array list;
  list.reserve(strokeList_.size());
  for (const vl::Value& entry : strokeList_) {
    vl::Dictionary d = entry.dictionaryValue();
    // Decodes the colour before encoding it, so the entry ends up in archive form while the live
    // list keeps its own.
    d[kColorKey] = archivedStoredColor(unarchivedStoredColor(entry[kColorKey]));
    list.push_back(vl::Value(std::move(d)));
  }
  return list;
}

vl::Array VL3StrokeUnit::_unarchivedStrokeList(const vl::Value& list) {
  vl::Array out;
  for (const vl::Value& entry : list.arrayValue()) {
    if (!entry.isDictionary()) {
      vl::logMessage("VL3StrokeUnit: a stored stroke is a %s, not a dictionary; left out",
                     vl::Value::typeName(entry.type()));
      continue;
    }
    vl::Dictionary d = entry.dictionaryValue();
    // Converts the stored colour to the form setStrokeColor writes, so loaded and edited entries
    // look alike.
    d[kColorKey] = vl::ValueConvert<vl::Color>::to(unarchivedStoredColor(entry[kColorKey]));
    out.push_back(vl::Value(std::move(d)));
  }
  return out;
}

vl::Value VL3StrokeUnit::serialize() const {
  vl::Value d = VL3Unit2D::serialize();
  vl::Dictionary& m = d.mutableDictionary();
  m[key_styleIsStroke] = isStroke_;
  m[key_styleStrokeList] = _archivedStrokeList();
  return d;
}

bool VL3StrokeUnit::deserialize(const vl::Value& dictionary, double buildVersion) {
  // The base reads first, and its failure leaves the strokes untouched.
  if (!VL3Unit2D::deserialize(dictionary, buildVersion)) return false;
  isStroke_ = dictionary[key_styleIsStroke].boolValue();
  strokeList_ = limitedList(_unarchivedStrokeList(dictionary[key_styleStrokeList]));
  if (buildVersion < kScaleFactorFoldBuild) {
    const vl::Value& etalon = dictionary[key_styleStrokeWidthEtalon];
    // These builds keep the factor apart from the widths: drawing recomputes it from this
    // reference, and -1 turns that off. Their widths are therefore not folded below.
    widthEtalon_ = etalon.isNumber() && std::isfinite(etalon.doubleValue()) ? etalon.doubleValue() : -1;
    return true;
  }
  // Like the other units: the widths as shown, with factor 1.
  const double factor = scaleFactor();
  // Written as a negation so that NaN also stops here, leaving widths and factor as read.
  if (!(factor > 0)) return true;
  for (vl::Value& entry : strokeList_)
    if (entry[kWidthKey].isNumber())
      entry.mutableDictionary()[kWidthKey] = effectLength(entry[kWidthKey].doubleValue() * factor, "Stroke width");
  // Must follow the loop: width 3 at factor 2 has become 6, and keeping the factor at 2 would show
  // it as 12.
  storeScaleFactor(1.0);
  return true;
}

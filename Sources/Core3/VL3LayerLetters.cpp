// Splitting a 2D text layer into one layer per visible letter.
#include <QString>
#include <cmath>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLToolBox.h"
#include "Geometry/VLTransformType.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"

namespace {

// Warp factors below this magnitude count as no warp: 0.0005 is taken as flat, 0.001 is not.
constexpr double kFactorEpsilon = 0.001;

// One letter of the text with the attributes it has there; a surrogate pair
// is one letter.
struct Letter {
  vl::AttributedString text;
  std::string characters;
};

// The walk goes over UTF-16 units, so attributes are looked up by unit offset and not by letter
// number. An "A", a surrogate pair and a "B" are four units and give three letters, read at
// offsets 0, 1 and 3. A high surrogate at the very end is taken alone.
std::vector<Letter> lettersOf(const vl::AttributedString& text) {
  std::vector<Letter> letters;
  const QString string = QString::fromStdString(text.string());
  for (qsizetype i = 0; i < string.size();) {
    const qsizetype n = string.at(i).isHighSurrogate() && i + 1 < string.size() ? 2 : 1;
    const std::string characters = string.mid(i, n).toStdString();
    letters.push_back({vl::AttributedString(characters, text.attributesAtIndex(static_cast<size_t>(i))), characters});
    i += n;
  }
  return letters;
}

// Counts code points, in step with lettersOf: a surrogate pair is 1, not 2. Blanks and line breaks
// count as well.
size_t characterCount(const std::string& string) {
  return static_cast<size_t>(QString::fromStdString(string).toUcs4().size());
}

}  // namespace

std::shared_ptr<VL3TextDataSource> VL3Layer::compatibleTextDataSource() const {
  return std::dynamic_pointer_cast<VL3TextDataSource>(dataSource_);
}

bool VL3Layer::canBeSplittedIntoLetters() const {
  if (is3D_) return false;
  const std::shared_ptr<VL3TextDataSource> text = compatibleTextDataSource();
  return text && characterCount(text->string()) >= 2;
}

// Tells whether the pieces can stay text. splitIntoLetters clears warp, angle and flips on each
// piece, so text survives only where these change nothing; otherwise the pieces become outlines.
// The second factor matters only for ring and wave. The angle is compared exactly, so 360 also
// leads to outlines.
bool VL3Layer::canBeSplittedIntoLettersSavingLetters() const {
  if (!canBeSplittedIntoLetters()) return false;
  if (const std::shared_ptr<VL3TransformUnit2D> warp = transformUnit()) {
    if (warp->isSplineTransform()) return false;
    if (std::abs(warp->factor1()) >= kFactorEpsilon) return false;
    const int32_t type = warp->transformType();
    if (std::abs(warp->factor2()) >= kFactorEpsilon && (type == VLTransformRing || type == VLTransformWave))
      return false;
  }
  return !flipX_ && !flipY_ && angle_ == 0;
}

// Works on copies and leaves this layer as it is. An empty result means that nothing was split.
std::vector<std::shared_ptr<VL3Layer>> VL3Layer::splitIntoLetters() const {
  std::vector<std::shared_ptr<VL3Layer>> layers;
  if (!canBeSplittedIntoLetters()) return layers;
  const bool keepText = canBeSplittedIntoLettersSavingLetters();
  std::shared_ptr<VLBezierPathArray> outlines;
  if (keepText) {
    if (const std::shared_ptr<VL3DataProvider2D> provider = dataProvider())
      outlines = provider->instantBezierPathArrayForSize(size_);
  } else {
    outlines = bezierPathArrayInDocCoordinats();
  }
  if (!outlines || outlines->count() == 0) {
    VLLog("The layer \"%s\" has no letter outlines to split", title_.c_str());
    return layers;
  }
  // The union of all outlines is the box that is mapped onto the layer's size. Its width and
  // height are divisors below, so a flat box ends here; the negated tests also catch NaN.
  const std::shared_ptr<vl::BezierPath> unionPath = outlines->unionPath();
  const vl::Rect u = unionPath ? unionPath->bounds() : vl::Rect();
  if (!(u.size.width > 0) || !(u.size.height > 0)) {
    VLLog("The layer \"%s\" has letter outlines without area", title_.c_str());
    return layers;
  }
  const double sx = size_.width / u.size.width, sy = size_.height / u.size.height;
  const std::string layerWord = vl::Bundle::mainBundle().localizedString("Layer");

  // Index of the next outline. It advances only for letters with area, so for "A B" the blank is
  // skipped and "B" takes outline 1. This pairing needs one outline per visible letter, in text
  // order.
  size_t k = 0;
  for (const Letter& letter : lettersOf(compatibleTextDataSource()->text())) {
    // Built only to test whether the letter is visible; position and size come from the outline.
    const std::shared_ptr<vl::BezierPath> glyph = VLToolBox::bezierFromAttributedString(&letter.text);
    if (!glyph) continue;
    const vl::Rect glyphBounds = glyph->bounds();
    if (!(glyphBounds.size.width * glyphBounds.size.height > 0)) continue;  // a blank or a line break
    if (k >= outlines->count()) break;
    const std::shared_ptr<vl::BezierPath>& outline = outlines->objectAtIndex(k);
    const vl::Rect p = outline ? outline->bounds() : vl::Rect();
    std::shared_ptr<VL3Layer> layer = copy();
    if (!layer) break;
    // Read before setSize below, so that the whole text's factor can be put back on the smaller
    // letter.
    const double factor = layer->effectsScaleFactor();
    if (const std::shared_ptr<VL3TransformUnit2D> warp = layer->transformUnit()) {
      warp->setFactor1(0);
      warp->setFactor2(0);
      warp->setTransformType(0);
    }
    layer->setAngle(0);
    layer->setFlipX(false);
    layer->setFlipY(false);
    if (keepText) {
      if (const std::shared_ptr<VL3TextDataSource> source = layer->compatibleTextDataSource())
        source->setText(letter.text);
      layer->setOriginPoint({originPoint_.x + p.origin.x * sx, originPoint_.y + p.origin.y * sy});
    } else {
      layer->setDataSource(VL3DataSource::initWithBezierPathArray(
          VLBezierPathArray::bezierPathArrayWithPath(outline ? *outline : vl::BezierPath())));
      // The union's corner is subtracted before scaling: with a union at x 100, 100 wide, and a
      // layer 200 wide, an outline at x 130 lands 60 right of the layer's origin.
      layer->setOriginPoint(
          {originPoint_.x + (p.origin.x - u.origin.x) * sx, originPoint_.y + (p.origin.y - u.origin.y) * sy});
    }
    layer->setSize({p.size.width * sx, p.size.height * sy});
    // The letter is drawn at the text's scale: its effects keep their lengths.
    layer->keepEffectsScaleFactor(factor);
    // Comes after the size and the effects factor are final, since the style is told of the new
    // size here.
    if (const std::shared_ptr<VL3StyleUnit2D> style = layer->styleUnit2D()) style->layerSizeChanged();
    layer->setTitle(layerWord + " '" + letter.characters + "'");
    layers.push_back(layer);
    ++k;
  }
  return layers;
}

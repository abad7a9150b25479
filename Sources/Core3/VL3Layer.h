#pragma once
// VL3Layer: one entry of a document's layer stack. It joins a content source
// to the members of its display mode (in 2D the data provider with its warp
// unit), holds its placement on the page (lower-left origin and size in
// points, y up, angle in degrees), its compositing and colourise values, its
// identity (tag, title) and its transform handles. Every property is
// readable, writable and observable by key.
//
// The layer observes its source's "cacheValid": an invalidation of the
// source invalidates the active provider and then the layer itself.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <OGRE/OgreAxisAlignedBox.h>
#include <OGRE/OgreMatrix4.h>

#include "ArchiveKeys.h"
#include "Core3/Protocols.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/ImageFilter/FilterImage.h"
#include "Platform/Text/AttributedString.h"

class QJLock;
class VL3DataSource;
class VL3TextDataSource;
class VL3DataProvider2D;
class VL3DataProvider3D;
class VL3TransformUnit3D;
class VL3StyleUnit2D;
class VL3StyleUnit3D;
class VL3TransformUnit2D;
class VLDot;
namespace vl {
class CompositorLayer;
class Image;
}  // namespace vl

// Meaning of a layer's tag.
enum VL3LayerTag : int64_t {
  VL3LayerTagOrdinary = 0,
  VL3LayerTagBackground = 100,
  VL3LayerTagLightEffects = 101,
  VL3LayerTagImage = 102,
  VL3LayerTagUserLayer = 103,
  VL3LayerTagPlaceholder = 104,
};

class VL3Layer : public vl::Object, public ICacheValidation, public ISerializable {
  VL_OBJECT(VL3Layer, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(tag, angle, flipX, flipY, visible, opacity, compositeOperation, locked, dataSource, originPoint, size,
            width, height, dataProvider2D, dataProvider, styleUnit2D, styleUnit, isGlowAvailable, transformUnit2D,
            transformUnit, is3D, size3DScale, cameraDistance, effectsScaleFactor, hueAngle, colorSaturation, colorBrightness,
            isColorized, drawingMode, title, identifier, cacheValid, styleUnit3D,
            dataProvider3D)  // dataProvider3D: the 3D inspector's geometry key paths
    VL_STORED_KEYS(colorize, key_styleColorize)
  };

 public:
  using DotPtr = std::shared_ptr<VLDot>;
  using DotList = std::vector<DotPtr>;

  VL3Layer() = default;
  ~VL3Layer() override;

  // --- modes -----------------------------------------------------------------
  // Enter a display mode, creating what it lacks: 2D gets the eight rectangle
  // handles, a provider when there is none and always a new warp unit (no
  // warp); 3D the four corner handles.
  void init2D();
  void init3D();
  bool is3D() const { return is3D_; }
  // Stores the flag and enters that mode again.
  void set3D(bool is3D);
  // Switches the mode; a non-text source becomes a plain outline source
  // holding the warped outline. The size is kept.
  void convert2D3D();

  const std::shared_ptr<VL3DataProvider2D>& dataProvider2D() const { return dataProvider2D_; }
  // The 3D geometry, made when the layer first becomes 3D; null before.
  const std::shared_ptr<VL3DataProvider3D>& dataProvider3D() const { return dataProvider3D_; }
  // The 3D provider's warp unit; null without a provider.
  std::shared_ptr<VL3TransformUnit3D> transformUnit3D() const;
  const std::shared_ptr<VL3StyleUnit2D>& styleUnit2D() const { return styleUnit2D_; }
  // Takes another 2D style (null is refused, logged); it is assigned to this
  // layer and its 2D provider.
  void setStyleUnit2D(std::shared_ptr<VL3StyleUnit2D> style);
  // The active mode's style (none in 3D until the 3D style exists).
  std::shared_ptr<VL3StyleUnit2D> styleUnit() const;
  // Whether the active style has its glow on.
  bool isGlowAvailable() const;
  // --- 3D style ---
  // The material a layer converted to 3D gets when its material has none.
  static constexpr const char* kDefaultMaterialTemplate = "Simple/Simple_02";
  // The 3D style, made when the layer first becomes 3D; null before.
  const std::shared_ptr<VL3StyleUnit3D>& styleUnit3D() const { return styleUnit3D_; }
  // Takes another 3D style (null is refused, logged), assigned to this layer
  // and its 3D provider.
  void setStyleUnit3D(std::shared_ptr<VL3StyleUnit3D> style);
  // 3D placement (VL3LayerPlacement.cpp), under the engine lock: the
  // placement of the 3D object for an aspect and a scale (pixels per point);
  // zero for a 2D layer.
  Ogre::Matrix4 layerTransform(double aspect, float scale) const;
  // The object's projected bounds at the layer's scale, mirrored by the
  // flips; a null box for a 2D layer.
  Ogre::AxisAlignedBox center3DBounds() const;
  // Where the object's origin lies on the page, and the layer's centre;
  // zero for a 2D layer.
  Ogre::Vector3 center3D() const;
  Ogre::Vector3 center2D() const;
  // Whether the page point hits the 3D object shown in the visible rect; NO
  // for a 2D layer.
  bool pickLayer(vl::Point point, const vl::Rect& visibleRect) const;
  // m-photos: keeping a 3D object in place while its view changes.
  // The origin that puts the object's own origin back where it was on the
  // page after its projected bounds changed, given center3D and center2D
  // read before the change; the current origin while the bounds are not finite.
  vl::Point originKeepingPlace(const Ogre::Vector3& center3DBefore, const Ogre::Vector3& center2DBefore) const;
  // end m-photos
  // --- end of 3D style ---
  // The active mode's provider (none in 3D until the 3D provider exists).
  std::shared_ptr<VL3DataProvider2D> dataProvider() const;
  std::shared_ptr<VL3TransformUnit2D> transformUnit2D() const;
  void setTransformUnit2D(std::shared_ptr<VL3TransformUnit2D> unit);
  // The active provider's warp unit.
  std::shared_ptr<VL3TransformUnit2D> transformUnit() const;

  // --- storage ---------------------------------------------------------------
  // The layer dictionary stamped with the build version; only the active
  // mode's members are written.
  vl::Value serializeWithBundleVersion(double version) const;
  vl::Value serialize() const override;
  // Reads into the receiver; the dictionary's "layer version", when present,
  // replaces the version given. Sub-readers' answers do not stop the reading.
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;
  // deserialize with the dictionary's "layer version", else 527.
  bool deserialize(const vl::Value& dictionary);
  // A layer read from property-list data holding one layer dictionary;
  // failures are logged and answer a layer without content.
  static std::shared_ptr<VL3Layer> initWithData(const vl::Data& data);
  // An independent layer made from serialize(); null (logged) on failure.
  std::shared_ptr<VL3Layer> copy() const;

  // --- default text ----------------------------------------------------------
  // "Helvetica-Bold", else "Marker Felt", else the system font, at the size;
  // left-aligned; the program's text colour. A font file set with
  // setDefaultTextFontFile() replaces that choice.
  static vl::TextAttributes defaultStringAttributesWithFontSize(double size);
  static vl::TextAttributes defaultStringAttributes() { return defaultStringAttributesWithFontSize(30); }
  static vl::AttributedString defaultAttributedString() { return defaultAttributedString("Text", 30); }
  static vl::AttributedString defaultAttributedString(const std::string& string, double fontSize);
  static void setDefaultTextFontFile(const std::string& path);
  // The default text layer of a new document: "Text" (22 points in 2D, 30 in
  // 3D) as its source, tag 103, a rectangle with a quarter of the page's area
  // in the proportions of the text's outlines, centred on the page.
  static std::shared_ptr<VL3Layer> defaultLayer3D(bool is3D, vl::Size docSize);
  // A 3D layer at (0, 0), 0.9 of the page wide, in the text's proportions.
  static std::shared_ptr<VL3Layer> defaultLayer3DByDocSize(vl::Size docSize);

  // --- content ---------------------------------------------------------------
  const std::shared_ptr<VL3DataSource>& dataSource() const { return dataSource_; }
  // Null clears it. The source is handed to the 2D provider in any case.
  void setDataSource(std::shared_ptr<VL3DataSource> source);

  // --- cache -----------------------------------------------------------------
  // The active style's flag; the layer's own without one.
  bool cacheValid() const;
  bool isCacheValid() const override { return cacheValid(); }
  void setCacheValid(bool valid) override;
  // Invalidates the active style, then tells the observers of the layer's "cacheValid".
  void setCacheInvalidate() override;
  void setCacheInvalidateNoKVO() override { cacheValid_ = false; }

  // --- placement -------------------------------------------------------------
  // A coordinate or dimension whose integer part is above 99998 keeps its
  // stored value, so callers pass 99999 for one they leave alone.
  vl::Point originPoint() const { return originPoint_; }
  void setOriginPoint(vl::Point origin);
  // In 3D the projected object's size (VL3StyleUnit3D::objectBounds2D)
  // times size3DScale(); the stored size while the object projects nothing
  // (no engine, no content, behind the camera).
  vl::Size size() const;
  // In 3D the object keeps its proportions: the scale follows the diagonal
  // asked for. In 2D the size is stored.
  void setSize(vl::Size size);
  float width() const { return static_cast<float>(size_.width); }
  float height() const { return static_cast<float>(size_.height); }
  // Stores the origin directly and sets the size, each dimension at least 0.1.
  void setBoundsWithoutBinding(const vl::Rect& rect);
  double angle() const { return angle_; }
  // Stores fmod(angle, 360), which keeps the sign.
  void setAngle(double angle);
  // (w cos a + h sin a, w sin a + h cos a), without absolute values.
  vl::Size rotatedSize() const;
  // Projected object units to points; a layer read from a rectangle gets
  // the scale that fits its object into it the first time it projects.
  double size3DScale() const;
  // Sets the scale as it is (positive and finite, else nothing): the size
  // follows from it, so undo gives a size back exactly, not through a
  // diagonal computed again.
  void setSize3DScale(double scale);
  // The 3D style's camera distance (0 without one); the setter raises it to
  // at least 0.5 and keeps the layer's size on the page.
  float cameraDistance() const;
  void setCameraDistance(float distance);
  // Sets the reference size of the effect scale factor once, while unset and
  // a source is present: the height for text, the diagonal otherwise.
  void setHeightMeter(double height, double width);
  double heightMeter() const { return dHeightMeter_; }
  // 1 while the meter is unset; text: first-line aspect x height / meter;
  // otherwise diagonal / meter. Only a change of size changes it: a new
  // content source takes a meter that keeps it.
  double effectsScaleFactor() const;
  // Sets the meter so that the factor is the one given for the present
  // size and source (nothing while the meter is unset).
  void keepEffectsScaleFactor(double factor);

  // --- attributes ------------------------------------------------------------
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag);
  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  // The title: group selections find layers by it.
  const std::string& identifier() const { return title_; }
  bool isVisible() const { return visible_; }
  void setVisible(bool visible);
  bool isLocked() const { return locked_; }
  void setLocked(bool locked);
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  bool isFlipX() const { return flipX_; }
  bool flipX() const { return flipX_; }
  void setFlipX(bool flip);
  bool isFlipY() const { return flipY_; }
  bool flipY() const { return flipY_; }
  void setFlipY(bool flip);
  void toggleFlipX() { setFlipX(!flipX_); }
  void toggleFlipY() { setFlipY(!flipY_); }
  int64_t compositeOperation() const { return compositeOperation_; }
  void setCompositeOperation(int64_t operation);
  int32_t drawingMode() const { return drawingMode_; }
  void setDrawingMode(int32_t mode);

  // The colourise values. A 2D background layer (tag 100) whose style
  // colourises with a solid colour keeps them in that colour instead: hue,
  // 2 x saturation and 2 x brightness - 1.
  double hueAngle() const;
  void setHueAngle(double hue);
  double colorSaturation() const;
  void setColorSaturation(double saturation);
  double colorBrightness() const;
  void setColorBrightness(double brightness);
  bool colorize() const { return colorize_; }
  void setColorize(bool colorize);
  bool isColorized() const { return hueAngle_ != 0 || colorSaturation_ != 1 || colorBrightness_ != 0; }

  // --- transform handles -----------------------------------------------------
  // Handles with tag 0 at the rectangle's corners (5, 9, 6, 10) and, unless
  // corners only, its side centres (20, 24, 33, 34).
  static DotList dotsForRect(const vl::Rect& rect, bool cornerDotsOnly);
  const DotList& rectTransformDots() const { return rectTransformDots_; }
  // Places the stored rectangle handles on the layer rectangle (layer coordinates).
  void updateRectTransformDots();
  DotPtr rectTransformDotWithOrientation(int64_t orientation) const;
  // One group: the rectangle handles, followed by the warp's spline handles
  // when the active warp is a spline envelope.
  std::vector<DotList> transformDotList();
  void beginTransformDotEnum();
  // The next handle of transformDotList(), null at the end.
  DotPtr nextTransformDotEnum();
  void endTransformDotEnum();
  DotPtr dotWithOrientation(int64_t orientation);
  DotPtr dotWithOrientation(int64_t orientation, int64_t tag);
  // Hands a moved handle to the 2D warp; false when it does not take it.
  bool setDot(const DotPtr& dot);
  bool placeDot(const VLDot& dot, vl::Point point);
  // Guide lines of the 2D warp's splines; null without a spline warp.
  std::shared_ptr<vl::BezierPath> additionalSplineLines() const;
  std::shared_ptr<vl::BezierPath> additionalControlSplineLines() const;

  // --- split into letters (VL3LayerLetters.cpp) -------------------------------
  // The text source, or null for any other content.
  std::shared_ptr<VL3TextDataSource> compatibleTextDataSource() const;
  // A 2D layer whose text has at least two characters.
  bool canBeSplittedIntoLetters() const;
  // Splittable, and neither warped in a way that bends letters, nor flipped,
  // nor turned: the letters can stay text.
  bool canBeSplittedIntoLettersSavingLetters() const;
  // One new layer per visible letter, in text order, each a copy of this
  // layer showing that letter where it stood (as text when the letters can
  // stay text, else as its fixed outline); empty when the layer cannot be
  // split. The receiver is not changed.
  std::vector<std::shared_ptr<VL3Layer>> splitIntoLetters() const;

  // --- older formats, one-layer packages, carried files (VL3LayerLegacyReader.cpp)
  // Reads a layer dictionary of a build below 527 (always 2D).
  bool loadDataVersion2(const vl::Value& dictionary);
  // There is no reader of the first format.
  bool loadDataVersion1(const vl::Value& dictionary) {
    (void)dictionary;
    return false;
  }
  // The reader for the dictionary's own "layer version" (else the version
  // given): the older reader below 527, deserialize otherwise.
  bool deserializeAnyVersion(const vl::Value& dictionary, double buildVersion);
  // The source a stored source element {"header", "object"} of a current
  // layer dictionary describes: "Text", "Basic Shapes", "Icons" (a file of
  // the icon folder) or "Combine Shape"; none (logged) for any other header.
  static std::shared_ptr<VL3DataSource> dataSourceWithSourceElement(const vl::Value& element);
  // Reads the one-layer package (entry "layer") at the path into the layer.
  static bool loadFromFile(const std::string& path, VL3Layer* layer);
  // Appends the paths of files outside the document that the layer uses.
  void collectExternalResourcesToArray(std::vector<std::string>& resources) const;

  // --- pictures outside the program's folders (VL3LayerOutsidePicture.cpp) ---
  // An older layer may name its picture by an absolute path anywhere on the
  // disk. Such a picture is not read until the person allows it: until then
  // the layer shows the placeholder picture and keeps the path. The choice is
  // stored with the layer ("layer outside picture": {"path", "allowed"}); it
  // only records what the person did and never lets a stored path be read.
  const std::string& outsidePicturePath() const { return outsidePicture_; }
  bool isOutsidePictureAllowed() const { return outsidePictureAllowed_; }
  // A picture waits and the layer still shows its placeholder.
  bool isAwaitingPicturePermission() const;
  // Reads the waiting picture, or the file the person chose instead, into
  // the program's copies and shows it. False, with the reason, when the file
  // is no readable picture or cannot be copied; the layer then waits as it did.
  bool allowOutsidePicture(const std::optional<std::string>& chosenPath, std::string* error);
  // What the picture's permission changes, for undo.
  struct PictureState {
    std::string outsidePicture;
    bool allowed = false;
    std::optional<std::string> imagePath, textureRef;
    bool imagePlaceholder = false, texturePlaceholder = false;
    bool imageStored = true, textureStored = true;
  };
  PictureState pictureState() const;
  void restorePictureState(const PictureState& state);

  // --- placement geometry (VL3LayerPlacement.cpp) ----------------------------
  // Layer coordinates run from (0, 0) to the size before turning and
  // mirroring; a positive angle turns the layer clockwise about its centre.
  vl::Rect bounds() const {
    const vl::Size s = size();  // first: fitting a 3D object may move the origin
    return {originPoint_, s};
  }
  // Stores the origin directly, then setSize().
  void setBounds(const vl::Rect& rect);
  // The bounds as fractions of the rectangle; the zero rectangle (logged)
  // for a rectangle without width or height.
  vl::Rect relatedBoundsInRect(const vl::Rect& rect) const;
  vl::Rect boundsReflectedXAxis(bool xAxis, vl::Point center) const;
  vl::Rect boundsReflectedXAboutCenter(vl::Point center) const;
  vl::Rect boundsReflectedYAboutCenter(vl::Point center) const;
  vl::Point originWithAddPoint(vl::Point point) const;
  // Per axis: the given coordinate where the axis component is positive,
  // else the stored one.
  vl::Point originWithPosition(vl::Point position, vl::Point axis) const;
  vl::Size sizeWithValue(vl::Size value, vl::Point axis) const;
  // 360 - angle in [0, 360).
  double angleFlippedX() const;
  double angleFlippedY() const;
  // The angle in [0, 360), cut to tenths of a degree.
  double normalizeAngle() const;
  int orientationToCenterForPoint(vl::Point point) const {
    (void)point;
    return 0;
  }
  // Layer to page: mirror and turn about the centre, then move by the origin.
  vl::AffineTransform layerAffineTransform() const;
  std::shared_ptr<vl::BezierPath> bezierPathInDocCoordinats() const;
  // The axis-aligned box around the turned, mirrored rectangle.
  vl::Rect boundsInDocCoordinats() const;
  // The active provider's warped outlines on the page; null without outlines.
  std::shared_ptr<class VLBezierPathArray> bezierPathArrayInDocCoordinats() const;
  // Page point to layer coordinates, turning and mirroring undone.
  vl::Point convertFromDocPoint(vl::Point point) const;
  vl::Point convertWithoutFlipsFromDocPoint(vl::Point point) const;
  // The hit area relative to the origin (not turned); null for 3D layers and
  // warps without an envelope.
  std::shared_ptr<vl::BezierPath> pickedArea() const;
  // Edges and centres of the turned layer's bounding box, two numbers each.
  std::vector<double> snapArrayX() const;
  std::vector<double> snapArrayY() const;
  std::vector<double> snapArrayCentersX() const;
  std::vector<double> snapArrayCentersY() const;
  // With a spline warp: fits the rectangle to the warped outline, which
  // keeps its place on the page and then starts at the layer origin.
  void normalizeBounds();
  // Sets the bounds and carries the warp handles along.
  void setBoundsWithRecalculateDots(const vl::Rect& rect);
  // Places the layer so that its extent for fitting (relative to the
  // origin) fills the rectangle; true in every case. The three-argument
  // form measures the extent with the function given.
  bool fitMeToRect(const vl::Rect& rect, double accuracy);
  bool fitMeToRect(const vl::Rect& rect, double accuracy, const std::function<vl::Rect()>& extent);
  // The outline's extent relative to the origin: the provider's outline
  // bounds, or (0, 0) and the size for image and 3D layers.
  vl::Rect outlineExtentForFitting() const;
  // Page-size change with {"oldDocSize", "newDocSize", "scale"}.
  void allParametresScaleWithInfo(const vl::Value& info);
  void moveAfterChangeDocSizeWithInfo(const vl::Value& info);

  // --- extents, previews, export (VL3LayerExport.cpp) ------------------------
  // Extents are in layer coordinates (origin at the layer's lower-left
  // corner, unrotated). The symmetric flag and the angle are not used.
  vl::Rect extentBound(const VL3DataProvider2D* provider, bool shadowing, bool symmetricShadow, double angle) const;
  vl::Rect extentBound(const VL3DataProvider2D* provider, bool shadowing, double angle) const;
  // The active provider, shadowing while the 2D style's shadow state is not 2.
  vl::Rect extentBound() const;
  vl::Rect drawingExtentBound() const;
  vl::Rect identExtentBoundWithShadowing(bool shadowing) const;
  vl::Rect extentBoundForFittingToDoc(const VL3DataProvider2D* provider) const;
  vl::Rect extentBoundForFittingToDoc() const;
  // In document coordinates.
  vl::Rect extentBoundForResizingDoc() const;

  // Cached content preview ("layerPreview") and Touch Bar preview ("touchBar").
  std::shared_ptr<vl::Image> previewImage();
  void invalidatePreviewImage();
  std::shared_ptr<vl::Image> touchBarPreviewImage() const;
  vl::Size touchBarImageSize() const;
  std::shared_ptr<vl::Image> createTouchBarPreviewImage();
  void invalidateTouchBarPreviewImage();

  // The active style's drawing layer; actions of the listed keys disabled.
  std::shared_ptr<vl::CompositorLayer> makeCALayer(const vl::Rect& rect, vl::CompositorLayer* parent,
                                                   double position);
  // The 2D style's drawing at the scale, its drawing bounds' origin at the
  // image origin; null for 3D layers and empty drawings.
  std::shared_ptr<vl::Image> sampleImageWithScale(double scale) const;

  // Export compositing under renderLock(). With a compose image: answers it
  // with this layer (the pass of drawingMode()) composited over it, in the
  // page scaled by `scale`. Without: draws the layer into the current
  // graphics context and answers null. An invisible layer answers null.
  vl::FilterImagePtr exportImageWithRect(const vl::Rect& rect, double scale, const vl::FilterImagePtr& composeImage);
  // The process-wide recursive lock "renderLock".
  static QJLock& renderLock();

  // Key-path writes are ignored while the layer is locked; writes by single
  // key (setLocked itself) still work.
  void setValueForKeyPath(const vl::Value& value, std::string_view keyPath) override;

 private:
  void create2DMembers();
  void create3DMembers();
  void observeStyleCache();
  void assignDataSource3D();
  void sourceCacheChanged(const vl::Value& valid);
  // What the effect scale factor measures: the first line's height for
  // text, the diagonal otherwise.
  double effectsMeasure() const;
  // The stored permission of an outside picture read from the layer
  // dictionary; a waiting picture gets its placeholder.
  void readOutsidePicture(const vl::Value& stored);
  vl::Value storedOutsidePicture() const;
  // The clear-fill rule of older pictures: a picture shown through an
  // invisible colour fill becomes a rectangle textured with it.
  void texturePictureBehindClearFill(const std::string& picturePath);
  // The image source or texture that shows the waiting picture's placeholder.
  void showOutsidePicturePlaceholder();
  // The background style whose solid colourise colour holds the colourise values, else null.
  VL3StyleUnit2D* solidColorizeStyle() const;

  int64_t tag_ = 0;
  double angle_ = 0;
  bool flipX_ = false;
  bool flipY_ = false;
  bool visible_ = true;
  double opacity_ = 1.0;
  int64_t compositeOperation_ = 0;
  bool locked_ = false;
  uint64_t iEnumerator_ = 0;
  uint64_t jEnumerator_ = 0;
  std::shared_ptr<VL3DataSource> dataSource_;
  vl::Observation sourceObservation_;
  vl::Point originPoint_;
  vl::Size size_;
  DotList rectTransformDots_;
  std::shared_ptr<VL3DataProvider2D> dataProvider2D_;
  std::shared_ptr<VL3DataProvider3D> dataProvider3D_;
  // The source the 3D provider builds from (not an image).
  std::shared_ptr<VL3DataSource> dataSource3D_;
  std::shared_ptr<VL3StyleUnit2D> styleUnit2D_;
  bool is3D_ = false;
  double size3DScale_ = 1.0;
  // The stored rectangle waits to be fitted by the projected object.
  bool fitsStoredRect_ = false;
  double dHeightMeter_ = -1;
  double hueAngle_ = 0;
  double colorSaturation_ = 1;
  double colorBrightness_ = 0;
  bool colorize_ = false;
  int32_t drawingMode_ = 0;
  std::string title_;
  std::string outsidePicture_;
  bool outsidePictureAllowed_ = false;
  bool cacheValid_ = false;
  // Previews by key ("layerPreview", "touchBar"); the Touch Bar preview is
  // made off the main thread.
  mutable std::mutex previewCacheMutex_;
  std::map<std::string, std::shared_ptr<vl::Image>> previewCache_;
  vl::Observation styleObservation_;
  // 3D style
  std::shared_ptr<VL3StyleUnit3D> styleUnit3D_;
  vl::Observation style3DObservation_;
  void assignStyleUnit3D();
  // The projected object's width and height, or nothing.
  std::optional<vl::Size> projectedObjectSize() const;
  // Once the object projects: the scale that fits it into the stored
  // rectangle, centred there (a rectangle read or set before it projected).
  void fitObjectIntoStoredRect() const;
};

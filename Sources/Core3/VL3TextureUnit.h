#pragma once
// VL3TextureUnit: the texture fill of a 2D style. Holds the texture
// reference, its placement (fit, stretch or tile with scale, angle and
// phase), the key colour the texture's dominant colour is moved to and an
// optional post-effect composition, and stores them. The texture itself is
// loaded lazily by name; a reference that cannot be loaded falls back to the
// library's default vector tile.
//
// Drawing: the texture, recoloured from its dominant colour to the key colour
// (one cached rendering per texture image and key colour), is tiled by the
// image-filter engine, stretched or fitted into the layer's outline (or over
// an image layer's picture, kept only where the picture is opaque).
// Post-effect compositions have no engine here: their bytes are kept and
// stored, and the texture is drawn with its key colour as without one.
#include <mutex>
#include <optional>

#include "Core3/VL3Unit2D.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterImage.h"

namespace vl {
class GraphicsContext;
}

class VL3TextureUnit : public VL3Unit2D {
  VL_OBJECT(VL3TextureUnit, VL3Unit2D)

  struct Keys : VL3Unit2D::Keys {
    VL_KEYS(dataRef, type, textureScale, phase, textureAngle, postEffectPath, applyPostEffect)
  };

 public:
  // Placements ("texture type"); any other value places like stretch.
  enum TextureType : int32_t { kFit = 1, kStretch = 3, kTile = 4 };

  VL3TextureUnit();

  std::string name() const override { return "textureUnit"; }

  // The texture's name or path.
  const std::optional<std::string>& dataRef() const { return dataRef_; }
  // A reference the program or the user chose: an absolute path is read as
  // it is (VLWorkspace::loadImageByUserPath). A different reference drops the
  // loaded texture and the key colour.
  void setDataRef(const std::optional<std::string>& ref);
  // A reference read from a file (a document, preset or pasteboard): looked
  // up only inside the folders (VLWorkspace::loadImageByName). What reading
  // the stored form sets.
  void setStoredDataRef(const std::optional<std::string>& ref);
  bool isStoredDataRef() const { return storedRef_; }
  // The loaded texture, loading it on first use; when the reference cannot
  // be loaded (or there is none), the library's default tile ("abstract_10.pdf"
  // or else the first picture of the vector-tile folder); null when even that
  // is missing. The reference is not changed by the fallback.
  vl::ImagePtr texture();
  // The texture its reference names, loading it on first use; null (instead
  // of the default tile) when the reference cannot be loaded or while the
  // placeholder is shown.
  vl::ImagePtr namedTexture();
  // A picture that awaits the person's permission: the reference is kept but
  // not read, and the texture is the placeholder picture
  // (VL3ImageDataSource::placeholderImage). Not stored.
  bool showsPlaceholder() const { return showsPlaceholder_; }
  void setShowsPlaceholder(bool on);
  // Takes an image as the texture unless it is not new (it has a name equal
  // to the current texture's). A named image becomes the reference; the key
  // colour is kept.
  void setTexture(const vl::ImagePtr& image, const std::optional<std::string>& name = std::nullopt);
  // The library's default tile: its path, "" when none exists.
  static std::string defaultTilePath();
  // The folder searched first for the texture (a document's unpacked files);
  // another folder drops the texture. Not stored.
  const std::string& searchFolder() const { return searchFolder_; }
  void setSearchFolder(const std::string& folder);

  // The key colour, or the texture's dominant colour when none is set; none
  // when neither exists.
  std::optional<vl::Color> keyColor();
  void setKeyColor(const std::optional<vl::Color>& color);
  bool hasOwnKeyColor() const { return keyColor_.has_value(); }

  // Every setter invalidates.
  int32_t type() const { return type_; }
  void setType(int32_t type);
  // Tile scale as held; the tiling multiplies it by the effect scale factor.
  double textureScale() const { return textureScale_; }
  void setTextureScale(double scale);
  vl::Point phase() const { return phase_; }
  void setPhase(vl::Point phase);
  double textureAngle() const { return textureAngle_; }
  void setTextureAngle(double angle);
  // A composition path (string) or composition data, or null.
  const vl::Value& postEffectPath() const { return postEffectPath_; }
  void setPostEffectPath(const vl::Value& pathOrData);
  bool applyPostEffect() const { return applyPostEffect_; }
  void setApplyPostEffect(bool on);

  // Nothing sets it: always the zero size.
  vl::Size patternCellSize() const { return {}; }
  // The key-colour filter (made with the unit).
  const vl::FilterPtr& keyColorFilter() const { return keyColorFilter_; }

  // The texture ready to be painted: recoloured to the key colour, rendered
  // once per image object and key colour. Null for an image with nothing to draw.
  vl::FilterImagePtr _imageAfterFilterForImage(const vl::ImagePtr& image);

  // Fills the layer's outline (rect: where it lies in the current graphics
  // context, scale: pixels per point) with the texture; the clip rectangle is
  // not used. A texture of zero size (or none) is logged and nothing drawn.
  void draw(const vl::Rect& rect, float scale, const vl::Rect& clipRect);

  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 protected:
  std::shared_ptr<VL3Unit> makeInstance() const override { return std::make_shared<VL3TextureUnit>(); }

 private:
  void reportOnce(const std::string& message);
  void assignDataRef(const std::optional<std::string>& ref, bool stored);
  vl::Color dominantColor(const vl::ImagePtr& image);
  void paintTexture(vl::GraphicsContext& context, const vl::Rect& area, float scale);

  std::optional<std::string> dataRef_;
  bool storedRef_ = false;
  bool showsPlaceholder_ = false;
  std::string searchFolder_;
  vl::ImagePtr texture_;
  // The name the texture was loaded or set under ("" for an unnamed image).
  std::string textureName_;
  vl::ImagePtr fallback_;
  std::string fallbackPath_;
  vl::FilterPtr keyColorFilter_;
  // The image the dominant colour was measured on, and that colour.
  vl::ImagePtr appropriateImage_;
  vl::Color appropriateColor_;
  // The recoloured texture, the key colour and image it was made from.
  std::optional<vl::Color> cacheKeyColor_;
  vl::ImagePtr cacheKeyImage_;
  vl::FilterImagePtr colorizedImageCache_;
  std::vector<uint8_t> colorizedPixels_;
  int colorizedWidth_ = 0, colorizedHeight_ = 0;
  std::string lastReport_;
  // The canvas and exports may draw the same unit from two threads.
  std::recursive_mutex mutex_;
  int32_t type_ = kTile;
  double textureScale_ = 1.0;
  vl::Point phase_;
  double textureAngle_ = 0;
  std::optional<vl::Color> keyColor_;
  vl::Value postEffectPath_;
  bool applyPostEffect_ = true;
};

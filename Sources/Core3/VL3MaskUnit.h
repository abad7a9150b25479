#pragma once
// VL3MaskUnit: cuts a layer's fill with a tiled greyscale image, dark parts
// hiding the fill. Holds the mask reference, its tiling (scale, angle, phase)
// and its colour controls, and stores them. The mask's tile scale follows
// the layer's size through the effect scale factor.
//
// In 2D the mask is a lazy image-filter graph: the mask file tiled, cropped
// to the drawing target, colour-adjusted and turned into alpha. For 3D the
// unit paints the adjusted mask into a 1024 x 1024 bitmap, the pixels of the
// engine texture.
#include <OGRE/OgreMatrix4.h>
#include <OGRE/OgreTexture.h>

#include <optional>

#include "ArchiveKeys.h"
#include "Core3/VL3Unit2D.h"
#include "Core3/VLEffectChain.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/FilterImage.h"

namespace Ogre {
class SceneManager;
class Viewport;
}  // namespace Ogre

class VL3MaskUnit : public VL3Unit2D {
  VL_OBJECT(VL3MaskUnit, VL3Unit2D)

  struct Keys : VL3Unit2D::Keys {
    VL_KEYS(isInverse, brightness, contrast, textureScale, textureAngle, phase, dataRef)
    VL_STORED_KEYS(isMask, key_styleIsMask)
  };

 public:
  static constexpr const char* kDefaultDataRef = "Masks/Mask14.jpg";

  VL3MaskUnit();
  ~VL3MaskUnit() override;

  std::string name() const override { return "maskUnit"; }

  // Inverse off, scale 0.5, phase (0, 0), brightness 0, contrast 1; the
  // angle, the reference and the switch stay.
  void resetToDefaults();

  // Every setter invalidates with notification.
  bool isMask() const { return isMask_; }
  void setIsMask(bool on);
  bool isInverse() const { return isInverse_; }
  void setIsInverse(bool on);
  double brightness() const { return brightness_; }
  void setBrightness(double brightness);
  double contrast() const { return contrast_; }
  void setContrast(double contrast);
  // Tile scale as shown; stored divided by the effect scale factor.
  double textureScale() const { return textureScale_ * scaleFactor(); }
  void setTextureScale(double scale);
  double storedTextureScale() const { return textureScale_; }
  double textureAngle() const { return textureAngle_; }
  void setTextureAngle(double angle);
  vl::Point phase() const { return phase_; }
  void setPhase(vl::Point phase);
  // A new reference resets the tiling and colour controls.
  // A reference the program or the user chose: an absolute path is read as it is.
  const std::string& dataRef() const { return dataRef_; }
  void setDataRef(const std::string& ref);
  // A reference read from a file (a document, preset or pasteboard): looked
  // up only inside the folders. What reading the stored form sets.
  void setStoredDataRef(const std::string& ref);
  bool isStoredDataRef() const { return storedRef_; }
  bool isMaskImageValid() const { return isMaskImageValid_ != 0; }

  // The mask picture loaded by name (VLWorkspace::loadImageByName), the
  // search folder first; none (logged) when it is not found, and the next
  // call tries again.
  vl::ImagePtr texture();
  // The file of the mask picture: the search folder's copy, else an
  // absolute reference (a stored one only inside the program's folders), the
  // bundle textures folder or the sandbox "Resources" folder; "" when none
  // exists.
  std::string maskFilePath() const;
  // The folder searched first for the mask picture (a document's unpacked
  // files); another folder drops the loaded picture. Not stored.
  const std::string& searchFolder() const { return searchFolder_; }
  void setSearchFolder(const std::string& folder);

  // A "CIBlendWithMask" filter named "maskUnit", made on first request.
  std::shared_ptr<vl::Filter> filter() const override;

  // The tiled mask for a drawing rectangle rect.origin inside a target of
  // rect.size points, at scale pixels per point: the mask file tiled at the
  // unit's scale, phase and angle and cropped to (0, 0, rect.size * scale).
  // None (logged) when the file is missing or unreadable, or the target or
  // the tile scale is empty. Calibrates the tile scale of an old file once.
  vl::FilterImagePtr plainMaskImageForRect(const vl::Rect& rect, float scale);
  // The tiling, 2D and 3D alike: the mask picture's pixels (y up) to a
  // target's pixels at pixelsPerPoint, for a drawing rectangle whose
  // lower-left corner lies at `origin` and whose centre is `centre` (points):
  // scaled by the tile scale (points per picture pixel), moved by the phase
  // (picture pixels), then turned by the angle (degrees) about the centre.
  static vl::AffineTransform tiling(double tileScale, vl::Point phase, double angle, vl::Point origin, vl::Point centre,
                                    double pixelsPerPoint);
  // The tiled mask, inverted when asked, through the colour controls, with
  // its luminance as alpha: opaque where the mask is light.
  virtual vl::FilterImagePtr maskImageForRect(const vl::Rect& rect, float scale);
  // The engine image of the mask file, loaded once per reference; none when
  // the file is missing or unreadable.
  vl::FilterImagePtr maskFileImage();

  static constexpr int kTextureSize = 1024;
  // The pixels of the 3D mask texture: the mask picture (texture()) inverted
  // when asked and through the colour controls, stretched over a 1024 x 1024
  // premultiplied RGBA bitmap made once per unit. Repainted when the unit is
  // invalid or nothing was painted yet; a missing picture leaves the earlier
  // pixels (transparent when new). Marks the unit valid.
  std::shared_ptr<vl::BitmapImageRep> textureBitmap();

  // The engine texture of the mask ("gradientTexture2" with the unit's own
  // suffix, so that two masked layers keep theirs apart): made at the first
  // call and uploaded from textureBitmap() whenever that was repainted.
  // Null without the engine.
  static constexpr const char* kTextureName = "gradientTexture2";
  Ogre::TexturePtr ogreTexture();
  // How many times the texture was uploaded.
  int textureUploads() const { return textureUploads_; }

  // The 3D chain's mask pass: on with the mask, drawn by the render, its
  // tile scale as shown, phase and angle (the layer's chain adds the
  // rectangle it lies on).
  VLEffectPass maskPass() const;
  // The pass's mask on the page: page points (y up) to the texture's
  // coordinates (rows from the picture's top) of a mask picture of that
  // size, tiled over the pass's rectangle (turned and mirrored with it) as
  // the 2D mask is over the layer's drawing rectangle. None without a tile
  // scale or a picture size.
  static std::optional<Ogre::Matrix4> pagePlacement(const VLEffectPass& pass, vl::Size picture);
  // The size of the picture the texture was painted from (empty before).
  vl::Size pictureSize() const { return pictureSize_; }
  // Hands the pass's mask (the texture and its page placement) to the
  // shadow-blur listener when the viewport's "ShadowBlur" is on, else to the
  // texture-preprocess listener; the other gets none. With the pass off or
  // absent neither gets one. Under the engine lock.
  void applyPass(const VLEffectPass* pass, Ogre::Viewport* viewport);

  vl::Value serialize() const override;
  // Numbers missing from the dictionary read as 0, a missing offset as
  // (0, 0), a missing reference as none. Before build 690 the tile scale is
  // calibrated on the first mask image; from 690 the factor is folded in.
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 protected:
  std::shared_ptr<VL3Unit> makeInstance() const override { return std::make_shared<VL3MaskUnit>(); }

 private:
  void invalidateMaskImage() { isMaskImageValid_ = 0; }
  void dropLoadedImages();
  void reportOnce(const std::string& message);
  void assignDataRef(const std::string& ref, bool stored);
  vl::FilterImagePtr adjustedMask(vl::FilterImagePtr image) const;

  std::string dataRef_ = kDefaultDataRef;
  bool storedRef_ = false;
  std::string searchFolder_;
  vl::ImagePtr texture_;
  bool isMask_ = false;
  bool isInverse_ = false;
  double brightness_ = 0;
  double contrast_ = 1;
  double textureScale_ = 0.5;
  vl::Point phase_;
  double textureAngle_ = 0;
  uint8_t isMaskImageValid_ = 0;
  vl::FilterImagePtr ciCacheImage_;
  // The last failure logged.
  std::string lastReport_;
  std::shared_ptr<vl::BitmapImageRep> bitmap_;
  vl::Size pictureSize_;
  bool bitmapPainted_ = false;
  // Repaints of the bitmap, and the repaint the texture holds.
  int bitmapGeneration_ = 0;
  int uploadedGeneration_ = -1;
  int textureUploads_ = 0;
  Ogre::TexturePtr ogreTexture_;
};

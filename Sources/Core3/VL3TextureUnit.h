#pragma once
// VL3TextureUnit: the texture fill of a 2D style. Holds the texture
// reference, its placement (fit, stretch or tile with scale, angle and
// phase), the key colour the texture's dominant colour is moved to and an
// optional post-effect composition, and stores them. The texture itself is
// loaded lazily by name.
//
// Painting the texture is not done yet: draw() paints nothing (logged once).
#include <optional>

#include "Core3/VL3Unit2D.h"
#include "Platform/Graphics/Image.h"

class VL3TextureUnit : public VL3Unit2D {
  VL_OBJECT(VL3TextureUnit, VL3Unit2D)

 public:
  // Placements ("texture type"); any other value places like stretch.
  enum TextureType : int32_t { kFit = 1, kStretch = 3, kTile = 4 };

  VL3TextureUnit();

  std::string name() const override { return "textureUnit"; }

  // The texture's name or path, as VLWorkspace::loadImageByName takes it.
  const std::optional<std::string>& dataRef() const { return dataRef_; }
  // A different reference drops the loaded texture and the key colour.
  void setDataRef(const std::optional<std::string>& ref);
  // The loaded texture, loading it on first use; null when it cannot be found.
  vl::ImagePtr texture();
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

  // Paints nothing yet.
  void draw(const vl::Rect& rect, float scale, const vl::Rect& clipRect);

  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 protected:
  std::shared_ptr<VL3Unit> makeInstance() const override { return std::make_shared<VL3TextureUnit>(); }

 private:
  std::optional<std::string> dataRef_;
  std::string searchFolder_;
  vl::ImagePtr texture_;
  int32_t type_ = kTile;
  double textureScale_ = 1.0;
  vl::Point phase_;
  double textureAngle_ = 0;
  std::optional<vl::Color> keyColor_;
  vl::Value postEffectPath_;
  bool applyPostEffect_ = true;
};

#pragma once
// VL3Layer: one entry of a document's layer stack: its content source, its
// placement on the page (lower-left origin and size in points, y up), its
// identity (tag, title) and its compositing and colourise values. Every
// property is readable, writable and observable by key.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Core3/Protocols.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Object.h"

class VL3DataSource;

// Meaning of a layer's tag.
enum VL3LayerTag : int64_t {
  VL3LayerTagOrdinary = 0,
  VL3LayerTagBackground = 100,
  VL3LayerTagLightEffects = 101,
  VL3LayerTagImage = 102,
  VL3LayerTagUserLayer = 103,
  VL3LayerTagPlaceholder = 104,
};

class VL3Layer : public vl::Object {
  VL_OBJECT(VL3Layer, vl::Object)

 public:
  VL3Layer() = default;
  ~VL3Layer() override;

  // Enter a display mode.
  void init2D();
  void init3D();
  bool is3D() const { return is3D_; }
  void set3D(bool is3D);

  // The default text layer of a new document: the text "Text" (22 points in
  // 2D, 30 in 3D) as its source, tag 103, a rectangle with a quarter of the
  // page's area in the proportions of the text, centred on the page.
  static std::shared_ptr<VL3Layer> defaultLayer3D(bool is3D, vl::Size docSize);

  const std::shared_ptr<VL3DataSource>& dataSource() const { return dataSource_; }
  void setDataSource(std::shared_ptr<VL3DataSource> source);

  // Placement. A coordinate or dimension whose integer part is above 99998
  // keeps its stored value.
  vl::Point originPoint() const { return originPoint_; }
  void setOriginPoint(vl::Point origin);
  vl::Size size() const { return size_; }
  void setSize(vl::Size size);
  // Stores the origin directly and sets the size, each dimension at least 0.1.
  void setBoundsWithoutBinding(const vl::Rect& rect);
  double angle() const { return angle_; }
  // Stores fmod(angle, 360).
  void setAngle(double angle);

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

  double hueAngle() const { return hueAngle_; }
  void setHueAngle(double hue);
  double colorSaturation() const { return colorSaturation_; }
  void setColorSaturation(double saturation);
  double colorBrightness() const { return colorBrightness_; }
  void setColorBrightness(double brightness);
  bool colorize() const { return colorize_; }
  void setColorize(bool colorize);
  bool isColorized() const { return hueAngle_ != 0 || colorSaturation_ != 1 || colorBrightness_ != 0; }

  // Key-path writes are ignored while the layer is locked; writes by single
  // key (setLocked itself) still work.
  void setValueForKeyPath(const vl::Value& value, std::string_view keyPath) override;

 private:
  int64_t tag_ = 0;
  double angle_ = 0;
  bool visible_ = true;
  double opacity_ = 1.0;
  bool locked_ = false;
  std::shared_ptr<VL3DataSource> dataSource_;
  vl::Point originPoint_;
  vl::Size size_;
  bool is3D_ = false;
  double hueAngle_ = 0;
  double colorSaturation_ = 1;
  double colorBrightness_ = 0;
  bool colorize_ = false;
  std::string title_;
};

#pragma once
// VL3ShapeDataSource: a shape layer's content (source type 1): a VLShape and
// its two parameters (FLT_MAX: the shape has no such parameter). The outline
// is made for the requested size. A source read from a dictionary holding
// "path" keeps that outline as a fixed placeholder and never regenerates it.
#include <memory>

#include "ArchiveKeys.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VLShape.h"

class VL3ShapeDataSource : public VL3DataSource {
  VL_OBJECT(VL3ShapeDataSource, VL3DataSource)

  struct Keys : VL3DataSource::Keys {
    VL_STORED_KEYS(shape, key_shape)
  };

 public:
  VL3ShapeDataSource() = default;
  explicit VL3ShapeDataSource(std::shared_ptr<VLShape> shape) { setShape(std::move(shape)); }

  static std::shared_ptr<VL3ShapeDataSource> initWithShape(std::shared_ptr<VLShape> shape);

  int sourceType() const override { return Shape; }

  const std::shared_ptr<VLShape>& shape() const { return shape_; }
  // Another shape: takes it with its type's default parameters and invalidates.
  void setShape(std::shared_ptr<VLShape> shape);

  double param1() const override { return param1_; }
  double param2() const override { return param2_; }
  // Store the value, clamped to the shapes' range (the missing-parameter
  // marker stays; not a number is refused), and invalidate.
  void setParam1(double value) override;
  void setParam2(double value) override;
  bool isParam1Enabled() const override;
  bool isParam2Enabled() const override;

  // The base entries plus "shape", "shape param 1" and "shape param 2".
  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 protected:
  void updateCache() override;
  std::shared_ptr<VL3DataSource> makeInstance() const override { return std::make_shared<VL3ShapeDataSource>(); }

 private:
  void setDefaultParameters(int type);

  std::shared_ptr<VLShape> shape_;
  double param1_ = 0;
  double param2_ = 0;
};

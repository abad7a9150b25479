#pragma once
// VL3DataSource: the content of a layer before any warp or style. The base
// class is the plain outline source (source type 3); subclasses answer their
// own type. Invalidating a source tells the observers of "cacheValid" and
// posts "VL3DataSourceChangedNotificationName" with the source as object.
#include <memory>

#include "Core3/Protocols.h"
#include "Platform/Foundation/Object.h"

inline constexpr const char* VL3DataSourceChangedNotificationName = "VL3DataSourceChangedNotificationName";

class VL3DataSource : public vl::Object, public ICacheValidation, public ISerializable {
  VL_OBJECT(VL3DataSource, vl::Object)

 public:
  enum SourceType : int { Text = 0, Shape = 1, Image = 2, Plain = 3 };

  VL3DataSource() = default;
  ~VL3DataSource() override = default;

  virtual int sourceType() const { return Plain; }
  virtual bool isEmpty() const { return false; }
  virtual bool isTextSource() const { return false; }
  virtual bool isImageSource() const { return false; }
  virtual double oneStringHeightAspect() const { return 1.0; }

  bool isPlaceholderForBezierPath() const { return isPlaceholderForBezierPath_; }

  // Width and height of the bounds of the source's outlines; zero without outlines.
  virtual vl::Size outlineBoundsSize() const { return {}; }

  bool isCacheValid() const override { return cacheValid_; }
  void setCacheValid(bool valid) override;
  void setCacheInvalidate() override;
  void setCacheInvalidateNoKVO() override { cacheValid_ = false; }

  // {"layer source type": sourceType()}.
  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 protected:
  bool isPlaceholderForBezierPath_ = false;

 private:
  bool cacheValid_ = false;
};

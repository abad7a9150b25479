#pragma once
// VLBezierPathArray: the outline of one layer, an ordered list of paths plus
// an optional bound path (the frame that warps deform with the outlines).
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/BezierPath.h"

namespace Procedural {
class MultiShape;
}

class VLBezierPathArray : public vl::Object {
  VL_OBJECT(VLBezierPathArray, vl::Object)

 public:
  using PathPtr = std::shared_ptr<vl::BezierPath>;

  VLBezierPathArray() = default;
  explicit VLBezierPathArray(size_t capacity) { mainArray_.reserve(capacity); }

  static std::shared_ptr<VLBezierPathArray> bezierPathArrayWithPath(const PathPtr& path);
  static std::shared_ptr<VLBezierPathArray> bezierPathArrayWithPath(const vl::BezierPath& path);
  static std::shared_ptr<VLBezierPathArray> emptyBezierArray();

  size_t count() const { return mainArray_.size(); }
  const PathPtr& objectAtIndex(size_t index) const { return mainArray_.at(index); }
  // Appends the path; a missing one is refused and logged.
  void addObject(const PathPtr& path);
  void addObject(const vl::BezierPath& path) { addObject(std::make_shared<vl::BezierPath>(path)); }
  // The list itself; callers may append to it directly.
  std::vector<PathPtr>& array() { return mainArray_; }
  const std::vector<PathPtr>& array() const { return mainArray_; }
  std::vector<PathPtr>& mainArray() { return mainArray_; }

  // Deep copy; the bound path is copied only when one is stored.
  std::shared_ptr<VLBezierPathArray> copy() const;

  vl::Rect bounds() const;
  // All paths appended into one new path; none for an empty array.
  PathPtr unionPath() const;
  void restructureInOneElement();

  // Made from the current bounds on first request.
  const PathPtr& boundPath();
  bool hasStoredBoundPath() const { return static_cast<bool>(boundPath_); }
  void setBoundPath(const PathPtr& path);

  void transformUsingAffineTransform(const vl::AffineTransform& t);
  void translateToZero();
  void translateForScale(double factor);
  void transformToFitInRect(const vl::Rect& rect);
  void divideSelf();
  std::shared_ptr<VLBezierPathArray> divide() const;

  // Same number of paths, equal pairwise; the bound paths are not compared.
  bool isEqualTo(const VLBezierPathArray& other) const;
  bool isEqual(const vl::Object& other) const override;
  size_t hash() const;
  std::string description() const;
  size_t countElementsTotal() const;

  vl::Value saveData() const;
  void loadData(const vl::Value& data);

  // Outline sets for the mesher and simplified outlines.
  Procedural::MultiShape multiShape() const;
  std::vector<Procedural::MultiShape> multiShapes() const;
  std::shared_ptr<VLBezierPathArray> simplify() const;

 private:
  std::vector<PathPtr> mainArray_;
  PathPtr boundPath_;
};

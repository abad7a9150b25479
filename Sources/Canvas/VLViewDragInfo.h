#pragma once
// VLViewDragInfo: the state of the canvas's current mouse gesture, emptied
// when the gesture ends. A plain struct rather than a value dictionary: the
// mouse handler writes it, the overlay drawing reads "type", "status",
// "beginPoint", "endPoint" and "rotateCenter".
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Geometry.h"

class VLDot;

struct VLViewDragInfo {
  // Values of `type`.
  static constexpr const char* typeResize = "resize";
  static constexpr const char* typeDragRotate = "dragRotate";
  static constexpr const char* typeDragSpline = "dragSpline";
  static constexpr const char* typeDragRotate3D = "dragRotate3D";
  static constexpr const char* typeDragLayer = "dragLayer";
  static constexpr const char* typeDragSelection = "dragSelection";
  // Values of `status`.
  static constexpr const char* statusStart = "start";
  static constexpr const char* statusContinue = "continue";

  std::string type;    // empty: no gesture
  std::string status;  // empty, "start" or "continue"
  std::shared_ptr<VLDot> startDot;
  bool isFlipX = false;
  bool isFlipY = false;
  std::optional<vl::Point> rotateCenter;
  std::optional<double> shiftedAngle;
  std::optional<vl::Point> mouseToDotVector;
  std::optional<vl::Point> beginPoint;
  std::optional<vl::Point> endPoint;
  bool wasChangedSelection = false;

  bool isEmpty() const { return type.empty(); }
  bool is(const char* t) const { return type == t; }
  bool hasStatus(const char* s) const { return status == s; }
  void clear() { *this = VLViewDragInfo(); }
};

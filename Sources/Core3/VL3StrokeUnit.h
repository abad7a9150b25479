#pragma once
// VL3StrokeUnit: any number of strokes around a 2D layer's outline drawn as
// concentric bands. Stroke 0 lies next to the outline and each further
// stroke outside the one before: the last is stroked widest (the sum of all
// widths) and every earlier one narrower on top of it, so each shows a band of
// half its width once the fill covers the inner halves.
//
// A stroke description is a dictionary {"color": colour, "width": width
// divided by the effect scale factor, "strokeStyle": dash style}. The
// inspector edits the list through whole-list operations that answer a new
// list, so that each change is one undoable value.
#include <array>
#include <optional>

#include "Core3/VL3Unit2D.h"

namespace vl {
class BezierPath;
class GraphicsContext;
}  // namespace vl

class VL3StrokeUnit : public VL3Unit2D {
  VL_OBJECT(VL3StrokeUnit, VL3Unit2D)

  struct Keys : VL3Unit2D::Keys {
    VL_KEYS(isStroke, strokeList, selectedStrokeIndex, countStroke, fullWidth)
  };

 public:
  // Dash styles ("strokeStyle").
  enum StrokeStyle : int32_t { kSolid = 0, kLongDash = 1, kDots = 2, kDashDot = 3 };
  using LineDash = std::array<double, 4>;

  VL3StrokeUnit();

  std::string name() const override { return "strokeUnit"; }

  // --- the list ---
  const vl::Array& strokeList() const { return strokeList_; }
  // Nothing for a list equal to the current one; otherwise keeps it (each
  // entry made a dictionary) and invalidates.
  void setStrokeList(const vl::Array& list);
  size_t countStroke() const { return strokeList_.size(); }
  // The description at the index; an empty dictionary outside the list.
  const vl::Dictionary& strokeAtIndex(size_t index) const;
  void setStroke(const vl::Dictionary& description, size_t index);
  void addStroke(const vl::Dictionary& description);
  void insertStroke(const vl::Dictionary& description, size_t index);
  void removeStrokeAtIndex(size_t index);

  bool isStroke() const { return isStroke_; }
  // Acts only on a change.
  void setIsStroke(bool on);

  // Sum of the widths as shown.
  double fullWidth() const;
  // Multiplies every shown width by the factor.
  void allParametresScale(double factor);
  // Width as shown; stored divided by the effect scale factor.
  void setWidthStroke(double width, size_t index);
  double widthStrokeForIndex(size_t index) const;
  void setStrokeColor(const vl::Color& color, size_t index);
  std::optional<vl::Color> strokeColorForIndex(size_t index) const;
  void setStrokeStyle(int32_t style, size_t index);
  int32_t strokeStyleForIndex(size_t index) const;

  // The row the inspector shows selected; not stored, no invalidation.
  size_t selectedStrokeIndex() const { return selectedStrokeIndex_; }
  void setSelectedStrokeIndex(size_t index);

  // Reference diagonal of strokes read from files before build 690 (0 or
  // below: none).
  double widthEtalon() const { return widthEtalon_; }

  // The dash pattern of a style scaled for a stroke of the given width as
  // drawn (which holds the effect scale factor): each length times width / 2,
  // so that dashes grow with the layer as the width does. None for a style
  // outside 0 to 3.
  std::optional<LineDash> createLineDashAtIndex(int32_t style, double strokeWidth) const;
  // The unscaled pattern of a style; none outside 0 to 3.
  static std::optional<LineDash> lineDashAtIndex(int32_t style);

  // Keeps the provider and invalidates with notification.
  void assignDataProvider(std::shared_ptr<VL3DataProvider2D> provider) override;

  // --- descriptions ---
  static vl::Dictionary strokeWithColor(const vl::Color& color, double width);
  // Black, width 1 / factor.
  static vl::Dictionary defaultStrokeDesc1(double factor);
  // Device grey 0.73, width 1 / factor.
  static vl::Dictionary defaultStrokeDesc2(double factor);
  static vl::Array copyStrokeList(const vl::Array& list);

  // --- whole-list operations (the unit is left unchanged) ---
  // A copy of stroke i when it exists, else the grey (odd count) or black
  // (even count) default showing width 1; always solid.
  vl::Dictionary defaultStrokeDescForModIndex(size_t index) const;
  vl::Array strokeListWithWidth(double width, size_t index) const;
  vl::Array strokeListAddStrokeDesc(const vl::Dictionary& description) const;
  // The unit's own list when the number is outside it.
  vl::Array strokeListMinusStrokeDescOfNum(size_t number) const;

  // --- drawing ---
  // Strokes the data provider's outline for the rectangle's size (the
  // rectangle itself for an image provider) into the current graphics
  // context. The clip rectangle is unused.
  void draw(const vl::Rect& rect, float scale, const vl::Rect& clipRect);
  // Strokes the outline (in the drawing rectangle's coordinates) into the
  // context with the transform p -> scale x (p + rect.origin).
  void drawOutline(vl::GraphicsContext& context, const vl::BezierPath& outline, const vl::Rect& rect, float scale);

  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;
  // The list with every colour in its archived form, and back.
  vl::Array _archivedStrokeList() const;
  static vl::Array _unarchivedStrokeList(const vl::Value& list);

  // The most strokes a unit keeps; more are left out (logged).
  static constexpr size_t kMaxStrokeCount = 256;

  static constexpr const char* kColorKey = "color";
  static constexpr const char* kWidthKey = "width";
  static constexpr const char* kStyleKey = "strokeStyle";

 protected:
  std::shared_ptr<VL3Unit> makeInstance() const override { return std::make_shared<VL3StrokeUnit>(); }

 private:
  vl::Dictionary* mutableStroke(size_t index);
  // With a reference diagonal, the factor becomes the rectangle's diagonal
  // over it.
  void applyWidthEtalon(const vl::Rect& rect);
  void listChanged();
  // The list cut to kMaxStrokeCount entries, every width within the limit.
  static vl::Array limitedList(vl::Array list);
  // Whether one more stroke may be added (logged when not).
  bool hasRoomForStroke() const;
  double storedWidth(size_t index) const;

  bool isStroke_ = false;
  vl::Array strokeList_;
  size_t selectedStrokeIndex_ = 0;
  double widthEtalon_ = -1;
};

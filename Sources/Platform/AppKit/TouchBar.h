#pragma once
// TouchBar: a model of a Touch Bar (this platform has no such bar): the
// identifiers of its default items and a maker that answers the item for an
// identifier, as the bar's delegate does. Programs build their items with it
// and tests read them; nothing is shown.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vl {

struct TouchBarItem {
  enum class Kind { Popover, Button, Slider, Scrubber, SegmentedControl, Group, Label, SharingPicker };
  std::string identifier;
  Kind kind = Kind::Button;
  std::string title;   // button title, label text
  std::string image;   // collapsed image of a pop-over, or a button's image
  std::string action;  // the action a button or control sends
  int visibilityPriority = 0;
  std::string keyEquivalent;
  double width = 0;  // 0: natural
  // A pop-over's bar.
  std::vector<std::string> popoverItemIdentifiers;
  // A group's items.
  std::vector<TouchBarItem> groupItems;
  // A slider.
  double minValue = 0, maxValue = 0, value = 0;
  std::string minimumValueImage, maximumValueImage;
  // A segmented control.
  std::vector<std::string> segmentLabels;
  int selectedSegment = -1;
};

class TouchBar {
 public:
  static constexpr const char* FlexibleSpace = "NSTouchBarItemIdentifierFlexibleSpace";
  static constexpr const char* FixedSpaceLarge = "NSTouchBarItemIdentifierFixedSpaceLarge";

  using ItemMaker = std::function<std::optional<TouchBarItem>(const std::string& identifier)>;
  TouchBar(std::vector<std::string> defaultItemIdentifiers, ItemMaker maker)
      : defaultItemIdentifiers_(std::move(defaultItemIdentifiers)), maker_(std::move(maker)) {}

  const std::vector<std::string>& defaultItemIdentifiers() const { return defaultItemIdentifiers_; }
  // The delegate's item; none for the spaces and for identifiers it does not know.
  std::optional<TouchBarItem> itemForIdentifier(const std::string& identifier) const;
  static bool isSpace(const std::string& identifier);

 private:
  std::vector<std::string> defaultItemIdentifiers_;
  ItemMaker maker_;
};

}  // namespace vl

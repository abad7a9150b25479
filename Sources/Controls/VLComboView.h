#pragma once
// VLComboView: the inspector accordion. One section per added item: a
// 34-point header and the item's content view in a scroll area. Exactly one
// section is expanded; the others show only their headers, stacked from the
// top, and a blank view fills the space below the last. Clicking a header
// expands its section with a 0.25-second animation; every layout posts
// "VLAnimationDidFinish" (object: the accordion's window) when its animation
// group ends, and expanding a section posts "VLComboViewItemSelectionDidChange"
// (object: the accordion, userInfo {"identifier"}).
//
// A content view whose vertical size policy is Expanding is height-sizable:
// expanded, it takes all the height the headers leave; any other takes its
// natural height, clipped to the room left.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "Controls/VLComboViewItem.h"

class QAbstractButton;
class QParallelAnimationGroup;
class QScrollArea;
class VLComboControlView;

class QAbstractScrollArea;

class VLComboView : public QWidget {
 public:
  struct Keys {
    static constexpr const char* identifier = "identifier";
  };
  static constexpr int kSwitchTag = 101;
  static constexpr int kPresetTag = 102;
  static constexpr int kAnimationMilliseconds = 250;
  // Gives the scroll area the sections' scrollers, which lie over the
  // viewport, so content laid out for the column's whole width stays whole.
  static void useOverlayScrollers(QAbstractScrollArea* area);

  // One section.
  struct Section {
    VLComboControlView* controlView = nullptr;
    QWidget* controlViewContainer = nullptr;
    QScrollArea* collectionView = nullptr;
    QRect collectionViewRect;  // the content's frame when added
    QString title;
    QString identifier;
    QAbstractButton* controlCheckButton = nullptr;
    bool heightSizable = false;
    std::optional<bool> isAdvancedViewState;
    std::shared_ptr<vl::ValueBinding> switchBinding;
  };
  // Frames of a layout in widget coordinates.
  struct Frames {
    std::vector<QRect> headers;
    std::vector<QRect> contents;  // height 0 for collapsed sections
    QRect blankSpace;
  };

  explicit VLComboView(QWidget* parent = nullptr);
  ~VLComboView() override;

  // A null item is ignored. The item's content view goes into the section's
  // scroll area until the sections are cleared.
  void addComboViewItem(const std::shared_ptr<VLComboViewItem>& item);
  // Removes every section; the content views survive, without a parent, for
  // their owner to add again or delete.
  void clearCollection();

  void setVisibleViewIndex(size_t index, bool animate);
  void setVisibleIndex(size_t index) { visibleIndex_ = index; }
  size_t getVisibleIndex() const { return visibleIndex_; }
  int indexOfViewItemWithIdentifier(const QString& identifier) const;
  // Null at or beyond the count and while the section's advanced view is on.
  const Section* collectionItemAtIndex(size_t index) const;
  size_t collectionViewCount() const { return sections_.size(); }
  std::optional<QStringList> visibleIdentifiers() const;
  VLComboControlView* controlViewAtPoint(QPoint point) const;
  QSize controlViewSize() const;

  // The height an open section of its own height takes: its content's
  // height now (a controller may build the content after it was added), at
  // least the content's minimum height.
  static int naturalHeight(const Section& section);
  // The frames a layout gives for the current sections and size.
  Frames layoutFrames() const;
  void layoutCollectionWithAnimation(bool animate);
  bool isAnimating() const;

  void toggleAdvancedViewForItemIdentifier(const QString& identifier);
  void toggleAdvancedView(int tag);
  bool isInnerHighlightMode() const { return innerHighlight_; }
  void setInnerHighlightMode(bool on);
  QWidget* blankSpaceBackgroundView() const { return blank_; }
  const std::vector<Section>& sections() const { return sections_; }

  // The switch's key path for a section identifier; empty for none.
  static std::string switchKeyPathForIdentifier(const QString& identifier);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finishAnimation();

  std::vector<Section> sections_;
  size_t visibleIndex_ = 0;
  QWidget* blank_ = nullptr;
  QPointer<QParallelAnimationGroup> group_;
  bool innerHighlight_ = false;
};

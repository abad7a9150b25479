/*
 * Builds the accordion's sections and places them by hand, without a Qt layout. A click, a key or
 * a caller reaches setVisibleViewIndex, which stores the index, sets the header states and starts
 * a layout; layoutFrames computes the rectangles from the widget's size and that index, and
 * layoutCollectionWithAnimation applies them. Adding, clearing and resizing run the same layout
 * without a fade. One animation group at a time times the layout, and a running one is brought to
 * its end before the next begins.
 */
#include "Controls/VLComboView.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "Controls/QEFPopUpImageView.h"
#include "Controls/VLComboControlView.h"
#include "VLNotifications.h"
#include "Controls/VLControlsDrawing.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSharpScrollView.h"
#include "Controls/VLSwitchButton.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VelloraColorAdditions.h"


namespace {

constexpr int kHeader = VLComboControlView::kHeight;

// The sections' scrollers lie over their content instead of narrowing it:
// the content is laid out for the column's whole width.
class OverlayScrollersStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // Scroll areas ask this hint whether their bars float over the viewport or take width from it;
    // other hints go to the base style.
    if (hint == QStyle::SH_ScrollBar_Transient) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

QStyle* overlayScrollersStyle() {
  // Kept for the process: widgets do not own a style set on them.
  static QPointer<QStyle> style;
  if (!style) style = new OverlayScrollersStyle;
  return style;
}

void setBackground(QWidget* w, const QColor& c) {
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, c);
  w->setPalette(palette);
  // Without this a plain child widget would not paint its palette's window colour.
  w->setAutoFillBackground(true);
}

// Reuses the widget's opacity effect or installs one, which replaces an effect of another kind
// because a widget holds a single effect. The opacity is set to 1 since Qt starts a new effect at
// 0.7.
QGraphicsOpacityEffect* opacityOf(QWidget* w) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(1);
    w->setGraphicsEffect(effect);
  }
  return effect;
}

}  // namespace

VLComboView::VLComboView(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Inspector"));
  blank_ = new QWidget(this);
  blank_->setObjectName("blankSpaceBackgroundView");
  setBackground(blank_, VLSkin::qColor(VelloraColorAdditions::sharpContentViewColor()));
  blank_->setGeometry(0, 0, 32, 32);
}

VLComboView::~VLComboView() {
  // Stopping part-way does not emit finished, so a view being destroyed posts no end-of-layout
  // notification.
  if (group_) group_->stop();
}

// The match is exact and case-sensitive. A switch whose identifier has no path here still sends
// its target's action, but gets no binding.
std::string VLComboView::switchKeyPathForIdentifier(const QString& identifier) {
  if (identifier == "FILL") return "selectedLayersController.selection.styleUnit2D.isFill";
  if (identifier == "STROKE") return "selectedLayersController.selection.styleUnit2D.strokeUnit.isStroke";
  if (identifier == "MASK") return "selectedLayersController.selection.styleUnit2D.maskUnit.isMask";
  if (identifier == "MASK-3D") return "selectedLayersController.selection.styleUnit3D.maskUnit.isMask";
  return {};
}

void VLComboView::addComboViewItem(const std::shared_ptr<VLComboViewItem>& item) {
  if (!item) return;
  QWidget* content = item->collectionView();
  // A section without a view gets an empty one, so the code below can rely on a content widget.
  if (!content) content = new QWidget();
  const int index = static_cast<int>(sections_.size());
  const int w = width();

  Section s;
  s.title = item->title();
  s.identifier = item->identifier();
  s.heightSizable = content->sizePolicy().verticalPolicy() == QSizePolicy::Expanding;

  auto* container = new QWidget(this);
  container->setGeometry(0, 0, w, kHeader);
  auto* header = new VLComboControlView(s.title, container);
  header->setGeometry(0, 0, w, kHeader);
  header->setInnerHighlightMode(innerHighlight_);
  // The tag is the section's index and is what clicks and keys read back. It stays right because
  // sections are only appended or all removed together.
  header->setTag(index);
  const auto& target = item->target();
  if (item->hasEffectPreview()) {
    auto* preset = new QEFPopUpImageView(tr("Preset"));
    preset->setAccessibleName(tr("%1 preset").arg(s.title));
    preset->setProperty("tag", kPresetTag);
    preset->setProperty("representedObject", s.identifier);
    // Set up before the header takes the button, because the header measures the button's text
    // when placing it.
    if (target && target->setUpPresetButton) target->setUpPresetButton(preset);
    header->addEffectPreviewButton(preset);
  }
  if (item->hasCheckButton()) {
    auto* toggle = new VLSwitchButton();
    toggle->setAccessibleName(tr("%1 on").arg(s.title));
    toggle->setProperty("tag", kSwitchTag);
    header->addSwitchButton(toggle);
    s.controlCheckButton = toggle;
    // The action is copied into the connection, so it does not depend on the item or target
    // staying alive, and the connection goes when the toggle does.
    if (target && target->action)
      connect(toggle, &VLSwitchButton::clicked, toggle, [action = target->action, toggle] { action(toggle); });
    const std::string keyPath = switchKeyPathForIdentifier(s.identifier);
    if (target && target->windowController && !keyPath.empty())
      s.switchBinding = std::make_shared<vl::ValueBinding>(toggle, target->windowController, keyPath, target->undoManager);
  }
  header->setActivate([this, header] { setVisibleViewIndex(static_cast<size_t>(header->tag()), true); });
  container->installEventFilter(this);
  header->installEventFilter(this);

  s.collectionViewRect = QRect(0, 0, w, content->height());
  content->resize(w, content->height());
  setBackground(content, VLSkin::qColor(VelloraColorAdditions::comboPanelBackgroundColor()));
  auto* scroll = new VLSharpScrollView(this);
  useOverlayScrollers(scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A height-sizable content is stretched by the scroll area to fill it; another keeps its own
  // height and has its width adjusted during layout.
  scroll->setWidgetResizable(s.heightSizable);
  scroll->setWidget(content);
  content->show();  // a content view made without a parent starts hidden
  scroll->setGeometry(s.collectionViewRect);
  // Starts hidden, which the layout takes as the sign that a section is newly opened and needs its
  // opacity set.
  scroll->hide();
  if (index > 0) header->setDrawTopLine(true);

  s.controlView = header;
  s.controlViewContainer = container;
  s.collectionView = scroll;
  // Headers above everything, contents below everything.
  container->raise();
  scroll->lower();
  // Lowered after the scroll area, so the blank view ends up beneath that too.
  blank_->lower();
  container->show();
  sections_.push_back(std::move(s));
  // Runs after the push, since the frames are computed from sections_. With the initial visible
  // index 0, the first section added is laid out open.
  layoutCollectionWithAnimation(false);
}

void VLComboView::clearCollection() {
  // Ends the fade while its target still exists; the views it animates are deleted below.
  finishAnimation();
  for (Section& s : sections_) {
    // The binding was made on the switch, so it is released before the container takes the switch
    // down with it.
    s.switchBinding.reset();
    // The content views belong to whoever filled the accordion: they are handed back, unparented.
    if (QWidget* content = s.collectionView->takeWidget()) {
      content->hide();
      content->setParent(nullptr);
    }
    delete s.controlViewContainer;
    delete s.collectionView;
  }
  sections_.clear();
  // With no sections left, the blank view takes the whole area. The visible index is kept, so
  // after refilling, the section at the same position opens.
  layoutCollectionWithAnimation(false);
}

// An index at or past the count collapses everything and posts no selection change. Choosing the
// section already open runs the layout and posts again.
void VLComboView::setVisibleViewIndex(size_t index, bool animate) {
  // States change before the layout because setState(0) recomputes the header's colour and would
  // overwrite the one the layout gives the open section.
  for (Section& s : sections_) s.controlView->setState(0);
  visibleIndex_ = index;
  if (const Section* s = collectionItemAtIndex(index)) s->controlView->setState(1);
  layoutCollectionWithAnimation(animate);
  if (index < sections_.size())
    vl::NotificationCenter::defaultCenter().postNotification(
        VLComboViewItemSelectionDidChangeNotification, this,
        vl::Value(vl::Dictionary{{Keys::identifier, vl::Value(sections_[index].identifier.toStdString())}}));
}

int VLComboView::indexOfViewItemWithIdentifier(const QString& identifier) const {
  for (size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].identifier == identifier) return static_cast<int>(i);
  // With duplicate identifiers the first section wins; -1 means none matched.
  return -1;
}

const VLComboView::Section* VLComboView::collectionItemAtIndex(size_t index) const {
  if (index >= sections_.size()) return nullptr;
  const Section& s = sections_[index];
  if (s.isAdvancedViewState.value_or(false)) return nullptr;
  return &s;
}

std::optional<QStringList> VLComboView::visibleIdentifiers() const {
  if (visibleIndex_ >= sections_.size()) return std::nullopt;
  return QStringList{sections_[visibleIndex_].identifier};
}

VLComboControlView* VLComboView::controlViewAtPoint(QPoint point) const {
  for (const Section& s : sections_)
    if (s.controlViewContainer->geometry().contains(point)) return s.controlView;
  return nullptr;
}

QSize VLComboView::controlViewSize() const {
  return QSize(parentWidget() ? parentWidget()->width() : width(), kHeader);
}

int VLComboView::naturalHeight(const Section& section) {
  const QWidget* view = section.collectionView ? section.collectionView->widget() : nullptr;
  if (!view) return section.collectionViewRect.height();
  // A content 120 high with a minimum of 150 counts as 150.
  return std::max(view->height(), view->minimumHeight());
}

// Headers keep their full height and the open content gets at most what they leave. At height 400
// with three sections and the second open, 102 goes to headers: a natural height of 150 puts the
// content at y 68, the third header at 218 and a blank of 148 at 252. A natural height of 500 is
// cut to 298, the third header moves to 366 and the blank has height 0.
VLComboView::Frames VLComboView::layoutFrames() const {
  Frames f;
  const int H = height();
  const int W = width();
  const int n = static_cast<int>(sections_.size());
  const int headers = kHeader * n;
  int top = H;  // measured upwards from the bottom edge
  for (int i = 0; i < n; ++i) {
    const Section& s = sections_[static_cast<size_t>(i)];
    int h = 0;
    if (static_cast<size_t>(i) == visibleIndex_) {
      h = s.heightSizable ? H - headers : naturalHeight(s);
      h = std::min(h, 60000);
      if (headers + h > H) h = H - headers;
      // Headers alone can exceed the height, making the room negative; the content then gets 0.
      h = std::max(h, 0);
    }
    top -= kHeader;
    f.headers.push_back(QRect(0, H - top - kHeader, W, kHeader));
    top -= h;
    f.contents.push_back(QRect(0, H - top - h, W, h));
  }
  // At height 80 three headers end 22 below the bottom edge, so top is -22 here and the blank must
  // be held at 0.
  top = std::max(0, top);
  f.blankSpace = QRect(0, H - top, W, top);
  return f;
}

bool VLComboView::isAnimating() const { return group_ && group_->state() == QAbstractAnimation::Running; }

void VLComboView::finishAnimation() {
  // A running layout ends at once (posting its notification) before a new one starts.
  if (isAnimating()) group_->setCurrentTime(group_->totalDuration());
}

// Every frame is placed at once, so that no control is ever shown outside
// the accordion half-way through a layout; the opened section fades in and
// the layout ends (posting its notification) after the animation's time.
void VLComboView::layoutCollectionWithAnimation(bool animate) {
  // Jumping to the end runs the old finished handler synchronously. That has to happen before the
  // new fade is set up, or the handler would strip the opacity effect the new group is animating.
  finishAnimation();
  const Frames f = layoutFrames();
  auto* group = new QParallelAnimationGroup(this);
  auto animateProperty = [group](QObject* target, const char* property, const QVariant& to) {
    auto* a = new QPropertyAnimation(target, property, group);
    a->setDuration(kAnimationMilliseconds);
    a->setEasingCurve(QEasingCurve::InOutQuad);
    // No start value is given, so the animation begins from the property's value when the group
    // starts; opacity and geometry must be set before then.
    a->setEndValue(to);
    group->addAnimation(a);
  };
  QPointer<QScrollArea> shown;
  for (size_t i = 0; i < sections_.size(); ++i) {
    Section& s = sections_[i];
    QScrollArea* scroll = s.collectionView;
    const QRect content = f.contents[i];
    // A content of its own height follows the accordion's width.
    if (QWidget* view = scroll->widget(); view && !s.heightSizable && content.width() > 0 && view->width() != content.width())
      view->resize(content.width(), view->height());
    if (i == visibleIndex_) {
      // A section already shown at full opacity has nothing to fade in.
      if (scroll->isHidden() || scroll->graphicsEffect()) {
        // Without a fade the opacity runs from 1 to 1: nothing changes on screen, but the group
        // still times the end of the layout.
        if (scroll->isHidden()) opacityOf(scroll)->setOpacity(animate ? 0.0 : 1.0);
        animateProperty(opacityOf(scroll), "opacity", 1.0);
        shown = scroll;
      }
      // The scroller shows only while the content is clipped; a height-sizable
      // content is clipped below the height its controls need.
      const int needed = s.heightSizable && scroll->widget()
                             ? std::max(scroll->widget()->minimumHeight(), scroll->widget()->minimumSizeHint().height())
                             : naturalHeight(s);
      // A natural height of 500 in a frame of 298 allows the scroller; one of 150 in a frame of
      // 150 turns it off.
      scroll->setVerticalScrollBarPolicy(content.height() < needed ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      scroll->setGeometry(content);
      scroll->show();
      const QColor open = VLSkin::qColor(VelloraColorAdditions::contentPanelBackgroundColor());
      s.controlView->setBackgroundColor(open);
      setBackground(scroll, open);
      // A layout returns the open section to its top, including one caused by a resize.
      scroll->verticalScrollBar()->setValue(0);
    } else {
      scroll->hide();
      s.controlView->setBackgroundColor(s.controlView->collectionItemBackgroundColor());
      setBackground(scroll, VLSkin::qColor(VelloraColorAdditions::comboPanelBackgroundColor()));
      // Only the position follows the frame. Taking its zero height would squeeze a height-sizable
      // content while it is hidden.
      scroll->setGeometry(QRect(content.topLeft(), scroll->size()));
    }
    s.controlViewContainer->setGeometry(f.headers[i]);
    // The container has no layout of its own, so the header is resized explicitly, which also
    // makes it place its buttons again.
    s.controlView->resize(f.headers[i].size());
  }
  blank_->setGeometry(f.blankSpace);
  blank_->show();
  // The layout's time, also when nothing fades.
  animateProperty(blank_, "geometry", f.blankSpace);
  // The window is noted when the layout starts; should it be destroyed before the end, the
  // notification carries null.
  QPointer<QWidget> notified = window();
  connect(group, &QAbstractAnimation::finished, this, [shown, notified, group] {
    // Faded in: drawn directly again, without the opacity effect.
    if (shown) shown->setGraphicsEffect(nullptr);
    vl::NotificationCenter::defaultCenter().postNotification(VLAnimationDidFinishNotification,
                                                             notified.data());
    // Deleted later because this handler runs inside the group's own signal.
    group->deleteLater();
  });
  group_ = group;
  group->start();
}

// An unset flag counts as off, so the first toggle turns it on. While on, collectionItemAtIndex
// returns null for the section. No frames change here.
void VLComboView::toggleAdvancedViewForItemIdentifier(const QString& identifier) {
  const int index = indexOfViewItemWithIdentifier(identifier);
  if (index < 0) return;
  Section& s = sections_[static_cast<size_t>(index)];
  const bool was = s.isAdvancedViewState.value_or(false);
  s.isAdvancedViewState = !was;
  if (!was) s.controlView->setState(0);
}

void VLComboView::toggleAdvancedView(int tag) {
  // The tag is a section index; the negative test comes first because the cast would turn it into
  // a huge number.
  if (tag < 0 || static_cast<size_t>(tag) >= sections_.size()) return;
  toggleAdvancedViewForItemIdentifier(sections_[static_cast<size_t>(tag)].identifier);
}

void VLComboView::setInnerHighlightMode(bool on) {
  innerHighlight_ = on;
  update();
}

void VLComboView::resizeEvent(QResizeEvent*) { layoutCollectionWithAnimation(false); }

// Looks up the header under the release point, not the one pressed: pressing the first header and
// releasing over the third opens the third. A release over no header is left to the default
// handling.
bool VLComboView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && mouse->button() == Qt::LeftButton) {
      const QPoint point = widget->mapTo(this, mouse->position().toPoint());
      if (VLComboControlView* header = controlViewAtPoint(point)) {
        setVisibleViewIndex(static_cast<size_t>(header->tag()), true);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void VLComboView::useOverlayScrollers(QAbstractScrollArea* area) {
  // The area's style picks the overlay scroller class; the scrollers' own
  // style decides that they lie over the viewport.
  area->setStyle(overlayScrollersStyle());
  for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) bar->setStyle(overlayScrollersStyle());
}

/*
 * Keeps the tabs of a stacked widget filled and started. A tab change runs in two steps: the will
 * step builds the page's library controller on first need and lays its view into the page, and the
 * did step starts the icon or finder controller and stores the index in the user defaults. Both
 * steps are reached from selectTabAtIndex and from the stack's own change signal, and
 * lastWillSelect_ keeps the first step from running twice for one change.
 */
#include "Window/VLContentSourceController.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "Browsers/VLFinderSourceController.h"
#include "Browsers/VLIconController.h"
#include "Browsers/VLTemplatesController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLNotifications.h"
#include "Window/VLWindowController.h"

namespace {

QString identifierOf(const QWidget* page) { return page ? page->property("identifier").toString() : QString(); }

// The view fills the page.
void fillPage(QWidget* page, QWidget* view) {
  auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
  if (!layout) {
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  // willSelect comes here on each showing of a library tab, so a view already placed in this page
  // must not be added again.
  if (view->parentWidget() == page && layout->indexOf(view) >= 0) return;
  layout->addWidget(view);
  view->show();
}

}  // namespace

VLContentSourceController::VLContentSourceController(VLWindowController* windowController, QStackedWidget* tabView,
                                                     QWidget* layersView)
    : QObject(tabView), windowController_(windowController), tabView_(tabView), layersView_(layersView) {
  templatesObservation_ = vl::NotificationCenter::defaultCenter().addObserver(
      VLTemplatesContentDidChangedNotification, nullptr, [this](const vl::Notification&) { templatesContentDidChange(); });
  connect(tabView_, &QStackedWidget::currentChanged, this, [this](int index) {
    // A change made straight on the stack arrives here unprepared, so the will step runs now.
    // After selectTabAtIndex(2), lastWillSelect_ is already 2 and just the did step follows.
    if (lastWillSelect_ != index) willSelect(index);
    didSelect(index);
  });
}

VLContentSourceController::~VLContentSourceController() = default;

VLIconController* VLContentSourceController::iconController() const { return iconController_.data(); }
VLFinderSourceController* VLContentSourceController::finderSourceController() const {
  return finderSourceController_.data();
}
VLTemplatesController* VLContentSourceController::templatesController() const { return templatesController_.data(); }

QWidget* VLContentSourceController::page(int index) const {
  return index >= 0 && index < tabView_->count() ? tabView_->widget(index) : nullptr;
}

void VLContentSourceController::addContentView(QWidget* view, const QString& identifier) {
  for (int i = 0; i < tabView_->count(); ++i)
    if (identifierOf(tabView_->widget(i)) == identifier) {
      fillPage(tabView_->widget(i), view);
      return;
    }
  VLLog("Can't find tab view item with identifier %s", identifier.toUtf8().constData());
}

void VLContentSourceController::selectTabAtIndex(int index) {
  if (!page(index)) return;
  willSelect(index);
  // QStackedWidget emits nothing when the index stays the same, so the did step is called by hand
  // for the current tab.
  if (tabView_->currentIndex() == index)
    didSelect(index);
  else
    tabView_->setCurrentIndex(index);
}

void VLContentSourceController::willSelect(int index) {
  lastWillSelect_ = index;
  const QString identifier = identifierOf(page(index));
  if (identifier == QLatin1String(TemplatesIdentifier)) {
    if (!templatesController_) {
      // The controller goes away with its page; the QPointer then reads null and the next showing
      // builds a new one.
      templatesController_ = new VLTemplatesController(page(index));
      templatesController_->setWindowController(windowController_);
    }
    fillPage(page(index), templatesController_->view());
  } else if (identifier == QLatin1String(IconsIdentifier)) {
    if (!iconController_) {
      iconController_ = new VLIconController(page(index));
      iconController_->setWindowController(windowController_);
    }
    if (iconController_->view()) fillPage(page(index), iconController_->view());
  } else if (identifier == QLatin1String(FinderIdentifier)) {
    // Made without the window controller: it reaches the document through its window.
    if (!finderSourceController_) finderSourceController_ = new VLFinderSourceController(page(index));
    fillPage(page(index), finderSourceController_->view());
  } else if (identifier == QLatin1String(LayersIdentifier)) {
    // The layers panel fills its tab (it is the page itself).
    if (layersView_ && layersView_ != page(index)) fillPage(page(index), layersView_);
  }
}

void VLContentSourceController::didSelect(int index) {
  // Back to -1, so that a later change to this same index, made straight on the stack, is prepared
  // again.
  lastWillSelect_ = -1;
  shownIndex_ = index;
  const QString identifier = identifierOf(page(index));
  if (identifier == QLatin1String(IconsIdentifier) && iconController_) iconController_->start();
  if (identifier == QLatin1String(FinderIdentifier) && finderSourceController_) finderSourceController_->start();
  // An emptied stack reports -1, which has no page, so the remembered index stays as it was.
  if (page(index)) vl::UserDefaults::standardUserDefaults().setInteger(index, kRecentContentSourceIndexKey);
}

void VLContentSourceController::templatesContentDidChange() {
  if (templatesController_) templatesController_->updateControls();
}

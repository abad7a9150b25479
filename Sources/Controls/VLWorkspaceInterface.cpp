/*
 * Swaps two views in a container, either by animated opacity or at once, and builds the export
 * menu. A fade runs on its own after animateViews returns: an animation group owned by the
 * container drives one opacity effect per view, and its finished signal does the clean-up, posts
 * the notification and then calls the delegate.
 */
#include "Controls/VLWorkspaceInterface.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VLEnvironment.h"
#include "VLNotifications.h"

namespace VLWorkspaceInterface {

namespace {

QWidget* lastChildWidget(QWidget* container) {
  if (!container) return nullptr;
  const QObjectList& children = container->children();
  // Qt keeps child widgets in stacking order, so the search from the end finds the topmost one;
  // children that are not widgets, such as layouts, are passed over.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (auto* w = qobject_cast<QWidget*>(*it)) return w;
  return nullptr;
}

QString localized(const char* key) {
  return QString::fromStdString(VLEnvironment::appBundle().localizedString(key));
}

QAction* addCommand(QMenu* menu, const QString& title, const char* action) {
  QAction* item = menu->addAction(title);
  item->setProperty("action", QString::fromLatin1(action));
  return item;
}

// The view owns the effect, and setting it deletes the effect the view had before. The animation
// belongs to the parent given here.
QPropertyAnimation* fade(QWidget* view, double from, double to, int ms, QObject* parent) {
  auto* effect = new QGraphicsOpacityEffect(view);
  effect->setOpacity(from);
  view->setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", parent);
  animation->setDuration(ms);
  animation->setStartValue(from);
  animation->setEndValue(to);
  return animation;
}

}  // namespace

// Only the address matters, as an identity to compare with; the value is not read.
const void* animationNotificationObject() {
  static const char tag = 0;
  return &tag;
}

bool animateViews(QWidget* container, QWidget* srcView, QWidget* dstView, AnimationDelegate delegate,
                  const vl::Value& userInfo) {
  if (!srcView) srcView = lastChildWidget(container);
  if (!srcView || !dstView || srcView == dstView || !container) return false;
  if (!dstView->parentWidget()) {
    dstView->setParent(container);
    dstView->setGeometry(container->rect());
  }
  dstView->show();
  // A duration of 0.25 becomes 250 milliseconds.
  const int ms = static_cast<int>(VLEnvironment::defaultAnimationDuration() * 1000);
  auto* group = new QParallelAnimationGroup(container);
  group->addAnimation(fade(srcView, 1.0, 0.0, ms, group));
  group->addAnimation(fade(dstView, 0.0, 1.0, ms, group));
  // Either view may be deleted while the fade runs; its guarded pointer is then null and its
  // clean-up is skipped.
  QPointer<QWidget> hidden(srcView), shown(dstView);
  // The group is also the context of the connection: if the container is deleted during the fade,
  // the group goes with it and neither notification nor delegate follows.
  QObject::connect(group, &QAbstractAnimation::finished, group, [group, hidden, shown, delegate, userInfo] {
    if (hidden) {
      hidden->hide();
      hidden->setGraphicsEffect(nullptr);
      if (hidden->parentWidget()) hidden->setParent(nullptr);
    }
    if (shown) shown->setGraphicsEffect(nullptr);  // fully opaque
    vl::NotificationCenter::defaultCenter().postNotification(VLAnimationDidFinishNotification,
                                                             animationNotificationObject());
    if (delegate) delegate(userInfo);
    // Deleted later because the group is still emitting the signal that runs this code.
    group->deleteLater();
  });
  group->start();
  return true;
}

void toggleViews(QWidget* container, QWidget* srcView, QWidget* dstView, bool resizeSubviews) {
  if (!container || !dstView) return;
  if (!srcView) srcView = lastChildWidget(container);
  if (srcView && srcView != dstView) {
    srcView->hide();
    srcView->setParent(nullptr);
  }
  if (dstView->parentWidget() != container) dstView->setParent(container);
  if (resizeSubviews) dstView->setGeometry(container->rect());
  // An opacity effect left on the view would keep it partly transparent.
  dstView->setGraphicsEffect(nullptr);
  dstView->show();
}

QMenu* shareServiceMenu(const std::vector<SharingService>& services) {
  auto* menu = new QMenu(QStringLiteral("Export To Menu"));
  addCommand(menu, localized("Copy to Clipboard"), "copyDocument:");
  addCommand(menu, localized("Export to File..."), "saveDocumentTo:");
  if (!services.empty()) {
    // The menu is the parent of the submenu and deletes it; addMenu() alone does not take
    // ownership.
    auto* share = new QMenu(localized("Share"), menu);
    for (const SharingService& service : services) {
      QAction* item = addCommand(share, service.title, "shareUsingService:");
      item->setIcon(service.icon);
    }
    menu->addMenu(share);
  }
  return menu;
}

}  // namespace VLWorkspaceInterface

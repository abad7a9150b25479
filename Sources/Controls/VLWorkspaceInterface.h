#pragma once
// The workspace's interface services: the cross-fade and the plain swap of two
// views in a container (panels and inspectors), and the share menu of the
// document window.
#include <QIcon>
#include <QString>

#include <functional>
#include <vector>

#include "Platform/Foundation/Value.h"

class QMenu;
class QWidget;

namespace VLWorkspaceInterface {

// Called with the user info when a cross-fade has finished.
using AnimationDelegate = std::function<void(const vl::Value& userInfo)>;

// The object "VLAnimationDidFinish" is posted with.
const void* animationNotificationObject();

// Fades srcView (none: the container's last child widget) out and dstView in
// over VLEnvironment::defaultAnimationDuration(); dstView is added to the
// container with its bounds when it has no parent. Afterwards srcView is
// hidden and taken out of its parent (the caller keeps it), "VLAnimationDidFinish"
// is posted and the delegate is called. Nothing happens when either view is
// missing or they are the same view. Answers whether a fade started.
bool animateViews(QWidget* container, QWidget* srcView, QWidget* dstView, AnimationDelegate delegate = nullptr,
                  const vl::Value& userInfo = vl::Value());
// The same swap at once: srcView (none: the last child) leaves its parent,
// dstView joins the container, shown, with the container's bounds when resizing.
void toggleViews(QWidget* container, QWidget* srcView, QWidget* dstView, bool resizeSubviews = true);

// A sharing service the desktop offers for images.
struct SharingService {
  QString title;
  QIcon icon;
};
// "Export To Menu": "Copy to Clipboard" (its "action" property "copyDocument:"),
// "Export to File..." ("saveDocumentTo:") and, when services are given, a
// "Share" submenu with one item per service ("shareUsingService:", found by
// its title). The caller owns the menu.
QMenu* shareServiceMenu(const std::vector<SharingService>& services = {});

}  // namespace VLWorkspaceInterface

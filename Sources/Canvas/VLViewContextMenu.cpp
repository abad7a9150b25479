/*
 * Builds the canvas's shared menu once, brings its items up to date before each showing and sends
 * a chosen command back to the canvas the menu was opened on. popUp reads the clipboard, validates
 * the items against the selection, records the canvas in target() and only then shows the menu. A
 * triggered item looks that canvas up again and calls performContextAction, which offers the
 * command to the window's hook first. An action's object name ties it to its rule in validateItem,
 * while the temporary picture items carry a property by which they are found and removed again.
 */
#include "Canvas/VLViewContextMenu.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

#include "ArchiveKeys.h"
#include "Canvas/VLView.h"
#include "Canvas/VLViewDragDestination.h"
#include "Canvas/VLViewPasteboard.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

namespace VLViewContextMenu {
namespace {

struct MenuEntry {
  const char* title;  // localized key; null for a separator
  const char* action;
  int tag;
};

// Table order is display order. The four combine items share one action name, so only the tag
// tells the receiver which operation was chosen.
constexpr MenuEntry kItems[] = {
    {"Remove", Actions::removeLayerFromMenu, -1},
    {"Duplicate", Actions::duplicateLayerFromPopUpMenu, -1},
    {nullptr, nullptr, 0},
    {"Convert 2D/3D", Actions::convertLayer2D3D, 0},
    {nullptr, nullptr, 0},
    {"Union", Actions::combineLayersAction, CombineUnion},
    {"Subtract", Actions::combineLayersAction, CombineDifference},
    {"Intersect", Actions::combineLayersAction, CombineIntersection},
    {"Exclude", Actions::combineLayersAction, CombineExclusiveOr},
    {nullptr, nullptr, 0},
    {"Copy Style", Actions::copyStyle, 0},
    {"Paste Style", Actions::applyStyle, 0},
    {nullptr, nullptr, 0},
    {"Split into Letters", Actions::splitIntoLetters, 0},
    {"Edit", Actions::editSelectedLayer, 0},
};

// The menu outlives the canvases. QPointer becomes null when its view is destroyed, so an item
// triggered after that does nothing.
QPointer<VLView>& target() {
  static QPointer<VLView> view;
  return view;
}

QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key, "")); }

// The items of the waiting-picture section carry this property.
constexpr const char* kPictureItem = "outsidePictureItem";

// QMenu::actions() returns a list by value, so removing actions does not disturb the loop. The
// permanent items lack the property, which then reads as false, and they stay.
void removePictureItems(QMenu* menu) {
  for (QAction* action : menu->actions())
    if (action->property(kPictureItem).toBool()) {
      menu->removeAction(action);
      // Deletion waits for the event loop, so an action still delivering its signal is not freed
      // in the middle of it.
      action->deleteLater();
    }
}

void addPictureItems(QMenu* menu, const VL3Layer& layer) {
  // The separator is marked as well; otherwise one would be left behind after every removal.
  menu->addSeparator()->setProperty(kPictureItem, true);
  const QString path = QString::fromStdString(layer.outsidePicturePath());
  QAction* info = menu->addAction(QStringLiteral("Picture not read: %1").arg(path));
  info->setObjectName(QString::fromLatin1(Actions::outsidePicturePath));
  info->setToolTip(path);
  info->setEnabled(false);
  info->setProperty(kPictureItem, true);
  for (const auto& [title, name] : {std::pair{"Allow Picture", Actions::allowOutsidePicture},
                                    std::pair{"Locate Picture...", Actions::locateOutsidePicture}}) {
    QAction* action = menu->addAction(QString::fromLatin1(title));
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(path);
    action->setProperty(kPictureItem, true);
    const std::string command = name;
    QObject::connect(action, &QAction::triggered, [command] {
      if (VLView* view = target().data()) view->performContextAction(command, 0);
    });
  }
}

}  // namespace

QMenu* popUpMenu() {
  // Kept for the life of the process: a widget cannot outlive the
  // application object, so it is never destroyed.
  static QMenu* menu = [] {
    auto* m = new QMenu();
    m->setObjectName(QStringLiteral("VLViewContextMenu"));
    m->setAccessibleName(QStringLiteral("Canvas Context Menu"));
    // After the chosen item has run.
    QObject::connect(m, &QMenu::aboutToHide, m, [m] { QMetaObject::invokeMethod(m, [m] { removePictureItems(m); }, Qt::QueuedConnection); });
    for (const MenuEntry& entry : kItems) {
      if (!entry.title) {
        m->addSeparator();
        continue;
      }
      QAction* action = m->addAction(localized(entry.title));
      action->setObjectName(QString::fromLatin1(entry.action));
      // Also stored as data so the tag can be read from the action itself; the handler below uses
      // its own captured copy.
      action->setData(entry.tag);
      const std::string name = entry.action;
      const int tag = entry.tag;
      QObject::connect(action, &QAction::triggered, [name, tag] {
        if (VLView* view = target().data()) view->performContextAction(name, tag);
      });
    }
    return m;
  }();
  return menu;
}

// hasLayerType turns true as soon as the format is present. On each later failure firstLayerIs3D
// stays empty, which validateItem reads as "kind unknown", not as 2D.
PasteboardState pasteboardState(const QMimeData* data) {
  PasteboardState state;
  if (!data) return state;
  const QString mime = VLViewPasteboard::mimeType(VLViewPasteboard::VelloraLayerPboardType);
  if (!data->hasFormat(mime)) return state;
  state.hasLayerType = true;
  const QByteArray bytes = data->data(mime);
  // Checked before parsing, so an oversized payload costs no property-list read.
  if (bytes.size() > VLViewPasteboard::kMaxPayloadBytes) {
    VLLog("The clipboard's layer data (%lld bytes) is too large to read", static_cast<long long>(bytes.size()));
    return state;
  }
  std::string error;
  const vl::Value list =
      vl::PropertyList::read(vl::Data(bytes.begin(), bytes.end()), nullptr, &error);
  if (list.isNull()) {
    VLLog("The clipboard's layer data does not read: %s", error.c_str());
    return state;
  }
  if (list.isArray() && list.count() > 0 && list.at(0).isDictionary())
    state.firstLayerIs3D = list.at(0)[key_is3D].boolValue();
  return state;
}

bool canBeSplittedIntoLetters(const VL3Layer& layer) { return layer.canBeSplittedIntoLetters(); }

// Starts from a disabled state with no title, so an action name without a rule here comes back
// disabled.
ItemState validateItem(const std::string& action, const std::vector<std::shared_ptr<VL3Layer>>& selected,
                       const PasteboardState& pasteboard) {
  ItemState state;
  const std::shared_ptr<VL3Layer> first = selected.empty() ? nullptr : selected.front();
  if (action == Actions::removeLayerFromMenu || action == Actions::duplicateLayerFromPopUpMenu ||
      action == Actions::editSelectedLayer || action == Actions::copyStyle) {
    state.enabled = first != nullptr;
  } else if (action == Actions::convertLayer2D3D) {
    const bool is3D = first && first->is3D();
    state.title = localized(is3D ? "Convert 2D" : "Convert 3D");
    const bool isImage = first && first->dataSource() && first->dataSource()->isImageSource();
    // A 3D layer can always go back to 2D; a 2D layer is refused only when its data source is an
    // image.
    state.enabled = first && (is3D || !isImage);
  } else if (action == Actions::combineLayersAction) {
    size_t count2D = 0;
    for (const auto& layer : selected)
      if (layer && !layer->is3D()) ++count2D;
    // 3D layers are passed over and do not block the command: two 2D layers and one 3D layer count
    // 2 and enable it, one 2D and two 3D count 1 and do not.
    state.enabled = count2D > 1;
  } else if (action == Actions::applyStyle) {
    // A clipboard layer of known kind must match the first selected layer; an unknown kind is let
    // through.
    state.enabled = first && pasteboard.hasLayerType &&
                    (!pasteboard.firstLayerIs3D || *pasteboard.firstLayerIs3D == first->is3D());
  } else if (action == Actions::splitIntoLetters) {
    state.enabled = first && canBeSplittedIntoLetters(*first);
  }
  return state;
}

void validate(const std::vector<std::shared_ptr<VL3Layer>>& selected, const PasteboardState& pasteboard) {
  // Old picture items go first, so repeated calls do not stack them. New ones are added after the
  // loop because validateItem has no rule for their names and would disable them.
  removePictureItems(popUpMenu());
  for (QAction* action : popUpMenu()->actions()) {
    if (action->isSeparator()) continue;
    const ItemState state = validateItem(action->objectName().toStdString(), selected, pasteboard);
    action->setEnabled(state.enabled);
    if (!state.title.isEmpty()) action->setText(state.title);
  }
  if (!selected.empty() && selected.front() && selected.front()->isAwaitingPicturePermission())
    addPictureItems(popUpMenu(), *selected.front());
}

void popUp(VLView& view, const QPoint& globalPosition) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  validate(view.selectedLayers(), pasteboardState(clipboard ? clipboard->mimeData() : nullptr));
  // Must be set before the menu appears. popup() returns at once and the items fire later, so the
  // target is left in place afterwards.
  target() = &view;
  popUpMenu()->popup(globalPosition);
}

VLView* targetView() { return target().data(); }

}  // namespace VLViewContextMenu

void VLView::performContextAction(const std::string& action, int tag) {
  // The window answers the commands; without one the canvas removes on its own.
  if (hooks_.performAction && hooks_.performAction(action, tag)) return;
  // Reached without a hook or when the hook answers false. Removal is the one command carried out
  // here; the others are only logged.
  if (action == VLViewContextMenu::Actions::removeLayerFromMenu) {
    deleteSelectedLayers();
    return;
  }
  VLLog("No window answers the canvas command %s (tag %d)", action.c_str(), tag);
}

void VLView::contextMenuEvent(QContextMenuEvent* event) {
  VLViewContextMenu::popUp(*this, event->globalPos());
  event->accept();
}

/*
 * Gives helpers for Qt widgets and the vl controls that keep no state of their own between calls.
 * Lookups walk the items or cells in order and stop at the first match, and the pop-up selection
 * functions build on those lookups. Most pointer arguments of the pop-up, matrix, menu and window
 * helpers may be null, which yields an empty result or no action.
 */
#include "Controls/VelloraInterfaceAdditions.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollArea>
#include <QScreen>
#include <QToolTip>
#include <QWidget>

#include "Platform/AppKit/Matrix.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Platform/Graphics/BezierPath.h"

namespace VelloraInterfaceAdditions {

// The event must be a QHelpEvent, since the cast is not checked. The tip is looked up in the
// view's coordinates but shown at the global position.
bool showCellToolTip(QWidget* view, QEvent* event, const CellToolTip& tipAt) {
  auto* help = static_cast<QHelpEvent*>(event);
  const QString tip = tipAt(help->pos());
  if (!tip.isEmpty())
    QToolTip::showText(help->globalPos(), tip, view);
  else
    QToolTip::hideText();
  return true;
}

QScrollArea* transparentVerticalScrollArea(QWidget* parent, QWidget* content) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content keeps the size it has, so whoever fills it must also resize it.
  scroll->setWidgetResizable(false);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  scroll->setAutoFillBackground(false);
  content->setAutoFillBackground(false);  // setWidget turned it on
  return scroll;
}

QPainterPath painterPath(const vl::BezierPath& path) {
  const auto qp = [](vl::Point p) { return QPointF(p.x, p.y); };
  QPainterPath out;
  for (const auto& e : path.elements()) switch (e.type) {
      case vl::PathElement::MoveTo:
        out.moveTo(qp(e.points[0]));
        break;
      case vl::PathElement::LineTo:
        out.lineTo(qp(e.points[0]));
        break;
      // The first two points are the control points, the third is the end of the curve.
      case vl::PathElement::CurveTo:
        out.cubicTo(qp(e.points[0]), qp(e.points[1]), qp(e.points[2]));
        break;
      case vl::PathElement::ClosePath:
        out.closeSubpath();
        break;
    }
  out.setFillRule(path.windingRule() == vl::WindingRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  return out;
}


void selectItemWithRepresentedObject(vl::PopUpButton* popUp, const QVariant& object) {
  if (!popUp) return;
  popUp->selectItem(itemWithRepresentedString(popUp, object));
}

QAction* itemWithRepresentedString(const vl::PopUpButton* popUp, const QVariant& object) {
  if (!popUp) return nullptr;
  // Items without a represented object are left out, so an invalid object finds nothing.
  for (QAction* item : popUp->itemArray())
    if (!item->isSeparator() && item->data().isValid() && item->data() == object) return item;
  return nullptr;
}

void removeItemsWithTitles(vl::PopUpButton* popUp, const QStringList& titles) {
  if (!popUp) return;
  for (QAction* item : popUp->itemArray())
    if (!item->isSeparator() && titles.contains(item->text())) popUp->removeItem(item);
  popUp->synchronizeTitleAndSelectedItem();
}

void selectItemWithRepresentedObject(QComboBox* popUp, const QVariant& object) {
  if (popUp) popUp->setCurrentIndex(itemWithRepresentedString(popUp, object));
}

int itemWithRepresentedString(const QComboBox* popUp, const QVariant& object) {
  // An item without data returns an invalid variant, which would equal an invalid object; refusing
  // that object here prevents the false match.
  if (!popUp || !object.isValid()) return -1;
  for (int i = 0; i < popUp->count(); ++i)
    if (popUp->itemData(i) == object) return i;
  return -1;
}

void removeItemsWithTitles(QComboBox* popUp, const QStringList& titles) {
  if (!popUp) return;
  // Runs backwards because a removal shifts the later items: after removing index 1 of three, the
  // last item moves from 2 to 1, where a forward loop would miss it.
  for (int i = popUp->count() - 1; i >= 0; --i)
    if (titles.contains(popUp->itemText(i))) popUp->removeItem(i);
}

QAbstractButton* cellByTitle(const vl::Matrix* matrix, const QString& title) {
  if (!matrix) return nullptr;
  for (QAbstractButton* cell : matrix->cells())
    if (cell->text() == title) return cell;
  return nullptr;
}

QAbstractButton* cellWithRepresentedString(const vl::Matrix* matrix, const QString& string) {
  if (!matrix || string.isEmpty()) return nullptr;
  for (QAbstractButton* cell : matrix->cells()) {
    const QVariant object = vl::Matrix::representedObject(cell);
    // The type is tested first so that a cell representing the number 5 does not match the string
    // "5".
    if (object.typeId() == QMetaType::QString && object.toString() == string) return cell;
  }
  return nullptr;
}

QRect frameOfCell(const vl::Matrix* matrix, const QAbstractButton* cell) {
  if (!matrix || !cell) return QRect(0, 0, 0, 0);
  for (QAbstractButton* c : matrix->cells())
    if (c == cell) return cell->geometry();
  return QRect(0, 0, 0, 0);
}

// The item gets an invalid represented object.
QAction* addItemWithTitle(QMenu* menu, const QString& title, int tag) {
  return addItemWithTitle(menu, title, QVariant(), tag);
}

QAction* addItemWithTitle(QMenu* menu, const QString& title, const QVariant& representedObject, int tag) {
  if (!menu) return nullptr;
  QAction* item = menu->addAction(title);
  item->setData(representedObject);
  vl::setTag(item, tag);
  return item;
}

// Copies the state of the items as it is now; later changes to a source's text, icon or enabled
// state do not reach its copy. Triggering a copy triggers its source, and that link ends when the
// source is deleted. Submenus are copied by recursion into new menus owned by the menu they are
// added to.
void appendMenu(QMenu* menu, const QMenu* other) {
  if (!menu || !other || menu == other) return;
  for (QAction* source : other->actions()) {
    if (source->isSeparator()) {
      menu->addSeparator();
      continue;
    }
    QAction* item = nullptr;
    if (QMenu* sub = source->menu()) {
      auto* copy = new QMenu(sub->title(), menu);
      appendMenu(copy, sub);
      item = menu->addMenu(copy);
    } else {
      item = menu->addAction(source->text());
    }
    item->setIcon(source->icon());
    item->setData(source->data());
    item->setEnabled(source->isEnabled());
    item->setCheckable(source->isCheckable());
    item->setChecked(source->isChecked());
    item->setShortcut(source->shortcut());
    item->setToolTip(source->toolTip());
    vl::setTag(item, vl::tagOf(source));
    // The copy does what the original does.
    QObject::connect(item, &QAction::triggered, source, &QAction::trigger);
  }
}

void positionFromPoint(QWidget* window, QPoint point) {
  if (!window) return;
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  // The frame size is used because move() places the window with its frame.
  const QSize size = window->frameGeometry().size();
  int x = point.x(), y = point.y();
  if (screen) {
    const QRect visible = screen->availableGeometry();
    // These edges lie one past the last pixel, unlike QRect::right() and bottom(). With a right
    // edge of 1920, a window 400 wide asked to x = 1700 is moved to 1520.
    const int right = visible.x() + visible.width(), bottom = visible.y() + visible.height();
    if (x < visible.x()) x = visible.x();
    else if (x + size.width() > right) x = right - size.width();
    if (y + size.height() > bottom) y = bottom - size.height();
  }
  window->move(x, y);
}

namespace {
// A view goes in before its children. Dialogs and other windows parented to a view are child
// objects too, so they are listed as well.
void collect(QWidget* view, std::vector<QWidget*>& out) {
  out.push_back(view);
  for (QObject* child : view->children())
    if (auto* w = qobject_cast<QWidget*>(child)) collect(w, out);
}
}  // namespace

std::vector<QWidget*> allSubviews(QWidget* view) {
  std::vector<QWidget*> out;
  if (view) collect(view, out);
  return out;
}

}  // namespace VelloraInterfaceAdditions

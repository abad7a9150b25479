#pragma once
// Small operations on interface objects: finding and selecting pop-up items
// and matrix cells by represented object or title, building and joining
// menus, placing a window inside its screen and listing a view's subtree.
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QAbstractButton;
class QAction;
class QComboBox;
class QEvent;
class QMenu;
class QScrollArea;
class QWidget;

namespace vl {
class BezierPath;
class Matrix;
class PopUpButton;
}  // namespace vl

namespace VelloraInterfaceAdditions {

// The outline as a painter path, with its winding rule.
QPainterPath painterPath(const vl::BezierPath& path);

// A frameless scroll area in the parent that scrolls the content vertically
// and lets the parent's background show through it.
QScrollArea* transparentVerticalScrollArea(QWidget* parent, QWidget* content);

// A grid's tool tip event: the tip of the cell under the event's point, if
// any (empty hides the tip). The event is handled either way.
using CellToolTip = std::function<QString(QPoint point)>;
bool showCellToolTip(QWidget* view, QEvent* event, const CellToolTip& tipAt);

// Pop-ups: the item whose represented object equals the object is selected;
// with no such item none is.
void selectItemWithRepresentedObject(vl::PopUpButton* popUp, const QVariant& object);
QAction* itemWithRepresentedString(const vl::PopUpButton* popUp, const QVariant& object);
// Removes every top-level item titled with one of the titles; the shown title
// follows the selection.
void removeItemsWithTitles(vl::PopUpButton* popUp, const QStringList& titles);
void selectItemWithRepresentedObject(QComboBox* popUp, const QVariant& object);
// The index of the item, -1 for none.
int itemWithRepresentedString(const QComboBox* popUp, const QVariant& object);
void removeItemsWithTitles(QComboBox* popUp, const QStringList& titles);

// Matrices: the first cell, row by row, with the title / a string represented
// object equal to the argument (null for none or an empty argument); a
// cell's frame in the matrix, the zero rectangle for a cell of another one.
QAbstractButton* cellByTitle(const vl::Matrix* matrix, const QString& title);
QAbstractButton* cellWithRepresentedString(const vl::Matrix* matrix, const QString& string);
QRect frameOfCell(const vl::Matrix* matrix, const QAbstractButton* cell);

// Menus: a new item at the end (no action) with the title, object and tag.
QAction* addItemWithTitle(QMenu* menu, const QString& title, int tag);
QAction* addItemWithTitle(QMenu* menu, const QString& title, const QVariant& representedObject, int tag);
// Appends a copy of every item of other (submenus copied too), in order.
void appendMenu(QMenu* menu, const QMenu* other);

inline double effectiveScreenScale() { return 1.0; }
// Moves the window so that its top-left corner is at the point (screen
// coordinates), kept inside its screen's available area on the left, right
// and bottom; the top is not limited.
void positionFromPoint(QWidget* window, QPoint point);
// The view followed by all its descendant widgets, depth first, in order.
std::vector<QWidget*> allSubviews(QWidget* view);

}  // namespace VelloraInterfaceAdditions

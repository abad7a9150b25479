/*
 * Drives the application's widgets with synthetic mouse and keyboard events and turns what cannot
 * be done into gtest failures, which do not stop the story. A widget is found by its spoken name
 * among the shown ones and handed to an action such as click, drag or type. These actions first
 * call use, which measures how much of the widget can be seen and keeps any shortfall in problems_
 * until takeProblems collects it. The choosers for menus, lists and dialogs are built on those
 * actions and on waitFor, which keeps the event loop running while it waits for the interface to
 * catch up.
 */
#include "Stories/Support/Person.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <sstream>

#include "Controls/VLSlider.h"

namespace story {

namespace {

// Reduces a label to the words read on screen: "&Open\tCtrl+O" becomes "Open". Every ampersand
// goes, so a title to compare with must hold none.
QString plain(QString text) {
  text.remove(QLatin1Char('&'));
  const int tab = text.indexOf(QLatin1Char('\t'));
  if (tab >= 0) text.truncate(tab);
  return text.trimmed();
}

// A negative x stands for "no point given" and yields the centre; y is not looked at.
QPoint centreOr(QWidget* widget, QPoint at) { return at.x() < 0 ? widget->rect().center() : at; }

// A press in a window that is not active activates it first, as the
// window manager does on a click.
void activate(QWidget* widget) {
  QWidget* window = widget->window();
  if (window->isActiveWindow() || (window->windowType() == Qt::Popup)) return;
  // Activation is a request that the window system answers later, so the press waits up to a
  // second for it and goes ahead even when it was not granted.
  window->activateWindow();
  waitFor([window] { return window->isActiveWindow(); }, 1000);
}

// The widget a real press at the point reaches: the deepest shown child
// there (a text view's viewport, say), and the point in its coordinates.
QWidget* receiverAt(QWidget* widget, QPoint& at) {
  QWidget* child = widget->childAt(at);
  // With no child under the point the widget itself takes the press, and the point stays in its
  // coordinates.
  if (!child || child->isWindow()) return widget;
  at = child->mapFrom(widget, at);
  return child;
}

// Walks the tree depth first. A hidden widget ends the descent with its whole subtree, and child
// windows are left out because visibleWindows lists them on their own.
void collect(QWidget* root, const QString& name, std::vector<QWidget*>& found) {
  if (!root->isVisible()) return;
  if (spokenName(root) == name) found.push_back(root);
  for (QObject* child : root->children())
    if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) collect(widget, name, found);
}

// Plain windows and popups pass as well as dialogs, so a caller has to rule out menus and the
// windows that were open before.
bool isDialogLike(QWidget* window) {
  if (!window->isVisible() || !window->isWindow()) return false;
  const Qt::WindowType type = window->windowType();
  return type == Qt::Dialog || type == Qt::Sheet || type == Qt::Popup || type == Qt::Tool ||
         type == Qt::Window || qobject_cast<QDialog*>(window);
}

QString describeWidget(QWidget* widget) {
  QString name = spokenName(widget);
  if (name.isEmpty()) name = widget->objectName();
  return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), name);
}

}  // namespace

// An accessible name set on the widget wins and is returned as it is. Otherwise the text comes
// from Qt's accessibility interface and is reduced by plain, since it may be taken from a label
// with a mnemonic. Null gives an empty name.
QString spokenName(QWidget* widget) {
  if (!widget) return {};
  if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
  if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget))
    return plain(face->text(QAccessible::Name));
  return {};
}

namespace {
// What a person can see of the rectangle (in its window's coordinates) of a
// widget: every ancestor clips it, but inside a scroll area that scrolls up
// and down (its scroll bar may show only while it scrolls) the part can be
// scrolled into the viewport, so it is seen as tall as the seen part of the
// viewport allows, and it needs to be no taller than the viewport.
QRect seenRect(QWidget* from, QRect shown, int& neededHeight) {
  QWidget* top = from->window();
  // The walk stops below the window itself, so the window's own rectangle is not applied here;
  // visibleProblem does that afterwards.
  for (QWidget* child = from; !child->isWindow() && child->parentWidget() != top; child = child->parentWidget()) {
    QWidget* parent = child->parentWidget();
    const QRect area(parent->mapTo(top, QPoint(0, 0)), parent->size());
    auto* scroller = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
    // The range of the scroll bar decides, not whether the bar is shown: a range of zero means
    // that all the content fits and nothing can be scrolled into view.
    const bool scrolls = scroller && scroller->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
                         scroller->verticalScrollBar()->maximum() > scroller->verticalScrollBar()->minimum();
    if (scroller && scroller->viewport() == parent && scrolls) {
      int viewportNeeds = area.height();
      // The viewport may itself be clipped or sit in an outer scroll area, so its seen part is
      // worked out the same way. The recursion covers all ancestors further out, which is why this
      // branch returns instead of going on with the loop. The height it reports for the viewport
      // is not used.
      const QRect port = seenRect(parent, area, viewportNeeds);
      // A widget 600 high in a viewport 200 high needs to show only 200 at a time.
      neededHeight = std::min(neededHeight, area.height());
      // Sideways the widget is clipped where it stands, as only vertical scrolling is allowed for.
      // QRect::right() is the last pixel inside, hence the + 1 below: left 10 and right 19 make a
      // width of 10.
      const int left = std::max(shown.left(), port.left()), right = std::min(shown.right(), port.right());
      if (port.isEmpty() || right < left) return {};
      return QRect(left, port.top(), right - left + 1, std::min(shown.height(), port.height()));
    }
    shown &= area;
  }
  return shown;
}
}  // namespace

// Returns a description of the widget when less than 90% of what is needed can be seen, and an
// empty string otherwise. Null, hidden and zero-sized widgets also give an empty string, because
// there is nothing to measure.
std::string visibleProblem(QWidget* widget) {
  if (!widget || !widget->isVisible()) return {};
  QWidget* top = widget->window();
  const QRect whole(widget->mapTo(top, QPoint(0, 0)), widget->size());
  if (whole.isEmpty()) return {};
  int neededHeight = whole.height();
  QRect shown = seenRect(widget, whole, neededHeight);
  shown &= top->rect();
  if (QScreen* screen = top->screen()) {
    // The screen's area is in global coordinates and is moved into the window's: for a window at
    // (100, 50) on a screen that starts at (0, 0), it starts at (-100, -50).
    const QRect onScreen = screen->availableGeometry().translated(-top->mapToGlobal(QPoint(0, 0)));
    shown &= onScreen;
  }
  // The seen area is divided by the full width times the needed height, not the full height. A
  // widget 200 wide and 600 high in a viewport 200 high, of which 150 can be seen, gets 200 * 150
  // / (200 * 200) = 0.75 and is reported with 75%.
  const double share =
      shown.isEmpty() ? 0 : double(shown.width()) * shown.height() / (double(whole.width()) * std::max(1, neededHeight));
  if (share >= 0.9) return {};
  std::ostringstream out;
  out << describeWidget(widget).toStdString() << " at (" << whole.x() << "," << whole.y() << " " << whole.width()
      << "x" << whole.height() << ") in \"" << top->windowTitle().toStdString() << "\" ("
      << top->width() << "x" << top->height() << ") shows " << int(share * 100) << "%";
  return out.str();
}

namespace {
// Writes a parent before its children, two spaces deeper at each level. Places are relative to the
// window, so they can be compared with those in visibleProblem's text.
void describeInto(QWidget* widget, int depth, std::ostringstream& out) {
  if (!widget->isVisible()) return;
  const QRect place(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
  out << std::string(size_t(depth) * 2, ' ') << widget->metaObject()->className() << " \""
      << spokenName(widget).toStdString() << "\" #" << widget->objectName().toStdString() << " (" << place.x() << ","
      << place.y() << " " << place.width() << "x" << place.height() << ")\n";
  for (QObject* child : widget->children())
    if (auto* inner = qobject_cast<QWidget*>(child); inner && !inner->isWindow()) describeInto(inner, depth + 1, out);
}
}  // namespace

std::string describeShownWidgets(QWidget* window) {
  std::ostringstream out;
  if (window) describeInto(window, 0, out);
  return out.str();
}

// The order matters to findOf, which stops at the first window with a match: the modal dialog,
// else the open popup, else the active window comes first, then the other shown windows. Tooltips
// are left out of the rest.
std::vector<QWidget*> visibleWindows() {
  std::vector<QWidget*> windows;
  QWidget* active = QApplication::activeModalWidget();
  if (!active) active = QApplication::activePopupWidget();
  if (!active) active = QApplication::activeWindow();
  if (active && active->isVisible()) windows.push_back(active);
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != active && window->isVisible() && window->windowType() != Qt::ToolTip) windows.push_back(window);
  return windows;
}

// The condition is tested before the deadline, so one that already holds returns at once, and one
// that comes true during the last pause still counts. It is called again and again, so it must
// bear being repeated.
bool waitFor(const std::function<bool()>& condition, int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  }
  return true;
}

// Finds the one shown widget with the name that passes the kind test. None or several candidates
// fail the test and give null, which click, drag and enterText then ignore, so one missing widget
// is not reported twice.
QWidget* Person::findOf(const QString& name, QWidget* within, const std::function<bool(QWidget*)>& kind,
                        const char* what) {
  QApplication::processEvents();
  std::vector<QWidget*> found;
  auto keep = [&] {
    // The filter runs for each window before the search decides to stop: a widget of the right
    // name but the wrong kind in the front window does not hide the wanted one behind it.
    if (kind) found.erase(std::remove_if(found.begin(), found.end(), [&](QWidget* w) { return !kind(w); }), found.end());
  };
  if (within) {
    collect(within, name, found);
    keep();
  } else {
    // The frontmost window with a match settles it, so the same name in a window behind is not an
    // ambiguity.
    for (QWidget* window : visibleWindows()) {
      collect(window, name, found);
      keep();
      if (!found.empty()) break;
    }
  }
  if (found.empty()) {
    ADD_FAILURE() << "no shown " << what << " is called \"" << name.toStdString() << "\"";
    return nullptr;
  }
  // A control and its own caption read alike: the control is meant.
  if (found.size() > 1) {
    // The outer widget is chosen only if it contains all the others, as a group does with its
    // label. Two siblings of the same name remain ambiguous and fail below.
    for (QWidget* outer : found)
      if (std::all_of(found.begin(), found.end(), [outer](QWidget* w) { return w == outer || outer->isAncestorOf(w); }))
        return outer;
  }
  if (found.size() > 1) {
    ADD_FAILURE() << found.size() << " shown " << what << "s are called \"" << name.toStdString() << "\"";
    return nullptr;
  }
  return found.front();
}

// Unlike findOf, this records no failure and accepts several matches, so it can be polled in
// waitFor or used to check that something is gone.
bool Person::sees(const QString& name, QWidget* within) const {
  QApplication::processEvents();
  std::vector<QWidget*> found;
  if (within)
    collect(within, name, found);
  else
    for (QWidget* window : visibleWindows()) collect(window, name, found);
  return !found.empty();
}

// A widget that is hard to see is noted and the action still goes ahead.
void Person::use(QWidget* widget) {
  if (std::string problem = visibleProblem(widget); !problem.empty()) problems_.push_back(problem);
}

std::vector<std::string> Person::takeProblems() {
  std::vector<std::string> problems;
  // The swap leaves the list empty, so each problem is handed out once.
  problems.swap(problems_);
  return problems;
}

void Person::click(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
  if (!widget) return;
  // The widget is measured before the click, since the click may hide or destroy it.
  use(widget);
  QPoint p = centreOr(widget, at);
  // This rewrites p into the receiver's coordinates, so the click below has to use p and not the
  // point passed in.
  QWidget* receiver = receiverAt(widget, p);
  activate(receiver);
  QTest::mouseClick(receiver, button, modifiers, p);
  QApplication::processEvents();
}

void Person::doubleClick(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers) {
  if (!widget) return;
  use(widget);
  QPoint p = centreOr(widget, at);
  QWidget* receiver = receiverAt(widget, p);
  activate(receiver);
  // The widget gets a complete single click before the double click arrives.
  QTest::mouseClick(receiver, Qt::LeftButton, modifiers, p);
  QTest::mouseDClick(receiver, Qt::LeftButton, modifiers, p);
  QApplication::processEvents();
}

void Person::drag(QWidget* widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers, int steps) {
  if (!widget) return;
  use(widget);
  // The widget under the press gets the whole drag, as the mouse grab gives it.
  QPoint start = from;
  QWidget* receiver = receiverAt(widget, start);
  // The offset from the widget's coordinates to the receiver's: with the receiver at (10, 20), a
  // drag from (50, 60) starts at (40, 40) and the shift is (-10, -20). The later points are
  // shifted alike.
  const QPoint shift = start - from;
  activate(receiver);
  QTest::mousePress(receiver, Qt::LeftButton, modifiers, start);
  for (int i = 1; i <= steps; ++i) {
    // The points are spread evenly: from x 0 to 100 in 10 steps, the third move goes to 30 and the
    // last exactly to the end. Events are processed after each move so that the widget can follow
    // the drag.
    QTest::mouseMove(receiver, from + (to - from) * i / steps + shift);
    QApplication::processEvents();
  }
  QTest::mouseRelease(receiver, Qt::LeftButton, modifiers, to + shift);
  QApplication::processEvents();
}

// Drags the handle from where it is drawn for the current value to where it would be drawn for the
// wanted one, so the slider sets its value itself from the mouse moves.
void Person::dragSliderTo(QWidget* widget, double value) {
  auto* slider = qobject_cast<QSlider*>(widget);
  if (!slider) {
    ADD_FAILURE() << "\"" << spokenName(widget).toStdString() << "\" is not a slider";
    return;
  }
  // QSlider holds whole numbers, so 2.5 aims at 3.
  const int target = int(std::lround(value));
  auto handle = [slider](int v) {
    // A VLSlider is asked for its own handle position; for other sliders the style is asked.
    if (auto* ours = dynamic_cast<VLSlider*>(slider)) return ours->handleCenterForValue(v);
    // Describes the slider as if it stood at v, without changing it, so that the style can tell
    // where the handle would be.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = v;
    option.sliderValue = v;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
  };
  drag(slider, handle(slider->value()), handle(target));
}

// Types into whatever has the keyboard focus, so a click or another focus change has to come
// first.
void Person::type(const QString& text) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) {
    ADD_FAILURE() << "nothing has the keyboard focus to type \"" << text.toStdString() << "\" into";
    return;
  }
  use(focus);
  QTest::keyClicks(focus, text);
  QApplication::processEvents();
}

void Person::press(const QKeySequence& keys, QWidget* window) {
  if (window) {
    window = window->window();
    if (!window->isActiveWindow()) {
      window->activateWindow();
      waitFor([window] { return window->isActiveWindow(); }, 1000);
    }
    // The keys go to the widget that holds the focus within this window, or to the window itself
    // when none does, so a shortcut still has a receiver.
    QWidget* inside = window->focusWidget() ? window->focusWidget() : window;
    QTest::keySequence(inside, keys);
    QApplication::processEvents();
    return;
  }
  QWidget* focus = QApplication::focusWidget();
  // With no focused widget the active window takes the keys.
  if (!focus) focus = QApplication::activeWindow();
  if (!focus) {
    ADD_FAILURE() << "no window is active to press " << keys.toString().toStdString() << " in";
    return;
  }
  QTest::keySequence(focus, keys);
  QApplication::processEvents();
}

void Person::enterText(QWidget* field, const QString& text, bool pressReturn) {
  if (!field) return;
  click(field);
  // The click may have landed on a child of the field, so the focus is set outright before the
  // keys are sent.
  field->setFocus(Qt::MouseFocusReason);
  // Selecting everything and deleting it makes the new text replace the old; an empty text just
  // clears the field.
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
  if (pressReturn) QTest::keyClick(field, Qt::Key_Return);
  QApplication::processEvents();
}

// Returns the first item with the title even when it is disabled or hidden, leaving that test to
// the caller. Null means that there is no such item.
QAction* Person::menuAction(QMenu* menu, const QString& title) {
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && plain(action->text()) == title) return action;
  return nullptr;
}

// Opens the menus along the path with real clicks and clicks the last entry: for File, Export, PDF
// it opens File, then the Export submenu, then clicks PDF. A path of one entry only opens that
// menu.
void Person::chooseMenu(const QStringList& path) {
  auto* window = qobject_cast<QMainWindow*>(QApplication::activeWindow());
  if (!window) {
    // A panel or dialog may be the active window, so the first shown main window serves instead. A
    // failed cast resets window to null, so it stays null when none is found.
    for (QWidget* shown : visibleWindows())
      if ((window = qobject_cast<QMainWindow*>(shown))) break;
  }
  if (!window || path.isEmpty()) {
    ADD_FAILURE() << "no window with a menu bar for " << path.join(" > ").toStdString();
    return;
  }
  QMenuBar* bar = window->menuBar();
  QAction* top = nullptr;
  for (QAction* action : bar->actions())
    if (plain(action->text()) == path.front()) top = action;
  if (!top || !top->menu()) {
    ADD_FAILURE() << "the menu bar has no menu \"" << path.front().toStdString() << "\"";
    return;
  }
  use(bar);
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
  QApplication::processEvents();
  QMenu* menu = top->menu();
  if (!waitFor([menu] { return menu->isVisible(); }, 2000)) {
    ADD_FAILURE() << "the menu \"" << path.front().toStdString() << "\" did not open";
    return;
  }
  for (int i = 1; i < path.size(); ++i) {
    QAction* item = menuAction(menu, path[i]);
    if (!item || !item->isEnabled() || !item->isVisible()) {
      ADD_FAILURE() << "menu item " << path.mid(0, i + 1).join(" > ").toStdString()
                    << (item ? " is disabled" : " does not exist");
      // The open menus are closed from the innermost outwards, or they would catch the mouse and
      // keys of the next steps.
      for (QWidget* popUp = QApplication::activePopupWidget(); popUp; popUp = QApplication::activePopupWidget())
        popUp->close();
      return;
    }
    use(menu);
    if (i + 1 < path.size()) {
      QMenu* sub = item->menu();
      if (!sub) {
        ADD_FAILURE() << path.mid(0, i + 1).join(" > ").toStdString() << " has no submenu";
        return;
      }
      // The pointer moves onto the item first, as it would before a real click.
      QTest::mouseMove(menu, menu->actionGeometry(item).center());
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
      if (!waitFor([sub] { return sub->isVisible(); }, 2000)) {
        ADD_FAILURE() << "the submenu " << path.mid(0, i + 1).join(" > ").toStdString() << " did not open";
        return;
      }
      menu = sub;
    } else {
      QTest::mouseMove(menu, menu->actionGeometry(item).center());
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
  }
  QApplication::processEvents();
}

// Asks for the state of an item without opening a menu or recording a failure. The active window
// has to be a main window and the path needs at least a menu and an item; a missing step on the
// way also gives false.
bool Person::menuItemEnabled(const QStringList& path) {
  auto* window = qobject_cast<QMainWindow*>(QApplication::activeWindow());
  if (!window || path.size() < 2) return false;
  QAction* top = nullptr;
  for (QAction* action : window->menuBar()->actions())
    if (plain(action->text()) == path.front()) top = action;
  if (!top || !top->menu()) return false;
  QMenu* menu = top->menu();
  // Opening the menu validates its items.
  Q_EMIT menu->aboutToShow();
  bool enabled = false;
  for (int i = 1; i < path.size(); ++i) {
    QAction* item = menuAction(menu, path[i]);
    if (!item) break;
    // Only the last entry of the path decides; the ones before it merely lead to their submenus.
    if (i + 1 == path.size()) {
      enabled = item->isEnabled() && item->isVisible();
    } else if (item->menu()) {
      menu = item->menu();
      Q_EMIT menu->aboutToShow();
    } else {
      break;
    }
  }
  return enabled;
}

void Person::choosePopUpItem(const QString& title) {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  // The condition stores the menu as it tests for it, so past this point menu is the open popup.
  if (!waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 2000)) {
    ADD_FAILURE() << "no pop-up menu is open to choose \"" << title.toStdString() << "\"";
    return;
  }
  QAction* item = menuAction(menu, title);
  if (!item || !item->isEnabled()) {
    ADD_FAILURE() << "the pop-up has no enabled item \"" << title.toStdString() << "\"";
    // The menu is closed before giving up so that it does not block the steps that follow.
    menu->close();
    return;
  }
  use(menu);
  QTest::mouseMove(menu, menu->actionGeometry(item).center());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  QApplication::processEvents();
}

void Person::clickAndChoose(QWidget* button, const QString& title) {
  bool chosen = false;
  // The menu may run its own event loop inside the press: the choice is
  // made from there.
  QTimer::singleShot(0, button, [this, title, &chosen] {
    choosePopUpItem(title);
    chosen = true;
  });
  click(button);
  // choosePopUpItem may itself wait 2 seconds for the menu, so this wait is longer.
  waitFor([&] { return chosen; }, 3000);
}

void Person::chooseInComboBox(QWidget* widget, const QString& text) {
  auto* combo = qobject_cast<QComboBox*>(widget);
  if (!combo) {
    ADD_FAILURE() << "\"" << spokenName(widget).toStdString() << "\" is not a combo box";
    return;
  }
  const std::string name = spokenName(widget).toStdString();
  const int index = combo->findText(text);
  if (index < 0) {
    ADD_FAILURE() << "the combo box \"" << name << "\" has no item \"" << text.toStdString() << "\"";
    return;
  }
  // Kept for the distance test further down, which needs the place of the press that opened the
  // list.
  const QPoint pressedAt = combo->mapToGlobal(combo->rect().center());
  click(combo);
  QAbstractItemView* list = combo->view();
  if (!waitFor([list] { return list->isVisible(); }, 2000)) {
    ADD_FAILURE() << "the list of \"" << name << "\" did not open";
    return;
  }
  // The list takes a click only once the pointer has moved away from the
  // press that opened it (or a double-click interval later), and the
  // pointer's move reaches it a moment after it is made: the item the
  // pointer is on lights up when it has. On the item that was lit already,
  // or next to the press, the pointer comes by way of a neighbour.
  auto itemAt = [&](int row) { return combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex()); };
  // Moves the pointer to a row and reports whether it became the current one. The list is scrolled
  // first, since the rectangle of a row out of view lies outside the viewport.
  auto pointAt = [&](const QModelIndex& item) {
    list->scrollTo(item);
    const QPoint at = list->visualRect(item).center();
    QTest::mouseMove(list->viewport(), at);
    return waitFor([&] { return list->currentIndex() == item; }, 2000);
  };
  const QModelIndex item = itemAt(index);
  use(list->viewport());
  list->scrollTo(item);
  // The distance is the horizontal plus the vertical offset: 4 and 5 pixels make 9 and count as
  // near, 5 and 5 make 10 and do not.
  const bool nearPress =
      (list->viewport()->mapToGlobal(list->visualRect(item).center()) - pressedAt).manhattanLength() <= 9;
  if (list->currentIndex() == item || nearPress) {
    // The next row serves as neighbour, or the previous one for the last row: of 5 items, index 4
    // goes by way of 3. A list of one item gives -1 and fails below.
    const int neighbour = index + 1 < combo->count() ? index + 1 : index - 1;
    if (neighbour < 0 || !pointAt(itemAt(neighbour))) {
      ADD_FAILURE() << "the pointer cannot leave \"" << text.toStdString() << "\" in the list of \"" << name << "\"";
      combo->hidePopup();
      return;
    }
  }
  if (!pointAt(item)) {
    ADD_FAILURE() << "the pointer does not light up \"" << text.toStdString() << "\" in the list of \"" << name << "\"";
    combo->hidePopup();
    return;
  }
  // The rectangle is read afresh, because pointAt may have scrolled the list.
  click(list->viewport(), list->visualRect(item).center());
  // Both must hold: the list has closed and the combo box has taken the item.
  if (!waitFor([&] { return !list->isVisible() && combo->currentIndex() == index; }, 2000)) {
    ADD_FAILURE() << "the click on \"" << text.toStdString() << "\" left \"" << name << "\" at \""
                  << combo->currentText().toStdString() << "\"" << (list->isVisible() ? " with its list open" : "");
    combo->hidePopup();
  }
}

// Sets up an answer and returns at once, so it has to be called before the step that opens the
// dialog. A timer looks every 20 milliseconds for up to 10 seconds, and also fires inside the
// event loop of a modal dialog, where the story's own code is held up.
void Person::whenDialogShows(std::function<void(QWidget* dialog)> answer) {
  // Windows already shown now are never taken for the awaited dialog.
  QSet<QWidget*> before;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) before.insert(window);
  // The timer has no parent and outlives this call; it deletes itself once a dialog has shown or
  // the time is up.
  auto* timer = new QTimer();
  auto deadline = std::make_shared<QDeadlineTimer>(10000);
  // The dialog this answer is for, once it showed.
  auto answered = std::make_shared<QPointer<QWidget>>();
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, before, deadline, answered, answer = std::move(answer)] {
    // A modal dialog first; else a new dialog or window (menus are not dialogs).
    QWidget* dialog = QApplication::activeModalWidget();
    // A modal dialog that was open before is not the one awaited, so the search goes on among the
    // other windows.
    if (dialog && before.contains(dialog)) dialog = nullptr;
    if (!dialog)
      for (QWidget* window : QApplication::topLevelWidgets())
        if (!before.contains(window) && isDialogLike(window) && window->windowType() != Qt::Popup &&
            window->windowType() != Qt::ToolTip) {
          dialog = window;
          break;
        }
    if (dialog) {
      // The timer stops before the answer runs: the answer processes events, and another tick
      // would answer the same dialog again.
      timer->stop();
      timer->deleteLater();
      *answered = dialog;
      answer(dialog);
    } else if (deadline->hasExpired()) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no dialog showed";
    }
  });
  timer->start();
  // A dialog the answer left open would keep the story waiting for ever:
  // after a minute that dialog, if it is still shown, is rejected and the
  // story fails. Another dialog shown by then belongs to a later step.
  QTimer::singleShot(60000, [answered] {
    // The QPointer turns null when the dialog is destroyed, so a dialog that is gone, or that
    // never showed, is passed over.
    auto* dialog = qobject_cast<QDialog*>(answered->data());
    if (dialog && dialog->isVisible()) {
      ADD_FAILURE() << "the dialog \"" << dialog->windowTitle().toStdString() << "\" stayed open after its answer";
      dialog->reject();
    }
  });
}

void Person::answerFileDialog(QWidget* dialog, const QString& path) {
  auto* files = qobject_cast<QFileDialog*>(dialog);
  if (!files) {
    ADD_FAILURE() << "the dialog \"" << dialog->windowTitle().toStdString() << "\" is not a file dialog";
    // Rejecting the dialog lets the code that waits for its result go on after the failure.
    if (auto* plainDialog = qobject_cast<QDialog*>(dialog)) plainDialog->reject();
    return;
  }
  // This is the object name that Qt's own widget file dialog gives its name field; a native
  // platform dialog has no such child.
  auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!name) {
    ADD_FAILURE() << "the file dialog has no name field";
    files->reject();
    return;
  }
  use(name);
  // The completion list that may open as the name is typed is dismissed.
  auto enter = [&](const QString& text) {
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    // A whole path is pasted in, as a person pastes one copied from
    // elsewhere: typed key by key, the dialog's completion rewrites it on the way.
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(name, QKeySequence::Paste);
    QApplication::processEvents();
    if (QWidget* popUp = QApplication::activePopupWidget()) {
      QTest::keyClick(popUp, Qt::Key_Escape);
      QApplication::processEvents();
    }
    // The field may have completed the name inline (the completion is
    // selected): a person deletes it.
    // The dialog may also have gone to the typed folder, leaving the name.
    auto names = [&] {
      // A bare name counts when it leads to the same file from the dialog's folder: with the
      // folder at /tmp/a, "b.png" matches "/tmp/a/b.png".
      return name->text() == text || QFileInfo(QDir(files->directory()).absoluteFilePath(name->text())).absoluteFilePath() ==
                                         QFileInfo(text).absoluteFilePath();
    };
    if (!names() && name->hasSelectedText()) QTest::keyClick(name, Qt::Key_Delete);
    // It changes its folder as its listing arrives; what the dialog then
    // opens or saves is what the story checks.
    waitFor(names, 3000);
  };
  // The whole path typed into the name field, as a person may type it.
  enter(path);
  // The dialog's Open or Save button, as a person confirms the name typed.
  QAbstractButton* confirm = nullptr;
  // The button is looked up after the name is entered, since only an enabled one is accepted. When
  // none fits, the Return key confirms instead.
  for (QAbstractButton* button : files->findChildren<QAbstractButton*>())
    if (button->isVisible() && button->isEnabled() &&
        (plain(button->text()) == QStringLiteral("Open") || plain(button->text()) == QStringLiteral("Save")))
      confirm = button;
  // Read now for the failure message, as confirming may change the field.
  const QString typed = name->text();
  // The completion list comes when the folder's listing arrives, and may
  // take the first click: a person then clicks again.
  for (int attempt = 0; attempt < 3 && files->isVisible(); ++attempt) {
    // An open popup would take the click meant for the button, so it is dismissed before each
    // attempt.
    if (QWidget* popUp = QApplication::activePopupWidget()) {
      QTest::keyClick(popUp, Qt::Key_Escape);
      QApplication::processEvents();
    }
    if (confirm)
      click(confirm);
    else
      QTest::keyClick(name, Qt::Key_Return);
    // Each of the three attempts gets a second to close the dialog, and the loop ends as soon as
    // it is hidden.
    waitFor([files] { return !files->isVisible(); }, 1000);
  }
  if (files->isVisible()) {
    // The buttons are listed with their state, so the message can show whether the confirming one
    // was missing or disabled.
    QStringList buttons;
    for (QAbstractButton* button : files->findChildren<QAbstractButton*>())
      if (button->isVisible()) buttons << plain(button->text()) + (button->isEnabled() ? "" : " (disabled)");
    ADD_FAILURE() << "the file dialog stayed open after \"" << typed.toStdString() << "\" was typed and "
                  << (confirm ? plain(confirm->text()).toStdString() : std::string("Return")) << " pressed; it shows "
                  << files->directory().absolutePath().toStdString() << " with buttons "
                  << buttons.join(", ").toStdString() << "; popup: "
                  << (QApplication::activePopupWidget() ? QApplication::activePopupWidget()->metaObject()->className() : "none");
  }
}

void Person::pressDialogButton(QWidget* dialog, const QString& text) {
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
    if (button->isVisible() && plain(button->text()) == text) {
      // The return must follow directly: the click may close the dialog and destroy the buttons
      // that the loop would go on to read.
      click(button);
      return;
    }
  ADD_FAILURE() << "the dialog \"" << dialog->windowTitle().toStdString() << "\" has no button \""
                << text.toStdString() << "\"";
}

}  // namespace story

#pragma once
// A person at the program: finds what the screen shows by its accessible
// name, clicks, drags, types, presses shortcuts, uses the menu bar and
// answers the dialogs that come up. Everything goes through Qt's input
// events on visible widgets; every widget used is remembered so that the
// story can check it lay inside its window.
#include <QKeySequence>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace story {

// The name a screen reader reads for the widget (its accessible name, or
// the name Qt gives it: a button's text, a label's text).
QString spokenName(QWidget* widget);

// The visible top-level windows, the active one first.
std::vector<QWidget*> visibleWindows();

// Why the widget is not fully inside the visible part of its window, or
// "" when it is. Every ancestor clips it, but the viewport of a scroll area
// clips only its sides (what lies above or below is reached by scrolling),
// and the window must be on the screen.
std::string visibleProblem(QWidget* widget);

// Every shown widget of the window with its class, spoken name and place,
// one a line (to see what a window offers).
std::string describeShownWidgets(QWidget* window);

// Waits, handling events, until the condition holds; false after the time.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000);

class Person {
 public:
  // The one shown widget with the name: inside `within` when given, else in
  // the active window first, then in any visible window. Fails the current
  // test (and answers null) when there is none, or several in one window.
  QWidget* find(const QString& name, QWidget* within = nullptr) { return findOf(name, within, {}, "widget"); }
  // The same among the widgets of the class (a text view called "Text" beside the label "Text").
  template <class W>
  W* find(const QString& name, QWidget* within = nullptr) {
    return dynamic_cast<W*>(findOf(
        name, within, [](QWidget* w) { return dynamic_cast<W*>(w) != nullptr; }, W::staticMetaObject.className()));
  }
  // Whether a shown widget has the name (no failure).
  bool sees(const QString& name, QWidget* within = nullptr) const;

  void click(QWidget* widget, QPoint at = QPoint(-1, -1), Qt::KeyboardModifiers modifiers = {},
             Qt::MouseButton button = Qt::LeftButton);
  void click(const QString& name, QWidget* within = nullptr) { click(find(name, within)); }
  void doubleClick(QWidget* widget, QPoint at = QPoint(-1, -1), Qt::KeyboardModifiers modifiers = {});
  // Presses at `from`, moves in steps to `to` and releases there (widget coordinates).
  void drag(QWidget* widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}, int steps = 10);
  // Drags a slider's handle so that the slider shows the value.
  void dragSliderTo(QWidget* slider, double value);

  // Types the text into the widget with the keyboard focus.
  void type(const QString& text);
  // Presses a key or shortcut in the window with the focus, or in the given
  // window (brought to the front first, as a click on its title would).
  void press(const QKeySequence& keys, QWidget* window = nullptr);
  void press(QKeySequence::StandardKey key, QWidget* window = nullptr) { press(QKeySequence(key), window); }
  // Clears a text field and types the text, then Return (clicks it first).
  void enterText(QWidget* field, const QString& text, bool pressReturn = true);

  // Opens the menu of the menu bar of the active window and chooses the item
  // (its text without the "&" marks), through submenus: {"File", "Save As..."}.
  // Fails when an item is missing or disabled.
  void chooseMenu(const QStringList& path);
  // Whether the item exists and is enabled (the menu is opened and closed).
  bool menuItemEnabled(const QStringList& path);
  // The item of the menu shown as a pop-up (context menus, pop-up buttons).
  void choosePopUpItem(const QString& title);
  // Clicks a button whose menu opens on the press (and may hold the press
  // until an item is chosen) and chooses the item.
  void clickAndChoose(QWidget* button, const QString& title);

  // Opens the combo box and clicks the item with the text in its list.
  void chooseInComboBox(QWidget* comboBox, const QString& text);

  // Answers the next modal dialog or pop-up window that shows, with the
  // answer run once it is on screen; the answer may itself use this person.
  void whenDialogShows(std::function<void(QWidget* dialog)> answer);
  // Fills a file dialog's name field with the path and accepts it.
  void answerFileDialog(QWidget* dialog, const QString& path);
  // Presses the dialog's button with the text (a message box, a sheet).
  void pressDialogButton(QWidget* dialog, const QString& text);

  // What was not visible among the widgets used since the last call (each
  // checked when it was used), and forgets them.
  std::vector<std::string> takeProblems();

 private:
  void use(QWidget* widget);
  QWidget* findOf(const QString& name, QWidget* within, const std::function<bool(QWidget*)>& kind, const char* what);
  QAction* menuAction(QMenu* menu, const QString& title);
  std::vector<std::string> problems_;
};

}  // namespace story

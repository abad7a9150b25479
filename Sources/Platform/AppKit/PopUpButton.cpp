/*
 * A push button whose menu is a list of choices, with the selected item's text as its title. A
 * pick in the menu goes through selectItem and then to onChosen_; a selection made by code updates
 * the title without that call.
 */
#include "Platform/AppKit/PopUpButton.h"

#include <algorithm>

namespace vl {

// An item without a tag reads as 0, the same as one tagged 0.
int tagOf(const QAction* item) { return item ? item->property("tag").toInt() : 0; }
void setTag(QAction* item, int tag) {
  if (item) item->setProperty("tag", tag);
}

PopUpButton::PopUpButton(QWidget* parent) : QPushButton(parent), menu_(new QMenu(this)) {
  setMenu(menu_);
  QObject::connect(menu_, &QMenu::triggered, this, [this](QAction* item) {
    if (!item || item->isSeparator() || item->menu()) return;
    // Selected before the callback, so onChosen_ already sees the new selection and title.
    selectItem(item);
    if (onChosen_) onChosen_(item);
  });
}

std::vector<QAction*> PopUpButton::itemArray() const {
  const QList<QAction*> actions = menu_->actions();
  return std::vector<QAction*>(actions.begin(), actions.end());
}

QAction* PopUpButton::addItemWithTitle(const QString& title) { return menu_->addAction(title); }

void PopUpButton::addSeparator() { menu_->addSeparator(); }

void PopUpButton::removeItem(QAction* item) {
  if (!item) return;
  if (selected_ == item) selected_ = nullptr;
  menu_->removeAction(item);
  // Only actions the menu owns are deleted; one with another parent is just taken out.
  if (item->parent() == menu_) delete item;
}

void PopUpButton::removeAllItems() {
  selected_ = nullptr;
  for (QAction* item : itemArray()) {
    menu_->removeAction(item);
    if (item->parent() == menu_) delete item;
  }
  setText(QString());
}

int PopUpButton::indexOfSelectedItem() const {
  const auto items = itemArray();
  const auto it = std::find(items.begin(), items.end(), selected_);
  // Separators count in the index, and no selection gives -1.
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void PopUpButton::selectItem(QAction* item) {
  selected_ = item;
  synchronizeTitleAndSelectedItem();
}

void PopUpButton::selectItemAtIndex(int index) {
  const auto items = itemArray();
  // An index out of range, such as -1 or 3 with three items, clears the selection and the title.
  selectItem(index >= 0 && index < static_cast<int>(items.size()) ? items[static_cast<size_t>(index)] : nullptr);
}

void PopUpButton::synchronizeTitleAndSelectedItem() { setText(selected_ ? selected_->text() : QString()); }

}  // namespace vl

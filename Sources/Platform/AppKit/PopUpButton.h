#pragma once
// PopUpButton: a button that opens a menu of items and shows the selected
// item's title (items may open submenus, which a combo box cannot). Items are
// QActions; an item's represented object is its data() and its tag the
// action's "tag" property.
#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <functional>
#include <vector>

namespace vl {

int tagOf(const QAction* item);
void setTag(QAction* item, int tag);

class PopUpButton : public QPushButton {
 public:
  explicit PopUpButton(QWidget* parent = nullptr);

  QMenu* itemMenu() const { return menu_; }
  std::vector<QAction*> itemArray() const;
  int numberOfItems() const { return static_cast<int>(itemArray().size()); }
  QAction* addItemWithTitle(const QString& title);
  void addSeparator();
  void removeItem(QAction* item);
  void removeAllItems();

  // The selected item (a top-level item or one of a submenu), null for none.
  QAction* selectedItem() const { return selected_; }
  int indexOfSelectedItem() const;
  // Selects the item (null: none) and shows its title.
  void selectItem(QAction* item);
  void selectItemAtIndex(int index);
  // The shown title follows the selected item (empty without one).
  void synchronizeTitleAndSelectedItem();

  // Called after the user chose an item from the menu.
  void setOnItemChosen(std::function<void(QAction*)> handler) { onChosen_ = std::move(handler); }

 private:
  QMenu* menu_;
  QAction* selected_ = nullptr;
  std::function<void(QAction*)> onChosen_;
};

}  // namespace vl

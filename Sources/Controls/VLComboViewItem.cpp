/*
 * Packs a section's description into a variant map under fixed keys, from which the accordion
 * reads it when adding the section; the target is held beside the map.
 */
#include "Controls/VLComboViewItem.h"

#include <QWidget>

std::shared_ptr<VLComboViewItem> VLComboViewItem::comboViewItemWithIdentifier(const QString& identifier, QWidget* view,
                                                                              const QString& title, bool checkButton,
                                                                              bool effectPreview,
                                                                              std::shared_ptr<Target> target) {
  auto item = std::make_shared<VLComboViewItem>();
  item->dict_[Keys::identifier] = identifier;
  // Stored as a plain QObject pointer, which collectionView casts back. The item does not own the
  // view, and a null view comes back as null.
  item->dict_[Keys::collectionView] = QVariant::fromValue(static_cast<QObject*>(view));
  item->dict_[Keys::title] = title;
  item->dict_[Keys::checkButton] = checkButton;
  item->dict_[Keys::effectPreview] = effectPreview;
  item->target_ = std::move(target);
  return item;
}

QWidget* VLComboViewItem::collectionView() const {
  return qobject_cast<QWidget*>(dict_.value(Keys::collectionView).value<QObject*>());
}

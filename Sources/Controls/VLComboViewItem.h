#pragma once
// VLComboViewItem: the description of one accordion section before it is
// added: identifier, content view, title, whether the header carries an
// on/off switch or a preset button, and the target the switch binds to.
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "Platform/AppKit/ValueBinding.h"

class QAbstractButton;
class QEFPopUpImageView;
class QWidget;
namespace vl {
class Object;
}

class VLComboViewItem {
 public:
  struct Keys {
    static constexpr const char* identifier = "identifier";
    static constexpr const char* collectionView = "collectionView";
    static constexpr const char* title = "title";
    static constexpr const char* checkButton = "checkButton";
    static constexpr const char* effectPreview = "effectPreview";
  };
  // What the switch reaches: the object its value is bound to (the window
  // controller), the undo manager of that binding and the action it sends.
  struct Target {
    std::shared_ptr<vl::Object> windowController;
    vl::ValueBinding::UndoManagerSource undoManager;
    std::function<void(QAbstractButton*)> action;
    // Gives the section's preset button its data source and delegate.
    std::function<void(QEFPopUpImageView*)> setUpPresetButton;
  };

  static std::shared_ptr<VLComboViewItem> comboViewItemWithIdentifier(const QString& identifier, QWidget* view,
                                                                      const QString& title, bool checkButton,
                                                                      bool effectPreview,
                                                                      std::shared_ptr<Target> target = nullptr);

  QVariant objectForKey(const QString& key) const { return dict_.value(key); }
  void setObjectForKey(const QVariant& value, const QString& key) { dict_[key] = value; }

  QString identifier() const { return dict_.value(Keys::identifier).toString(); }
  QString title() const { return dict_.value(Keys::title).toString(); }
  QWidget* collectionView() const;
  bool hasCheckButton() const { return dict_.value(Keys::checkButton).toBool(); }
  bool hasEffectPreview() const { return dict_.value(Keys::effectPreview).toBool(); }
  const std::shared_ptr<Target>& target() const { return target_; }

 private:
  QVariantMap dict_;
  std::shared_ptr<Target> target_;
};

#pragma once
// VLGradientPanelController: the one shared gradient pop-over: a gradient
// editor bound to the 3D gradient of the selected layers, shown next to the
// well that asked for it; it fades out and closes when it stops being the
// active window (a click outside it).
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "Platform/AppKit/ValueBinding.h"

class VLGradientControl;
namespace vl {
class Object;
}

class VLGradientPanelController {
 public:
  static constexpr const char* kGradientKeyPath = "self.selectedLayersController.selection.styleUnit3D.gradientUnit3D.gradient";

  static VLGradientPanelController& sharedGradientPanelController();

  // Binds the editor to the controller's gradient at `keyPath` (anew at each
  // call) and shows the pop-over at the sender's right edge. The gradient
  // argument is not used: the binding delivers the value.
  void showPanelWithGradient(QWidget* sender, const std::shared_ptr<vl::Object>& controller,
                             vl::ValueBinding::UndoManagerSource undo, const std::string& keyPath = kGradientKeyPath);
  void hidePanel();
  bool isVisible() const;
  // Called when the pop-over closes (by hidePanel or a click outside).
  void setWillClose(std::function<void()> willClose) { willClose_ = std::move(willClose); }

  QWidget* gradientPopover() const { return popover_; }
  VLGradientControl* gradientControl() const { return control_; }
  const vl::ValueBinding* binding() const { return binding_.get(); }
  int loadCount() const { return loads_; }

 private:
  VLGradientPanelController() = default;
  bool load();

  QPointer<QWidget> popover_;
  QPointer<VLGradientControl> control_;
  std::unique_ptr<vl::ValueBinding> binding_;
  std::function<void()> willClose_;
  int loads_ = 0;
};

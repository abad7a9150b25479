#pragma once
// VLWindowController: the document window, made from the interface
// "Document": a main window with the canvas and the selection controller
// over the document's layers. It redraws on "VLValidateView", copies the
// canvas selection on "VLValidateSelection" and follows the preferences
// window's "VLValidateViewFromPrefs".
#include <QMainWindow>
#include <memory>

#include "Core3/VLCanvasInterfaces.h"
#include "Platform/AppKit/Core/WindowController.h"
#include "Platform/Foundation/NotificationCenter.h"

class VLView;

class VLWindowController : public vl::WindowController, public VLWindowControllerInterface {
 public:
  VLWindowController();
  ~VLWindowController() override;

  // Registers the builder of the interface "Document".
  static void registerInterface();

  QObject* window() override;
  QMainWindow* mainWindow();
  bool isWindowLoaded() const override { return window_ != nullptr; }
  void showWindow() override;
  void close() override;
  void setDocument(vl::Document* document) override;

  VLLayersController* selectedLayersController() const override { return layersController_.get(); }
  VLViewInterface* view() const override;
  VLView* canvas() const { return view_; }
  // After a page-size change: the canvas zooms to the factor and centres.
  void zoomToValue(double factor) override;
  void centerView() override;

 private:
  void loadWindow();
  void synchronizeWindowTitle();

  std::unique_ptr<QMainWindow> window_;
  VLView* view_ = nullptr;
  std::shared_ptr<VLLayersController> layersController_;
  std::vector<vl::NotificationObservation> observations_;
  bool closing_ = false;
};

#pragma once
// VLView: the canvas of one document window. For now it draws the page and
// the frame of every visible layer; the drawing layers of the styles come with
// the compositor.
#include <QWidget>

#include "Core3/VLCanvasInterfaces.h"

class VLLayersController;

class VLView : public QWidget, public VLViewInterface {
 public:
  explicit VLView(QWidget* parent = nullptr);

  VL3Document* document() const override { return document_; }
  void setDocument(VL3Document* document);
  // The selection lives in the window's selection controller.
  void setLayersController(VLLayersController* controller) { layersController_ = controller; }

  // Nothing to re-synchronise until drawing layers exist; redraws.
  void drawingLayersCheck() override;
  void updateServiceLayer() override;
  VLIndexSet selectedLayerIndexes() const override;
  void setSelectedLayerIndexes(const VLIndexSet& indexes) override;
  double currentScale() const override { return scale_; }

  // The page rectangle in widget coordinates (y down).
  QRectF pageRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VL3Document* document_ = nullptr;
  VLLayersController* layersController_ = nullptr;
  double scale_ = 1.0;
};

/*
 * Creates the photo browser under the given parent and adds it to that widget's layout, making one
 * without margins if needed; Qt's parent then owns the view.
 */
#include "Browsers/KWCatalogPictureController.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "Browsers/KWCatalogPictureView.h"

KWCatalogPictureController::KWCatalogPictureController(QWidget* parent) : QObject(parent) {
  view_ = new KWCatalogPictureView(parent);
  if (parent) {
    QLayout* layout = parent->layout();
    if (!layout) {
      layout = new QVBoxLayout(parent);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(view_);
  }
}

KWCatalogPictureController::~KWCatalogPictureController() = default;

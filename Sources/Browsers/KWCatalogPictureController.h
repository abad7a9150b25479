#pragma once
// KWCatalogPictureController: owns the photo browser of the Images tab (the
// interface "ImportPicture", built in code). Made the first time the tab's
// "Photos" category is chosen and kept as long as the tab.
#include <QObject>

class KWCatalogPictureView;
class QWidget;

class KWCatalogPictureController : public QObject {
 public:
  static constexpr const char* nibName = "ImportPicture";

  // The view is made as a child of the parent (the tab page that shows it).
  explicit KWCatalogPictureController(QWidget* parent);
  ~KWCatalogPictureController() override;

  KWCatalogPictureView* view() const { return view_; }

 private:
  KWCatalogPictureView* view_ = nullptr;
};

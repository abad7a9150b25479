#pragma once
// VLInspectorPanel: the floating inspector panel: a utility window with a
// title and a close button that never becomes the main window.
#include <QWidget>

class VLInspectorPanel : public QWidget {
  Q_OBJECT

 public:
  explicit VLInspectorPanel(QWidget* parent = nullptr);

  static bool canBecomeMainWindow() { return false; }
};

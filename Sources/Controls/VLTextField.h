#pragma once
// VLTextField: the text field of the dark look. An editable (selectable)
// field shows its text in light grey on the background grey, white while it
// is being edited; a label (not selectable) draws only its text, at half
// opacity while disabled.
#include <QLineEdit>

class VLTextField : public QLineEdit {
  Q_OBJECT

 public:
  explicit VLTextField(QWidget* parent = nullptr);

  bool isSelectable() const { return selectable_; }
  // A field that is not selectable is a label: read-only, no focus.
  void setSelectable(bool selectable);
  // Whether the field is being edited in the active application.
  bool isBeingEdited() const;
  // The text colour the field draws with now.
  QColor textColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void updatePalette();
  bool selectable_ = true;
};

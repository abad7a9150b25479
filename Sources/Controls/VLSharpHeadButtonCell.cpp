/*
 * Turns a button type and a look into a picture name through a table, and picks the look from the
 * enabled and pressed arguments and the stored mouse-over flag. The button sizes are read from one
 * picture of each family.
 */
#include "Controls/VLSharpHeadButtonCell.h"

#include "Controls/VLSkin.h"

QString VLSharpHeadButtonCell::imageName(int type, Look look) {
  struct Family {
    const char* normal;
    const char* over;
    const char* pressed;
    const char* disabled;
  };
  // The rows must stay in HeadType order, because the lookup is families[type - 1]: Zoom, 3, reads
  // the third row. In the last two rows the disabled picture is the normal one, so those types
  // look the same when disabled.
  static const Family families[] = {
      {"hbClose_Active", "hbClose_MOver", "hbClose_Pressed", "hbClose_Inactive"},
      {"hbMinimize_Active", "hbMinimize_MOver", "hbMinimize_Pressed", "hbClose_Inactive"},
      {"hbResize_Active", "hbResize_MOver", "hbResize_Pressed", "hbClose_Inactive"},
      {"hmbClose_Active", "hmbClose_MOver", "hmbClose_Pressed", "hmbClose_Active"},
      {"fullscreen-normal", "fullscreen-hover", "fullscreen-pressed", "fullscreen-normal"},
  };
  // setButtonType stores any number, so this check keeps the index inside the table.
  if (type < Close || type > FullScreen) return {};
  const Family& f = families[type - 1];
  switch (look) {
    case Look::Normal:
      return f.normal;
    case Look::MouseOver:
      return f.over;
    case Look::Pressed:
      return f.pressed;
    case Look::Disabled:
      return f.disabled;
  }
  return {};
}

QImage VLSharpHeadButtonCell::currentStateImage(bool enabled, bool pressed) const {
  const Look look = !enabled ? Look::Disabled : pressed ? Look::Pressed : bMOver_ ? Look::MouseOver : Look::Normal;
  const QString name = imageName(headType_, look);
  return name.isEmpty() ? QImage() : VLSkin::image(name);
}

QSizeF VLSharpHeadButtonCell::buttonSize() { return VLSkin::sizeOf("hbClose_Inactive"); }
QSizeF VLSharpHeadButtonCell::smallButtonSize() { return VLSkin::sizeOf("hmbClose_Active"); }
QSizeF VLSharpHeadButtonCell::largeButtonSize() { return VLSkin::sizeOf("fullscreen-normal"); }

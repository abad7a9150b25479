#pragma once
// VLLinespacingConvertor: carries the line-spacing field's value into the
// text inspector's attribute changes: each run of the selection gets a copy
// of its paragraph style (the default one when it has none) with that
// line-height multiple. The field's number rules live here too.
#include <QPointer>
#include <QString>

#include "Platform/Text/AttributedString.h"

#include <QLineEdit>

class VLLinespacingConvertor {
 public:
  // Keeps the control (not owned).
  explicit VLLinespacingConvertor(QLineEdit* control);

  QLineEdit* control() const { return control_; }
  // The control's value; 1 when it holds no number.
  double value() const;
  vl::TextAttributes convertAttributes(const vl::TextAttributes& attributes) const;

  static constexpr double kMinimum = 0.1, kMaximum = 10, kIncrement = 0.1;
  // The line-height multiple of a run as the field shows it: 1 without a
  // paragraph style or with a multiple of 0.
  static double linespacingOf(const vl::TextAttributes& attributes);
  static QString stringForValue(double multiple);
  static std::optional<double> valueForString(const QString& text);

 private:
  QPointer<QLineEdit> control_;
};

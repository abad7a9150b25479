#pragma once
// VLKerningConvertor: carries the kerning field's value into the text
// inspector's attribute changes: each run of the selection gets that kerning
// (points between characters). The field's number rules live here too.
#include <QPointer>
#include <QString>

#include "Platform/Text/AttributedString.h"

#include <QLineEdit>

class VLKerningConvertor {
 public:
  // Keeps the control (not owned).
  explicit VLKerningConvertor(QLineEdit* control);

  QLineEdit* control() const { return control_; }
  // The control's value; 0 when it holds no number.
  double value() const;
  // A copy of the run's attributes with the control's kerning.
  vl::TextAttributes convertAttributes(const vl::TextAttributes& attributes) const;

  // The field and stepper range and step, in points.
  static constexpr double kMinimum = -50, kMaximum = 200, kIncrement = 0.5;
  // The kerning of a run as the field shows it: 0 when the run has none.
  static double kerningOf(const vl::TextAttributes& attributes);
  static QString stringForValue(double kerning);
  // A typed kerning, clamped to the range; none for text that is no number.
  static std::optional<double> valueForString(const QString& text);

 private:
  QPointer<QLineEdit> control_;
};

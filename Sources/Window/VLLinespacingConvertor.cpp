/*
 * Moves a line-height multiple between the inspector's field and text attributes, leaving number
 * parsing and formatting to VLRichTextConvertor. The field is read afresh on each conversion, so
 * its text must stay unchanged while the runs of one edit are converted.
 */
#include "Window/VLLinespacingConvertor.h"

#include <QLineEdit>

#include "Window/VLRichTextConvertor.h"

VLLinespacingConvertor::VLLinespacingConvertor(QLineEdit* control) : control_(control) {}

double VLLinespacingConvertor::value() const {
  // The QPointer turns null when the field is destroyed, so a late call gets 1.
  if (!control_) return 1;
  return VLRichTextConvertor::fieldValue(control_->text(), kMinimum, kMaximum, "line spacing").value_or(1);
}

vl::TextAttributes VLLinespacingConvertor::convertAttributes(const vl::TextAttributes& attributes) const {
  // Starting from a full copy keeps every attribute other than the multiple.
  vl::TextAttributes converted = attributes;
  vl::ParagraphStyle style = attributes.paragraphStyle.value_or(vl::ParagraphStyle{});
  style.lineHeightMultiple = value();
  converted.paragraphStyle = style;
  return converted;
}

double VLLinespacingConvertor::linespacingOf(const vl::TextAttributes& attributes) {
  const double multiple = attributes.paragraphStyle ? attributes.paragraphStyle->lineHeightMultiple : 0;
  return multiple == 0 ? 1.0 : multiple;
}

QString VLLinespacingConvertor::stringForValue(double multiple) {
  return VLRichTextConvertor::fieldString(multiple, 1, 2);
}

// Unlike value(), this passes a failed parse on as nullopt, so the caller can tell it from a real
// 1.
std::optional<double> VLLinespacingConvertor::valueForString(const QString& text) {
  return VLRichTextConvertor::fieldValue(text, kMinimum, kMaximum, "line spacing");
}

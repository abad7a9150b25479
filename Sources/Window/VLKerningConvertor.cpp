/*
 * Reads a kerning number from a line edit under the field rules of VLRichTextConvertor and puts it
 * into a copy of a run's attributes.
 */
#include "Window/VLKerningConvertor.h"

#include <QLineEdit>

#include "Window/VLRichTextConvertor.h"

VLKerningConvertor::VLKerningConvertor(QLineEdit* control) : control_(control) {}

double VLKerningConvertor::value() const {
  // The QPointer becomes null when the line edit is destroyed.
  if (!control_) return 0;
  return VLRichTextConvertor::fieldValue(control_->text(), kMinimum, kMaximum, "kerning").value_or(0);
}

vl::TextAttributes VLKerningConvertor::convertAttributes(const vl::TextAttributes& attributes) const {
  vl::TextAttributes converted = attributes;
  // Set even when the field holds no number: the run then gets kerning 0.
  converted.kerning = value();
  return converted;
}

double VLKerningConvertor::kerningOf(const vl::TextAttributes& attributes) { return attributes.kerning.value_or(0); }

QString VLKerningConvertor::stringForValue(double kerning) { return VLRichTextConvertor::fieldString(kerning, 0, 2); }

std::optional<double> VLKerningConvertor::valueForString(const QString& text) {
  return VLRichTextConvertor::fieldValue(text, kMinimum, kMaximum, "kerning");
}

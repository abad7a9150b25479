#pragma once
// VL3TextDataSource: a text layer's content (source type 0): the text with
// one font name and point size.
#include <string>

#include "Core3/VL3DataSource.h"

class VL3TextDataSource : public VL3DataSource {
  VL_OBJECT(VL3TextDataSource, VL3DataSource)

 public:
  VL3TextDataSource() = default;
  VL3TextDataSource(std::string text, std::string fontName, double fontSize);

  // The default text font: "Helvetica-Bold".
  static const char* defaultFontName() { return "Helvetica-Bold"; }

  const std::string& text() const { return text_; }
  // Replaces the text and invalidates the source.
  void setText(const std::string& text);
  const std::string& fontName() const { return fontName_; }
  void setFontName(const std::string& name);
  double fontSize() const { return fontSize_; }
  void setFontSize(double size);

  int sourceType() const override { return Text; }
  bool isTextSource() const override { return true; }
  bool isEmpty() const override { return text_.empty(); }

  // Bounds of the laid-out text at its point size; zero without a GUI
  // application (fonts need one) or without text.
  vl::Size outlineBoundsSize() const override;

  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 private:
  std::string text_;
  std::string fontName_ = defaultFontName();
  double fontSize_ = 30;
};

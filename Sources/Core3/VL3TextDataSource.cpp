#include "Core3/VL3TextDataSource.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRawFont>

#include "Core3/ArchiveKeys.h"
#include "Platform/Foundation/Log.h"

VL_DEFINE_OBJECT(VL3TextDataSource, VL3DataSource)

void VL3TextDataSource::registerProperties(vl::ClassInfo& info) {
  info.property("text", &VL3TextDataSource::text, &VL3TextDataSource::setText);
  info.property("fontName", &VL3TextDataSource::fontName, &VL3TextDataSource::setFontName);
  info.property("fontSize", &VL3TextDataSource::fontSize, &VL3TextDataSource::setFontSize);
}

VL3TextDataSource::VL3TextDataSource(std::string text, std::string fontName, double fontSize)
    : text_(std::move(text)), fontName_(std::move(fontName)), fontSize_(fontSize) {}

void VL3TextDataSource::setText(const std::string& text) {
  text_ = text;
  didChangeValueForKey("text");
  setCacheInvalidate();
}

void VL3TextDataSource::setFontName(const std::string& name) {
  fontName_ = name;
  didChangeValueForKey("fontName");
  setCacheInvalidate();
}

void VL3TextDataSource::setFontSize(double size) {
  fontSize_ = size;
  didChangeValueForKey("fontSize");
  setCacheInvalidate();
}

namespace {

// A PostScript-style name "Family-Style" as a Qt font: the family before the
// dash, bold for a "Bold" style.
QFont fontForName(const std::string& name, double size) {
  std::string family = name;
  bool bold = false;
  if (auto dash = name.rfind('-'); dash != std::string::npos) {
    family = name.substr(0, dash);
    bold = name.find("Bold", dash) != std::string::npos;
  }
  QFont font(QString::fromStdString(family));
  font.setPointSizeF(size > 0 ? size : 12);
  font.setBold(bold);
  return font;
}

}  // namespace

vl::Size VL3TextDataSource::outlineBoundsSize() const {
  if (text_.empty()) return {};
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    VLLog("VL3TextDataSource: no GUI application, the text has no outlines");
    return {};
  }
  // Glyph outlines at the point size taken as pixels: one point is one unit.
  QRawFont raw = QRawFont::fromFont(fontForName(fontName_, fontSize_));
  if (!raw.isValid()) return {};
  raw.setPixelSize(fontSize_ > 0 ? fontSize_ : 12);
  const QString string = QString::fromStdString(text_);
  const QList<quint32> glyphs = raw.glyphIndexesForString(string);
  const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
  QPainterPath path;
  QPointF pen(0, 0);
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    path.addPath(raw.pathForGlyph(glyphs[i]).translated(pen));
    if (i < advances.size()) pen += advances[i];
  }
  const QRectF bounds = path.boundingRect();
  return {bounds.width(), bounds.height()};
}

vl::Value VL3TextDataSource::serialize() const {
  vl::Value d = VL3DataSource::serialize();
  d.mutableDictionary()[key_text] = text_;
  return d;
}

bool VL3TextDataSource::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!VL3DataSource::deserialize(dictionary, buildVersion)) return false;
  if (dictionary[key_text].isString()) text_ = dictionary[key_text].stringValue();
  return true;
}

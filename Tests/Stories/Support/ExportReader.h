#pragma once
// Exported files read back by outside tools (Pillow, Ghostscript, poppler).
#include <QImage>
#include <string>

namespace story {

// The file's picture over white as the outside reader draws it at the
// resolution (for PDF and EPS); null when the reader cannot read it.
QImage readExport(const std::string& path, int dpi);

}  // namespace story

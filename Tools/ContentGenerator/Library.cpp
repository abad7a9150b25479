/*
 * Writes generated content into a bundle directory: images, XML property lists and strings tables,
 * plus an in-memory list of captioned previews that can be drawn as one contact sheet. The file
 * writers encode their data in memory and then hand it to one shared byte writer, which creates
 * parent folders. Display names are collected first and reach disk only when the strings tables
 * are written, so that call has to come after the last name is added. Errors are logged and
 * counted rather than thrown, so a run can continue past a bad item.
 */
#include <QBuffer>
#include <QFont>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ContentGenerator.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "VelloraImageAdditions.h"

namespace fs = std::filesystem;

namespace content {
namespace {

// A strings-table literal: quotes, backslashes and line breaks escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // A raw line break is replaced whole, hence the skip past the append below; quotes and
    // backslashes get a prefix and are still appended.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace

Library::Library(std::string bundle) : bundle_(std::move(bundle)) {}

std::string Library::contentFile(const std::string& relative) const { return bundle_ + "/Content/" + relative; }

void Library::fail(const std::string& what) {
  VLLog("content generator: %s", what.c_str());
  ++failures_;
}

bool Library::writeBytes(const std::string& path, const vl::Data& bytes) {
  std::error_code ec;
  // The error code is not examined here: if the folder could not be made, opening the stream fails
  // and the check below reports it.
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    fail("cannot write " + path);
    return false;
  }
  return true;
}

// Only lower-case .jpg and .jpeg select JPEG; any other extension gets PNG data and ignores
// jpegQuality. Encoding goes to a memory buffer, so a failed encode leaves an existing file
// untouched.
bool Library::writeImage(const std::string& path, const QImage& image, int jpegQuality) {
  const std::string ext = fs::path(path).extension().string();
  const bool jpeg = ext == ".jpg" || ext == ".jpeg";
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, jpeg ? "jpeg" : "png");
  if (jpeg) writer.setQuality(jpegQuality);
  // JPEG has no alpha: the picture is flattened on white first.
  QImage written = image;
  if (jpeg && image.hasAlphaChannel()) {
    written = QImage(image.size(), QImage::Format_RGB32);
    written.fill(Qt::white);
    // Scoped to this block so that painting has ended before the writer reads the image.
    QPainter painter(&written);
    painter.drawImage(0, 0, image);
  }
  if (!writer.write(written)) {
    fail("cannot encode " + path + ": " + writer.errorString().toStdString());
    return false;
  }
  return writeBytes(path, vl::Data(bytes.begin(), bytes.end()));
}

bool Library::writePropertyList(const std::string& path, const vl::Value& plist) {
  std::string error;
  std::optional<vl::Data> data = vl::PropertyList::write(plist, vl::PropertyList::Format::XML, &error);
  if (!data) {
    fail("cannot write the property list " + path + ": " + error);
    return false;
  }
  return writeBytes(path, *data);
}

void Library::name(const std::string& table, const std::string& key, const std::string& value) {
  // A repeated key in the same table replaces the earlier value.
  tables_[table][key] = value;
}

bool Library::writeStringsTables() {
  bool ok = true;
  for (const auto& [table, entries] : tables_) {
    std::string text = "/* Display names of the bundled content library (generated). */\n";
    for (const auto& [key, value] : entries) text += quoted(key) + " = " + quoted(value) + ";\n";
    // The write stands left of && so that one failed table does not stop the later ones from being
    // written.
    ok = writeBytes(bundle_ + "/en.lproj/" + table + ".strings", vl::Data(text.begin(), text.end())) && ok;
  }
  return ok;
}

// Null images are refused because contactSheet divides by the picture's width and height.
void Library::addToSheet(const std::string& caption, const QImage& image) {
  if (image.isNull()) {
    fail("no preview for " + caption);
    return;
  }
  sheet_.push_back({caption, image});
}

void Library::addFileToSheet(const std::string& caption, const std::string& path) {
  vl::ImagePtr image = vl::Image::imageWithContentsOfFile(path);
  std::shared_ptr<vl::BitmapImageRep> bitmap = image ? VelloraImageAdditions::bitmap(*image) : nullptr;
  // A failed load and a failed bitmap conversion both become a null image, which addToSheet
  // reports as a failure.
  addToSheet(caption, bitmap ? bitmap->toQImage() : QImage());
}

QImage contactSheet(const std::vector<SheetEntry>& entries) {
  constexpr int kCell = 150, kPicture = 128, kCaption = 22, kColumns = 10;
  const int count = static_cast<int>(entries.size());
  // Rounds up: 23 entries give (23 + 9) / 10 = 3 rows. No entries still give one row, so the sheet
  // never has zero height.
  const int rows = std::max(1, (count + kColumns - 1) / kColumns);
  QImage sheet(kColumns * kCell, rows * (kCell + kCaption), QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(96, 96, 96));
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font("DejaVu Sans");
  font.setPixelSize(10);
  painter.setFont(font);
  for (int i = 0; i < count; ++i) {
    // Scaled in one smooth step, so thin strokes of large previews survive.
    const QImage picture = entries[i].image.scaled(kPicture, kPicture, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Entry 22 lands in column 2, row 2, at x = 300, y = 344.
    const int x = (i % kColumns) * kCell, y = (i / kColumns) * (kCell + kCaption);
    // A checkerboard shows transparency.
    for (int cy = 0; cy < kPicture; cy += 8)
      for (int cx = 0; cx < kPicture; cx += 8)
        painter.fillRect(x + 11 + cx, y + 11 + cy, 8, 8, ((cx + cy) / 8) % 2 ? QColor(200, 200, 200) : QColor(240, 240, 240));
    const double scale = std::min(double(kPicture) / picture.width(), double(kPicture) / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    // The margin of 11 centres the 128-pixel picture area in the 150-pixel cell. A 64x32 image is
    // scaled to 128x64 and drawn 11 + 32 = 43 pixels below the cell's top.
    const QRectF target(x + 11 + (kPicture - size.width()) / 2, y + 11 + (kPicture - size.height()) / 2, size.width(),
                        size.height());
    painter.drawImage(target, picture);
    painter.setPen(Qt::white);
    // The caption box spans y + 144 to y + 170, below the picture area ending at y + 139 and
    // inside the 172-pixel row.
    painter.drawText(QRectF(x + 2, y + kCell - 6, kCell - 4, kCaption + 4), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     QString::fromStdString(entries[i].caption));
  }
  // Ended explicitly because the painter would otherwise still be active on the sheet while it is
  // being returned.
  painter.end();
  return sheet;
}

}  // namespace content

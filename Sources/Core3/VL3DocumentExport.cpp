// Export writers: one file of an output type, or a folder of one file per
// group selection and per visible layer (with a separate file for a glow).
// Bitmap types are encoded from the page raster in bands, so a large export
// never holds the whole page.
#include <algorithm>
#include <set>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapEncoders.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "VelloraImageAdditions.h"

namespace {

// Turns a document into export data of one type, or into a folder wrapper holding several files.
// exportFileWrapperOfType is the way in: the directory type leads to folderExportFileWrapper,
// which takes its real format from exportFolderTypeName_, and other types except the native one go
// through dataOfType. Whole-page bitmaps are pulled row by row from the document's raster, while
// PDF and EPS come from the document's own methods. The folder path renders sub-documents; its
// group pass must run first, because it takes layers off the list that the layer pass then walks.
constexpr const char* kPDFType = "com.adobe.pdf";
constexpr const char* kEPSType = "com.adobe.encapsulated-postscript";
constexpr const char* kTIFFType = "public.tiff";
constexpr const char* kJPEGType = "public.jpeg";
constexpr const char* kPNGType = "public.png";
constexpr const char* kGIFType = "com.compuserve.gif";
constexpr const char* kDirectoryType = "public.directory";
// The platform's older pasteboard names of the same data.
constexpr const char* kPDFPasteboardType = "Apple PDF pasteboard type";
constexpr const char* kEPSPasteboardType = "NeXT Encapsulated PostScript v1.2 pasteboard type";
constexpr const char* kTIFFPasteboardType = "NeXT TIFF v4.0 pasteboard type";

constexpr uint64_t kNoTIFFCompression = 1;
constexpr size_t kMaxFileNameBytes = 255;

// Callers may pass null when they want no message.
void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Each of these formats goes by two names, so test types through these helpers; comparing with one
// constant would miss the pasteboard name.
bool isPDFType(const std::string& t) { return t == kPDFType || t == kPDFPasteboardType; }
bool isEPSType(const std::string& t) { return t == kEPSType || t == kEPSPasteboardType; }
bool isTIFFType(const std::string& t) { return t == kTIFFType || t == kTIFFPasteboardType; }

// The export resolution of a type, kept within 72 to 4800 dpi.
double exportResolution(const std::string& type) {
  // A setting of 0 comes out as 72, so callers do not pass on a zero dpi, which the PDF, EPS and
  // raster methods refuse.
  return static_cast<double>(std::clamp<uint64_t>(VLWorkspace::exportResolutionForType(type), 72, 4800));
}

vl::BitmapRowSource rowSourceOfRaster(const VL3Document::PageRaster& raster) {
  vl::BitmapRowSource source;
  source.pixelsWide = raster.pixelsWide;
  source.pixelsHigh = raster.pixelsHigh;
  // Derived from the raster instead of passed in: 2550 pixels over 612 points give 2550 * 72 / 612
  // = 300 dpi. In a pixel document the point size is what was scaled, so the same formula gives
  // the requested dpi back. The test avoids dividing by a zero width.
  source.xResolution = raster.pointSize.width > 0 ? raster.pixelsWide * 72.0 / raster.pointSize.width : 72.0;
  source.yResolution = raster.pointSize.height > 0 ? raster.pixelsHigh * 72.0 / raster.pointSize.height : 72.0;
  // The callback owns the composed page through its capture, so the source does not refer back to
  // the raster.
  source.renderRows = raster.renderRows;
  return source;
}

// The page of the document at dpi, encoded band by band.
std::optional<vl::Data> pageBitmapData(VL3Document& document, double dpi, vl::BitmapFileType type,
                                       const vl::BitmapEncodingProperties& properties) {
  std::optional<VL3Document::PageRaster> raster = document.pageRasterWithResolution(dpi);
  // There is no raster when a page side rounds to zero pixels or the layers cannot be composed.
  if (!raster || !raster->renderRows) return std::nullopt;
  return vl::encodeBitmap(type, rowSourceOfRaster(*raster), properties);
}

// How the files of a folder export are made.
struct FolderFormat {
  // Bitmap is the default, so folderFormatForType sets the kind only for PDF and EPS; bitmapType
  // and properties matter for Bitmap alone.
  enum Kind { PDF, EPS, Bitmap } kind = Bitmap;
  std::string extension;
  vl::BitmapFileType bitmapType = vl::BitmapFileType::PNG;
  vl::BitmapEncodingProperties properties;
};

// The extension is stored without its dot. An unknown type, and also the native or directory type,
// gives nothing, so a folder export stops before it renders.
std::optional<FolderFormat> folderFormatForType(const std::string& type) {
  FolderFormat f;
  if (isPDFType(type)) {
    f.kind = FolderFormat::PDF;
    f.extension = "pdf";
  } else if (isEPSType(type)) {
    f.kind = FolderFormat::EPS;
    f.extension = "eps";
  } else if (isTIFFType(type)) {
    f.extension = "tiff";
    f.bitmapType = vl::BitmapFileType::TIFF;
    // Folder TIFFs use this fixed value, while dataOfType reads the compression from the workspace
    // settings.
    f.properties.tiffCompression = kNoTIFFCompression;
  } else if (type == kJPEGType) {
    f.extension = "jpg";
    f.bitmapType = vl::BitmapFileType::JPEG;
    f.properties.compressionFactor = VLPreferencesController::compressionFactor();
  } else if (type == kPNGType) {
    f.extension = "png";
    f.bitmapType = vl::BitmapFileType::PNG;
  } else if (type == kGIFType) {
    f.extension = "gif";
    f.bitmapType = vl::BitmapFileType::GIF;
  } else {
    return std::nullopt;
  }
  return f;
}

// Length of the valid UTF-8 sequence starting at s[i], 0 when invalid
// (overlong forms, surrogates and code points past U+10FFFF included).
size_t utf8SequenceLength(const std::string& s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t n = 0;
  // Only the second byte needs a narrowed range. E0 80 80 is overlong and fails against A0, ED A0
  // 80 is a surrogate and fails against 9F, and F4 90 80 80 lies past U+10FFFF and fails against
  // 8F. Lead bytes C0, C1 and F5 upwards, and stray continuation bytes, leave n at 0.
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  }
  // Checked before later bytes are read: E2 82 at the end of a title asks for three bytes, has
  // two, and counts as invalid.
  if (n == 0 || i + n > s.size()) return 0;
  const auto second = static_cast<unsigned char>(s[i + 1]);
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// A layer title made into the leading part of a file name: "/", NUL, control
// characters and broken UTF-8 become "_", a leading "." becomes "_" (no
// hidden files, no "." or ".."), an empty title is "Layer", and the part is
// cut, on a character boundary, so that it and the suffix fit in a name.
std::string exportFileNameStem(const std::string& title, size_t suffixBytes) {
  std::string out;
  for (size_t i = 0; i < title.size();) {
    const size_t n = utf8SequenceLength(title, i);
    const auto c = static_cast<unsigned char>(title[i]);
    if (n == 0 || (n == 1 && (c < 0x20 || c == 0x7F || c == '/'))) {
      out += '_';
      // An invalid sequence advances by one byte only, so reading picks up again at the next valid
      // character. A trailing E2 82 therefore becomes "__".
      i += n == 0 ? 1 : n;
      continue;
    }
    // C1 control characters (U+0080 to U+009F).
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(title[i + 1]) < 0xA0) {
      out += '_';
      i += 2;
      continue;
    }
    out.append(title, i, n);
    i += n;
  }
  if (out.empty()) out = "Layer";
  if (out[0] == '.') out[0] = '_';
  // Lengths are in bytes, not characters. The suffix "-12-glow.tiff" takes 13 bytes and leaves 242
  // for the stem; in a long title of three-byte characters, byte 242 is inside a character, so the
  // cut moves back to 240.
  const size_t limit = suffixBytes < kMaxFileNameBytes ? kMaxFileNameBytes - suffixBytes : 0;
  if (out.size() > limit) {
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    if (out.empty()) out = "_";
  }
  return out;
}

}  // namespace

std::optional<vl::Data> VL3Document::dataOfType(const std::string& type, std::string* error) {
  (void)error;  // not filled: the messages go to the log
  // This is the property list alone; fileWrapperOfType adds the resources and previews around it.
  if (type == nativeType) return documentData();
  if (isPDFType(type)) {
    std::optional<vl::Data> data = PDFDataWithResolution(exportResolution(type));
    if (!data) VLLog("error writing 'PDF' document type");
    return data;
  }
  if (isEPSType(type)) {
    std::optional<vl::Data> data = EPSDataWithResolution(exportResolution(type));
    if (!data) VLLog("error writing 'EPS' document type");
    return data;
  }
  if (isTIFFType(type)) {
    vl::BitmapEncodingProperties properties;
    // Both TIFF names share the compression setting kept under the public one.
    properties.tiffCompression = VLWorkspace::compressionForType(kTIFFType);
    properties.compressionFactor = 1.0;
    std::optional<vl::Data> data = pageBitmapData(*this, exportResolution(type), vl::BitmapFileType::TIFF, properties);
    if (!data) VLLog("error writing 'TIFF' document type");
    return data;
  }
  if (type == kJPEGType) {
    vl::BitmapEncodingProperties properties;
    properties.compressionFactor = VLPreferencesController::compressionFactor();
    std::optional<vl::Data> data = pageBitmapData(*this, exportResolution(type), vl::BitmapFileType::JPEG, properties);
    if (!data) VLLog("error writing 'JPEG' document type");
    return data;
  }
  if (type == kPNGType || type == kGIFType) {
    const vl::BitmapFileType kind = type == kPNGType ? vl::BitmapFileType::PNG : vl::BitmapFileType::GIF;
    std::optional<vl::Data> data = pageBitmapData(*this, exportResolution(type), kind, {});
    if (data) return data;
  }
  VLLog("data type '%s' not supported", type.c_str());
  return std::nullopt;
}

std::shared_ptr<vl::FileWrapper> VL3Document::folderExportFileWrapper() {
  const std::string type = exportFolderTypeName_;
  const std::optional<FolderFormat> format = folderFormatForType(type);
  if (!format) {
    VLLog("data type '%s' not supported", type.c_str());
    return nullptr;
  }
  const double r = exportResolution(type);
  const std::string extension = "." + format->extension;

  // Makes the layer files, and the group files in PDF and EPS; group bitmaps take their own route
  // below. Inside this method the name hides the member documentData, which writes the native
  // property list.
  auto documentData = [&](VL3Document& doc) -> std::optional<vl::Data> {
    switch (format->kind) {
      case FolderFormat::PDF: return doc.PDFDataWithResolution(r);
      case FolderFormat::EPS: return doc.EPSDataWithResolution(r);
      case FolderFormat::Bitmap: return pageBitmapData(doc, r, format->bitmapType, format->properties);
    }
    return std::nullopt;
  };

  std::shared_ptr<vl::FileWrapper> folder = vl::FileWrapper::makeDirectory();
  size_t attempted = 0;
  size_t written = 0;
  // One failed file does not stop the export: it is logged and left out. attempted counts the
  // tries and written the files that got a key in the folder, and the end of the method compares
  // the two.
  auto store = [&](std::optional<vl::Data> data, const std::string& name) {
    ++attempted;
    if (!data || data->empty()) {
      VLLog("The export file '%s' could not be made; it is left out", name.c_str());
      return;
    }
    const std::string key = folder->addRegularFile(std::move(*data), name);
    if (key.empty()) VLLog("The export file '%s' could not be added", name.c_str());
    else ++written;
  };

  // A copy of the list, so erasing from it keeps grouped layers out of the layer pass without
  // changing layers_.
  LayerList remaining = layers_;
  long counter = 0;

  // Group pass: the glow-free layers of each group selection form one file.
  if (groupSelectionArray_) {
    for (const GroupSelection& group : *groupSelectionArray_) {
      const std::set<std::string> ids(group.begin(), group.end());
      LayerList members;
      for (auto it = remaining.begin(); it != remaining.end();) {
        // A member with a glow stays in the list and gets its own plain and glow files later.
        // Erasing the others means a layer named in two groups goes into the first one only.
        if (*it && ids.count((*it)->identifier()) && !(*it)->isGlowAvailable()) {
          members.push_back(*it);
          it = remaining.erase(it);
        } else {
          ++it;
        }
      }
      if (members.empty()) continue;
      std::optional<vl::Data> data;
      // Copies are required here, because documentWithLayers shifts its members to the new page's
      // origin and would otherwise move the open document's layers.
      std::shared_ptr<VL3Document> sub = documentWithLayers(members, true);
      if (sub) {
        if (format->kind == FolderFormat::Bitmap) {
          std::shared_ptr<vl::Image> image = sub->imageForLayers(sub->layers(), r / 72.0);
          std::shared_ptr<vl::BitmapImageRep> bitmap = image ? VelloraImageAdditions::bitmap(*image) : nullptr;
          if (bitmap) {
            // Rendered at r: the file records r, as the layer files do.
            bitmap->setSize({bitmap->pixelsWide() * 72.0 / r, bitmap->pixelsHigh() * 72.0 / r});
            vl::Data encoded = bitmap->representationUsingType(format->bitmapType, format->properties);
            if (!encoded.empty()) data = std::move(encoded);
          }
        } else {
          data = documentData(*sub);
        }
      }
      const std::string name = "group-" + std::to_string(counter) + extension;
      const size_t before = written;
      store(std::move(data), name);
      // A group that made no file leaves no gap in the numbers. After group-0 and group-1 the
      // first layer file ends in "-2".
      if (written > before) ++counter;
    }
  }

  // Layer pass: each visible layer alone, without its glow, then its glow.
  for (const std::shared_ptr<VL3Layer>& layer : remaining) {
    if (!layer || !layer->isVisible()) continue;
    const std::string number = "-" + std::to_string(counter);
    const bool hasGlow = layer->isGlowAvailable();
    std::optional<vl::Data> plain;
    std::optional<vl::Data> glow;
    // The sub-document holds this very copy, so changing the copy's drawing mode changes what the
    // sub-document draws, while the real layer keeps its mode and position. The plain data must be
    // complete before the mode is switched for the glow.
    std::shared_ptr<VL3Layer> copy = layer->copy();
    std::shared_ptr<VL3Document> sub = copy ? documentWithLayers(LayerList{copy}, false) : nullptr;
    if (sub) {
      copy->setDrawingMode(3);
      plain = documentData(*sub);
      if (hasGlow) {
        copy->setDrawingMode(4);
        glow = documentData(*sub);
      }
    }
    // The stem is sized for the longer of the two suffixes, so a shortened title is cut alike for
    // the plain and the glow file.
    const std::string longestSuffix = number + (hasGlow ? "-glow" : "") + extension;
    const std::string stem = exportFileNameStem(layer->title(), longestSuffix.size());
    store(std::move(plain), stem + number + extension);
    if (hasGlow) store(std::move(glow), stem + number + "-glow" + extension);
    ++counter;
  }

  // A document with nothing to export has attempted at 0 and gives an empty folder, not a failure.
  if (attempted > 0 && written == 0) {
    VLLog("The folder export of type '%s' made no file", type.c_str());
    return nullptr;
  }
  return folder;
}

std::shared_ptr<vl::FileWrapper> VL3Document::exportFileWrapperOfType(const std::string& type, std::string* error) {
  if (type == kDirectoryType) {
    std::shared_ptr<vl::FileWrapper> folder = folderExportFileWrapper();
    if (!folder) setError(error, "the folder export of type " + exportFolderTypeName_ + " could not be made");
    return folder;
  }
  // A native document is saved as a package by fileWrapperOfType, which sends every other type
  // here.
  if (type == nativeType) {
    setError(error, "the document type is not an export type");
    return nullptr;
  }
  std::optional<vl::Data> data = dataOfType(type, error);
  if (!data) {
    // dataOfType only writes to the log, so the caller's message is set here.
    setError(error, "the document could not be exported as " + type);
    return nullptr;
  }
  return vl::FileWrapper::makeRegularFile(std::move(*data));
}

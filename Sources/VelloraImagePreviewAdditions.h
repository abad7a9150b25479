#pragma once
// Images from outside the document: a preview of any file (a thumbnail of an
// image or PDF file, else the desktop's icon for it) and the best image on a
// pasteboard.
#include <memory>
#include <string>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Graphics/Image.h"

class QAbstractFileIconProvider;
class QClipboard;
class QMimeData;

namespace VelloraImageAdditions {

// A thumbnail of the file that fits the size (never enlarged), as an image of
// the thumbnail's size holding one bitmap; as an icon it is centred on a
// transparent square of the size's larger side. When the file gives no
// thumbnail: the file's icon (from the provider, or a default one) at the
// requested size. Null for an empty path, a missing file, or no icon.
std::shared_ptr<vl::Image> imageWithPreviewOfFileAtPath(const std::string& path, vl::Size size, bool asIcon,
                                                        const QAbstractFileIconProvider* iconProvider = nullptr);

// Null when the data hold no image. Otherwise an image of the PDF data when
// present, else of the TIFF data, else of the data's own image (as a bitmap).
std::shared_ptr<vl::Image> bestImageFromPasteboard(const QMimeData* pasteboard);
// The same for the clipboard's contents (needs a QGuiApplication).
std::shared_ptr<vl::Image> bestImageFromPasteboard(const QClipboard* clipboard);

}  // namespace VelloraImageAdditions

#pragma once
// PDFImageRep: the first page (or a chosen page) of PDF data, sized by its crop
// box in points and rasterised with poppler at the resolution it is drawn at.
#include <memory>

#include "Platform/Graphics/ImageRep.h"

namespace poppler {
class document;
class page;
}  // namespace poppler

namespace vl {

class PDFImageRep : public ImageRep {
 public:
  static constexpr const char* kClassName = "NSPDFImageRep";

  // Null (and logged) when the data are not a readable PDF document.
  static std::shared_ptr<PDFImageRep> imageRepWithData(const Data& data);
  static bool canInitWithData(const Data& data);

  const char* className() const override { return kClassName; }
  std::shared_ptr<ImageRep> copy() const override;

  const Data& PDFRepresentation() const { return *data_; }
  int pageCount() const;
  int currentPage() const { return currentPage_; }
  bool setCurrentPage(int page);

  using ImageRep::drawInRect;
  bool drawInRect(cairo_t* cr, const Rect& rect, cairo_operator_t op = CAIRO_OPERATOR_OVER,
                  double fraction = 1.0) const override;

 private:
  struct Document;
  PDFImageRep() = default;
  std::shared_ptr<const Data> data_;
  std::shared_ptr<Document> document_;
  int currentPage_ = 0;
};

}  // namespace vl

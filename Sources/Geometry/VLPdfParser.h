#pragma once
// VLPdfParser: reads the path-construction operators of page 1 of a PDF file
// into one path, following the coordinate changes of the content stream.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/BezierPath.h"

class VLPdfParser : public vl::Object {
  VL_OBJECT(VLPdfParser, vl::Object)

 public:
  static std::shared_ptr<VLPdfParser> parser();

  // The path of page 1, or none (logged) for a missing, broken, page-less or
  // locked file and for a page without path operators.
  std::shared_ptr<vl::BezierPath> bezierFromPDFPath(const std::string& path);
  // The same for PDF bytes in memory.
  std::shared_ptr<vl::BezierPath> bezierFromPDFData(const vl::Data& data);

  vl::BezierPath& currentPath();
  std::vector<vl::AffineTransform>& transformStack() { return transformStack_; }
  const vl::AffineTransform& currentTransform() const { return currentTansform_; }

  // One content-stream operator with its operands (numbers; others are NaN).
  void handleOperator(const std::string& op, const std::vector<double>& operands, size_t nameOperands);
  // The points mapped from a user space to the page's during the last read.
  size_t transformedPoints() const { return transformedPoints_; }

 private:
  struct Source;
  std::shared_ptr<vl::BezierPath> read(const Source& source);
  // A point of the current user space in the page's space.
  vl::Point toPage(vl::Point p);

  std::shared_ptr<vl::BezierPath> bezier_;
  std::vector<vl::AffineTransform> transformStack_;
  vl::AffineTransform currentTansform_;
  // Per entry of transformStack_, the mapping from that level's user space to the page's.
  std::vector<vl::AffineTransform> pageTransforms_;
  size_t transformedPoints_ = 0;
};

/*
 * Runs qpdf's content parser over the first page and rebuilds a path from its operators. Callbacks
 * gathers operands until an operator arrives and hands both to handleOperator(), which extends the
 * current path or changes the transform stacks. transformStack_ holds the coordinate change made
 * at each level alone and pageTransforms_ the product down to the page, so the two must be pushed
 * and popped together. read() clears the path and the stacks before and after a parse, so one
 * parser can read several sources in turn.
 */
#include "Geometry/VLPdfParser.h"

// Use std::shared_ptr throughout qpdf's interfaces.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>

#include "Platform/Foundation/Log.h"

VL_DEFINE_OBJECT(VLPdfParser, vl::Object)

void VLPdfParser::registerProperties(vl::ClassInfo&) {}

// Where to read from: the bytes when data is set, else the file at path. The bytes are borrowed
// for the length of read().
struct VLPdfParser::Source {
  std::string path;
  const vl::Data* data = nullptr;
};

namespace {

class Callbacks : public QPDFObjectHandle::ParserCallbacks {
 public:
  explicit Callbacks(VLPdfParser& parser) : parser_(parser) {}

  void handleObject(QPDFObjectHandle obj) override {
    if (obj.isOperator()) {
      parser_.handleOperator(obj.getOperatorValue(), operands_, names_);
      operands_.clear();
      names_ = 0;
    } else if (obj.isNumber()) {
      operands_.push_back(obj.getNumericValue());
    } else {
      if (obj.isName()) ++names_;
      // The placeholder keeps the operand's position, so an operator that needs a number here
      // finds NaN and is skipped instead of reading shifted values.
      operands_.push_back(std::nan(""));
    }
  }
  void handleEOF() override {}

 private:
  VLPdfParser& parser_;
  std::vector<double> operands_;
  size_t names_ = 0;
};

}  // namespace

std::shared_ptr<VLPdfParser> VLPdfParser::parser() { return std::make_shared<VLPdfParser>(); }

vl::BezierPath& VLPdfParser::currentPath() {
  if (!bezier_) bezier_ = std::make_shared<vl::BezierPath>();
  return *bezier_;
}

vl::Point VLPdfParser::toPage(vl::Point p) {
  ++transformedPoints_;
  return pageTransforms_.empty() ? p : pageTransforms_.back().transformPoint(p);
}

// The points are kept in the page's space: each is mapped there once, when it
// is read, by the product of the coordinate changes in force at its level
// (pageTransforms_), so a change of user space never revisits the path.
void VLPdfParser::handleOperator(const std::string& op, const std::vector<double>& v, size_t nameOperands) {
  // Operators take their last n operands, so surplus ones in front are ignored; with too few, or a
  // non-finite one among the n, the operator is skipped.
  auto numbers = [&](size_t n) {
    if (v.size() < n) return false;
    for (size_t i = v.size() - n; i < v.size(); ++i)
      if (!std::isfinite(v[i])) return false;
    return true;
  };
  // Point i of the last n operands: with six operands and n = 6, i = 1 reads v[2] and v[3].
  auto at = [&](size_t n, size_t i) { return toPage({v[v.size() - n + 2 * i], v[v.size() - n + 2 * i + 1]}); };
  vl::BezierPath& path = currentPath();
  if (op == "m") {
    if (numbers(2)) path.moveTo(at(2, 0));
  } else if (op == "l") {
    if (numbers(2)) path.lineTo(at(2, 0));
  } else if (op == "c") {
    if (numbers(6)) {
      const vl::Point c1 = at(6, 0), c2 = at(6, 1);
      path.curveTo(at(6, 2), c1, c2);
    }
  } else if (op == "v") {
    if (numbers(4)) {
      const vl::Point c2 = at(4, 0);
      // The current point serves as the first control point; it is in page space already, so it
      // must not go through toPage() again.
      path.curveTo(at(4, 1), path.currentPoint().value_or(c2), c2);
    }
  } else if (op == "y") {
    if (numbers(4)) {
      const vl::Point c1 = at(4, 0), end = at(4, 1);
      path.curveTo(end, c1, end);
    }
  } else if (op == "re") {
    if (numbers(4)) {
      vl::BezierPath rect;
      rect.appendRect(vl::Rect(v[v.size() - 4], v[v.size() - 3], v[v.size() - 2], v[v.size() - 1]));
      // Mapping the finished rectangle keeps it right under rotation or skew, where two mapped
      // corners would not describe it.
      if (!pageTransforms_.empty()) rect.transform(pageTransforms_.back());
      transformedPoints_ += 4;
      path.appendPath(rect);
      path.closePath();
    }
  } else if (op == "h" || op == "s" || op == "b" || op == "B") {
    path.closePath();
  } else if (op == "b*") {
    path.setWindingRule(vl::WindingRule::EvenOdd);
    path.closePath();
  } else if (op == "n") {
    path.removeAllPoints();
  } else if (op == "cm") {
    if (!numbers(6)) return;
    const size_t o = v.size() - 6;
    const vl::AffineTransform m{v[o], v[o + 1], v[o + 2], v[o + 3], v[o + 4], v[o + 5]};
    // A singular matrix would flatten later points onto a line or a point, so the level keeps its
    // old mapping.
    if (!m.inverted()) {
      VLLog("PDF import: singular transform ignored");
      return;
    }
    // A "cm" outside any "q" opens a level of its own, since there is no entry yet to change.
    if (transformStack_.empty()) {
      transformStack_.push_back(m);
      pageTransforms_.push_back(m);
    } else {
      // New user space u' maps to the old one by m, and the old one by the entry.
      transformStack_.back().prepend(m);
      // After a scale by 2, a shift by 10 in x sends (1, 0) to (11, 0) and then to (22, 0).
      pageTransforms_.back().prepend(m);
    }
  } else if (op == "q") {
    // The new level starts with no change of its own but inherits the page mapping; popping it at
    // "Q" brings the outer mapping back.
    transformStack_.push_back(vl::AffineTransform());
    pageTransforms_.push_back(pageTransforms_.empty() ? vl::AffineTransform() : pageTransforms_.back());
  } else if (op == "Q") {
    if (transformStack_.empty()) return;
    transformStack_.pop_back();
    pageTransforms_.pop_back();
  }
  (void)nameOperands;  // "ri" and every other operator do nothing
}

std::shared_ptr<vl::BezierPath> VLPdfParser::read(const Source& source) {
  currentTansform_ = vl::AffineTransform();
  transformStack_.clear();
  pageTransforms_.clear();
  transformedPoints_ = 0;
  bezier_.reset();
  const std::string what = source.data ? std::string("PDF data") : "\"" + source.path + "\"";
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    if (source.data)
      pdf.processMemoryFile("pdf data", reinterpret_cast<const char*>(source.data->data()), source.data->size());
    else
      pdf.processFile(source.path.c_str());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.empty()) {
      VLLog("PDF import: %s has no pages", what.c_str());
      return nullptr;
    }
    Callbacks callbacks(*this);
    pages[0].parseContents(&callbacks);
  } catch (const std::exception& e) {
    VLLog("PDF import: cannot read %s: %s", what.c_str(), e.what());
    // What was read before the failure is dropped, so a broken source yields no partial path.
    bezier_.reset();
    transformStack_.clear();
    pageTransforms_.clear();
    return nullptr;
  }
  // currentPath() also creates the path when the page held no operators, so the emptiness test
  // below covers that case.
  vl::BezierPath& path = currentPath();
  path.closePath();
  // The levels left open: the points are in the page's space already.
  transformStack_.clear();
  pageTransforms_.clear();
  std::shared_ptr<vl::BezierPath> result = std::move(bezier_);
  bezier_.reset();
  if (!result || result->isEmpty()) return nullptr;
  return result;
}

std::shared_ptr<vl::BezierPath> VLPdfParser::bezierFromPDFPath(const std::string& path) {
  Source s;
  s.path = path;
  return read(s);
}

std::shared_ptr<vl::BezierPath> VLPdfParser::bezierFromPDFData(const vl::Data& data) {
  Source s;
  s.data = &data;
  return read(s);
}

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

void VLPdfParser::handleOperator(const std::string& op, const std::vector<double>& v, size_t nameOperands) {
  auto numbers = [&](size_t n) {
    if (v.size() < n) return false;
    for (size_t i = v.size() - n; i < v.size(); ++i)
      if (!std::isfinite(v[i])) return false;
    return true;
  };
  auto at = [&](size_t n, size_t i) { return v[v.size() - n + i]; };
  vl::BezierPath& path = currentPath();
  if (op == "m") {
    if (numbers(2)) path.moveTo({at(2, 0), at(2, 1)});
  } else if (op == "l") {
    if (numbers(2)) path.lineTo({at(2, 0), at(2, 1)});
  } else if (op == "c") {
    if (numbers(6)) path.curveTo({at(6, 4), at(6, 5)}, {at(6, 0), at(6, 1)}, {at(6, 2), at(6, 3)});
  } else if (op == "v") {
    if (numbers(4)) {
      const vl::Point c1 = path.currentPoint().value_or(vl::Point{at(4, 0), at(4, 1)});
      path.curveTo({at(4, 2), at(4, 3)}, c1, {at(4, 0), at(4, 1)});
    }
  } else if (op == "y") {
    if (numbers(4)) path.curveTo({at(4, 2), at(4, 3)}, {at(4, 0), at(4, 1)}, {at(4, 2), at(4, 3)});
  } else if (op == "re") {
    if (numbers(4)) {
      path.appendRect(vl::Rect(at(4, 0), at(4, 1), at(4, 2), at(4, 3)));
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
    const vl::AffineTransform m{at(6, 0), at(6, 1), at(6, 2), at(6, 3), at(6, 4), at(6, 5)};
    const auto inverse = m.inverted();
    if (!inverse) {
      VLLog("PDF import: singular transform ignored");
      return;
    }
    if (transformStack_.empty())
      transformStack_.push_back(m);
    else
      // New user space u' maps to the old one by m, and the old one by the entry.
      transformStack_.back().prepend(m);
    path.transform(*inverse);
  } else if (op == "q") {
    transformStack_.push_back(vl::AffineTransform());
  } else if (op == "Q") {
    if (transformStack_.empty()) return;
    path.transform(transformStack_.back());
    transformStack_.pop_back();
  }
  (void)nameOperands;  // "ri" and every other operator do nothing
}

std::shared_ptr<vl::BezierPath> VLPdfParser::read(const Source& source) {
  currentTansform_ = vl::AffineTransform();
  transformStack_.clear();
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
    bezier_.reset();
    transformStack_.clear();
    return nullptr;
  }
  vl::BezierPath& path = currentPath();
  path.closePath();
  while (!transformStack_.empty()) {
    path.transform(transformStack_.back());
    transformStack_.pop_back();
  }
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

/*
 * Writes small PDF files into the test sandbox, imports them as paths and compares the points with
 * what was drawn. Hand-built page contents pin down single operators and nested coordinate
 * changes, files written by cairo stand for real producers, and a path exported as PDF is read
 * back. The rest feeds the parser unusable files, including one parser that must work again after
 * a failure. Points are compared in PDF space, where y runs upwards.
 */
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "Geometry/PathClipper.h"
#include "Geometry/VLPdfParser.h"
#include "Geometry/VLToolBox.h"
#include "Geometry/VelloraAdditional.h"
#include "Platform/Foundation/Log.h"
#include "Support/TestEnvironment.h"

using vl::BezierPath;
using vl::PathElement;
using vl::Point;

namespace {

std::string tempFile(const std::string& name) { return vltest::sandboxRoot() + "/" + name; }

// A one-page PDF whose page content is `content`, written with qpdf's writer.
std::string pdfWithContent(const std::string& name, const std::string& content) {
  const std::string body = "%PDF-1.4\n";
  // The entry at index i becomes object i + 1, and the references "2 0 R", "3 0 R" and "4 0 R"
  // rely on that order.
  std::string objs[4] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  std::string out = body;
  std::vector<size_t> offsets;
  for (int i = 0; i < 4; ++i) {
    // Taken before the object is written, because the cross-reference table holds the byte
    // position at which each object starts.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 5\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    // The format wants each table entry to be exactly 20 bytes: ten digits, a space, five digits,
    // a space, the letter, a space and the line end.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const std::string path = tempFile(name);
  // Binary mode keeps line ends as they are, so the offsets stay true. The temporary stream is
  // closed at the end of this statement, so the file is complete when its path is returned.
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

// Lists the points in drawing order. A curve gives its two controls and then its end point; a
// close gives nothing.
std::vector<Point> points(const BezierPath& p) {
  std::vector<Point> out;
  for (const auto& e : p.elements()) {
    if (e.type == PathElement::CurveTo)
      out.insert(out.end(), {e.points[0], e.points[1], e.points[2]});
    else if (e.type != PathElement::ClosePath)
      out.push_back(e.points[0]);
  }
  return out;
}

void expectPoints(const BezierPath& p, const std::vector<Point>& expected, double tol) {
  const auto got = points(p);
  // A wrong count ends only this helper, before the loop could index past the shorter list; the
  // calling test goes on.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, expected[i].x, tol) << i;
    EXPECT_NEAR(got[i].y, expected[i].y, tol) << i;
  }
}

}  // namespace

TEST(PdfImport, OperatorsAndCoordinateChanges) {
  struct Case {
    const char* name;
    const char* content;
    std::vector<Point> points;
    bool evenOdd;
  };
  // A point is mapped by the matrix in force when it is given, with the latest change applied
  // first. In "two changes", (1, 1) is doubled to (2, 2) and then moved by 5 to (7, 2). In "nested
  // levels", (1, 0) becomes (3, 0) and then (13, 10), while (0, 1), given after the inner Q, is
  // only moved, to (10, 11). Several cases have no painting operator and still yield their
  // outline. In a v curve the current point is the first control; in a y curve the end point is
  // also the second.
  const std::vector<Case> cases = {
      {"scaled level", "q 2 0 0 2 0 0 cm 0 0 m 10 0 l 10 10 l h Q", {{0, 0}, {20, 0}, {20, 20}}, false},
      {"unwound at the end", "2 0 0 2 0 0 cm 0 0 m 10 0 l 10 10 l h", {{0, 0}, {20, 0}, {20, 20}}, false},
      {"two changes in one level", "1 0 0 1 5 0 cm 2 0 0 2 0 0 cm 1 1 m 2 1 l 2 2 l h", {{7, 2}, {9, 2}, {9, 4}}, false},
      {"nested levels", "q 1 0 0 1 10 10 cm q 3 0 0 3 0 0 cm 1 0 m Q 0 1 l Q 5 5 l", {{13, 10}, {10, 11}, {5, 5}}, false},
      {"n drops what came before", "0 0 m 1 0 l 1 1 l h 0 0 50 50 re W n 5 5 m 6 5 l 6 6 l h f",
       {{5, 5}, {6, 5}, {6, 6}}, false},
      {"rectangle with b*", "1 2 3 4 re b*", {{1, 2}, {4, 2}, {4, 6}, {1, 6}}, true},
      {"v and y curves", "0 0 m 1 1 2 2 v 3 3 4 4 y", {{0, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {4, 4}}, false},
      {"bad operands are skipped", "0 0 m /X 1 l 5 5 l (t) 1 2 3 4 5 c 6 6 l", {{0, 0}, {5, 5}, {6, 6}}, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const auto path = VLToolBox::bezierPathFromPDF(pdfWithContent("case" + std::to_string(i) + ".pdf", c.content));
    ASSERT_TRUE(path) << c.name;
    SCOPED_TRACE(c.name);
    expectPoints(*path, c.points, 1e-9);
    EXPECT_EQ(path->windingRule() == vl::WindingRule::EvenOdd, c.evenOdd);
    // The import ends the outline with a close even where the content has none, as in the nested
    // levels case.
    EXPECT_EQ(path->elementAt(path->elementCount() - 1).type, PathElement::ClosePath);
  }
  // With no outline left the result is null, not an empty path, whether the page holds only text
  // or n discarded the path.
  EXPECT_FALSE(VLToolBox::bezierPathFromPDF(pdfWithContent("text.pdf", "BT /F1 12 Tf 10 10 Td (Hi) Tj ET")));
  EXPECT_FALSE(VLToolBox::bezierPathFromPDF(pdfWithContent("cleared.pdf", "0 0 m 1 1 l n")));
  const auto array = VLToolBox::bezierPathArrayFromPathToPDF(pdfWithContent("one.pdf", "0 0 10 10 re f"));
  ASSERT_TRUE(array);
  EXPECT_EQ(array->count(), 1u);
}

TEST(PdfImport, EachPointIsMappedOnceHoweverOftenTheSpaceChanges) {
  const int n = 2000;
  // A level per segment, and levels left open one inside the other.
  std::string flat, nested;
  for (int i = 0; i < n; ++i) {
    // Each level here is closed again, so segment i is moved by i alone. In the nested text the
    // moves add up and segment i lands at i + 1, which is the shift of 1 used below.
    flat += "q 1 0 0 1 " + std::to_string(i) + " 0 cm 0 0 m 0 1 l Q ";
    nested += "q 1 0 0 1 1 0 cm 0 0 m 0 1 l ";
  }
  std::vector<Point> expected;
  for (int i = 0; i < n; ++i) expected.insert(expected.end(), {{double(i), 0}, {double(i), 1}});
  for (const auto& [name, content, shift] : {std::tuple{"flat", flat, 0.0}, std::tuple{"nested", nested, 1.0}}) {
    SCOPED_TRACE(name);
    VLPdfParser parser;
    const auto path = parser.bezierFromPDFPath(pdfWithContent(std::string(name) + "-levels.pdf", content));
    ASSERT_TRUE(path);
    std::vector<Point> shifted = expected;
    for (Point& p : shifted) p.x += shift;
    expectPoints(*path, shifted, 1e-9);
    // Two points per segment make 4000. Mapping the held points again at every open level would
    // make about four million in the nested file.
    EXPECT_EQ(parser.transformedPoints(), size_t(2 * n));
  }
}

TEST(PdfImport, CairoWrittenFilesGiveWhatWasDrawn) {
  const std::string path = tempFile("cairo.pdf");
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 300, 200);
  cairo_t* cr = cairo_create(surface);
  // y down in cairo: PDF y = 200 - cairo y
  cairo_move_to(cr, 10, 10);
  cairo_line_to(cr, 60, 10);
  cairo_curve_to(cr, 70, 20, 70, 40, 60, 50);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_save(cr);
  cairo_translate(cr, 100, 100);
  cairo_scale(cr, 2, 3);
  cairo_save(cr);
  cairo_rotate(cr, M_PI / 2);
  cairo_rectangle(cr, 0, 0, 10, 5);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_restore(cr);
  cairo_restore(cr);
  // an even-odd ring
  cairo_rectangle(cr, 200, 50, 40, 40);
  cairo_rectangle(cr, 210, 60, 20, 20);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  // The context holds a reference to the surface, and cairo completes the file when the last one
  // goes, so both must be released before the import.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  const auto imported = VLToolBox::bezierPathFromPDF(path);
  ASSERT_TRUE(imported);
  BezierPath flat = *imported;
  // What was drawn, in PDF space.
  auto pdf = [](double x, double y) { return Point{x, 200 - y}; };
  // Cairo applies the last transformation first: (10, 5) turns into (-5, 10), is scaled to (-10,
  // 30), moved to (90, 130) and flipped to (90, 70) in PDF space.
  auto rotated = [&](double x, double y) {  // translate, scale, rotate by a quarter turn
    return pdf(100 + 2 * (-y), 100 + 3 * x);
  };
  std::vector<Point> expected = {pdf(10, 10), pdf(60, 10), pdf(70, 20), pdf(70, 40), pdf(60, 50)};
  for (Point p : {rotated(0, 0), rotated(10, 0), rotated(10, 5), rotated(0, 5)}) expected.push_back(p);
  for (Point p : {pdf(200, 50), pdf(240, 50), pdf(240, 90), pdf(200, 90)}) expected.push_back(p);
  for (Point p : {pdf(210, 60), pdf(230, 60), pdf(230, 80), pdf(210, 80)}) expected.push_back(p);
  // cairo may add closing points; compare the drawn points in order
  const auto got = points(flat);
  // This index only moves forward, so the drawn points must appear in this order, with any extra
  // ones between them passed over.
  size_t j = 0;
  for (const Point& e : expected) {
    while (j < got.size() && (std::abs(got[j].x - e.x) > 1e-3 || std::abs(got[j].y - e.y) > 1e-3)) ++j;
    EXPECT_LT(j, got.size()) << "missing point " << e.x << ", " << e.y;
  }
  // The even-odd ring keeps its hole under the even-odd rule.
  flat.setWindingRule(vl::WindingRule::EvenOdd);
  // Both squares run the same way round, so the nonzero rule would fill the inner one; this point
  // lies inside it, the next between the two.
  EXPECT_FALSE(flat.containsPoint(pdf(220, 70)));
  EXPECT_TRUE(flat.containsPoint(pdf(205, 70)));
}

TEST(PdfImport, PathPdfDataReadsBack) {
  BezierPath p = BezierPath::withOvalInRect(vl::Rect(10.5, 20.25, 30, 40));
  p.appendRect(vl::Rect(100, 100, 5, 5));
  const vl::Data data = VelloraAdditional::pdfData(p);
  ASSERT_FALSE(data.empty());
  const auto back = VLPdfParser::parser()->bezierFromPDFData(data);
  ASSERT_TRUE(back);
  // sub-paths with segments (cairo adds a lone move after each close)
  EXPECT_EQ(PathClipper::clipperPolygons(*back)->size(), 2u);
  // The page is the integral bounds; cairo pages start at the origin, so the
  // outline comes back moved by the page's origin (10, 20).
  const vl::Rect b = back->bounds().offsetBy(10, 20), a = p.bounds();
  EXPECT_NEAR(b.minX(), a.minX(), 1e-3);
  EXPECT_NEAR(b.minY(), a.minY(), 1e-3);
  EXPECT_NEAR(b.maxX(), a.maxX(), 1e-3);
  EXPECT_NEAR(b.maxY(), a.maxY(), 1e-3);
  vl::LogCapture log;
  EXPECT_TRUE(VelloraAdditional::pdfData(BezierPath()).empty());
}

TEST(PdfImport, BrokenMissingAndEncryptedFilesGiveNothing) {
  const std::string plain = pdfWithContent("plain.pdf", "0 0 m 10 0 l 10 10 l h f");
  // Shows that the file imports before it is encrypted, so the failure of the locked copy comes
  // from the encryption.
  ASSERT_TRUE(VLToolBox::bezierPathFromPDF(plain));
  const std::string locked = tempFile("locked.pdf");
  ASSERT_EQ(vltest::runCommand("qpdf --encrypt secret owner 256 -- " + plain + " " + locked), 0);
  const std::string garbage = tempFile("garbage.pdf");
  std::ofstream(garbage) << "this is not a PDF file at all";
  for (const std::string& f : {locked, garbage, tempFile("missing.pdf")}) {
    // A new capture for each file, so a message from one cannot satisfy the check for the next.
    vl::LogCapture log;
    EXPECT_FALSE(VLToolBox::bezierPathFromPDF(f)) << f;
    EXPECT_TRUE(log.contains("PDF import")) << f;
  }
  // a parser can be reused after a failure
  auto parser = VLPdfParser::parser();
  EXPECT_FALSE(parser->bezierFromPDFPath(garbage));
  EXPECT_TRUE(parser->bezierFromPDFPath(plain));
  // Neither the failed run nor the good one leaves a coordinate change behind in the reused
  // parser.
  EXPECT_TRUE(parser->transformStack().empty());
}

/*
 * Checks the SVG reader and the image rep built on it, from single strings up to finished pixels.
 * Small helpers wrap a snippet in an svg element, turn text into bytes and print a parsed path as
 * short text, so cases can be tables of input and expected output. The reader tests go from path
 * data, transforms and point lists to whole documents, refused input and recolouring. The image
 * rep tests add format detection, pasteboard types, sizes, PDF output and the cached bitmap, and
 * call registerClass() before they use the registry. The last test compares pixels with a second
 * renderer.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Geometry/SVG/KZSVGDocument.h"
#include "Geometry/SVG/KZSVGParser.h"
#include "Geometry/SVG/VLSVGImageRep.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/PDFImageRep.h"
#include "Support/TestEnvironment.h"
#include "VelloraColorAdditions.h"

namespace fs = std::filesystem;
using vl::BezierPath;
using vl::PathElement;
using vl::Point;

namespace {

vl::Data dataOf(const std::string& text) { return vl::Data(text.begin(), text.end()); }

// Writes one letter per element and the point where it ends. A cubic shows its end point alone, so
// a wrong control point passes here; tests that care about control points read the elements
// themselves.
std::string describe(const BezierPath& path) {
  std::string out;
  char buf[64];
  for (const BezierPath::Element& e : path.elements()) {
    switch (e.type) {
      case PathElement::MoveTo: out += "M"; break;
      case PathElement::LineTo: out += "L"; break;
      case PathElement::CurveTo: out += "C"; break;
      // A close prints no coordinates, so continue goes straight to the next element of the loop.
      case PathElement::ClosePath: out += "Z "; continue;
    }
    // A cubic stores its two control points first and its end in points[2]; a move or line has its
    // point in points[0].
    const Point p = e.type == PathElement::CurveTo ? e.points[2] : e.points[0];
    // Rounding to three decimals hides the noise of arc and transform arithmetic. A tiny negative
    // such as -0.0001 rounds to -0, which %g would print as "-0"; adding 0.0 turns it into plain
    // 0.
    std::snprintf(buf, sizeof buf, "%g,%g ", std::round(p.x * 1000) / 1000 + 0.0, std::round(p.y * 1000) / 1000 + 0.0);
    out += buf;
  }
  return out;
}

std::shared_ptr<KZSVGDocument> documentOf(const std::string& svg) { return KZSVGDocument::documentWithSVGData(dataOf(svg)); }

// Width and height stay at 100 whatever the viewBox, so with the default viewBox one user unit is
// one unit of the drawing. The body is pasted in unescaped and must be well-formed XML.
std::string svgWith(const std::string& body, const std::string& viewBox = "0 0 100 100") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"" + viewBox + "\">" +
         body + "</svg>";
}

}  // namespace

// The table checks element kinds and end points through describe(); the two checks after it cover
// curve geometry, which that text leaves out.
TEST(KZSVGReader, PathDataCommandsRepeatsAndArcs) {
  struct Case {
    const char* data;
    const char* expected;
  };
  // Rows to read closely: in "M10-20" the sign separates the numbers, and in ".5.5" the second dot
  // does. In "a5 5 0 0010 0" the two flags are single digits, which leaves 10 0 as the end point.
  // A zero radius turns the arc into a line. Drawing after Z starts a new contour at the old start
  // point, hence the extra "M0,0". A command with half a pair, such as "L10", adds nothing.
  const Case cases[] = {
      {"M10 20 L30 40 Z", "M10,20 L30,40 Z "},
      // A move's further pairs are lines; every command repeats its group.
      {"M10 20 30 40", "M10,20 L30,40 "},
      {"M0 0 L10 0 20 0 30 0", "M0,0 L10,0 L20,0 L30,0 "},
      {"m5 5 l10 0 h5 v5", "M5,5 L15,5 L20,5 L20,10 "},
      {"m5 5 10 0 5 5", "M5,5 L15,5 L20,10 "},
      {"M10-20", "M10,-20 "},
      {"M.5.5L1e1,2E1", "M0.5,0.5 L10,20 "},
      {"M0,0 C1,1 2,2 3,3 4,4 5,5 6,6", "M0,0 C3,3 C6,6 "},
      {"M0 0 H10 20 V5", "M0,0 L10,0 L20,0 L20,5 "},
      {"M0 0 Q10 0 10 10 T20 20", "M0,0 C10,10 C20,20 "},
      {"M0 0 c1 1 2 2 3 3 s1 1 2 2", "M0,0 C3,3 C5,5 "},
      // A half circle is two quarter curves; the compact flags "00" read as two.
      {"M0 0 A10 10 0 0 1 20 0", "M0,0 C10,-10 C20,0 "},
      {"M0 0a5 5 0 0010 0", "M0,0 C5,5 C10,0 "},
      {"M0 0 A0 5 0 0 1 20 0", "M0,0 L20,0 "},
      {"M0 0 L10 10 Z l5 0", "M0,0 L10,10 Z M0,0 L5,0 "},
      // Malformed data keep what came before.
      {"M0 0 L10", "M0,0 "},
      {"M0 0 L10 10 X 5 5", "M0,0 L10,10 "},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(KZStyledPathFactory::bezierPathFromPathData(c.data)), c.expected) << c.data;

  // The arc lies on its circle.
  const BezierPath arc = KZStyledPathFactory::bezierPathFromPathData("M0 0 A10 10 0 1 1 20 0").flattened();
  // The chord from 0,0 to 20,0 is as long as the diameter, so the centre must be 10,0. Flattening
  // leaves a single point per element, and each has to be 10 from that centre, within 0.05.
  for (size_t i = 0; i < arc.elementCount(); ++i) {
    const Point p = arc.elementAt(i).points[0];
    EXPECT_NEAR(std::hypot(p.x - 10, p.y), 10, 0.05);
  }
  // The smooth quadratic reflects the previous control point.
  const BezierPath t = KZStyledPathFactory::bezierPathFromPathData("M0 0 Q10 0 10 10 T20 20");
  // Element 2 is the T curve. The control point 10,0 reflected through 10,10 gives 10,20. Raising
  // a quadratic to a cubic puts the first control point two thirds of the way from the start to
  // it: x stays 10 and y becomes 10 + 2/3 * 10, about 16.667.
  EXPECT_NEAR(t.elementAt(2).points[0].x, 10 + 2.0 / 3.0 * (10 - 10), 1e-9);
  EXPECT_NEAR(t.elementAt(2).points[0].y, 10 + 2.0 / 3.0 * (20 - 10), 1e-9);
}

TEST(KZSVGReader, TransformsAndPointLists) {
  struct Case {
    const char* text;
    Point in, out;
  };
  // In a list the rightmost transform acts on the point first: "translate(10) scale(2)" takes 1,1
  // to 2,2 and then 12,2, while the reverse order gives 11,1 and then 22,2. A missing second
  // argument means 0 for translate and the same factor for scale. With a centre, rotate turns
  // around it: 20,10 is 10 to the right of 10,10 and ends 10 below it. An unknown name or an
  // unclosed bracket leaves the point where it was.
  const Case cases[] = {
      {"translate(10,20)", {1, 1}, {11, 21}},
      {"translate(10)", {1, 1}, {11, 1}},
      {"scale(2)", {1, 3}, {2, 6}},
      {"scale(2 3)", {1, 1}, {2, 3}},
      {"rotate(90)", {1, 0}, {0, 1}},
      {"rotate(90 10 10)", {20, 10}, {10, 20}},
      {"matrix(1 0 0 1 5 6)", {1, 1}, {6, 7}},
      {"skewX(45)", {1, 1}, {2, 1}},
      {"translate(10) scale(2)", {1, 1}, {12, 2}},
      {"scale(2),translate(10)", {1, 1}, {22, 2}},
      {"bogus(1)", {1, 1}, {1, 1}},
      {"translate(1", {1, 1}, {1, 1}},
  };
  for (const Case& c : cases) {
    const Point p = KZStyledPathFactory::transformFromString(c.text).transformPoint(c.in);
    EXPECT_NEAR(p.x, c.out.x, 1e-9) << c.text;
    EXPECT_NEAR(p.y, c.out.y, 1e-9) << c.text;
  }
  // Commas and spaces may be mixed between the numbers, and the true argument adds the closing
  // element a polygon needs.
  EXPECT_EQ(describe(KZStyledPathFactory::bezierPathFromPointList("0,0 10,0 10 10", true)), "M0,0 L10,0 L10,10 Z ");
}

TEST(KZSVGReader, ShapesStylesGradientsAndTheKeyColour) {
  const auto doc = documentOf(svgWith(
      "<defs><linearGradient id=\"g\"><stop offset=\"0%\" stop-color=\"#ff0000\"/>"
      "<stop offset=\"100%\" style=\"stop-color:#0000ff\"/></linearGradient></defs>"
      "<rect id=\"a\" x=\"1\" y=\"2\" width=\"3\" height=\"4\" style=\"fill:#ff0000;stroke:none\"/>"
      "<circle cx=\"50\" cy=\"50\" r=\"10\" fill=\"none\" stroke=\"#00f\" stroke-width=\"3\"/>"
      "<ellipse cx=\"10\" cy=\"10\" rx=\"5\" ry=\"2\" fill=\"url(#g)\"/>"
      "<g id=\"Key layer\" transform=\"translate(10 0)\"><g transform=\"scale(2)\">"
      "<polygon points=\"0,0 5,0 5,5\" fill=\"rgb(0, 128, 0)\"/></g></g>"
      "<line x1=\"0\" y1=\"0\" x2=\"5\" y2=\"5\" stroke=\"black\"/>"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->viewBox(), vl::Rect(0, 0, 100, 100));
  // Groups, defs and the gradient add no entries of their own. The test stops here on a wrong
  // count, because the lines below index the list.
  ASSERT_EQ(doc->shapes().size(), 5u);
  const auto& rect = *doc->shapes()[0];
  EXPECT_EQ(rect.bounds(), vl::Rect(1, 2, 3, 4));
  ASSERT_TRUE(rect.fillColor());
  EXPECT_EQ(VelloraColorAdditions::toRGBAColor(*rect.fillColor()), (vl::RGBAColor{1, 0, 0, 1}));
  EXPECT_FALSE(rect.strokeColor());
  EXPECT_EQ(rect.identifier(), "a");
  const auto& circle = *doc->shapes()[1];
  EXPECT_FALSE(circle.fillColor());
  ASSERT_TRUE(circle.strokeColor());
  EXPECT_EQ(VelloraColorAdditions::toRGBAColor(*circle.strokeColor()), (vl::RGBAColor{0, 0, 1, 1}));
  EXPECT_DOUBLE_EQ(circle.path().lineWidth(), 3);
  const auto& ellipse = *doc->shapes()[2];
  // A url(#g) fill leaves the plain colour empty and keeps the id without its "#", the form in
  // which gradientAtURL() takes it.
  EXPECT_FALSE(ellipse.fillColor());
  EXPECT_EQ(ellipse.fillColorURL(), "g");
  // The groups' transforms apply, innermost first.
  const auto& polygon = *doc->shapes()[3];
  // The points span 0 to 5, scale(2) makes that 0 to 10, and the outer translate moves x to 10 to
  // 20. The opposite order would put the left edge at 20.
  EXPECT_EQ(polygon.bounds(), vl::Rect(10, 0, 10, 10));
  // The key shape is the first one at or after an element whose id says "key".
  ASSERT_TRUE(doc->keyColor());
  // The id "Key layer" sits on the group, so its first shape, the polygon, supplies the colour.
  // The capital K also shows that case is ignored.
  EXPECT_NEAR(VelloraColorAdditions::toRGBAColor(*doc->keyColor()).green, 128 / 255.0, 1e-9);
  // Stops.
  const auto g = doc->gradientAtURL("g");
  ASSERT_TRUE(g);
  ASSERT_EQ(g->stopsArray().size(), 2u);
  // "100%" is stored as the fraction 1.0.
  EXPECT_DOUBLE_EQ(g->stopsArray()[1].dictionaryValue().at("offset").doubleValue(), 1.0);
  // This stop takes its colour from the style attribute, the first one from stop-color, so both
  // spellings are covered.
  EXPECT_EQ(g->nsGradient().stops().back().color, vl::Color::rgb(0, 0, 1));
  EXPECT_FALSE(doc->gradientAtURL("missing"));
  // Each digit of the short form is doubled: f80 reads as ff, 88, 00.
  EXPECT_EQ(KZStyledPathFactory::colorFromHexString("#f80"), vl::Color::rgb(1, 0x88 / 255.0, 0));
  EXPECT_FALSE(KZStyledPathFactory::colorFromHexString("none"));
}

TEST(KZSVGReader, HostileAndBrokenFilesAreRefusedQuickly) {
  // This marker text is what the external entity below points to. Were the entity resolved, the
  // text would become part of an id and could turn up in a log line.
  const std::string secret = vltest::sandboxRoot() + "/secret.txt";
  std::ofstream(secret) << "TOP-SECRET-CONTENT";
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"lollollollollollollollollollol\">";
  // Entities b to j each hold ten references to the one before, so expanding &j; would yield ten
  // to the ninth copies of a.
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY " + std::string(1, char('a' + i)) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&" + std::string(1, char('a' + i - 1)) + ";";
    laughs += "\">";
  }
  laughs += "]><svg><text>&j;</text></svg>";
  const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY x SYSTEM \"file://" + secret +
                               "\">]><svg><path id=\"&x;\" d=\"M0 0 L1 1\"/></svg>";
  // The tags are balanced, so depth is the one reason left to refuse this document.
  std::string deep = "<svg>";
  for (int i = 0; i < 1000; ++i) deep += "<g>";
  for (int i = 0; i < 1000; ++i) deep += "</g>";
  deep += "</svg>";
  std::string huge = "<svg><path d=\"M0 0";
  // Reserving first keeps the string from being copied again and again as it grows to 40 MB.
  huge.reserve(40u << 20);
  while (huge.size() < (40u << 20)) huge += " L1 1";
  huge += "\"/></svg>";
  struct Case {
    const char* name;
    std::string data;
    // Part of the message the refusal has to log. It shows that the input was turned down by the
    // intended check and not by some other one.
    const char* logFragment;
  };
  const Case cases[] = {
      {"billion laughs", laughs, "parserError"},
      {"external entity", external, "parserError"},
      {"deep nesting", deep, "nested deeper"},
      {"40 MB", huge, "larger than"},
      {"not XML", "<svg><path d=", "parserError"},
      {"not SVG", "<html><body/></html>", "not <svg>"},
      {"empty", "", "parserError"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so a message from an earlier case cannot satisfy this one.
    vl::LogCapture log;
    EXPECT_FALSE(KZSVGDocument::documentWithSVGData(dataOf(c.data))) << c.name;
    EXPECT_TRUE(log.contains(c.logFragment)) << c.name;
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("TOP-SECRET"), std::string::npos) << line;
  }
  // A path over the number cap keeps its first part.
  std::string many = "M0 0";
  // Each " L1 1" is five characters and holds two numbers. Filling three characters per allowed
  // number therefore gives about 3 * 2/5 = 1.2 times the cap, just enough to exceed it.
  many.reserve(KZSVGParser::kMaxPathNumbers * 4 + 64);
  while (many.size() < KZSVGParser::kMaxPathNumbers * 3) many += " L1 1";
  vl::LogCapture log;
  const BezierPath capped = KZStyledPathFactory::bezierPathFromPathData(many);
  // A move or line uses two numbers, so the cap allows about half as many elements; the 2 is slack
  // for the boundary.
  EXPECT_LE(capped.elementCount(), KZSVGParser::kMaxPathNumbers / 2 + 2);
  EXPECT_TRUE(log.contains("more than"));
}

TEST(KZSVGReader, RecolouringMovesFillsAndStopsAndResets) {
  const auto doc = documentOf(svgWith(
      "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#ff0000\"/></linearGradient>"
      "<rect id=\"key\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>"
      "<rect x=\"20\" width=\"10\" height=\"10\" fill=\"#00ff00\"/>"));
  ASSERT_TRUE(doc && doc->keyColor());
  // Red occurs in both the stop and the first rect but counts once, which leaves red and green.
  EXPECT_EQ(doc->colors().size(), 2u);
  // The key colour itself: fills unchanged.
  doc->setTheNewKeyColor(*doc->keyColor());
  for (const auto& shape : doc->shapes()) {
    // Even when the new key equals the old one, a changed colour is set; an empty one stands for
    // no recolouring, as the reset below shows.
    ASSERT_TRUE(shape->changedFillColor());
    const vl::RGBAColor a = VelloraColorAdditions::toRGBAColor(*shape->changedFillColor());
    const vl::RGBAColor b = VelloraColorAdditions::toRGBAColor(*shape->fillColor());
    EXPECT_NEAR(a.red, b.red, 1e-3);
    EXPECT_NEAR(a.green, b.green, 1e-3);
    EXPECT_NEAR(a.blue, b.blue, 1e-3);
  }
  // Red to blue is a turn of two thirds: green becomes red.
  doc->setTheNewKeyColor(vl::Color::rgb(0, 0, 1));
  // In hue terms green is 1/3, and 1/3 + 2/3 wraps round to 0, which is red. Shape 1 is the green
  // rect, so this shows that the turn reaches colours other than the key.
  const vl::RGBAColor moved = VelloraColorAdditions::toRGBAColor(*doc->shapes()[1]->changedFillColor());
  EXPECT_NEAR(moved.red, 1, 1e-3);
  EXPECT_NEAR(moved.green, 0, 1e-3);
  // A recoloured stop gets an extra entry beside its parsed colour, and the reset below has to
  // remove that entry again.
  EXPECT_TRUE(doc->gradients()[0]->stopsArray()[0].dictionaryValue().count("changed stop-color"));
  EXPECT_EQ(doc->currentKeyColor(), vl::Color::rgb(0, 0, 1));
  doc->setTheNewKeyColor(std::nullopt);
  for (const auto& shape : doc->shapes()) EXPECT_FALSE(shape->changedFillColor());
  EXPECT_FALSE(doc->gradients()[0]->stopsArray()[0].dictionaryValue().count("changed stop-color"));
}

// A bitmap whose first bytes happen to hold the letters "svg" (here in a
// comment or text chunk) is still read as the bitmap it is, without a word
// from the SVG reader.
TEST(VLSVGImageRep, BitmapsThatHoldTheLettersSvgStayBitmaps) {
  VLSVGImageRep::registerClass();
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(QColor(0, 128, 255));
  for (const char* format : {"jpg", "png"}) {
    SCOPED_TRACE(format);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setText("Description", "sVg");
    ASSERT_TRUE(writer.write(picture));
    const vl::Data data(bytes.begin(), bytes.end());
    // Confirms that the letters really lie within the first 1024 bytes; without them the checks
    // below would prove nothing. The min keeps the range valid for a shorter file.
    ASSERT_NE(std::string(data.begin(), data.begin() + std::min<size_t>(data.size(), 1024)).find("sVg"),
              std::string::npos);
    EXPECT_FALSE(VLSVGImageRep::canInitWithData(data));
    vl::LogCapture log;
    const auto reps = vl::ImageRep::imageRepsWithData(data);
    ASSERT_EQ(reps.size(), 1u);
    EXPECT_STRNE(reps[0]->className(), VLSVGImageRep::kClassName);
    EXPECT_EQ(reps[0]->pixelsWide(), 8);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  }
  // Text before the first tag is no SVG either.
  EXPECT_FALSE(VLSVGImageRep::canInitWithData(dataOf("not svg <svg/>")));
  // A UTF-8 byte order mark and white space may come before the first tag.
  EXPECT_TRUE(VLSVGImageRep::canInitWithData(dataOf("\xEF\xBB\xBF \n<svg/>")));
}

TEST(VLSVGImageRep, RegistryPasteboardSizeAndPDF) {
  VLSVGImageRep::registerClass();
  const std::string svg = svgWith("<rect x=\"10\" y=\"10\" width=\"30\" height=\"20\" fill=\"#ff0000\"/>");
  const auto reps = vl::ImageRep::imageRepsWithData(dataOf(svg));
  ASSERT_EQ(reps.size(), 1u);
  EXPECT_STREQ(reps[0]->className(), VLSVGImageRep::kClassName);
  EXPECT_EQ(reps[0]->size(), vl::Size(100, 100));

  // The tag is recognised in any case, and after an XML declaration.
  EXPECT_TRUE(VLSVGImageRep::canInitWithData(dataOf("<?xml?><SVG>")));
  // 1100 spaces push the tag past the opening bytes that are examined.
  EXPECT_FALSE(VLSVGImageRep::canInitWithData(dataOf(std::string(1100, ' ') + "<svg>")));
  EXPECT_FALSE(VLSVGImageRep::canInitWithData(dataOf("<s v g>")));
  EXPECT_TRUE(VLSVGImageRep::canInitWithPasteboard({"SVGDataPasteboardType"}, {}));
  // File names count only when the list type is present, any file in the list may match, and the
  // extension must be in lower case. The next two checks change one of these conditions at a time.
  EXPECT_FALSE(VLSVGImageRep::canInitWithPasteboard({"text/uri-list"}, {"/a/b.png", "/a/c.SVG"}));
  EXPECT_TRUE(VLSVGImageRep::canInitWithPasteboard({"text/uri-list"}, {"/a/b.png", "/a/c.svg"}));
  EXPECT_FALSE(VLSVGImageRep::canInitWithPasteboard({"public.png"}, {"/a/c.svg"}));

  // Without a viewBox the shapes' bounds give the size; the PDF page is whole points.
  const auto noBox = VLSVGImageRep::imageRepWithData(
      dataOf("<svg><rect x=\"0\" y=\"0\" width=\"100.4\" height=\"50.6\" fill=\"#0000ff\"/></svg>"));
  ASSERT_TRUE(noBox);
  EXPECT_EQ(noBox->size(), vl::Size(100.4, 50.6));
  const vl::Data pdf = noBox->pdfData();
  const auto page = vl::PDFImageRep::imageRepWithData(pdf);
  ASSERT_TRUE(page);
  // Both sides are rounded up: 100.4 becomes 101, where rounding to nearest would give 100 and cut
  // off the edge.
  EXPECT_EQ(page->size(), vl::Size(101, 51));

  // Recolouring and resetting: the cache shows the parsed colours again.
  const auto keyed = VLSVGImageRep::imageRepWithData(
      dataOf(svgWith("<rect id=\"key\" width=\"100\" height=\"100\" fill=\"#ff0000\"/>")));
  ASSERT_TRUE(keyed && keyed->cachedRep());
  const QImage before = keyed->cachedRep()->toQImage();
  keyed->setKeyColor(vl::Color::rgb(0, 0, 1));
  // The rep is 100 units wide, so pixel 100,100 exists only because the cache holds more than one
  // pixel per unit. The limits of 240 and 15 leave room for small colour shifts.
  const QColor blue = keyed->cachedRep()->toQImage().pixelColor(100, 100);
  EXPECT_GT(blue.blue(), 240);
  EXPECT_LT(blue.red(), 15);
  keyed->resetKeyColor();
  EXPECT_EQ(keyed->cachedRep()->toQImage(), before);
  // A copy recolours on its own.
  const auto copy = std::static_pointer_cast<VLSVGImageRep>(keyed->copy());
  copy->setKeyColor(vl::Color::rgb(0, 1, 0));
  // The original must still match its first image, so the copy may not share recolouring state
  // with it.
  EXPECT_EQ(keyed->cachedRep()->toQImage(), before);
}

// Each file drawn from our reader's shapes matches rsvg-convert's rendering.
TEST(KZSVGReader, DrawingMatchesRsvgConvert) {
  struct Case {
    const char* name;
    std::string svg;
  };
  // Each case isolates one feature, so a failure names the part that went wrong. In the last one
  // the viewBox starts at 50,50: the rect at 60 belongs at 10, which is pixel 20 at double size.
  const Case cases[] = {
      {"absolute commands",
       svgWith("<path d=\"M10 10 L40 10 H60 V30 C70 30 80 40 80 50 S70 70 60 70 Q50 90 40 70 T20 60 "
               "A15 10 30 0 1 10 40 Z\" fill=\"#3366cc\"/>")},
      {"relative commands",
       svgWith("<path d=\"m10 10 l30 0 h20 v20 c10 0 20 10 20 20 s-10 20-20 20 q-10 20-20 0 t-20-10 "
               "a15 10 30 0 1-10-20 z\" fill=\"#cc6633\"/>")},
      {"implicit repeats", svgWith("<path d=\"M10 10 90 10 90 90 10 90z M30 30 70 30 70 70 30 70z\" "
                                   "fill=\"#228844\" fill-rule=\"evenodd\"/>")},
      {"arcs", svgWith("<path d=\"M20 50 A30 30 0 0 1 80 50 A30 15 0 1 0 20 50 Z\" fill=\"#aa2288\"/>"
                       "<path d=\"M10 90 a10 10 0 1 1 20 0 a10 10 0 0 0 20 0\" fill=\"none\" stroke=\"#000000\" "
                       "stroke-width=\"3\"/>")},
      {"transforms", svgWith("<g transform=\"translate(50 50)\"><g transform=\"rotate(30)\">"
                             "<rect x=\"-20\" y=\"-10\" width=\"40\" height=\"20\" fill=\"#dd4400\"/></g>"
                             "<circle transform=\"scale(1.5) translate(-20 -20)\" cx=\"0\" cy=\"0\" r=\"8\" "
                             "fill=\"#0044dd\"/></g>"
                             "<rect transform=\"matrix(1 0 0.5 1 0 0)\" x=\"10\" y=\"70\" width=\"20\" height=\"20\" "
                             "fill=\"#44aa00\"/>")},
      {"basic shapes", svgWith("<rect x=\"5\" y=\"5\" width=\"30\" height=\"20\" fill=\"#ff0000\"/>"
                               "<circle cx=\"60\" cy=\"20\" r=\"12\" fill=\"#00aa00\"/>"
                               "<ellipse cx=\"25\" cy=\"55\" rx=\"20\" ry=\"10\" fill=\"#0000ff\"/>"
                               "<polygon points=\"60,40 90,50 70,80\" fill=\"#888800\"/>"
                               "<polyline points=\"10,90 30,75 50,90\" fill=\"none\" stroke=\"#000000\" "
                               "stroke-width=\"2\"/>"
                               "<line x1=\"60\" y1=\"90\" x2=\"95\" y2=\"70\" stroke=\"#aa00aa\" stroke-width=\"3\"/>")},
      {"strokes", svgWith("<path d=\"M10 20 L50 80 L90 20\" fill=\"none\" stroke=\"#113355\" stroke-width=\"8\" "
                          "stroke-linejoin=\"round\" stroke-linecap=\"round\"/>"
                          "<path d=\"M10 90 L90 90\" stroke=\"#cc0000\" stroke-width=\"4\" "
                          "stroke-dasharray=\"10,5\"/>"
                          "<rect x=\"30\" y=\"5\" width=\"40\" height=\"10\" style=\"fill:#ffcc00;stroke:#000000;"
                          "stroke-width:2\"/>")},
      {"offset viewBox", svgWith("<rect x=\"60\" y=\"60\" width=\"50\" height=\"50\" fill=\"#336699\"/>"
                                 "<circle cx=\"130\" cy=\"130\" r=\"15\" fill=\"#993366\"/>",
                                 "50 50 100 100")},
  };
  const std::string dir = vltest::sandboxRoot() + "/svg-compare";
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + "/case.svg", png = dir + "/case.png";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it. Both file names are reused by the next case.
    std::ofstream(file) << c.svg;
    ASSERT_EQ(vltest::runCommand("rsvg-convert -w 200 -h 200 -o '" + png + "' '" + file + "'"), 0);
    QImage reference(QString::fromStdString(png));
    ASSERT_FALSE(reference.isNull());
    reference = reference.convertToFormat(QImage::Format_ARGB32);

    const auto rep = VLSVGImageRep::imageRepWithData(dataOf(c.svg));
    ASSERT_TRUE(rep);
    // 200 pixels at scale 2 cover 100 units, the same enlargement that -w 200 -h 200 asks of
    // rsvg-convert.
    auto context = vl::GraphicsContext::bitmap(200, 200, 2.0);
    rep->setUseVectorDrawing(true);
    ASSERT_TRUE(rep->drawInRect(context->cairo(), vl::Rect(0, 0, 100, 100)));
    const QImage ours = context->image().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(ours.size(), reference.size());

    int differing = 0, inked = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) {
        const QColor a = ours.pixelColor(x, y), b = reference.pixelColor(x, y);
        // The largest difference in any one channel decides, so a shape missing on one side counts
        // through alpha even where the colours agree.
        const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
        differing += d > 64;
        inked += b.alpha() > 0;
      }
    // More than 1% of the 40,000 reference pixels must be painted; otherwise two blank images
    // would count as a match.
    EXPECT_GT(inked, 400);
    // Edges may be smoothed differently; a shape out of place is far more.
    EXPECT_LE(differing, 200 * 200 / 200) << "differing pixels " << differing;
    // The bound above is 200 pixels, or 0.5%. Beyond it both images are kept under the case's
    // name; the environment variable keeps them for passing cases too.
    if (differing > 200 || std::getenv("VELLORA_KEEP_SVG_COMPARISONS")) {
      ours.save(QString::fromStdString(dir + "/ours-" + std::string(c.name) + ".png"));
      reference.save(QString::fromStdString(dir + "/rsvg-" + std::string(c.name) + ".png"));
    }
  }
}

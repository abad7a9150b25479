/*
 * Tests the SVG import in three ways. Everyday files are drawn and compared pixel by pixel with
 * rsvg-convert, and their parsed shapes, colours and gradients are checked in the model. Hostile
 * files must be either refused or drawn with the expected log message, and randomly damaged corpus
 * files must not break anything. The hostile and damaged files share one check that the cached
 * picture, the drawing cost and the number of shapes keep to the limits declared by the image
 * representation and the parser.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

#include "Geometry/SVG/KZSVGDocument.h"
#include "Geometry/SVG/KZSVGParser.h"
#include "Geometry/SVG/VLSVGImageRep.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Support/TestEnvironment.h"
#include "VelloraColorAdditions.h"

namespace fs = std::filesystem;

namespace {

// Ends with a slash because file names are appended directly.
const std::string kCorpus = std::string(VELLORA_FIXTURES_DIR) + "/SVGCorpus/";

vl::Data dataOf(const std::string& text) { return vl::Data(text.begin(), text.end()); }

// A read failure is reported but does not stop the test; the caller then gets whatever data there
// is.
vl::Data corpusFile(const std::string& name) {
  vl::Data data;
  EXPECT_TRUE(vl::readFileData(kCorpus + name, &data)) << name;
  return data;
}

std::shared_ptr<KZSVGDocument> corpusDocument(const std::string& name) {
  return KZSVGDocument::documentWithSVGData(corpusFile(name));
}

// A missing colour becomes -1 in each channel, a value no real colour has, so it compares unequal
// to any expected one.
vl::RGBAColor rgba(const std::optional<vl::Color>& c) {
  return c ? VelloraColorAdditions::toRGBAColor(*c) : vl::RGBAColor{-1, -1, -1, -1};
}

// Channels are compared on the 0 to 255 scale with a tolerance of 1, which absorbs rounding such
// as 50% being 127.5. A missing colour ends the check at once.
void expectColour(const std::optional<vl::Color>& c, int r, int g, int b, double a = 1) {
  ASSERT_TRUE(c);
  const vl::RGBAColor v = rgba(c);
  EXPECT_NEAR(v.red * 255, r, 1.0);
  EXPECT_NEAR(v.green * 255, g, 1.0);
  EXPECT_NEAR(v.blue * 255, b, 1.0);
  EXPECT_NEAR(v.alpha, a, 0.01);
}

// The share of pixels within the tolerance of rsvg-convert's rendering at the zoom.
double agreementWithRsvg(const std::string& file, double zoom, const std::string& outDir) {
  const std::string png = outDir + "/rsvg.png";
  // The same picture name serves each comparison, so the old one must go first; otherwise a failed
  // conversion would be compared with the previous file's picture.
  fs::remove(png);
  char zoomText[32];
  // Written as "1" or "2", without trailing zeros, both for the command and for the names of saved
  // pictures.
  std::snprintf(zoomText, sizeof zoomText, "%g", zoom);
  EXPECT_EQ(vltest::runCommand("rsvg-convert -z " + std::string(zoomText) + " -o '" + png + "' '" + file + "'"), 0);
  QImage reference(QString::fromStdString(png));
  if (reference.isNull()) return 0;
  // Both pictures are brought to the same premultiplied format. There a fully transparent pixel
  // has zero in its colour channels, so hidden colours cannot count as a difference.
  reference = reference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  vl::Data data;
  EXPECT_TRUE(vl::readFileData(file, &data));
  const auto rep = VLSVGImageRep::imageRepWithData(data);
  if (!rep) return 0;
  // The bitmap takes its pixel size from the reference and the zoom as its scale, while the
  // drawing rectangle below stays in the document's own units.
  auto context = vl::GraphicsContext::bitmap(reference.width(), reference.height(), zoom);
  rep->setUseVectorDrawing(true);
  EXPECT_TRUE(rep->drawInRect(context->cairo(), vl::Rect(vl::Point(), rep->size())));
  const QImage ours = context->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int agreeing = 0;
  for (int y = 0; y < reference.height(); ++y)
    for (int x = 0; x < reference.width(); ++x) {
      const QRgb a = ours.pixel(x, y), b = reference.pixel(x, y);
      // The worst of the four channels decides. A difference of up to 24 out of 255 passes, which
      // leaves room for the two renderers to smooth edges differently.
      const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      agreeing += d <= 24;
    }
  const double share = static_cast<double>(agreeing) / (reference.width() * reference.height());
  // Both pictures are kept when the share is too low, or for all files when the environment
  // variable is set.
  if (share < 0.99 || std::getenv("VELLORA_KEEP_SVG_COMPARISONS")) {
    const std::string stem = fs::path(file).stem().string() + "-" + zoomText;
    ours.save(QString::fromStdString(outDir + "/ours-" + stem + ".png"));
    reference.save(QString::fromStdString(outDir + "/rsvg-" + stem + ".png"));
  }
  return share;
}

}  // namespace

// Everyday files (icons, a logo of groups and <use>, CSS, gradients, nested
// svg, units, rounded corners, colours) drawn as rsvg-convert draws them.
TEST(KZSVGCorpus, EverydayFilesMatchRsvgConvertAtOneAndTwoTimes) {
  struct Case {
    const char* file;
    const char* declaredDifference;  // null: at least 99 % of the pixels agree
  };
  const Case cases[] = {
      {"icon-home.svg", nullptr},
      {"icon-badge.svg", nullptr},
      {"logo-use.svg", nullptr},
      {"css-styled.svg", nullptr},
      {"gradients.svg", nullptr},
      {"nested-svg.svg", nullptr},
      {"units.svg", nullptr},
      {"rounded.svg", nullptr},
      {"colours.svg", nullptr},
      {"defs-not-drawn.svg", nullptr},
      {"aspect.svg", nullptr},
      {"group-opacity.svg",
       "a translucent group fades each shape on its own, so where its shapes overlap they show through each other"},
  };
  const std::string dir = vltest::sandboxRoot() + "/svg-corpus";
  fs::create_directories(dir);
  for (const Case& c : cases) {
    for (const double zoom : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(zoom));
      const double share = agreementWithRsvg(kCorpus + c.file, zoom, dir);
      // A file with a declared difference has to stay below 99 %. If the drawing comes to match,
      // the test fails, which shows that the declaration is out of date.
      if (c.declaredDifference)
        EXPECT_LT(share, 0.99) << "declared difference no longer seen: " << c.declaredDifference;
      else
        EXPECT_GE(share, 0.99) << "pictures in " << dir;
    }
  }
}

TEST(KZSVGCorpus, DefsUseInheritanceAndTheCascadeInTheModel) {
  // Definitions are drawn only by reference; <use> repeats with its own paint inherited.
  const auto defs = corpusDocument("defs-not-drawn.svg");
  ASSERT_TRUE(defs);
  // The counts in this test are asserted, not just expected, because the lines after them index
  // into the list.
  ASSERT_EQ(defs->shapes().size(), 3u);
  // A shape without a fill passes as well, since its channels are -1.
  for (const auto& s : defs->shapes()) EXPECT_NE(rgba(s->fillColor()), (vl::RGBAColor{1, 0, 0, 1}));
  EXPECT_EQ(defs->shapes()[0]->clips().size(), 1u);

  const auto logo = corpusDocument("logo-use.svg");
  ASSERT_TRUE(logo);
  ASSERT_EQ(logo->shapes().size(), 11u);
  expectColour(logo->shapes()[0]->fillColor(), 0xe1, 0x1d, 0x48);
  expectColour(logo->shapes()[2]->fillColor(), 0xf5, 0x9e, 0x0b);
  expectColour(logo->shapes()[7]->fillColor(), 0x0e, 0xa5, 0xe9);
  expectColour(logo->shapes()[8]->fillColor(), 0x63, 0x66, 0xf1);
  // The second petal is the first turned by 60 degrees about the flower's centre.
  const vl::Rect petal = logo->shapes()[1]->bounds();
  // A turn of 60 degrees moves the centre sideways by 14 * sin(60°), about 12.1, from x = 40 to
  // about 52.1.
  EXPECT_NEAR(petal.origin.x + petal.size.width / 2, 40 + 14 * std::sin(std::numbers::pi / 3), 0.5);

  // Sheet over presentation attributes, style attribute over sheet, !important over both.
  const auto css = corpusDocument("css-styled.svg");
  ASSERT_TRUE(css);
  ASSERT_EQ(css->shapes().size(), 7u);
  expectColour(css->shapes()[0]->fillColor(), 0x94, 0xa3, 0xb8);
  EXPECT_DOUBLE_EQ(css->shapes()[0]->path().lineWidth(), 2);
  expectColour(css->shapes()[1]->fillColor(), 0xf9, 0x73, 0x16);
  EXPECT_DOUBLE_EQ(css->shapes()[1]->path().lineWidth(), 4);
  expectColour(css->shapes()[2]->fillColor(), 0xf9, 0x73, 0x16);
  expectColour(css->shapes()[3]->fillColor(), 0x7c, 0x3a, 0xed);
  // The expected half opacity is found in the alpha of the fill colour itself.
  expectColour(css->shapes()[4]->fillColor(), 0x22, 0xc5, 0x5e, 0.5);
  expectColour(css->shapes()[5]->fillColor(), 0x02, 0x84, 0xc7);
  EXPECT_FALSE(css->shapes()[5]->strokeColor());

  // Colour syntaxes, currentColor from the root, and opacity into the paint.
  const auto colours = corpusDocument("colours.svg");
  ASSERT_TRUE(colours);
  ASSERT_EQ(colours->shapes().size(), 13u);
  expectColour(colours->shapes()[0]->fillColor(), 20, 129, 184);
  expectColour(colours->shapes()[1]->fillColor(), 255, 128, 0);
  // The alpha digits aa are 170 of 255, about 0.67.
  expectColour(colours->shapes()[2]->fillColor(), 255, 0, 0, 0xaa / 255.0);
  expectColour(colours->shapes()[3]->fillColor(), 100, 149, 237);
  expectColour(colours->shapes()[4]->fillColor(), 102, 51, 153);
  expectColour(colours->shapes()[6]->fillColor(), 255, 0, 255, 0.4);
  expectColour(colours->shapes()[7]->fillColor(), 0x11, 0x22, 0x33, 0x80 / 255.0);
  expectColour(colours->shapes()[10]->fillColor(), 0, 128, 128, 0.5);
  expectColour(colours->shapes()[11]->strokeColor(), 0, 0, 128);

  // A nested svg keeps the document's viewBox; sizes with units and no viewBox give the size.
  const auto nested = corpusDocument("nested-svg.svg");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->viewBox(), vl::Rect(0, 0, 120, 90));
  const auto units = corpusDocument("units.svg");
  ASSERT_TRUE(units);
  // 30 mm at 96 pixels per inch of 25.4 mm is about 113.4 pixels.
  EXPECT_NEAR(units->size().width, 30 * 96 / 25.4, 1e-9);
  EXPECT_NEAR(units->size().height, 24, 1e-9);

  // Gradients keep their geometry: the vertical one runs top to bottom in its shape's box.
  const auto gradients = corpusDocument("gradients.svg");
  ASSERT_TRUE(gradients);
  const auto sky = gradients->gradientAtURL("sky");
  ASSERT_TRUE(sky);
  // The point is in fractions of the shape's box, so (0, 1) is its far edge in y whatever the size
  // of the shape.
  EXPECT_EQ(sky->point2(), vl::Point(0, 1));
  const auto inherits = gradients->gradientAtURL("inherits");
  ASSERT_TRUE(inherits);
  EXPECT_EQ(inherits->stopsArray().size(), 3u);
  EXPECT_FALSE(inherits->gradientTransform().isIdentity());
  EXPECT_EQ(gradients->gradientAtURL("user")->spreadMethod(), "reflect");
}

TEST(KZSVGCorpus, ColourSyntaxes) {
  struct Case {
    const char* text;
    int r, g, b;
    double a;
  };
  // A short hex digit is doubled, so #abcd means aa, bb, cc and an alpha of dd, 221 / 255. For hsl
  // at 25% lightness and full saturation the strongest channel is twice the lightness, 0.5, which
  // gives the green of 128.
  const Case cases[] = {
      {"#abc", 0xaa, 0xbb, 0xcc, 1},      {"#abcd", 0xaa, 0xbb, 0xcc, 0xdd / 255.0},
      {"#a1b2c3", 0xa1, 0xb2, 0xc3, 1},   {"#a1b2c37f", 0xa1, 0xb2, 0xc3, 0x7f / 255.0},
      {"rgb(10, 20, 30)", 10, 20, 30, 1}, {"rgb(50%,0%,100%)", 128, 0, 255, 1},
      {"rgba(0,0,0,.25)", 0, 0, 0, 0.25}, {"rgb(0 255 0 / 50%)", 0, 255, 0, 0.5},
      {"hsl(0, 100%, 50%)", 255, 0, 0, 1}, {"hsl(120deg 100% 25%)", 0, 128, 0, 1},
      {"hsla(240, 100%, 50%, 0.5)", 0, 0, 255, 0.5}, {"DarkSlateGray", 47, 79, 79, 1},
      {"lightgoldenrodyellow", 250, 250, 210, 1}, {"transparent", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expectColour(KZStyledPathFactory::colorFromCSSString(c.text), c.r, c.g, c.b, c.a);
  }
  // The whole text has to be a colour: "red;fill" fails although it begins with one, and "none"
  // and a url are paints but not colours.
  for (const char* bad : {"", "none", "notacolour", "rgb(1,2)", "hsl(a,b,c)", "url(#x)", "red;fill"})
    EXPECT_FALSE(KZStyledPathFactory::colorFromCSSString(bad)) << bad;
}

namespace {

struct Hostile {
  const char* name;
  std::string svg;
  bool drawn;           // a representation is made
  const char* message;  // in the log
};

// Builds a path of one move and the given number of lines to random places between 0 and span. The
// fixed seed makes the outline repeatable.
std::string randomPath(size_t points, double span, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> at(0, span);
  std::string d = "M0 0";
  d.reserve(points * 12);
  char buf[48];
  for (size_t i = 0; i < points; ++i) {
    std::snprintf(buf, sizeof buf, " L%.1f %.1f", at(random), at(random));
    d += buf;
  }
  return d;
}

std::vector<Hostile> makeHostileFiles();

// Each of the nine levels refers ten times to the level below. A text with only 91 references
// therefore stands for 10^9 rectangles once they are followed.
std::string useBomb() {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><defs>"
                    "<rect id=\"l0\" width=\"1\" height=\"1\"/>";
  for (int level = 1; level <= 9; ++level) {
    svg += "<g id=\"l" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; ++i) svg += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
    svg += "</g>";
  }
  return svg + "</defs><use href=\"#l9\"/></svg>";
}

// The list is built on the first call and kept, since one entry alone has two million points. The
// test names and the tests share it, so an index means the same file in both.
const std::vector<Hostile>& hostileFiles() {
  static const std::vector<Hostile> files = makeHostileFiles();
  return files;
}

std::vector<Hostile> makeHostileFiles() {
  const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
  std::string deep = "<svg>";
  // The groups are closed properly, so depth is the only thing wrong with this file.
  for (int i = 0; i < 5000; ++i) deep += "<g>";
  for (int i = 0; i < 5000; ++i) deep += "</g>";
  deep += "</svg>";
  std::string truncated;
  {
    vl::Data logo;
    vl::readFileData(kCorpus + "logo-use.svg", &logo);
    // Half of a good file ends before the root element is closed, so it is no longer well-formed
    // XML.
    truncated.assign(logo.begin(), logo.begin() + static_cast<std::ptrdiff_t>(logo.size() / 2));
  }
  // An empty message means that nothing is looked for in the log. The crossing lines have 20000
  // points, well below the limit of 250000, so they must be refused for their complexity and not
  // for their count. The large but finite sizes, such as the viewBox of 16000, are accepted, and
  // the cache has to be scaled to fit its limit. Junk numbers cost only the elements or values
  // they spoil, and the rest is still drawn.
  return {
      {"two million points", "<svg " + ns + " viewBox=\"0 0 1000 1000\"><path d=\"" + randomPath(2000000, 1000, 1) + "\"/></svg>",
       false, "more than 250000 points"},
      {"viewBox of 16000", "<svg " + ns + " viewBox=\"0 0 16000 16000\"><rect width=\"16000\" height=\"16000\"/></svg>",
       true, ""},
      {"viewBox of 1e300", "<svg " + ns + " viewBox=\"0 0 1e300 1e300\"><rect width=\"1\" height=\"1\"/></svg>", false,
       "out of range"},
      {"shape bounds without viewBox", "<svg><path d=\"M0 0L99999 0L99999 99999z\"/></svg>", true, ""},
      {"pasted without viewBox", "<svg " + ns + "><rect width=\"60000\" height=\"60000\" fill=\"#f00\"/></svg>", true, ""},
      {"size 1e308", "<svg " + ns + " width=\"1e308\" height=\"1e308\"><rect width=\"1\" height=\"1\"/></svg>", false,
       "out of range"},
      {"size 2^31", "<svg " + ns + " width=\"2147483648\" height=\"2147483648\"/>", false, "out of range"},
      {"size inf", "<svg " + ns + " width=\"inf\" height=\"inf\"><rect width=\"1e308\" height=\"1e308\"/></svg>", false,
       "out of range"},
      {"arc radius 1e-308", "<svg " + ns + " viewBox=\"0 0 100 100\"><path d=\"M10 10 A1e-308 1e-308 0 1 1 90 90 "
                            "a1e308 1e308 0 0 0 -50 0 A5 5 0 0 1 1e308 -1e308\" stroke=\"#000\"/></svg>",
       true, ""},
      {"junk numbers", "<svg " + ns + " viewBox=\"0 0 100 100\"><path d=\"M1e999 5 L.e5 1..2 NaN\"/>"
                       "<rect width=\"1e308\" height=\"1e308\" transform=\"scale(1e308)\"/>"
                       "<circle r=\"-5\"/><rect width=\"--3\" height=\"4e\"/><path d=\"M0 0 L10 10\" stroke=\"#000\" "
                       "stroke-width=\"1e308\" stroke-dasharray=\"1e-308 -1\"/></svg>",
       true, "malformed path data"},
      {"deep nesting", deep, false, "nested deeper"},
      {"truncated", truncated, false, "parserError"},
      {"use bomb", useBomb(), false, "parserError"},
      {"crossing lines", "<svg " + ns + " viewBox=\"0 0 100 100\"><path d=\"" + randomPath(20000, 100, 2) + "\"/></svg>",
       false, "too complex"},
      {"fine dashes", "<svg " + ns + " viewBox=\"0 0 100 100\">" + [] {
         // A single dash length serves for the gaps as well, so one period is 0.004. Over a length
         // of 1e5 that makes 25 million dashes for each of the 20 lines.
         std::string s;
         for (int i = 0; i < 20; ++i)
           s += "<path d=\"M0 " + std::to_string(i * 5) + " H1e5\" stroke=\"#000\" stroke-dasharray=\"0.002\"/>";
         return s;
       }() + "</svg>",
       true, "drawn solid"},
  };
}

// (The billion-laughs and external-entity files are in KZSVGReaderTest.)
// Bounds by what is asked for: the cache within its pixel budget, the work within its budgets.
void expectWithinBudgets(const VLSVGImageRep& rep) {
  ASSERT_TRUE(rep.cachedRep());
  // One factor is converted first so that the product is formed as a double and cannot overflow an
  // int.
  const double pixels = static_cast<double>(rep.cachedRep()->pixelsWide()) * rep.cachedRep()->pixelsHigh();
  // The extra 1 % leaves room for pixel sizes being whole numbers; the limits on pairs and shapes
  // are counts and get none.
  EXPECT_LE(pixels, VLSVGImageRep::kMaxCachePixels * 1.01);
  // The cost is worked out at the scale and size the cache really has, so it describes the drawing
  // that filled it.
  const KZSVGDocument::DrawingCost cost =
      rep.document().drawingCost(rep.cacheScale(), rep.cachedRep()->pixelsWide(), rep.cachedRep()->pixelsHigh());
  EXPECT_LE(cost.outlinePixels, VLSVGImageRep::kMaxCacheOutlinePixels * 1.01);
  EXPECT_LE(cost.pairsPerCell, VLSVGImageRep::kMaxCachePairs);
  EXPECT_LE(rep.document().shapes().size(), KZSVGParser::kMaxElements);
}

// The parameter is an index into hostileFiles.
class KZSVGHostile : public testing::TestWithParam<size_t> {};

}  // namespace

TEST_P(KZSVGHostile, EndsWithAMessageWithinTheBudgets) {
  const Hostile& h = hostileFiles()[GetParam()];
  SCOPED_TRACE(h.name);
  vl::LogCapture log;
  const auto rep = VLSVGImageRep::imageRepWithData(dataOf(h.svg));
  // Being refused is as much a result as being drawn, and each file has to give the one stated for
  // it.
  EXPECT_EQ(rep != nullptr, h.drawn);
  if (*h.message) {
    EXPECT_TRUE(log.contains(h.message)) << (log.lines().empty() ? "" : log.lines().back());
  }
  if (rep) expectWithinBudgets(*rep);
}

// The end of the range is exclusive and has to equal the number of hostile files, now 15; a file
// added to the list is not run until it is raised.
INSTANTIATE_TEST_SUITE_P(Files, KZSVGHostile, testing::Range<size_t>(0, 15), [](const testing::TestParamInfo<size_t>& i) {
  // Test names may hold only letters, digits and underscores and must differ, so other characters
  // are replaced and two files must not become alike by that.
  std::string name = hostileFiles()[i.param].name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// Mutated corpus files (bytes flipped, inserted, dropped; numbers replaced by
// junk; pieces repeated; cut short) never crash, never go out of bounds and
// stay within the budgets. Runs under the sanitizers in CI.
TEST(KZSVGFuzz, MutatedFilesStayWithinBounds) {
  std::vector<std::string> seeds;
  for (const auto& entry : fs::directory_iterator(kCorpus)) {
    vl::Data d;
    ASSERT_TRUE(vl::readFileData(entry.path().string(), &d));
    seeds.emplace_back(d.begin(), d.end());
  }
  ASSERT_GE(seeds.size(), 10u);
  // Directory entries come in no fixed order. Sorting them lets the fixed random numbers below
  // pick the same files and make the same edits on each run.
  std::sort(seeds.begin(), seeds.end());
  // The order matters: the default edit draws from the first eight entries only, which read as
  // numbers, while the other edits use the whole list, including the empty text.
  const char* junk[] = {"1e308", "-1e308", "1e-308", "nan", "inf", "-0", "2147483648", "99999999999999999999",
                        ".", "-", "e5", "1e", "0x10", "%", "url(#", "#", "<", "&", "\"", " ", ""};
  std::mt19937 random(20261228);
  // Takes up the log output of the 600 rounds.
  vl::LogCapture quiet;
  int made = 0;
  for (int round = 0; round < 600; ++round) {
    std::string s = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 3);
    // Stops once an edit has emptied the text, since the position below is taken modulo its
    // length.
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = random() % s.size();
      // Six of the twelve outcomes have their own case, so the other half of the edits replace a
      // digit, which tends to leave the file well-formed.
      switch (random() % 12) {
        case 0: s[at] = static_cast<char>(random() % 256); break;
        case 1: {
          // Junk at the start of an attribute value.
          const size_t value = s.find("=\"", at);
          // The 2 skips the equals sign and the quote, so the junk lands inside the value.
          if (value != std::string::npos) s.insert(value + 2, junk[random() % std::size(junk)]);
          break;
        }
        case 2: s.erase(at, 1 + random() % 16); break;
        case 3: {
          // A number replaced by junk.
          size_t b = at;
          while (b < s.size() && !std::isdigit(static_cast<unsigned char>(s[b]))) ++b;
          size_t end = b;
          while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.')) ++end;
          // Without a digit after the position b is at the end, and the text stays as it is.
          if (b < s.size()) s.replace(b, end - b, junk[random() % std::size(junk)]);
          break;
        }
        case 4: {
          const size_t len = std::min<size_t>(1 + random() % 200, s.size() - at);
          // Copied out first, because the insertions below shift the text it comes from. With at
          // most 200 bytes and 20 repeats, one edit adds no more than 4000 bytes.
          const std::string piece = s.substr(at, len);
          for (int k = 0; k < 1 + static_cast<int>(random() % 20); ++k) s.insert(at, piece);
          break;
        }
        // At position 0 this leaves an empty text, which is still handed to the import.
        case 5: s.resize(at); break;
        default: {
          // A number replaced by another number, large or small.
          const size_t b = s.find_first_of("0123456789", at);
          // Only one digit is replaced, so the digits around it stay: 120 can become 1e30820.
          if (b != std::string::npos) s.replace(b, 1, junk[random() % 8]);
        }
      }
    }
    const auto rep = VLSVGImageRep::imageRepWithData(dataOf(s));
    // A refused file is a valid outcome; the limits apply only to what is drawn.
    if (!rep) continue;
    ++made;
    expectWithinBudgets(*rep);
    // Changing the key colour after the first drawing must still leave a cached picture.
    rep->setKeyColor(vl::Color::rgb(0, 0.5, 1));
    EXPECT_TRUE(rep->cachedRep());
  }
  // Most mutations leave a drawable file: the drawing code is exercised, not only the refusals.
  EXPECT_GT(made, 100);
}

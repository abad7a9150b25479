/*
 * Checks how VLSourceElement turns elements into stored dictionaries and back, and what that does
 * to icon and picture files on disk. Tests either save a live element and read the result, or feed
 * in a dictionary built by hand, then compare the header, the object and the files left behind. A
 * triangle of known size serves as a marker: if its bounds come back, the outline survived. The
 * tests share the user's icon folders, so a case that needs a missing file removes it before
 * reading.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QBuffer>
#include <QImage>

#include "ArchiveKeys.h"
#include "Core3/VL3Document.h"
#include "Core3/VLShape.h"
#include "Core3/VLSourceElement.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLPdfParser.h"
#include "Geometry/VelloraAdditional.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/KeyedArchiveText.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BezierPath.h"
#include "Support/TestEnvironment.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace fs = std::filesystem;

namespace {

using Element = VLSourceElement;

// A triangle of 40 x 30 in the stored path form.
vl::Value triangleOutline() {
  vl::BezierPath path;
  path.moveTo({0, 0});
  path.lineTo({40, 0});
  path.lineTo({20, 30});
  path.closePath();
  return VelloraAdditional::propertyListRepresentation(path);
}

std::string customIcons() { return VLWorkspace::folderCustomIcons(); }

// Reads a PDF back as an outline. A file that cannot be parsed gives an empty rectangle, so the
// caller's comparison fails instead of dereferencing null.
vl::Rect boundsOfPDF(const std::string& path) {
  std::shared_ptr<vl::BezierPath> outline = VLPdfParser::parser()->bezierFromPDFPath(path);
  return outline ? outline->bounds() : vl::Rect{};
}

// Builds the stored dictionary by hand, so that tests can feed in forms that saveData would not
// write. A null represented value leaves the key out altogether, rather than storing a null under
// it.
vl::Value stored(const std::string& header, const vl::Value& object, const vl::Value& represented = {}) {
  vl::Dictionary d{{Element::Keys::header, vl::Value(header)}, {Element::Keys::object, object}};
  if (!represented.isNull()) d[Element::Keys::representedObject] = represented;
  return vl::Value(std::move(d));
}

TEST(VLSourceElementTest, IconsInTheUsersFolderAreStoredRelativeAndReadBackWhole) {
  const std::string icon = customIcons() + "/Mine/Arrows/up.pdf";
  // The folder has to exist first, because an ofstream does not create directories.
  fs::create_directories(fs::path(icon).parent_path());
  vl::BezierPath outline;
  VelloraAdditional::loadPropertyListRepresentation(outline, triangleOutline());
  const vl::Data pdf = VelloraAdditional::pdfData(outline);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // saveData looks at the file.
  std::ofstream(icon, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), std::streamsize(pdf.size()));

  // Both headers must give the same placeholder path, and each keeps its own header through the
  // round trip.
  for (const char* header : {Element::kIcons, Element::kCustomIcons}) {
    const vl::Value saved = Element(header, vl::Value(icon)).saveData();
    EXPECT_EQ(saved[Element::Keys::header].stringValue(), header);
    EXPECT_EQ(saved[Element::Keys::object].stringValue(), "[CUSTOM_ICONS]/Mine/Arrows/up.pdf") << header;
    vl::BezierPath carried;
    VelloraAdditional::loadPropertyListRepresentation(carried, saved[Element::Keys::representedObject]);
    // The element was given nothing but a path, so this outline can only have come from the PDF
    // written above.
    EXPECT_EQ(carried.bounds(), (vl::Rect{{0, 0}, {40, 30}})) << "the outline travels with it";
    const Element read = Element::initWithDataDict(saved);
    EXPECT_EQ(read.object().stringValue(), icon) << header;
    EXPECT_EQ(read.header(), header);
  }
  // A custom icon outside the user's folder is stored as a bundle icon.
  const vl::Value elsewhere = Element(Element::kCustomIcons, vl::Value("nowhere/x.pdf")).saveData();
  // The header changes from custom icon to icon, the path is kept as given, and no outline is
  // stored.
  EXPECT_EQ(elsewhere[Element::Keys::header].stringValue(), Element::kIcons);
  EXPECT_EQ(elsewhere[Element::Keys::object].stringValue(), "nowhere/x.pdf");
  EXPECT_FALSE(elsewhere.contains(Element::Keys::representedObject));
}

TEST(VLSourceElementTest, StoredIconPathsStayInsideTheUsersFolders) {
  const std::string textIcons = VLPreferencesController::folderCustomTextIcons();
  // A trailing slash is cut off so that the expected paths below do not contain a double slash.
  const std::string textFolder = textIcons.back() == '/' ? textIcons.substr(0, textIcons.size() - 1) : textIcons;
  // The placeholder is accepted with or without a slash after it. An absolute path from another
  // machine keeps only what follows its "Custom Shapes" folder, so ".../Custom Shapes/Mine/c.pdf"
  // becomes "Mine/c.pdf" under the local folder, and a bare name lands directly in that folder.
  // Paths that climb out with ".." have no result.
  const struct {
    const char* stored;
    std::optional<std::string> resolved;
  } cases[] = {
      {"[CUSTOM_ICONS]/Mine/a.pdf", customIcons() + "/Mine/a.pdf"},
      {"[CUSTOM_ICONS]b.pdf", customIcons() + "/b.pdf"},
      {"[CUSTOM_TEXT_ICONS]/t.pdf", textFolder + "/t.pdf"},
      {"/Users/bob/Library/Custom Shapes/Mine/c.pdf", customIcons() + "/Mine/c.pdf"},
      {"loose.pdf", customIcons() + "/loose.pdf"},
      {"[CUSTOM_ICONS]/../escape.pdf", std::nullopt},
      {"[CUSTOM_ICONS]/Mine/../../../etc/passwd", std::nullopt},
      {"[CUSTOM_TEXT_ICONS]/../../t.pdf", std::nullopt},
      {"/etc/../..", std::nullopt},
  };
  for (const auto& c : cases) {
    // A new capture for each case, so a refusal cannot pass on a line logged by an earlier one.
    vl::LogCapture log;
    EXPECT_EQ(Element::resolvedIconPath(c.stored), c.resolved) << c.stored;
    if (!c.resolved) {
      EXPECT_FALSE(log.lines().empty()) << c.stored;
    }
  }
  // A refused name writes nothing, even with an outline to write.
  const fs::path outside = fs::path(customIcons()).parent_path() / "escape.pdf";
  // This is where the refused name would land if ".." were followed. A file left from an earlier
  // run would make the check below fail, so it is removed first.
  fs::remove(outside);
  const Element read = Element::initWithDataDict(stored(Element::kCustomIcons, vl::Value("[CUSTOM_ICONS]/../escape.pdf"), triangleOutline()));
  EXPECT_FALSE(fs::exists(outside));
  // The refused name is replaced by an empty string; it does not stay in the element.
  EXPECT_EQ(read.object().stringValue(), "");
}

TEST(VLSourceElementTest, MissingCustomIconsAreWrittenAgainFromTheirOutline) {
  const struct {
    const char* name;
    const char* header;
    const char* object;
    vl::Value represented;
    bool created;
  } cases[] = {
      {"custom icon with outline", Element::kCustomIcons, "[CUSTOM_ICONS]/Made/tri.pdf", triangleOutline(), true},
      {"icon of the user's folder", Element::kIcons, "[CUSTOM_ICONS]/Made/icon.pdf", triangleOutline(), true},
      {"path of another machine", Element::kCustomIcons, "/home/x/Custom Shapes/Made/other.pdf", triangleOutline(), true},
      {"no outline", Element::kCustomIcons, "[CUSTOM_ICONS]/Made/none.pdf", vl::Value(), false},
      {"an outline that is junk", Element::kCustomIcons, "[CUSTOM_ICONS]/Made/junk.pdf", vl::Value("not a path"), false},
  };
  for (const auto& c : cases) {
    // Dereferenced without a check, so a case added to this table must have an object that
    // resolves.
    const std::string path = *Element::resolvedIconPath(c.object);
    // A file left by an earlier run would be kept as it is, and the case would then not show
    // whether reading writes it.
    fs::remove(path);
    vl::LogCapture log;
    const Element read = Element::initWithDataDict(stored(c.header, vl::Value(c.object), c.represented));
    // The object points to the resolved path even when no file could be made there.
    EXPECT_EQ(read.object().stringValue(), path) << c.name;
    EXPECT_EQ(fs::exists(path), c.created) << c.name;
    if (c.created) {
      EXPECT_EQ(boundsOfPDF(path), (vl::Rect{{0, 0}, {40, 30}})) << c.name;
    } else {
      EXPECT_TRUE(log.contains("Sorry. We can't create file " + path)) << c.name;
    }
  }
  // An existing file is left as it is.
  const std::string kept = customIcons() + "/Made/kept.pdf";
  // The "Made" folder exists by now because the loop above wrote icons into it; this stream would
  // not create it. The text is not a PDF, so a rewrite from the outline would show in the
  // contents.
  std::ofstream(kept) << "mine";
  Element::initWithDataDict(stored(Element::kCustomIcons, vl::Value("[CUSTOM_ICONS]/Made/kept.pdf"), triangleOutline()));
  std::ifstream in(kept);
  // The extra parentheses around the first iterator keep this line from being parsed as a function
  // declaration.
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(contents, "mine");
}

TEST(VLSourceElementTest, EqualityCopiesAndDescriptions) {
  vl::AttributedString hello("Hello", vl::TextAttributes{});
  const Element a = Element::elementWithAttributedString(hello);
  const Element b = Element::elementWithAttributedString(hello);
  EXPECT_TRUE(a.isEqualTo(a));
  // Both elements hold the same text and no represented object, so equal content alone is not
  // enough.
  EXPECT_FALSE(a.isEqualTo(b)) << "without represented objects only the element itself is equal";
  const Element p = Element::elementWithPrefetchedImagePath("/pics/a.png");
  const Element q = Element::elementWithPrefetchedImagePath("/pics/a.png");
  // These two separate elements are equal because each carries the same path as its represented
  // object, which elementWithImagePath does not set.
  EXPECT_TRUE(p.isEqualTo(q));
  EXPECT_FALSE(p.isEqualTo(Element::elementWithPrefetchedImagePath("/pics/b.png")));
  EXPECT_TRUE(Element::elementWithImagePath("/pics/a.png").representedObject().isNull());

  const Element copied = a.copy();
  EXPECT_TRUE(copied.representedObject().isNull());
  EXPECT_EQ(copied.text(), hello);
  auto shape = VLShape::shapeWithType(41);
  const Element combined = Element::elementWithCombineShape(shape, vl::Value("info"), 3);
  const Element combinedCopy = combined.copy();
  // Compares pointers: a shared shape would let a change to the copy reach the original.
  EXPECT_NE(combinedCopy.shape(), shape) << "the copy has its own shape";
  EXPECT_EQ(combinedCopy.representedObject()[Element::Keys::operation].integerValue(), 3);
  EXPECT_EQ(combinedCopy.representedObject()[Element::Keys::layersInfo].stringValue(), "info");

  EXPECT_NE(a.description().find("\nheader = Text\nobject = Hello\nrepresentedObject = (nil)"), std::string::npos);
  EXPECT_NE(p.description().find("\nrepresentedObject = /pics/a.png"), std::string::npos);
  EXPECT_EQ(Element::emptyElement().text(), vl::AttributedString());
}

TEST(VLSourceElementTest, TextAndShapesRoundTripThroughTheStoredForm) {
  vl::AttributedString text("Vella", vl::TextAttributes{});
  const Element fromSaved = Element::initWithDataDict(Element::elementWithAttributedString(text).saveData());
  EXPECT_EQ(fromSaved.text(), text);
  // The text is also accepted as raw keyed-archive data in place of the form saveData writes.
  const std::optional<vl::Data> archived = vl::KeyedArchive::archivedAttributedString(text);
  ASSERT_TRUE(archived);
  EXPECT_EQ(Element::initWithDataDict(stored(Element::kText, vl::Value(*archived))).text(), text);
  EXPECT_FALSE(Element::initWithDataDict(stored(Element::kText, vl::Value(12))).text()) << "a number is dropped";
  EXPECT_TRUE(Element::initWithDataDict(stored(Element::kText, vl::Value(12))).object().isNull());

  // A combined shape is stored as its outline in a 100 x 100 square.
  const Element shape = Element::elementWithCombineShape(VLShape::shapeWithType(41));
  const vl::Value saved = shape.saveData();
  auto paths = std::make_shared<VLBezierPathArray>();
  paths->loadData(saved[Element::Keys::object]);
  // Stops here on an empty array, since the next line takes its first path.
  ASSERT_GT(paths->count(), 0u);
  EXPECT_EQ(paths->objectAtIndex(0)->bounds(), (vl::Rect{{0, 0}, {100, 100}}));
  const Element read = Element::initWithDataDict(saved);
  ASSERT_TRUE(read.shape());
  ASSERT_TRUE(read.shape()->bezierPathArray());
  EXPECT_EQ(read.shape()->bezierPathArray()->objectAtIndex(0)->bounds(), (vl::Rect{{0, 0}, {100, 100}}));

  // Other headers keep their object as stored; a broken dictionary gives an empty element.
  EXPECT_EQ(Element::initWithDataDict(stored("Basic Shapes", vl::Value("Star"))).object().stringValue(), "Star");
  // A string in place of the dictionary must still give a usable element with an empty header.
  EXPECT_EQ(Element::initWithDataDict(vl::Value("junk")).header(), "");
}

TEST(VLSourceElementTest, AnOlderLayersCarriedPictureReplacesAMissingFile) {
  // The unusual size of 6 x 4 identifies this picture when it is read back from the recovered
  // file.
  QImage image(6, 4, QImage::Format_ARGB32);
  image.fill(QColor(200, 30, 30));
  QByteArray png;
  QBuffer buffer(&png);
  // The buffer must be open for writing before the save, and the format is named because there is
  // no file suffix to take it from.
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const vl::Value carried(vl::Data(png.begin(), png.end()));
  const fs::path existing = fs::path(VLWorkspace::containerPath()) / "element-picture.png";
  fs::create_directories(existing.parent_path());
  image.save(QString::fromStdString(existing.string()));
  // A picture outside the program's folders is not looked at: the carried one stands in.
  const fs::path outside = fs::path(vltest::sandboxRoot()) / "element-outside.png";
  image.save(QString::fromStdString(outside.string()));

  // Wraps a stored element named "old.png" and a carried picture in the outer dictionary of an
  // older layer. The object changes from "old.png" only if the picture is recovered.
  auto bigDict = [&](const vl::Value& represented, const vl::Value& picture) {
    return vl::Value(vl::Dictionary{{key_sourceElement, stored(Element::kFinder, vl::Value("old.png"), represented)},
                                    {key_image, picture}});
  };
  const Element recovered = Element::initWithBigDataDict(bigDict(vl::Value("/Volumes/Old/old.png"), carried));
  const std::string written = recovered.object().stringValue();
  EXPECT_TRUE(QImage(QString::fromStdString(written)).size() == QSize(6, 4)) << written;
  // Both the object and the represented object must move to the new file, or one would still name
  // the missing picture.
  EXPECT_EQ(recovered.representedObject().stringValue(), written);
  EXPECT_TRUE(vl::ConfinedPath::liesInside(written, VLWorkspace::getSandboxResourcesPath()) ||
              written.find(VLWorkspace::getSandboxDataPath()) == 0);
  EXPECT_NE(Element::initWithBigDataDict(bigDict(vl::Value(outside.string()), carried)).object().stringValue(), "old.png");

  // Each case takes away one condition for recovery: a missing represented file, a carried
  // picture, or a represented path. The object then stays "old.png".
  const struct {
    const char* name;
    vl::Value represented, picture;
  } kept[] = {
      {"the represented picture exists", vl::Value(existing.string()), carried},
      {"no carried picture", vl::Value("/Volumes/Old/old.png"), vl::Value()},
      {"no represented path", vl::Value(), carried},
  };
  for (const auto& c : kept)
    EXPECT_EQ(Element::initWithBigDataDict(bigDict(c.represented, c.picture)).object().stringValue(), "old.png") << c.name;
  vl::LogCapture log;
  // Three bytes that form no image: the old name is kept and the failure is logged.
  EXPECT_EQ(Element::initWithBigDataDict(bigDict(vl::Value("/gone.png"), vl::Value(vl::Data{1, 2, 3}))).object().stringValue(),
            "old.png");
  EXPECT_TRUE(log.contains("cannot be read"));
}

// The older document's own icon, missing here, comes back as a file of the
// user's folder when the document is opened.
TEST(VLSourceElementTest, OpeningAnOlderDocumentWritesItsMissingCustomIcon) {
  const std::string icon = customIcons() + "/Mine/arrow.pdf";
  // The file must be absent, so that its presence after opening proves the document wrote it.
  fs::remove(icon);
  auto document = VL3Document::initWithContentsOfURL(vltest::fixturePath("documents/older-layers.vel3"),
                                                     VL3Document::nativeType);
  ASSERT_TRUE(document);
  ASSERT_TRUE(fs::is_regular_file(icon));
  // A 60 x 60 outline, unlike the 40 x 30 triangle of the other tests, so it comes from the
  // document itself.
  EXPECT_EQ(boundsOfPDF(icon), (vl::Rect{{0, 0}, {60, 60}}));
}

}  // namespace

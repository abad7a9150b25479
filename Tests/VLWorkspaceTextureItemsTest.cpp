/*
 * Covers how picture files become texture items and how an image in memory is written into the
 * sandbox. Listings filter by name and type and append to a list owned by the caller, which grows
 * from call to call; an item then derives its title and representation from its path. The prefetch
 * tests read each written file back through Qt, libtiff or as plain bytes, so the encoding is
 * judged by content and not by extension.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <cairo-pdf.h>
#include <tiffio.h>

#include <algorithm>

#include "Geometry/SVG/VLSVGImageRep.h"
#include "Platform/Graphics/PDFImageRep.h"
#include "TextureMaterialItem.h"
#include "VLWorkspace.h"

namespace {

// One byte is enough, since the listings take these files without being able to decode a picture
// from them.
void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write("x");
}

// The temporary folder has a new name on each run, so paths are compared relative to it. Each item
// has to have a path, because it is dereferenced without a test.
std::vector<std::string> names(const VLWorkspace::TextureItems& items, const QString& root) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(QDir(root).relativeFilePath(QString::fromStdString(*item->path())).toStdString());
  return out;
}

}  // namespace

TEST(VLWorkspaceTextureItems, FolderListingSkipsHiddenAndReflectionFiles) {
  QTemporaryDir dir;
  const QString root = dir.path();
  touch(root + "/reflect_color.png");
  touch(root + "/.hidden.png");
  touch(root + "/a.png");
  touch(root + "/B.JPG");
  touch(root + "/notes.txt");
  ASSERT_TRUE(QDir(root).mkpath("sub/deeper"));
  touch(root + "/sub/c.png");
  touch(root + "/sub/deeper/d.tif");
  ASSERT_TRUE(QDir(root).mkpath("folder.png"));  // a folder with an accepted extension

  // Entries come in name order, capitals first.
  const std::vector<std::string> png_jpg_tif = {"png", "JPG", "tif"};
  VLWorkspace::TextureItems flat;
  VLWorkspace::addImagesWithPath(root.toStdString(), false, flat, png_jpg_tif);
  EXPECT_EQ(names(flat, root), (std::vector<std::string>{"B.JPG", "a.png", "folder.png"}));

  VLWorkspace::TextureItems deep;
  VLWorkspace::addImagesWithPath(root.toStdString(), true, deep, png_jpg_tif);
  // With recursion folder.png is entered instead of listed, and being empty it adds nothing.
  // Without recursion, above, it passed as an entry by its extension alone.
  EXPECT_EQ(names(deep, root), (std::vector<std::string>{"B.JPG", "a.png", "sub/c.png", "sub/deeper/d.tif"}));

  // A file is taken alone; a missing folder adds nothing.
  VLWorkspace::TextureItems single;
  // The file is B.JPG and the list says "jpg", so case does not matter. The next call shows that
  // the type filter holds for a single file too.
  VLWorkspace::addImagesWithPath((root + "/B.JPG").toStdString(), true, single, {"jpg"});
  VLWorkspace::addImagesWithPath((root + "/notes.txt").toStdString(), true, single, {"jpg"});
  VLWorkspace::addImagesWithPath((root + "/missing").toStdString(), true, single, {"jpg"});
  EXPECT_EQ(names(single, root), (std::vector<std::string>{"B.JPG"}));

  // The default list accepts the platform's image types and svg.
  VLWorkspace::TextureItems defaults;
  touch(root + "/vector.svg");
  VLWorkspace::addImagesWithPath(root.toStdString(), false, defaults);
  const auto got = names(defaults, root);
  // The accepted types depend on the platform, so only single names are looked for and not the
  // whole list.
  EXPECT_NE(std::find(got.begin(), got.end(), "vector.svg"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "a.png"), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), "notes.txt"), got.end());
}

TEST(VLWorkspaceTextureItems, PathListAddsOneItemPerPathExceptSkippedNames) {
  VLWorkspace::TextureItems items;
  // These paths need not exist and "b" has no extension: this call filters by name only and leaves
  // disk and type alone.
  VLWorkspace::addImagesWithPathList({"/t/a.png", "/t/reflect_color.png", "/t/.x.png", "/t/b"}, items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(*items[0]->path(), "/t/a.png");
  EXPECT_EQ(*items[1]->path(), "/t/b");
  // A skipped name gives a null item, so callers have to test the result; the list keeps its size.
  EXPECT_EQ(VLWorkspace::addAnImageWithPath("/t/.y.png", items), nullptr);
  EXPECT_EQ(items.size(), 2u);
}

TEST(TextureMaterialItem, TitlesAndRepresentations) {
  using Type = TextureMaterialItem::RepresentationType;
  struct Case {
    std::optional<std::string> path;
    std::string title, imageTitle;
    Type type;
  };
  // A leading "normals_" and the last extension are dropped from the image title, so
  // normals_bricks.png becomes "bricks", while wood.normals_x.jpg keeps the word because it stands
  // in the middle. The type follows the extension: a path with one is a QuickLookPath, a name
  // without one is an Image, and a missing path counts as QuickLookPath.
  const Case cases[] = {
      {"/tex/normals_bricks.png", "/tex/normals_bricks.png", "bricks", Type::QuickLookPath},
      {"/tex/wood.normals_x.jpg", "/tex/wood.normals_x.jpg", "wood.normals_x", Type::QuickLookPath},
      {"/tex/normals_", "/tex/normals_", "", Type::Image},
      {"stone", "stone", "stone", Type::Image},
      {std::nullopt, "No Texture", "No Texture", Type::QuickLookPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TextureMaterialItem item(c.path);
    EXPECT_EQ(item.title(), c.title);
    EXPECT_EQ(item.imageUID(), c.title);
    EXPECT_EQ(item.imageTitle(), c.imageTitle);
    EXPECT_EQ(item.imageRepresentationType(), c.type);
  }
  TextureMaterialItem withPath(std::string("/tex/a.png"));
  EXPECT_EQ(withPath.imageRepresentation().stringValue(), "/tex/a.png");
  // A name without extension that no image answers to gives nothing.
  TextureMaterialItem unknown(std::string("no such image name"));
  EXPECT_TRUE(unknown.imageRepresentation().isNull());

  // Key-value access and observation of the path.
  auto item = std::make_shared<TextureMaterialItem>();
  int changes = 0;
  auto observation = item->observe("path", [&](const vl::Value&) { ++changes; });
  item->setValueForKey(vl::Value("/tex/b.png"), "path");
  EXPECT_EQ(item->valueForKey("title").stringValue(), "/tex/b.png");
  // Setting null clears the path, so the title falls back to its default, and the observer counts
  // this as a change like any other.
  item->setValueForKey(vl::Value(), "path");
  EXPECT_EQ(item->valueForKey("title").stringValue(), "No Texture");
  EXPECT_EQ(changes, 2);
  item->setRepresentedObject(vl::Value(int64_t{7}));
  EXPECT_EQ(item->valueForKey("representedObject").integerValue(), 7);
}

namespace {

std::shared_ptr<vl::Image> solidImage(int w, int h, const uint8_t rgba[4]) {
  auto bitmap = std::make_shared<vl::BitmapImageRep>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, rgba);
  return vl::Image::imageWithRepresentation(bitmap);
}

// Answers 0 if the file can't be opened as TIFF. Compression codes start at 1, so the comparison
// with LZW then fails as it should.
uint16_t tiffCompression(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return 0;
  uint16_t compression = 0;
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFClose(tiff);
  return compression;
}

}  // namespace

TEST(VLWorkspacePrefetchImage, BitmapsBecomeLzwTiffInsideTheSandbox) {
  const uint8_t red[4] = {255, 0, 0, 255};
  auto image = solidImage(6, 4, red);
  struct Case {
    std::optional<std::string> name;
    std::string stem, extension;
  };
  // A given name is reduced to its last component without the extension, so "../../escape.tiff"
  // gives "escape". ".." leaves nothing usable and gets the same default stem as no name at all.
  const Case cases[] = {
      {std::nullopt, "image_img", "tiff"},
      {"/somewhere/photo.png", "photo_img", "png"},  // the name keeps its extension
      {"../../escape.tiff", "escape_img", "tiff"},
      {"..", "image_img", "tiff"},
  };
  const QString sandbox = QFileInfo(QString::fromStdString(VLWorkspace::getSandboxResourcesPath())).absoluteFilePath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    const auto path = VLWorkspace::prefetchImage(*image, c.name);
    ASSERT_TRUE(path.has_value());
    const QFileInfo info(QString::fromStdString(*path));
    EXPECT_EQ(info.absolutePath(), sandbox);
    EXPECT_TRUE(info.fileName().startsWith(QString::fromStdString(c.stem)));
    EXPECT_EQ(info.suffix().toStdString(), c.extension);
    EXPECT_EQ(tiffCompression(*path), COMPRESSION_LZW);
    QImageReader reader(info.filePath());
    // photo_img….png holds TIFF data, so the reader has to look at the content; going by the
    // suffix it would expect PNG.
    reader.setDecideFormatFromContent(true);
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(6, 4));
    // LZW loses nothing and the image has one colour, so a single pixel compared exactly is
    // enough.
    EXPECT_EQ(back.pixelColor(3, 2), QColor(255, 0, 0));
  }
  // Two writes of the same name never share a file.
  EXPECT_NE(VLWorkspace::prefetchImage(*image, std::string("same.png")),
            VLWorkspace::prefetchImage(*image, std::string("same.png")));
}

TEST(VLWorkspacePrefetchImage, PdfDataIsWrittenAsItIs) {
  QTemporaryDir dir;
  const std::string pdfPath = (dir.path() + "/page.pdf").toStdString();
  cairo_surface_t* surface = cairo_pdf_surface_create(pdfPath.c_str(), 30, 20);
  cairo_t* cr = cairo_create(surface);
  cairo_rectangle(cr, 5, 5, 10, 10);
  cairo_fill(cr);
  // The context holds a reference to the surface, so it goes first; destroying the surface then
  // completes the PDF, which is read back right after.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  vl::Data pdf;
  ASSERT_TRUE(vl::readFileData(pdfPath, &pdf));
  auto rep = vl::PDFImageRep::imageRepWithData(pdf);
  ASSERT_TRUE(rep);
  auto image = vl::Image::imageWithRepresentation(rep);
  const auto path = VLWorkspace::prefetchImage(*image);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(QFileInfo(QString::fromStdString(*path)).suffix(), "pdf");
  vl::Data written;
  ASSERT_TRUE(vl::readFileData(*path, &written));
  // Equal bytes show that the PDF was stored as it came and not drawn again.
  EXPECT_EQ(written, pdf);
}

TEST(VLWorkspacePrefetchImage, AnEmptyImageWritesNothing) {
  // The image has a size but no representation, so there is nothing to encode.
  vl::Image empty(vl::Size(10, 10));
  EXPECT_FALSE(VLWorkspace::prefetchImage(empty).has_value());
}

// A pasted SVG without a viewBox whose shapes span 8000 points: the sandbox
// copy is rendered within the pixel budget, with its proportions.
TEST(VLWorkspacePrefetchImage, AVectorPictureIsKeptWithinThePixelBudget) {
  // The SVG class has to be registered before the data below is offered, or no representation
  // would be found for it.
  VLSVGImageRep::registerClass();
  const std::string svg = "<svg><rect width=\"8000\" height=\"4000\" fill=\"#00f\"/></svg>";
  const auto reps = vl::ImageRep::imageRepsWithData(vl::Data(svg.begin(), svg.end()));
  ASSERT_EQ(reps.size(), 1u);
  auto image = vl::Image::imageWithRepresentation(reps.front());
  const auto path = VLWorkspace::prefetchImage(*image);
  ASSERT_TRUE(path.has_value());
  QImageReader reader(QString::fromStdString(*path));
  reader.setDecideFormatFromContent(true);
  // The shapes cover 8000 x 4000 = 32,000,000 pixels against a budget of 4096 x 4096 = 16,777,216.
  // Scaling both sides by about 0.724 gives roughly 5793 x 2896, which fits and keeps the 2 to 1
  // shape.
  const QSize size = reader.size();
  EXPECT_LE(static_cast<double>(size.width()) * size.height(), 4096.0 * 4096.0);
  EXPECT_NEAR(static_cast<double>(size.width()) / size.height(), 2.0, 0.01);
  // The lower bound keeps the limit from being met with a needlessly small picture.
  EXPECT_GE(size.width(), 4096);
}

/*
 * Runs the static path, copy, image, export-option, unit and curve functions against real files
 * below an isolated data folder. The fixture's tests build their input in a temporary folder of
 * their own and start with the sandbox copies folder emptied, because copy names, the search for
 * equal copies and image lookups depend on what already lies there. Other state outlives a single
 * test: the user defaults, the export options, the running number in file names and the images
 * registered by path. Tests that depend on it reset it first or compute their expectations from
 * its present value.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <regex>
#include <string>

#include "VLSpline.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "VLWorkspace.h"

namespace {

using W = VLWorkspace;

// Qt's file classes take QString while the functions under test use std::string; fromStdString
// reads the bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Makes missing parent folders first, so a test can name a deep path directly, and truncates a
// file that is already there. The ASSERT leaves only this helper: the calling test is marked as
// failed but goes on. The data is flushed when the QFile is destroyed on return, so callers can
// read the file at once.
void writeFile(const std::string& path, const std::string& contents) {
  QDir().mkpath(QFileInfo(q(path)).path());
  QFile f(q(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path;
  f.write(contents.data(), static_cast<qint64>(contents.size()));
}

// A file that can't be opened answers the text "<missing>", which keeps it apart from an empty
// file and shows up plainly in a failed comparison.
std::string readFile(const std::string& path) {
  QFile f(q(path));
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

// Each test starts with an empty sandbox copies folder.
class VLWorkspaceTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
    // invalid source folder.
    ASSERT_TRUE(source_.isValid());
    // removeRecursively deletes the folder itself too. It has to be made again, because some tests
    // save pictures straight into it and QImage::save creates no folders.
    QDir(q(W::getSandboxResourcesPath())).removeRecursively();
    QDir().mkpath(q(W::getSandboxResourcesPath()));
  }
  // Only joins strings; neither the file nor its parent folder is made here.
  std::string src(const std::string& name) const { return source_.path().toStdString() + "/" + name; }
  static std::string sandbox(const std::string& name) { return W::getSandboxResourcesPath() + "/" + name; }
  // GoogleTest builds a new fixture object for each test, so each gets its own folder, which is
  // deleted with its contents when the object goes.
  QTemporaryDir source_;
};

TEST_F(VLWorkspaceTest, UserFoldersLieBelowTheXdgDataFolder) {
  const std::string data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test. It is fatal because the paths below are built on this root, and tests of this fixture
  // delete and write under it.
  ASSERT_EQ(data.rfind(vltest::sandboxRoot(), 0), 0u) << "the test main isolates the data folder";
  const std::string container = data + "/4QXR8KNB2P.com.quenmark.quillery";
  struct Case {
    std::string path;
    std::string expected;
  };
  // Designs lies beside the data root, not inside it. The copies folder is a second Resources
  // within the first, so Normals and Fonts sit below the nested one while Shaders, Styles and
  // Materials3D sit directly in the data root.
  const Case cases[] = {
      {W::getSandboxDataPath(), container + "/Resources"},
      {W::applicationSupportDirectoryPath(), container + "/Resources"},
      {W::getSandboxDesignsPath(), container + "/Designs"},
      {W::pathToSetInCache("set1"), container + "/Designs/set1"},
      {W::getSandboxResourcesPath(), container + "/Resources/Resources"},
      {W::getSandboxNormalsResourcesPath(), container + "/Resources/Resources/Normals"},
      {W::getSandboxFontsPath(), container + "/Resources/Resources/Fonts"},
      {W::getSandboxMaterials3DPath(), container + "/Resources/Materials3D"},
      {W::getSandboxShadersPath(), container + "/Resources/Shaders"},
      {W::getSandboxGoogleFontsPath(), container + "/Resources/Google Fonts"},
      {W::getSandboxStylesPath(), container + "/Resources/Styles"},
      {W::getSandboxStyles3DPath(), container + "/Resources/Styles/3D"},
      {W::folderCustomIcons(), container + "/Resources/Custom Shapes"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.path, c.expected);
  // Made on demand: the data root, the designs cache and the styles folders.
  for (const std::string& made : {container + "/Resources", container + "/Designs", container + "/Resources/Styles/3D"})
    EXPECT_TRUE(QFileInfo(q(made)).isDir()) << made;
  // Asking for a path does not always create the folder: the table above has already called the
  // getter for this one, and still nothing may exist there.
  EXPECT_FALSE(QFileInfo::exists(q(container + "/Resources/Google Fonts")));
}

TEST_F(VLWorkspaceTest, TemplateSetFoldersAreNamedByTheLastPartOfTheIdentifier) {
  const std::string data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
  const std::string cache = data + "/4QXR8KNB2P.com.quenmark.quillery/Designs";
  const std::string bundle = W::designPathInBundle();
  // The folder name is what follows the final dot. An identifier ending in "set.starter" gives
  // "starter", and "set1" has no dot and is used whole. Endings "set." and "set/.." leave nothing
  // after the dot, and "set../../x" leaves "/x", which holds a separator, so these are refused.
  const struct {
    const char* id;
    const char* folder;  // null: refused
  } cases[] = {
      {"com.quenmark.Marrow.set.starter", "starter"},
      {"set1", "set1"},
      {"com.quenmark.Marrow.set.", nullptr},
      {"com.quenmark.Marrow.set/..", nullptr},
      {"com.quenmark.Marrow.set../../x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // A capture made anew for each case keeps the refusal line of an earlier identifier from
    // counting for the next one.
    vl::LogCapture log;
    EXPECT_EQ(W::pathToSetInBundle(c.id), c.folder ? bundle + "/" + c.folder : std::string()) << c.id;
    EXPECT_EQ(W::pathToSetInCache(c.id), c.folder ? cache + "/" + c.folder : std::string()) << c.id;
    // Checks both directions: a refused identifier must be logged, and an accepted one must not
    // log a refusal.
    EXPECT_EQ(log.contains("refused the template set"), c.folder == nullptr) << c.id;
  }
  // A refused identifier finds no set, not the sets folder itself.
  EXPECT_FALSE(W::pathToSet("com.quenmark.Marrow.set.").has_value());
}

TEST_F(VLWorkspaceTest, BundleContentFolders) {
  const std::string content = W::contentPath();
  EXPECT_TRUE(content.ends_with("/Content"));
  EXPECT_EQ(W::texturesFolder(), content + "/Textures");
  EXPECT_EQ(W::environmentTextureFolder(), content + "/Textures/3DEnvironment");
  EXPECT_EQ(W::masksFolder(), content + "/Textures/Masks");
  EXPECT_EQ(W::normalTexturesFolder(), content + "/Textures/Normals");
  EXPECT_EQ(W::materialsFolder3D(), content + "/3DMaterials");
  EXPECT_EQ(W::shapesHanddrawnPath(), content + "/Shapes/Handdrawn");
  EXPECT_EQ(W::shapesPaintPath(), content + "/Shapes/Stains");
  EXPECT_EQ(W::backgroundsPath(), content + "/ClipArt/Backgrounds");
  EXPECT_EQ(W::pathToShadersForCategory("Metal"), content + "/Shaders/Metal");
  // A category name is normally joined to the Shaders folder, as Metal is above; this one leads to
  // the environment textures instead.
  EXPECT_EQ(W::pathToShadersForCategory("3DEnvironment"), content + "/Textures/3DEnvironment");
  EXPECT_EQ(W::resolveEnclosedTexturesPath("@TEXTURES@/Wood/a.png"), content + "/Textures/Wood/a.png");
  // The marker is replaced at the start of a path. Here it stands after "/x/", so the text comes
  // back unchanged.
  EXPECT_EQ(W::resolveEnclosedTexturesPath("/x/@TEXTURES@"), "/x/@TEXTURES@");
  // The extension is exchanged, not kept: a .png texture is paired with a .jpg environment
  // picture.
  EXPECT_EQ(W::environmentMapNameForTexture("bricks.png"), "bricks_ref.jpg");
}

TEST_F(VLWorkspaceTest, TemporaryFolderIsPrivateAndUnguessable) {
  const std::string temp = W::tempPath();
  ASSERT_FALSE(temp.empty());
  const QFileInfo info(q(temp));
  EXPECT_TRUE(info.isDir());
  EXPECT_EQ(info.path().toStdString(), W::systemTempPath());
  // Accepts names such as "vl_original_refimg.42-aB3xYz": one to four digits, a dash and six
  // further characters.
  EXPECT_TRUE(std::regex_match(info.fileName().toStdString(), std::regex(R"(vl_original_refimg\.\d{1,4}-.{6})")))
      << info.fileName().toStdString();
  // The mask holds the read and write bits of group and others, so 0 means that other accounts can
  // neither list the folder nor add files to it. The execute bits are not tested.
  EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
  // The path is remembered while the folder exists, so callers at different times share one
  // folder.
  EXPECT_EQ(W::tempPath(), temp);
  // Made again, under a new name, when it has gone.
  QDir(q(temp)).removeRecursively();
  const std::string again = W::tempPath();
  EXPECT_TRUE(QFileInfo(q(again)).isDir());
  QDir(q(again)).removeRecursively();
}

TEST_F(VLWorkspaceTest, SandboxFileNamesAndFreePaths) {
  const std::string first = W::tempFileGUIDForName("photo.png");
  std::smatch m;
  // The match results hold iterators into the searched string, so first has to be a named variable
  // that outlives m.
  ASSERT_TRUE(std::regex_match(first, m, std::regex(R"(photo_img(\d+)-(\d+)\.png)"))) << first;
  // The first number stays the same from call to call and the second rises by one. Earlier tests
  // in the same process may have drawn names already, so both are read from the first name. After
  // photo_img512-3.png, for example, the next two names carry 512-4 and 512-5.
  const int run = std::stoi(m[1]);
  EXPECT_GE(run, 1);
  EXPECT_LE(run, 9999);
  const int counter = std::stoi(m[2]);
  // The folder part of the name is kept, unlike in nextTempFilePath below, which drops it and
  // answers a path in the copies folder.
  EXPECT_EQ(W::tempFileGUIDForName("/a/b/other.tiff"),
            "/a/b/other_img" + std::to_string(run) + "-" + std::to_string(counter + 1) + ".tiff");
  EXPECT_EQ(W::tempFileGUIDForName("noext"), "noext_img" + std::to_string(run) + "-" + std::to_string(counter + 2));

  // Taken names get -1, -2, ... before the extension.
  EXPECT_EQ(W::nextTempFilePath("/elsewhere/photo_img7-0.png"), sandbox("photo_img7-0.png"));
  // A name counts as taken once a file lies there, so each file written moves the answer on by one
  // suffix.
  writeFile(sandbox("photo_img7-0.png"), "a");
  EXPECT_EQ(W::nextTempFilePath("photo_img7-0.png"), sandbox("photo_img7-0-1.png"));
  writeFile(sandbox("photo_img7-0-1.png"), "b");
  EXPECT_EQ(W::nextTempFilePath("photo_img7-0.png"), sandbox("photo_img7-0-2.png"));
}

TEST_F(VLWorkspaceTest, CopyIntoSandboxReusesAnEqualCopy) {
  writeFile(src("photo.png"), "PNGDATA-1");
  const auto name = W::sandboxFile(src("photo.png"));
  ASSERT_TRUE(name.has_value());
  EXPECT_TRUE(std::regex_match(*name, std::regex(R"(photo_img\d+-\d+\.png)"))) << *name;
  EXPECT_EQ(readFile(sandbox(*name)), "PNGDATA-1");
  // The second copy finds the first.
  EXPECT_EQ(W::sandboxFile(src("photo.png")), name);
  // Equal names alone would not show that no second file was written; the count does.
  EXPECT_EQ(QDir(q(W::getSandboxResourcesPath())).entryList(QDir::Files).size(), 1);

  // Same name prefix and size but other bytes: a new copy.
  QDir().mkpath(source_.path() + "/b");
  // Both contents are nine bytes long and differ only in the last one, so comparing sizes is not
  // enough: the bytes have to be read.
  writeFile(src("b/photo.png"), "PNGDATA-2");
  const auto second = W::sandboxFile(src("b/photo.png"));
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, *name);
  EXPECT_EQ(readFile(sandbox(*second)), "PNGDATA-2");

  // A name holding "_img" is compared with every copy that starts with the
  // part before it.
  writeFile(src("photo_img99-3.png"), "PNGDATA-1");
  // The name is cut at "_img", which leaves "photo". Both copies made above start with that, and
  // only the first holds the same bytes.
  EXPECT_EQ(W::findEqualInSandbox(src("photo_img99-3.png")), name);
  // Equal bytes under another prefix do not match.
  writeFile(src("picture.png"), "PNGDATA-1");
  EXPECT_FALSE(W::findEqualInSandbox(src("picture.png")).has_value());
}

TEST_F(VLWorkspaceTest, EmptyFilesAreCopiedEachTime) {
  writeFile(src("empty.png"), "");
  // An empty source is not matched with an empty copy already there, so the second call writes
  // another file under a new name.
  const auto a = W::sandboxFile(src("empty.png"));
  const auto b = W::sandboxFile(src("empty.png"));
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  // A source file that does not exist is answered with no value, just like a source without an
  // equal copy.
  EXPECT_FALSE(W::findEqualInSandbox(src("missing.png")).has_value());
}

TEST_F(VLWorkspaceTest, GivenNameThatIsTakenFailsAndKeepsTheFile) {
  writeFile(sandbox("taken.png"), "OLD");
  writeFile(src("new.png"), "NEWER");
  // A name given by the caller gets no "_img" number, and no free "-1" form is looked for when it
  // is taken. The call fails instead, and the existing file must keep its contents.
  EXPECT_FALSE(W::sandboxFile(src("new.png"), std::string("taken.png")).has_value());
  EXPECT_EQ(readFile(sandbox("taken.png")), "OLD");
  EXPECT_EQ(W::sandboxFile(src("new.png"), std::string("given.png")), std::string("given.png"));
  EXPECT_EQ(readFile(sandbox("given.png")), "NEWER");
}

TEST_F(VLWorkspaceTest, GivenNamesCannotLeaveTheSandbox) {
  writeFile(src("evil.png"), "EVIL");
  // The data root is the parent of the copies folder, so this is where "../escaped.png" would land
  // if it were simply joined.
  const std::string outside = W::getSandboxDataPath() + "/escaped.png";
  const auto name = W::sandboxFile(src("evil.png"), std::string("../escaped.png"));
  EXPECT_FALSE(QFileInfo::exists(q(outside)));
  ASSERT_TRUE(name.has_value());
  // Only the last component of the given name is used. The caller has to store the name that comes
  // back, since it can differ from the one passed in.
  EXPECT_EQ(*name, "escaped.png");
  EXPECT_EQ(readFile(sandbox("escaped.png")), "EVIL");
  writeFile(src("evil2.png"), "EVIL2");
  // ".." has no last component that could name a file, so nothing is copied. prefetchImage treats
  // the same name differently and falls back to a default stem.
  EXPECT_FALSE(W::sandboxFile(src("evil2.png"), std::string("..")).has_value());
}

TEST_F(VLWorkspaceTest, CopyFileNeverReplaces) {
  writeFile(src("a.txt"), "A");
  const std::string dest = src("out/a.txt");
  // The folder "out" does not exist yet; the copy makes the parent folders of its destination.
  EXPECT_TRUE(W::copyFilePath(src("a.txt"), dest));
  EXPECT_EQ(readFile(dest), "A");
  writeFile(src("b.txt"), "B");
  EXPECT_FALSE(W::copyFilePath(src("b.txt"), dest));
  EXPECT_EQ(readFile(dest), "A");
  // A destination without an extension is made as a folder and the copy fails.
  EXPECT_FALSE(W::copyFilePath(src("a.txt"), src("folder")));
  // The failed call leaves this folder behind, so a false result does not mean that the disk is
  // unchanged.
  EXPECT_TRUE(QFileInfo(q(src("folder"))).isDir());
  EXPECT_FALSE(W::copyFilePath(src("nothing.txt"), src("out/n.txt")));
}

TEST_F(VLWorkspaceTest, MigrationRunsOnceGuardedByItsFlag) {
  auto& d = vl::UserDefaults::standardUserDefaults();
  // The flag is kept in the user defaults, where an earlier run may have left it set. With it set,
  // the first call below would do nothing.
  d.removeObjectForKey("oldResourcesAreAlreadyImported");
  const std::string old = W::oldDataRootPath();
  // The old root has to be gone for the first call to meet the case with nothing to import.
  QDir(q(old)).removeRecursively();
  const std::string data = W::getSandboxDataPath();

  // Nothing to import: the flag is set all the same.
  W::copyOldDataToGroupContainer();
  EXPECT_TRUE(d.boolForKey("oldResourcesAreAlreadyImported"));
  // The destination folder is there after the call even though no file was copied into it.
  EXPECT_TRUE(QFileInfo(q(data + "/Materials3D")).isDir());

  // The first call has set the flag, so it is cleared again to let the second one copy.
  d.removeObjectForKey("oldResourcesAreAlreadyImported");
  writeFile(old + "/Materials3D/Gold/gold.plist", "gold");
  // Qt leaves dot files out of folder listings unless QDir::Hidden is asked for, so this file
  // shows that hidden entries are imported as well.
  writeFile(old + "/Shaders/Custom/.hidden.xml", "hidden");
  writeFile(old + "/Styles/My Styles/mine.vlstyle/doc.thread", "style");
  writeFile(old + "/Custom Shapes/star.pdf", "star");
  // The same relative path exists on both sides with different contents, which shows which of the
  // two survives.
  writeFile(data + "/Custom Shapes/star.pdf", "mine already");
  W::copyOldDataToGroupContainer();
  EXPECT_EQ(readFile(data + "/Materials3D/Gold/gold.plist"), "gold");
  EXPECT_EQ(readFile(data + "/Shaders/Custom/.hidden.xml"), "hidden");
  EXPECT_EQ(readFile(data + "/Styles/My Styles/mine.vlstyle/doc.thread"), "style");
  EXPECT_EQ(readFile(data + "/Custom Shapes/star.pdf"), "mine already") << "nothing is replaced";
  EXPECT_TRUE(d.boolForKey("oldResourcesAreAlreadyImported"));

  // With the flag set nothing is copied any more.
  writeFile(old + "/Materials3D/Silver.plist", "silver");
  W::copyOldDataToGroupContainer();
  EXPECT_FALSE(QFileInfo::exists(q(data + "/Materials3D/Silver.plist")));
  QDir(q(old)).removeRecursively();
}

TEST_F(VLWorkspaceTest, LoadImagePrefersTheSandboxCopy) {
  // The pictures measure 4 x 2 and 3 x 3, so the size of a loaded image tells which file it came
  // from.
  QImage red(4, 2, QImage::Format_ARGB32), blue(3, 3, QImage::Format_ARGB32);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  const std::string original = src("pic.png");
  ASSERT_TRUE(red.save(q(original)));
  ASSERT_TRUE(blue.save(q(sandbox("pic.png"))));

  const vl::ImagePtr image = W::loadImageByUserPath(original);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), vl::Size(3, 3)) << "the sandbox copy comes first";
  // The second request has to give the same image again, not one decoded anew.
  EXPECT_EQ(W::loadImageByUserPath(original), image) << "registered under the path asked for";
  const vl::ImagePtr stored = W::loadImageByName(original);
  ASSERT_TRUE(stored) << "a stored absolute name finds its sandbox namesake";
  EXPECT_EQ(stored->size(), vl::Size(3, 3));

  ASSERT_TRUE(red.save(q(src("only-here.png"))));
  const vl::ImagePtr direct = W::loadImageByUserPath(src("only-here.png"));
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->size(), vl::Size(4, 2));
  EXPECT_FALSE(W::loadImageByName(src("only-here.png")))
      << "a stored absolute name outside the program's folders is not read, nor taken from what the user loaded";
  // A bare name is looked up in the copies folder, where the 3 x 3 picture lies.
  EXPECT_EQ(W::loadImageByName(std::string("pic.png"))->size(), vl::Size(3, 3));
  // No name and an unknown name both answer an empty pointer, so callers have to test the result
  // before using it.
  EXPECT_FALSE(W::loadImageByName(std::nullopt));
  EXPECT_FALSE(W::loadImageByName(std::string("no-such-image.png")));
}

TEST_F(VLWorkspaceTest, FileLookups) {
  writeFile(src("root/a/Deep/Bricks.PNG"), "x");
  writeFile(src("root/b/bricks.png"), "y");
  // The search goes into subfolders and ignores case, so a/Deep/Bricks.PNG is found ahead of
  // b/bricks.png, although the latter is spelled exactly as asked. The answer is relative to the
  // root and keeps the spelling on disk.
  EXPECT_EQ(W::mapFilename("bricks.png", src("root")), "a/Deep/Bricks.PNG");
  // Without a match the name comes back unchanged, so the result alone does not prove that a file
  // exists.
  EXPECT_EQ(W::mapFilename("none.png", src("root")), "none.png");

  writeFile(src("pkg.vel3/Preview/Preview.jpg"), "p");
  EXPECT_EQ(W::previewForDocumentBundlePath(src("pkg.vel3")), src("pkg.vel3/Preview/Preview.jpg"));
  writeFile(src("pkg.vel3/Quicklook/Preview.png"), "p");
  // The two previews are added one after the other: Preview/Preview.jpg serves while it is alone,
  // and Quicklook/Preview.png wins once both exist.
  EXPECT_EQ(W::previewForDocumentBundlePath(src("pkg.vel3")), src("pkg.vel3/Quicklook/Preview.png"));
  EXPECT_FALSE(W::previewForDocumentBundlePath(src("none.vel3")).has_value());
  EXPECT_EQ(W::bundlePathBySetPath(source_.path().toStdString(), "pkg"), src("pkg.vel3"));
  EXPECT_FALSE(W::bundlePathBySetPath(source_.path().toStdString(), "other").has_value());
}

// Names read from files never reach a picture outside the folders they are
// joined to: a real picture lies at each escaped target.
TEST_F(VLWorkspaceTest, StoredImageNamesStayInsideTheirFolders) {
  // Pictures outside the folders are 5 x 5 and permitted ones 2 x 2, so a size check shows which
  // file was read.
  QImage green(5, 5, QImage::Format_ARGB32), blue(2, 2, QImage::Format_ARGB32);
  green.fill(Qt::green);
  blue.fill(Qt::blue);
  const std::string secret = src("outside/secret.png");
  QDir().mkpath(q(src("outside")));
  ASSERT_TRUE(green.save(q(secret)));
  const std::string document = src("document");
  QDir().mkpath(q(document + "/Masks"));
  QDir().mkpath(q(sandbox("sub")));
  ASSERT_TRUE(blue.save(q(sandbox("sub/ok.png"))));
  ASSERT_TRUE(blue.save(q(document + "/Masks/own.png")));
  // The link itself lies in the copies folder and its name looks harmless; only the resolved
  // target shows that it leads outside. A check of the name's text alone would let it through.
  ASSERT_TRUE(QFile::link(q(secret), q(sandbox("link-out.png"))));
  ASSERT_TRUE(QFile::link(q(src("outside")), q(document + "/Linked")));
  ASSERT_TRUE(QFile::link(q(sandbox("sub")), q(sandbox("link-in"))));

  std::string climb;
  // Going up from the root stays at the root, so more steps than there are levels do no harm, and
  // 24 are meant to reach it from any folder used here. The names below drop the leading slash of
  // the target with substr(1) before joining it on.
  for (int i = 0; i < 24; ++i) climb += "../";
  const std::string escapes[] = {
      climb + secret.substr(1),           // "../../../../…/secret.png" from any folder
      "sub/" + climb + secret.substr(1),  // "a/../../x"
      secret,                             // absolute
      "link-out.png",                     // a link inside pointing outside
      "Linked/secret.png",                // through a linked folder of the document
  };
  for (const std::string& name : escapes) {
    vl::LogCapture log;
    EXPECT_FALSE(W::loadImageByName(name)) << name;
    // Each name is tried with a document folder too, because that adds a second place to which the
    // name can be joined.
    EXPECT_FALSE(W::loadImageByName(name, document)) << name;
    EXPECT_FALSE(log.lines().empty()) << "refusing " << name << " is logged";
  }
  ASSERT_TRUE(W::loadImageByName(std::string("sub/ok.png")));
  EXPECT_EQ(W::loadImageByName(std::string("sub/ok.png"))->size(), vl::Size(2, 2));
  // Together with link-out.png this fixes the rule: what decides is where a link ends, not that it
  // is a link.
  ASSERT_TRUE(W::loadImageByName(std::string("link-in/ok.png"))) << "a link that stays inside is followed";
  ASSERT_TRUE(W::loadImageByName(std::string("Masks/own.png"), document));
  ASSERT_TRUE(W::loadImageByName(std::string("Elsewhere/own.png"), document + "/Masks")) << "by its last component";
  // Encoded separators and backslashes are plain characters of one name.
  for (const std::string& name : {std::string("..%2f..%2foutside%2fsecret.png"), std::string("..\\outside\\secret.png")})
    EXPECT_FALSE(W::loadImageByName(name, src("document"))) << name;

  // The user's own choice is read where it is.
  const vl::ImagePtr chosen = W::loadImageByUserPath(secret);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->size(), vl::Size(5, 5));
  EXPECT_FALSE(W::loadImageByName(secret)) << "not through the name registered for the user's choice";
}

TEST_F(VLWorkspaceTest, LibraryItemNamesStayInTheirSet) {
  writeFile(src("set/item.vel3/Document.plist"), "d");
  writeFile(src("set/item.png"), "p");
  // The bundle and the picture beside the set really exist, so an empty answer below comes from
  // refusing the name and not from a missing file.
  writeFile(src("other.vel3/Document.plist"), "d");
  writeFile(src("other.png"), "p");
  const std::string set = src("set");
  EXPECT_EQ(W::bundlePathBySetPath(set, "item"), src("set/item.vel3"));
  EXPECT_EQ(W::previewForDocumentName("item", set), src("set/item.png"));
  // The capture starts after the two accepted lookups, so the count of three at the end stands for
  // one line per refused call.
  vl::LogCapture log;
  EXPECT_FALSE(W::bundlePathBySetPath(set, "../other").has_value());
  EXPECT_FALSE(W::previewForDocumentName("../other", set).has_value());
  EXPECT_FALSE(W::bundlePathBySetPath(set, src("other")).has_value());
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST(VLWorkspaceTables, ExportOptionsPerType) {
  // The options are shared by the whole process; emptying them first makes the defaults visible.
  W::setExportTypesDictionary({});
  EXPECT_EQ(W::exportResolutionForType("public.png"), 72u);
  EXPECT_DOUBLE_EQ(W::qualityFactorForType("public.png"), 0.86);
  EXPECT_EQ(W::compressionForType("public.png"), 5u);
  EXPECT_TRUE(W::isTrancparencyForType("public.png"));
  // Reading the defaults must not store them: the type still has no options after the four queries
  // above.
  EXPECT_TRUE(W::exportOptionsForType("public.png").empty());

  W::setQualityFactor(0.5, "public.jpeg");
  W::setExportResolution(300, "public.png");
  // The second value replaces the first, which the check for 600 below confirms.
  W::setExportResolution(600, "public.png");
  W::setIsTrancparency(false, "public.png");
  W::setCompression(1, "public.tiff");
  EXPECT_DOUBLE_EQ(W::qualityFactorForType("public.jpeg"), 0.5);
  EXPECT_EQ(W::exportResolutionForType("public.jpeg"), 72u) << "other keys of the type keep their defaults";
  EXPECT_EQ(W::exportResolutionForType("public.png"), 600u);
  EXPECT_FALSE(W::isTrancparencyForType("public.png"));
  EXPECT_DOUBLE_EQ(W::qualityFactorForType("public.png"), 0.86) << "setting JPEG quality leaves PNG alone";
  EXPECT_EQ(W::compressionForType("public.tiff"), 1u);
  // Only the keys that were set appear here. Quality and compression still answer their defaults
  // through their own getters but are not part of the stored options.
  EXPECT_EQ(W::exportOptionsForType("public.png"), (vl::Dictionary{{"resolution", 600}, {"isTransparency", false}}));
  // One entry each for the PNG, JPEG and TIFF types, although PNG was set three times.
  EXPECT_EQ(W::exportTypesDictionary().size(), 3u);
}

TEST(VLWorkspaceTables, BlendModeListsDoNotDependOnTheMachine) {
  const vl::Array& all = W::compositingFilters();
  const vl::Array allowed = W::allowedCompositingFilters();
  // Both size checks are fatal because the lines below index up to position 24. The full list is
  // "Default", one more entry and then the 23 allowed filters in their own order, so allowed[7] is
  // found at all[9].
  ASSERT_EQ(allowed.size(), 23u);
  ASSERT_EQ(all.size(), 25u);
  EXPECT_EQ(all[0], vl::Value("Default"));
  EXPECT_EQ(all[1], vl::Value(""));
  for (size_t i = 0; i < allowed.size(); ++i) EXPECT_EQ(all[i + 2], allowed[i]) << i;
  // Stored indexes of layers: fixed positions.
  EXPECT_EQ(all[9], vl::Value("CIDivideBlendMode"));
  EXPECT_EQ(all[22], vl::Value("CIScreenBlendMode"));
  // Comparing addresses shows that the list is one shared object and is not built again for each
  // call.
  EXPECT_EQ(&W::compositingFilters(), &all);
  EXPECT_EQ(W::glowCompositingFilters().size(), 9u);
  EXPECT_EQ(W::glowCompositingFilters()[1], vl::Value("Separator"));
  EXPECT_EQ(W::gradientCompositingFilters(),
            (vl::Array{"Default", "CIColorBlendMode", "CIMultiplyBlendMode", "CIScreenBlendMode"}));
  EXPECT_EQ(W::innerShadowCompositingFilters(), (vl::Array{"Default", "CIMultiplyBlendMode", "CIScreenBlendMode"}));
}

TEST(VLWorkspaceTables, OldCompositeOperations) {
  // The mapping is no constant shift: 4 stays 4, 5 becomes 2 and 11 becomes 7. Several inputs
  // share a result, such as 30 and 31 with 18, so it can't be reversed. Values without a
  // counterpart, such as -1, give 0.
  const std::pair<int64_t, int64_t> cases[] = {{0, 0},   {3, 0},   {4, 4},   {5, 2},   {11, 7},  {12, 0},
                                               {13, 14}, {14, 3},  {15, 4},  {28, 17}, {29, 0},  {30, 18},
                                               {31, 18}, {40, 27}, {-1, 0}};
  for (auto [stored, expected] : cases)
    EXPECT_EQ(W::compositeOperationToCompositeBlendMode(stored), expected) << stored;
}

TEST(VLWorkspaceTables, UnitNamesAndConversions) {
  const std::pair<const char*, int64_t> names[] = {{"px", 2}, {"pixels", 2}, {"in", 1}, {"inches", 1}, {"cm", 4},
                                                   {"pt", 3}, {"pts", 3},    {"mm", 0}, {"points", 3}, {"", 3}};
  for (auto [name, unit] : names) EXPECT_EQ(W::unitFormString(name), unit) << name;
  // A number outside the known units, here 9, is named "px" as well, so the text does not always
  // lead back to the number it came from.
  const std::pair<int64_t, const char*> units[] = {{0, "mm"}, {1, "in"}, {2, "px"}, {3, "pt"}, {4, "cm"}, {9, "px"}};
  for (auto [unit, name] : units) EXPECT_EQ(W::stringFromUnit(unit), name) << unit;
  EXPECT_DOUBLE_EQ(W::convertToDotValue(1, W::Inches), 72);
  // A dot is 1/72 inch. 25.4 mm and 2.54 cm are both one inch and therefore 72 dots, while pixels
  // are taken one to one.
  EXPECT_DOUBLE_EQ(W::convertToDotValue(25.4, W::Millimeters), 72);
  EXPECT_DOUBLE_EQ(W::convertToDotValue(2.54, W::Centimeters), 72);
  EXPECT_DOUBLE_EQ(W::convertToDotValue(5, W::Pixels), 5);
  // This direction takes no length and answers a factor: one dot is 1/72 inch, so 144 dots times
  // the factor make 2 inches.
  EXPECT_DOUBLE_EQ(W::convertDotToMeasurementUnits(W::Inches), 1.0 / 72);
  EXPECT_DOUBLE_EQ(W::convertDotToMeasurementUnits(W::Points), 1.0);
  EXPECT_EQ(W::thumbForStrokeStyle(2), "stroke_style_dot");
  EXPECT_EQ(W::thumbForStrokeStyle(4), "");
  // The real factor depends on the display of the machine, so only its sign can be tested.
  EXPECT_GT(W::displayScalingFactor(), 0);
}

class ShaderBallFileTest : public testing::Test {
 protected:
  std::string write(const vl::Value& dict) {
    // The counter gives each file its own name, so a test that writes twice does not overwrite its
    // first file.
    const std::string path = dir_.path().toStdString() + "/ball" + std::to_string(n_++) + ".xml";
    // GoogleTest's ASSERT macros need a function that returns void, so a failed write is reported
    // with EXPECT and the path is returned all the same.
    EXPECT_TRUE(vl::PropertyList::writeFile(dict, path, vl::PropertyList::Format::XML));
    return path;
  }
  QTemporaryDir dir_;
  int n_ = 0;
};

TEST_F(ShaderBallFileTest, CurrentFilesAndImagePresetsAreUnchanged) {
  const vl::Value v3 = vl::dict({{"version", 3}, {"azimuth", 0.25}, {"elevation", 2.0}});
  EXPECT_EQ(vl::Value(*W::readCustomShaderDictionaryFromFile(write(v3))), v3);
  // The version alone would call for conversion; isImage exempts the file, so azimuth stays 0.25.
  const vl::Value image = vl::dict({{"version", 1}, {"isImage", true}, {"azimuth", 0.25}});
  EXPECT_EQ(vl::Value(*W::readCustomShaderDictionaryFromFile(write(image))), image);
}

TEST_F(ShaderBallFileTest, FirstVersionFilesAreConverted) {
  const vl::Value old = vl::dict({{"version", 1},
                                   {"azimuth", 0.25},
                                   {"rotate", 0.5},
                                   {"specBorder", 4},
                                   {"diffuseBorder", 2},
                                   {"elevation", 1.17},
                                   {"specShine", 10},
                                   {"specSpot", 0.5},
                                   {"colorBall", vl::Data{1, 2, 3}},
                                   {"miniSpecular", vl::array({vl::dict({{"azimuth", 0.5}, {"elevation", 2.0},
                                                                         {"shine", 1}, {"spot", 1}, {"border", 4},
                                                                         {"enabled", 0}, {"extra", "kept"}})})}});
  const auto d = W::readCustomShaderDictionaryFromFile(write(old));
  ASSERT_TRUE(d.has_value());
  const vl::Value r(*d);
  const double pi = std::numbers::pi;
  // Old angles are fractions of a full turn and new ones are radians: 0.25 x 2 pi = pi / 2, and
  // the rotation 0.5 becomes pi.
  EXPECT_NEAR(r["azimuth"].doubleValue(), pi / 2, 1e-12);
  EXPECT_NEAR(r["rotate"].doubleValue(), pi, 1e-12);
  // Borders are scaled by 0.025, so 4 gives 0.1 and 2 gives 0.05. The tolerance leaves room for
  // single-precision constants.
  EXPECT_NEAR(r["specBorder"].doubleValue(), 0.1, 1e-8);
  EXPECT_NEAR(r["diffuseBorder"].doubleValue(), 0.05, 1e-8);
  // The version number is left as it was read, so it does not tell a converted dictionary from an
  // unconverted one.
  EXPECT_EQ(r["version"], vl::Value(1));
  EXPECT_EQ(r["colorBall"], vl::Value(vl::Data{1, 2, 3}));
  // Curves: E at 0 is pi x E(0); H(10) on the shine table; S(0.5).
  EXPECT_DOUBLE_EQ(r["elevation"].doubleValue(), pi * static_cast<double>(W::elevationCurve()(0.0f)));
  // A shine of 10 reads about 17 on the curve and is then scaled by 0.1 to about 1.7.
  EXPECT_NEAR(r["specShine"].doubleValue(), 0.1 * 17, 0.2);
  EXPECT_NEAR(r["specSpot"].doubleValue(), 0.94, 0.01);
  // Missing values read as 0.
  EXPECT_DOUBLE_EQ(r["diffiseShine"].doubleValue(), static_cast<double>(0.1f) * W::shineCurve()(0.0f));
  const vl::Value light = r["miniSpecular"].at(0);
  EXPECT_NEAR(light["azimuth"].doubleValue(), pi, 1e-12);
  EXPECT_NEAR(light["border"].doubleValue(), 0.1, 1e-8);
  // For the light, (2.0 - 1.17) / 0.83 gives 1, the other end of the curve. The casts repeat the
  // mixture of float constants and double arithmetic, because the comparison permits only a few
  // units in the last place.
  EXPECT_DOUBLE_EQ(light["elevation"].doubleValue(),
                   pi * W::elevationCurve()(static_cast<float>((2.0 - static_cast<double>(1.17f)) /
                                                               static_cast<double>(0.83f))));
  EXPECT_EQ(light["enabled"], vl::Value(0));
  // Keys that the conversion does not know are carried over, so rebuilding a light from the known
  // keys alone would lose data.
  EXPECT_EQ(light["extra"], vl::Value("kept"));
}

TEST_F(ShaderBallFileTest, MissingLightsBecomeAnEmptyListAndBadFilesAreRefused) {
  const auto d = W::readCustomShaderDictionaryFromFile(write(vl::dict({{"azimuth", 0}})));
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->at("miniSpecular"), vl::Value(vl::Array()));
  // A file without a version number does not gain one by being read.
  EXPECT_FALSE(d->contains("version"));

  const std::string garbage = dir_.path().toStdString() + "/bad.xml";
  writeFile(garbage, "not a property list");
  // Three kinds of bad input give the same empty answer: text that can't be parsed, a property
  // list whose top level is an array, and a file that does not exist.
  EXPECT_FALSE(W::readCustomShaderDictionaryFromFile(garbage).has_value());
  EXPECT_FALSE(W::readCustomShaderDictionaryFromFile(write(vl::array({1, 2}))).has_value());
  EXPECT_FALSE(W::readCustomShaderDictionaryFromFile(dir_.path().toStdString() + "/none.xml").has_value());
}

TEST(VLWorkspaceTables, LookupCurves) {
  EXPECT_EQ(W::elevationCurve().count(), 11);
  EXPECT_EQ(W::spotCurve().count(), 45);
  EXPECT_EQ(W::shineCurve().count(), 28);
  // Near the data, smooth, and flat where the data is flat.
  EXPECT_NEAR(W::elevationCurve()(0.5f), 0.55f, 0.02f);
  // The data is level at 1 around here, so a spline that swings even slightly past it fails the
  // narrow tolerance. The wider ones elsewhere leave room for how the curve bends between its
  // points.
  EXPECT_NEAR(W::elevationCurve()(0.95f), 1.0f, 1e-6f);
  EXPECT_NEAR(W::shineCurve()(20.0f), 130.0f, 5.0f);
  EXPECT_NEAR(W::spotCurve()(0.001f), 0.1f, 0.01f);
}

}  // namespace

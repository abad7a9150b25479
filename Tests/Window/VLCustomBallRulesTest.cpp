/*
 * Checks the rules for naming, numbering, copying, moving and deleting custom balls by calling
 * them directly, with no window. Typed text is turned into a file name first, then weighed against
 * the names already taken, and the copy and move calls act on finished paths. The tests share no
 * state: those that need files build a folder of their own under the sandbox root, so they can run
 * in any order. One test also reads the real shaders folder and its strings table.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "Platform/Foundation/Log.h"
#include "Support/PictureComparison.h"
#include "Support/TestEnvironment.h"
#include "VLPreferencesController.h"
#include "VelloraStringAdditions.h"
#include "Window/VLCustomBallRules.h"

namespace R = VLCustomBallRules;

namespace {

// Empties the folder before use, because leftovers of an earlier run would change the exact
// listings and the free numbers. Two tests passing the same name would erase each other's files.
std::string freshFolder(const std::string& name) {
  const std::string path = vltest::sandboxRoot() + "/ball-rules/" + name;
  QDir(QString::fromStdString(path)).removeRecursively();
  QDir().mkpath(QString::fromStdString(path));
  return path;
}

void writeFile(const std::string& path, const std::string& text) {
  vltest::writeFileBytes(path, vl::Data(text.begin(), text.end()));
}

std::string readFile(const std::string& path) {
  const vl::Data bytes = vltest::readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Hidden files are listed too, so a leftover temporary file with a leading dot would show up. The
// sort respects letter case, and a space comes before a dot: "Gold copy.xml" precedes "Gold.xml".
QStringList entries(const std::string& folder) {
  return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

// A slash, tab or line break turns into a dash, outer spaces and leading dots go, and a run of
// dots inside shrinks to one. So "../Gold" loses its dots and keeps the slash as "-Gold".
TEST(VLCustomBallRules, TypedNamesBecomePlainFileNames) {
  struct Case {
    const char* text;
    const char* expected;  // nullptr: nothing remains
  };
  const Case cases[] = {
      {"Gold", "Gold"},
      {"  Red ball ", "Red ball"},
      {"Über glänzend", "Über glänzend"},
      {"a.b", "a.b"},
      {"a/b", "a-b"},
      {"/etc/passwd", "-etc-passwd"},
      {"../Gold", "-Gold"},
      {"Gold..x", "Gold.x"},
      {".hidden", "hidden"},
      {" .hidden", "hidden"},
      {"tab\tinside", "tab-inside"},
      {"line\nbreak", "line-break"},
      {"", nullptr},
      {"   ", nullptr},
      {"..", nullptr},
      {"...", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> name = R::ballNameForText(c.text);
    if (c.expected) {
      // Stops the test here, since reading an empty optional on the next line would be undefined.
      ASSERT_TRUE(name.has_value()) << c.text;
      EXPECT_EQ(*name, c.expected) << c.text;
    } else {
      EXPECT_FALSE(name.has_value()) << c.text << " -> " << name.value_or("");
    }
  }
}

TEST(VLCustomBallRules, RenameRefusesTakenAndBundledNames) {
  const std::string folder = freshFolder("rename-refusal");
  writeFile(folder + "/Gold.xml", "a");
  writeFile(folder + "/Silver.xml", "b");
  writeFile(folder + "/On disk only.xml", "c");
  // Leaves out "On disk only.xml" on purpose, so its refusal can come only from looking into the
  // folder.
  const std::vector<std::string> balls = {"Gold.xml", "Silver.xml"};
  const std::vector<std::string> bundled = {"Red_Plastic", "Red Plastic"};
  struct Case {
    const char* text;
    bool allowed;
  };
  const Case cases[] = {
      {"Gold", true},           // unchanged
      {"gold", true},           // only the letter case changes
      {"Bronze", true},         //
      {"Silver", false},        // another ball
      {"SILVER", false},        // whatever the case
      {"On disk only", false},  // a file of the folder not yet listed
      {"Red_Plastic", false},   // a bundled preset's file name
      {"red plastic", false},   // its shown title
      {"/Silver", true},        // becomes "-Silver"
      {".Silver", false},       // becomes "Silver"
      {"", false},
      {"..", false},
  };
  for (const Case& c : cases) {
    // An empty string means the name is allowed; otherwise it holds the reason. Gold.xml is the
    // ball being renamed, so its own name does not count as taken.
    const std::string refusal = R::renameRefusal(c.text, "Gold.xml", folder, balls, bundled);
    EXPECT_EQ(refusal.empty(), c.allowed) << c.text << ": " << refusal;
  }
}

TEST(VLCustomBallRules, BundledPresetNamesComeFromTheShadersFolder) {
  const std::vector<std::string> names =
      R::bundledPresetNames(VLPreferencesController::folderShaders(), "LocalizableShaders");
  auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  EXPECT_TRUE(has("Gold"));
  EXPECT_TRUE(has("Red_Plastic"));
  EXPECT_TRUE(has("Red Plastic"));  // shown title from the strings table
  EXPECT_TRUE(has("Candy"));
  EXPECT_FALSE(has("DefaultBall"));

  // The custom category is the user's own and does not count.
  const std::string shaders = freshFolder("shaders");
  QDir().mkpath(QString::fromStdString(shaders + "/Custom"));
  QDir().mkpath(QString::fromStdString(shaders + "/Stone"));
  writeFile(shaders + "/Custom/Mine.xml", "x");
  writeFile(shaders + "/Stone/Granite.xml", "x");
  writeFile(shaders + "/Stone/.Hidden.xml", "x");
  writeFile(shaders + "/Stone/notes.txt", "x");
  // Compares the whole list: the extension is dropped, and the hidden file, the text file and the
  // Custom folder add nothing.
  EXPECT_EQ(R::bundledPresetNames(shaders, "LocalizableShaders"), std::vector<std::string>{"Granite"});
}

TEST(VLCustomBallRules, NewBallsTakeTheFirstFreeNumber) {
  const std::string folder = freshFolder("new-balls");
  EXPECT_EQ(R::newBallPath(folder), folder + "/Custom 001.xml");
  writeFile(folder + "/Custom 001.xml", "x");
  writeFile(folder + "/Custom 003.xml", "x");
  // Gaps are filled before the numbering goes on: with 001 and 003 taken the answer is 002, not
  // 004.
  EXPECT_EQ(R::newBallPath(folder), folder + "/Custom 002.xml");
  writeFile(folder + "/Custom 002.xml", "x");
  EXPECT_EQ(R::newBallPath(folder), folder + "/Custom 004.xml");
}

TEST(VLCustomBallRules, CopyNames) {
  // Needs no real folder, as the taken names are handed in as cells.
  const std::string f = "/balls";
  struct Case {
    std::string selected;
    std::vector<std::string> cells;
    std::string expected;
  };
  const Case cases[] = {
      {f + "/Gold.xml", {f + "/Gold.xml"}, f + "/Gold copy.xml"},
      {f + "/Gold.xml", {f + "/Gold.xml", f + "/Gold copy.xml"}, f + "/Gold copy 1.xml"},
      {f + "/Gold.xml", {f + "/Gold.xml", f + "/Gold copy.xml", f + "/Gold copy 1.xml"}, f + "/Gold copy 2.xml"},
      {f + "/Gold copy.xml", {f + "/Gold.xml", f + "/Gold copy.xml"}, f + "/Gold copy 1.xml"},
      {f + "/Gold copy 4.xml", {f + "/Gold copy 4.xml"}, f + "/Gold copy 5.xml"},
  };
  // The first copy has no number, and the next is 1. A name already ending in the copy word is
  // counted on, not given a second one: "Gold copy 4" leads to "Gold copy 5".
  for (const Case& c : cases) EXPECT_EQ(R::copyPathForShownBall(c.selected, c.cells, "copy"), c.expected);
  EXPECT_EQ(R::copyPathForShownBall(f + "/Gold.xml", {f + "/Gold.xml"}, "Kopie"), f + "/Gold Kopie.xml");

  const std::string folder = freshFolder("copy-names");
  writeFile(folder + "/Gold.xml", "x");
  // Copies of a ball that is not shown follow another pattern: the taken names come from the
  // folder, and three digits are used from the first copy on.
  EXPECT_EQ(R::copyPathForOtherBall(folder + "/Gold.xml"), folder + "/Gold copy 001.xml");
  writeFile(folder + "/Gold copy 001.xml", "x");
  EXPECT_EQ(R::copyPathForOtherBall(folder + "/Gold.xml"), folder + "/Gold copy 002.xml");
}

TEST(VLCustomBallRules, SelectionAfterDelete) {
  struct Case {
    // The index is the place before the delete, the count is what remains after it, and -1 stands
    // for no selection.
    int index, countAfter, expected;
  };
  // Two columns: index = 2 row + column.
  const Case cases[] = {
      {0, 0, -1},  // the only ball: nothing left
      {0, 3, 0},   // the next ball moves into its place
      {3, 3, 2},   // the last ball, second column: the one before it
      {2, 2, 1},   // alone in the first column: last ball of the row above
      {1, 1, 0},   //
      {5, 7, 5},   //
      {-1, 4, -1}, // nothing was selected
  };
  // Every case equals the smaller of index and countAfter - 1: 5 with 7 left stays 5, 3 with 3
  // left gives 2, 0 with none left gives -1.
  for (const Case& c : cases)
    EXPECT_EQ(R::indexAfterDelete(c.index, c.countAfter), c.expected) << c.index << " of " << c.countAfter;
}

TEST(VLCustomBallRules, CopyWritesThroughATemporaryFileAndNeverReplaces) {
  const std::string folder = freshFolder("copy-file");
  const std::string bytes = "<plist>ball</plist>\n";
  writeFile(folder + "/Gold.xml", bytes);
  ASSERT_TRUE(R::copyBallFile(folder + "/Gold.xml", folder + "/Gold copy.xml"));
  EXPECT_EQ(readFile(folder + "/Gold copy.xml"), bytes);
  EXPECT_EQ(entries(folder), QStringList({"Gold copy.xml", "Gold.xml"}));  // no temporary left

  writeFile(folder + "/Silver.xml", "silver");
  // Starts after the successful copy, so only the refused copies below are counted.
  vl::LogCapture log;
  EXPECT_FALSE(R::copyBallFile(folder + "/Gold.xml", folder + "/Silver.xml"));
  EXPECT_EQ(readFile(folder + "/Silver.xml"), "silver");
  EXPECT_FALSE(R::copyBallFile(folder + "/Missing.xml", folder + "/Other.xml"));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/Other.xml")));
  // The target's folder is missing, and the copy must fail instead of creating it.
  EXPECT_FALSE(R::copyBallFile(folder + "/Gold.xml", folder + "/no such folder/Gold.xml"));
  EXPECT_GE(log.lines().size(), 3u);
  // The full listing also shows that no failed attempt left a partial or temporary file.
  EXPECT_EQ(entries(folder), QStringList({"Gold copy.xml", "Gold.xml", "Silver.xml"}));
}

TEST(VLCustomBallRules, MoveNeverReplaces) {
  const std::string folder = freshFolder("move-file");
  writeFile(folder + "/Gold.xml", "gold");
  writeFile(folder + "/Silver.xml", "silver");
  vl::LogCapture log;
  EXPECT_FALSE(R::moveBallFile(folder + "/Gold.xml", folder + "/Silver.xml"));
  EXPECT_EQ(readFile(folder + "/Silver.xml"), "silver");
  // A refused move must leave the source in place as well, or the ball would be lost.
  EXPECT_EQ(readFile(folder + "/Gold.xml"), "gold");
  EXPECT_TRUE(log.contains("exists"));
  ASSERT_TRUE(R::moveBallFile(folder + "/Gold.xml", folder + "/Bronze.xml"));
  EXPECT_EQ(readFile(folder + "/Bronze.xml"), "gold");
  // Changes only the letter case. Where the file system ignores case, the target already "exists"
  // as the source itself, yet this move has to succeed.
  ASSERT_TRUE(R::moveBallFile(folder + "/Bronze.xml", folder + "/bronze.xml"));
  // Capitals sort before small letters, so Silver comes ahead of bronze.
  EXPECT_EQ(entries(folder), QStringList({"Silver.xml", "bronze.xml"}));
  EXPECT_FALSE(R::moveBallFile(folder + "/Missing.xml", folder + "/Other.xml"));
}

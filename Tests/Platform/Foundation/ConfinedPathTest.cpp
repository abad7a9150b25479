#include "Platform/Foundation/ConfinedPath.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Platform/Foundation/Log.h"

namespace fs = std::filesystem;
using vl::ConfinedPath;

namespace {

// A folder "root" with a file, links into and out of it, and a secret file
// outside it (at the place "../../.." style names would reach).
class ConfinedPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("vl-confined-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    root_ = base_ / "a" / "b" / "root";
    fs::create_directories(root_ / "sub");
    fs::create_directories(base_ / "outside");
    std::ofstream(root_ / "sub" / "ok.png") << "inside";
    std::ofstream(root_ / "%2e%2e%2fx") << "encoded";
    std::ofstream(base_ / "outside" / "secret.png") << "secret";
    fs::create_symlink(base_ / "outside", root_ / "out");
    fs::create_symlink(base_ / "outside" / "secret.png", root_ / "secret-link.png");
    fs::create_symlink(root_ / "sub", root_ / "in");
    fs::create_symlink(base_ / "outside" / "not-yet.png", root_ / "dangling.png");
  }
  void TearDown() override { fs::remove_all(base_); }
  std::string root() const { return root_.string(); }

  fs::path base_, root_;
};

TEST_F(ConfinedPathTest, NamesResolveOnlyInsideTheFolder) {
  struct Case {
    std::string name;
    bool accepted;
  };
  const Case cases[] = {
      {"../../../../etc/shadow", false},
      {"a/../../x", false},
      {"sub/../sub/ok.png", false},
      {"/etc/passwd", false},
      {"./sub/ok.png", false},
      {"sub//ok.png", false},
      {"sub/ok.png/", false},
      {"", false},
      {"..", false},
      {".", false},
      {std::string("sub/ok.png\0/../../x", 19), false},
      {"out/secret.png", false},       // a link inside that leads outside
      {"secret-link.png", false},
      {"dangling.png", false},         // writing through it would land outside
      {"out/new.png", false},          // a new name below a link that leads outside
      {"sub/ok.png", true},
      {"in/ok.png", true},             // a link inside that stays inside
      {"sub/new-file.png", true},      // does not exist yet
      {"new-folder/new-file.png", true},
      {"..%2fx", true},                // encoded separators are plain characters
      {"%2e%2e%2fx", true},
      {"%2e%2e%2f%2e%2e%2fetc%2fshadow", true},
      {"a\\..\\b", true},
      {"..\\..\\etc\\shadow", true},
      {"...", true},
      {".hidden", true},
  };
  for (const Case& c : cases) {
    vl::LogCapture log;
    const std::optional<std::string> path = ConfinedPath::resolve(root(), c.name, "texture");
    EXPECT_EQ(path.has_value(), c.accepted) << c.name;
    if (path) {
      EXPECT_EQ(*path, (root_ / c.name).string());
      EXPECT_TRUE(ConfinedPath::liesInside(*path, root())) << c.name;
      EXPECT_TRUE(log.lines().empty()) << c.name;
    } else {
      ASSERT_EQ(log.lines().size(), 1u) << c.name;
      EXPECT_NE(log.lines().front().find("texture"), std::string::npos) << log.lines().front();
    }
  }
}

TEST_F(ConfinedPathTest, PlainNamesAndPaths) {
  EXPECT_TRUE(ConfinedPath::isPlainName("ok.png"));
  EXPECT_TRUE(ConfinedPath::isPlainName("..%2f"));
  EXPECT_FALSE(ConfinedPath::isPlainName("sub/ok.png"));
  EXPECT_FALSE(ConfinedPath::isPlainName(".."));
  EXPECT_FALSE(ConfinedPath::isPlainName(std::string("a\0b", 3)));
  EXPECT_TRUE(ConfinedPath::isPlainRelativePath("sub/ok.png"));
  EXPECT_FALSE(ConfinedPath::isPlainRelativePath("sub/../ok.png"));
  EXPECT_FALSE(ConfinedPath::isPlainRelativePath("/sub/ok.png"));
}

TEST_F(ConfinedPathTest, FindFileTakesTheFirstFolderHoldingIt) {
  const fs::path second = base_ / "second";
  fs::create_directories(second / "sub");
  std::ofstream(second / "only-here.png") << "second";
  std::ofstream(second / "sub" / "ok.png") << "second";
  const std::vector<std::string> folders{root(), second.string()};
  EXPECT_EQ(ConfinedPath::findFile(folders, "sub/ok.png"), (root_ / "sub/ok.png").string());
  EXPECT_EQ(ConfinedPath::findFile(folders, "only-here.png"), (second / "only-here.png").string());
  EXPECT_FALSE(ConfinedPath::findFile(folders, "none.png"));
  EXPECT_FALSE(ConfinedPath::findFile(folders, "sub")) << "a folder is not a file";

  // A file reached through a link out of the folder is not taken, and a
  // refused name is reported once for all the folders.
  vl::LogCapture log;
  EXPECT_FALSE(ConfinedPath::findFile(folders, "out/secret.png"));
  EXPECT_FALSE(ConfinedPath::findFile(folders, "../outside/secret.png"));
  EXPECT_FALSE(ConfinedPath::findFile({(root_ / "sub").string()}, "../../../../outside/secret.png"));
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(ConfinedPathTest, LiesInsideComparesRealPaths) {
  EXPECT_TRUE(ConfinedPath::liesInside(root(), root()));
  EXPECT_TRUE(ConfinedPath::liesInside((root_ / "in" / "ok.png").string(), root()));
  EXPECT_FALSE(ConfinedPath::liesInside((root_ / "out" / "secret.png").string(), root()));
  EXPECT_FALSE(ConfinedPath::liesInside((root_ / ".." / "root-sibling").string(), root()));
  // A folder whose name starts like the root's is not inside it.
  fs::create_directories(base_ / "a" / "b" / "rootless");
  EXPECT_FALSE(ConfinedPath::liesInside((base_ / "a" / "b" / "rootless").string(), root()));
  // Through a link to the folder, its files are inside it.
  fs::create_symlink(root_, base_ / "alias");
  EXPECT_TRUE(ConfinedPath::liesInside((base_ / "alias" / "sub" / "ok.png").string(), root()));
  EXPECT_TRUE(ConfinedPath::liesInside((root_ / "sub" / "ok.png").string(), (base_ / "alias").string()));
  EXPECT_FALSE(ConfinedPath::liesInside("", root()));
  EXPECT_FALSE(ConfinedPath::liesInside(root(), ""));
}

}  // namespace

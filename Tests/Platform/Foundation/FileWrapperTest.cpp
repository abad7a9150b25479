/*
 * Builds FileWrapper trees in memory, writes them to a temporary folder and compares the result on
 * disk or after reading it back. samplePackage supplies the tree for most saves, and listing shows
 * whether a save left temporary names beside its target. Later tests plant the leftovers of
 * stopped saves, hold one of them locked, or kill a real save in a child process, then check what
 * the next save clears away. Captured log lines show that refused names and skipped entries are
 * reported, not dropped silently.
 */
#include "Platform/Foundation/FileWrapper.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Platform/Foundation/Log.h"

namespace fs = std::filesystem;
using vl::Data;
using vl::FileWrapper;

namespace {

Data bytes(const std::string& s) { return Data(s.begin(), s.end()); }

// A file that cannot be opened reads as an empty string, so the comparison with the expected text
// fails and nothing throws.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the text can be read back as soon as
// this returns.
void writeText(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Entries of a folder, for checking that no temporary names are left behind.
std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::shared_ptr<FileWrapper> samplePackage() {
  auto pkg = FileWrapper::makeDirectory();
  // Zeros, 255, line feed and carriage return are in here so that stopping at a NUL or converting
  // line ends would change the contents or the size of seven bytes.
  Data binary = {0, 1, 2, 255, 0, 10, 13};
  pkg->addRegularFile(bytes("<plist/>"), "doc.thread");
  auto resources = FileWrapper::makeDirectory();
  resources->setPreferredFilename("Resources");
  auto fonts = FileWrapper::makeDirectory({{"My Font.ttf", FileWrapper::makeRegularFile(binary)}});
  fonts->setPreferredFilename("Fonts");
  resources->addFileWrapper(fonts);
  pkg->addFileWrapper(resources);
  // The check has to be an EXPECT, because ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_EQ(pkg->addFileWrapper(FileWrapper::makeDirectory({})), "");  // no preferred name: refused
  return pkg;
}

}  // namespace

// Google Test makes a new fixture for each test, so each one starts with an empty folder, which
// QTemporaryDir deletes when the fixture is destroyed. A failed ASSERT in SetUp keeps the test
// body from running with an unusable root_.
class FileWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.isValid()); root_ = tmp_.path().toStdString(); }
  QTemporaryDir tmp_;
  fs::path root_;
};

TEST_F(FileWrapperTest, TreeRoundTripsThroughDisk) {
  auto pkg = samplePackage();
  // The two children are "doc.thread" and "Resources"; the nameless directory was turned away.
  EXPECT_EQ(pkg->fileWrappers().size(), 2u);
  const fs::path target = root_ / "Doc.vel3";
  ASSERT_TRUE(pkg->writeToPath(target, true));
  EXPECT_EQ(readText(target / "doc.thread"), "<plist/>");
  EXPECT_EQ(fs::file_size(target / "Resources" / "Fonts" / "My Font.ttf"), 7u);
  EXPECT_EQ(listing(root_), (std::set<std::string>{"Doc.vel3"}));

  auto back = FileWrapper::readFromPath(target);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isDirectory());
  EXPECT_EQ(back->preferredFilename(), "Doc.vel3");
  // childNamed gives null for a name it does not hold, so the first step is checked before the
  // second is taken.
  auto fonts = back->childNamed("Resources") ? back->childNamed("Resources")->childNamed("Fonts") : nullptr;
  ASSERT_TRUE(fonts);
  auto font = fonts->childNamed("My Font.ttf");
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->isRegularFile());
  EXPECT_EQ(font->filename(), "My Font.ttf");
  EXPECT_EQ(font->regularFileContents(), (Data{0, 1, 2, 255, 0, 10, 13}));
  EXPECT_EQ(back->childNamed("doc.thread")->regularFileContents(), bytes("<plist/>"));

  // A single regular file, read back with its own name.
  ASSERT_TRUE(FileWrapper::makeRegularFile(bytes("x"))->writeToPath(root_ / "one.txt", false));
  auto one = FileWrapper::readFromPath(root_ / "one.txt");
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->isRegularFile());
  EXPECT_EQ(one->preferredFilename(), "one.txt");
}

// A repeated name gets a counter in front, starting at 2: the second "Preview.png" becomes
// "2__Preview.png" and the third "3__Preview.png". The name actually used is returned, and an
// empty string means the child was refused.
TEST_F(FileWrapperTest, ChildNamesAreFileNamesMadeUnique) {
  auto dir = FileWrapper::makeDirectory();
  EXPECT_EQ(dir->addRegularFile(bytes("1"), "Preview.png"), "Preview.png");
  EXPECT_EQ(dir->addRegularFile(bytes("2"), "Preview.png"), "2__Preview.png");
  EXPECT_EQ(dir->addRegularFile(bytes("3"), "Preview.png"), "3__Preview.png");
  EXPECT_EQ(dir->childNamed("2__Preview.png")->filename(), "2__Preview.png");
  vl::LogCapture log;
  for (const char* bad : {"a/b", ".", "..", "", "../escape", "/abs"})
    EXPECT_EQ(dir->addRegularFile(bytes("x"), bad), "") << bad;
  // One line for each of the six bad names. This count must come before the makeDirectory call
  // below, which is given bad names of its own.
  EXPECT_EQ(log.lines().size(), 6u);
  auto built = FileWrapper::makeDirectory({{"ok", FileWrapper::makeRegularFile({})},
                                           {"..", FileWrapper::makeRegularFile({})},
                                           {"x/y", FileWrapper::makeRegularFile({})}});
  // Names given at construction follow the same rule: ".." and "x/y" are left out and "ok" stays.
  EXPECT_EQ(built->fileWrappers().size(), 1u);
  EXPECT_EQ(dir->fileWrappers().size(), 3u);
  dir->removeFileWrapper("2__Preview.png");
  EXPECT_EQ(dir->fileWrappers().size(), 2u);
  // A regular file cannot hold children, so adding one returns the empty name.
  EXPECT_EQ(FileWrapper::makeRegularFile({})->addRegularFile(bytes("x"), "f"), "");
}

TEST_F(FileWrapperTest, AtomicWriteReplacesAndFailureKeepsTheOld) {
  const fs::path target = root_ / "Doc.vel3";
  fs::create_directory(target);
  writeText(target / "stale.txt", "old");
  writeText(target / "doc.thread", "old thread");

  ASSERT_TRUE(samplePackage()->writeToPath(target, true));
  // The new tree takes the place of the old one and is not merged into it, so a file that only the
  // old tree had is gone.
  EXPECT_FALSE(fs::exists(target / "stale.txt"));
  EXPECT_EQ(readText(target / "doc.thread"), "<plist/>");
  EXPECT_EQ(listing(root_), (std::set<std::string>{"Doc.vel3"}));

  // A child whose name the file system refuses makes the write fail midway.
  auto broken = samplePackage();
  // 300 bytes is over the 255-byte limit for one name on the usual Linux file systems.
  broken->addRegularFile(bytes("z"), std::string(300, 'n'));
  vl::LogCapture log;
  EXPECT_FALSE(broken->writeToPath(target, true));
  EXPECT_FALSE(log.lines().empty());
  EXPECT_EQ(readText(target / "doc.thread"), "<plist/>");
  EXPECT_TRUE(fs::exists(target / "Resources" / "Fonts" / "My Font.ttf"));
  EXPECT_EQ(listing(root_), (std::set<std::string>{"Doc.vel3"}));

  // A file over a directory and back, atomically.
  ASSERT_TRUE(FileWrapper::makeRegularFile(bytes("flat"))->writeToPath(target, true));
  EXPECT_EQ(readText(target), "flat");
  ASSERT_TRUE(samplePackage()->writeToPath(target, true));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(listing(root_), (std::set<std::string>{"Doc.vel3"}));

  // Into a folder that does not exist: false, nothing made.
  EXPECT_FALSE(samplePackage()->writeToPath(root_ / "missing" / "Doc.vel3", true));
  EXPECT_FALSE(samplePackage()->writeToPath(root_ / "missing" / "Doc.vel3", false));
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

// A leftover is recognised by a dot, the full document name, ".tmp-" and exactly six letters or
// digits, and it must be a real folder that nobody has locked. The names in others each break one
// part of this: three or seven characters, punctuation, another document, no leading dot, or "old"
// for "tmp".
TEST_F(FileWrapperTest, SaveRemovesTheFoldersOfStoppedSavesOfThatDocumentOnly) {
  const fs::path target = root_ / "Doc.vel3";
  ASSERT_TRUE(samplePackage()->writeToPath(target, true));
  // What saves stopped half-way leave: folders of the temporary pattern with part of a tree.
  for (const char* name : {".Doc.vel3.tmp-a1B2c3", ".Doc.vel3.tmp-ZZZZZZ"}) {
    fs::create_directories(root_ / name / "Resources");
    writeText(root_ / name / "Resources" / "part", "half");
  }
  // Names that only look alike, a file, and a link to a folder elsewhere.
  const std::set<std::string> others = {".Doc.vel3.tmp-abc",     ".Doc.vel3.tmp-abcdefg", ".Doc.vel3.tmp-ab-cd!",
                                        ".Other.vel3.tmp-a1B2c3", "Doc.vel3.tmp-a1B2c3",  ".Doc.vel3.old-a1B2c3",
                                        ".Doc.vel.tmp-a1B2c3"};
  for (const std::string& name : others) fs::create_directory(root_ / name);
  writeText(root_ / ".Doc.vel3.tmp-File01", "a file");
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  writeText(elsewhere / "keep", "kept");
  fs::create_directory_symlink(elsewhere, root_ / ".Doc.vel3.tmp-Link01");
  // A save in progress holds its folder locked.
  fs::create_directory(root_ / ".Doc.vel3.tmp-Busy01");
  const int busy = ::open((root_ / ".Doc.vel3.tmp-Busy01").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(busy, 0);
  // flock belongs to the open file description and not to the process, so this lock also counts
  // against a second open of the folder made by the save below in the same process.
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);

  vl::LogCapture log;
  ASSERT_TRUE(samplePackage()->writeToPath(target, true));
  std::set<std::string> expected = others;
  expected.insert({"Doc.vel3", ".Doc.vel3.tmp-File01", "elsewhere", ".Doc.vel3.tmp-Link01", ".Doc.vel3.tmp-Busy01"});
  EXPECT_EQ(listing(root_), expected);
  // Had the link been followed while deleting, this file would be gone.
  EXPECT_EQ(readText(elsewhere / "keep"), "kept");
  EXPECT_TRUE(log.contains(".Doc.vel3.tmp-a1B2c3, left by a write that did not finish"));

  // Once that save has ended, its folder goes with the next clean-up.
  ::close(busy);
  // Exactly one, because the file and the link that match the pattern are still there and must not
  // be counted.
  EXPECT_EQ(FileWrapper::removeStaleTemporaryFolders(target.string()), 1u);
  EXPECT_FALSE(fs::exists(root_ / ".Doc.vel3.tmp-Busy01"));
  // Nothing is removed for a name that is not a folder.
  fs::create_directory(root_ / ".Gone.vel3.tmp-a1B2c3");
  EXPECT_EQ(FileWrapper::removeStaleTemporaryFolders((root_ / "Gone.vel3").string()), 0u);
  EXPECT_TRUE(fs::exists(root_ / ".Gone.vel3.tmp-a1B2c3"));
}

// Uses a real process death, since a save that merely fails cleans up after itself and would leave
// nothing to find.
TEST_F(FileWrapperTest, ASaveKilledMidWayLeavesAFolderTheNextSaveRemoves) {
  const fs::path target = root_ / "Big.vel3";
  ASSERT_TRUE(samplePackage()->writeToPath(target, true));
  auto big = FileWrapper::makeDirectory();
  big->addRegularFile(Data(1 << 20, 7), "a.bin");
  big->addRegularFile(Data(1 << 20, 8), "b.bin");
  // The save runs in a child that the file-size limit kills during its first file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of SIGXFSZ also dumps core, which a limit of zero suppresses. The limits
    // are set after the fork, so the test process keeps its own.
    struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // The limit is 262144 bytes against files of 1048576, so the signal arrives about a quarter of
    // the way into a file.
    struct rlimit small = {1 << 18, 1 << 18};
    ::setrlimit(RLIMIT_FSIZE, &small);
    // If the signal were inherited as ignored, the write would return an error instead of killing
    // the child, and the save could tidy up.
    std::signal(SIGXFSZ, SIG_DFL);
    big->writeToPath(target.string(), true);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  size_t left = 0;
  // rfind with position 0 matches only at the start of the name; each match adds 1 to the count.
  for (const std::string& name : listing(root_)) left += name.rfind(".Big.vel3.tmp-", 0) == 0;
  ASSERT_EQ(left, 1u);

  ASSERT_TRUE(samplePackage()->writeToPath(target, true));
  EXPECT_EQ(listing(root_), (std::set<std::string>{"Big.vel3"}));
}

// Without the atomic flag the old contents must still go, so that stale files do not mix with the
// new tree.
TEST_F(FileWrapperTest, NonAtomicWriteReplacesTheOldTree) {
  const fs::path target = root_ / "Pkg";
  fs::create_directory(target);
  writeText(target / "stale.txt", "old");
  ASSERT_TRUE(samplePackage()->writeToPath(target, false));
  EXPECT_FALSE(fs::exists(target / "stale.txt"));
  EXPECT_EQ(readText(target / "doc.thread"), "<plist/>");
}

// Links are followed only while they lead to something inside the package, and they come back as
// ordinary files or directories. What leads out, leads nowhere, loops or is no file or folder is
// left out and logged, and the rest is still read.
TEST_F(FileWrapperTest, ReadingStaysInsideTheTree) {
  const fs::path pkg = root_ / "Pkg";
  const fs::path outside = root_ / "secret.txt";
  writeText(outside, "secret");
  fs::create_directories(pkg / "sub");
  writeText(pkg / "sub" / "inner.txt", "inner");
  fs::create_symlink(outside, pkg / "out-link");
  fs::create_symlink("sub/inner.txt", pkg / "in-link");
  fs::create_symlink("sub", pkg / "dir-link");
  // Seen from "sub", ".." is the package itself, so following this link would recurse without end.
  fs::create_symlink("..", pkg / "sub" / "loop");
  fs::create_symlink("nowhere", pkg / "broken");
  // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did not
  // check the file type would hang here.
  ASSERT_EQ(::mkfifo((pkg / "fifo").c_str(), 0644), 0);

  vl::LogCapture log;
  auto tree = FileWrapper::readFromPath(pkg);
  ASSERT_TRUE(tree);
  std::set<std::string> names;
  for (const auto& [name, child] : tree->fileWrappers()) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"sub", "in-link", "dir-link"}));
  EXPECT_EQ(tree->childNamed("in-link")->regularFileContents(), bytes("inner"));
  auto viaLink = tree->childNamed("dir-link");
  ASSERT_TRUE(viaLink && viaLink->isDirectory());
  EXPECT_EQ(viaLink->childNamed("inner.txt")->regularFileContents(), bytes("inner"));
  EXPECT_FALSE(tree->childNamed("sub")->childNamed("loop"));
  EXPECT_TRUE(log.contains("out-link"));
  EXPECT_TRUE(log.contains("fifo"));
  EXPECT_TRUE(log.contains("broken"));
  EXPECT_TRUE(log.contains("loop"));

  // Cleared so that the count below covers the absent path alone.
  log.clear();
  EXPECT_FALSE(FileWrapper::readFromPath(root_ / "absent"));
  EXPECT_EQ(log.lines().size(), 1u);
}

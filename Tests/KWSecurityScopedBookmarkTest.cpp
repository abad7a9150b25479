#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KWSecurityScopedBookmark.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using Bookmark = KWSecurityScopedBookmark;

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

vl::Data bytesOf(const std::string& s) { return vl::Data(s.begin(), s.end()); }

// A folder outside the program's folders with a picture, a second folder and
// a document package holding a file.
class KWSecurityScopedBookmarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vl::UserDefaults::resetStandardUserDefaults();
    std::remove(vl::UserDefaults::standardFilePath().c_str());
    vl::UserDefaults::resetStandardUserDefaults();
    root = fs::path(vltest::sandboxRoot()) / "bookmarks";
    fs::remove_all(root);
    fs::create_directories(root / "Pictures" / "sub");
    fs::create_directories(root / "Other");
    fs::create_directories(root / "Poster.vel3");
    std::ofstream(root / "Pictures" / "photo.png") << "png";
    std::ofstream(root / "Other" / "photo.png") << "other";
    std::ofstream(root / "Poster.vel3" / "doc.thread") << "doc";
    fs::create_symlink(root / "Pictures", root / "LinkToPictures");
    pictures = (root / "Pictures").string();
  }
  void TearDown() override { Bookmark::setAccessPrompt({}); }

  void store(const std::string& folder, const vl::Value& data) {
    defaults().setObjectForKey(data, Bookmark::defaultsKeyForFolder(folder));
  }

  fs::path root;
  std::string pictures;
};

TEST_F(KWSecurityScopedBookmarkTest, StoredBookmarksResolveForTheirFolderOnly) {
  const std::string photo = pictures + "/photo.png";
  EXPECT_FALSE(Bookmark::hasBookmarkFor(photo));
  EXPECT_EQ(Bookmark::storedBookmarkedURL(photo), photo) << "no bookmark: the path unchanged";
  store(pictures, vl::Value(*Bookmark::bookmarkForPath(pictures)));
  const struct {
    const char* name;
    std::string asked;
    std::string answer;
  } cases[] = {
      {"the folder", pictures, pictures},
      {"a file in it", photo, photo},
      {"a missing file in it", pictures + "/gone.png", pictures + "/gone.png"},
      {"through a link to the folder", (root / "LinkToPictures" / "photo.png").string(), photo},
      {"letter case differs", (root / "PICTURES").string() + "/photo.png", photo},
      {"a sub-folder has no bookmark of its own", pictures + "/sub", pictures + "/sub"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bookmark::storedBookmarkedURL(c.asked), c.answer) << c.name;
  }
  EXPECT_TRUE(Bookmark::hasBookmarkFor(photo));
  EXPECT_TRUE(Bookmark::hasBookmarkFor((root / "pictures" / "photo.png").string())) << "one entry for both letter cases";
  EXPECT_FALSE(Bookmark::hasBookmarkFor((root / "Other" / "photo.png").string()));
}

TEST_F(KWSecurityScopedBookmarkTest, JunkAndStaleBookmarksResolveToNothingWithALogLine) {
  const std::string photo = pictures + "/photo.png";
  const struct {
    const char* name;
    vl::Value stored;
    const char* logged;
  } cases[] = {
      {"the folder is gone", vl::Value(bytesOf((root / "Gone").string())), "no longer resolves"},
      {"another folder than its key", vl::Value(bytesOf((root / "Other").string())), "is not used"},
      {"a file, not a folder", vl::Value(bytesOf(photo)), "is not used"},
      {"a relative path", vl::Value(bytesOf("Pictures")), "names no path"},
      {"a NUL byte", vl::Value(bytesOf(pictures + std::string(1, '\0') + "x")), "names no path"},
      {"empty data", vl::Value(vl::Data{}), "names no path"},
      {"too long", vl::Value(bytesOf("/" + std::string(Bookmark::kMaxBookmarkBytes, 'a'))), "is refused"},
      {"not data", vl::Value(pictures), "is not data"},
  };
  for (const auto& c : cases) {
    store(pictures, c.stored);
    vl::LogCapture log;
    EXPECT_EQ(Bookmark::storedBookmarkedURL(photo), "") << c.name;
    EXPECT_TRUE(log.contains(c.logged)) << c.name;
  }
  // A stored bookmark whose item is gone resolves to nothing, without a log line.
  vl::LogCapture log;
  EXPECT_EQ(Bookmark::resolveBookmark(bytesOf((root / "Gone").string())), std::nullopt);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(KWSecurityScopedBookmarkTest, AskingStoresTheGrantedFolder) {
  const std::string photo = pictures + "/photo.png";
  // Headless, nobody can be asked: the path comes back unchanged.
  EXPECT_EQ(Bookmark::bookmarkURL(photo, "title", "text"), photo);

  std::vector<Bookmark::AccessRequest> asked;
  std::optional<std::string> answer;
  Bookmark::setAccessPrompt([&](const Bookmark::AccessRequest& request) {
    asked.push_back(request);
    return answer;
  });
  // Refused or cancelled: unchanged, nothing stored.
  EXPECT_EQ(Bookmark::bookmarkURL(photo, "title", "text"), photo);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].folder, pictures);
  EXPECT_EQ(asked[0].fileName, "photo.png");
  EXPECT_FALSE(asked[0].isPackage);
  EXPECT_EQ(asked[0].messageText, "title");
  EXPECT_FALSE(Bookmark::hasBookmarkFor(photo));

  // The user grants the folder: the file in it is answered and the folder is remembered.
  answer = pictures;
  EXPECT_EQ(Bookmark::bookmarkURL(photo, "title", "text"), photo);
  EXPECT_TRUE(Bookmark::hasBookmarkFor(photo));
  EXPECT_EQ(Bookmark::resolveBookmark(defaults().objectForKey(Bookmark::defaultsKeyForFolder(pictures))), pictures);

  // Choosing a file grants its folder.
  answer = (root / "Other" / "photo.png").string();
  EXPECT_EQ(Bookmark::bookmarkURL((root / "Other" / "photo.png").string(), "t", "x"), *answer);
  EXPECT_TRUE(Bookmark::hasBookmarkFor((root / "Other").string()));

  // A package is asked for as a package.
  answer = std::nullopt;
  Bookmark::bookmarkURL((root / "Poster.vel3").string(), "t", "x");
  EXPECT_TRUE(asked.back().isPackage);
  EXPECT_TRUE(asked.back().fileName.empty());

  // The instance: an existing item is itself; a missing one with a bookmark
  // resolves through it; a missing one without asks.
  Bookmark bookmark("title", "text", (root / "Other" / "photo.png").string());
  const size_t before = asked.size();
  EXPECT_EQ(bookmark.bookmarkedURL(), (root / "Other" / "photo.png").string());
  EXPECT_EQ(bookmark.bookmarkedURL(pictures + "/missing.png"), pictures + "/missing.png");
  EXPECT_EQ(asked.size(), before);
  EXPECT_EQ(bookmark.bookmarkedURL((root / "Elsewhere" / "x.png").string()), (root / "Elsewhere" / "x.png").string());
  EXPECT_EQ(asked.size(), before + 1);

  EXPECT_EQ(Bookmark::defaultBookmark().messageText(), "Your permission is required.");
  EXPECT_EQ(&Bookmark::defaultBookmark(), &Bookmark::defaultBookmark());
  EXPECT_TRUE(Bookmark::defaultBookmark().originalURL().empty());
}

TEST_F(KWSecurityScopedBookmarkTest, PackageValidatorEnablesFoldersHoldingTheWantedFile) {
  const PackageValidator folderWanted((root / "Pictures").string());
  EXPECT_FALSE(folderWanted.fileName().has_value());
  const PackageValidator fileWanted((root / "Poster.vel3" / "doc.thread").string());
  EXPECT_EQ(fileWanted.fileName(), std::optional<std::string>("doc.thread"));
  const struct {
    std::string entry;
    bool forFolder, forFile;
  } cases[] = {
      {(root / "Pictures").string(), true, false},
      {(root / "Poster.vel3").string(), true, true},
      {(root / "Pictures" / "photo.png").string(), false, false},
      {(root / "Missing").string(), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folderWanted.shouldEnableURL(c.entry), c.forFolder) << c.entry;
    EXPECT_EQ(fileWanted.shouldEnableURL(c.entry), c.forFile) << c.entry;
  }
  EXPECT_TRUE(Bookmark::isPackage((root / "Poster.vel3").string()));
  EXPECT_FALSE(Bookmark::isPackage((root / "Pictures").string()));
}

}  // namespace

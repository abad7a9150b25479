// The older photo-library reader over hand-made iPhoto and Aperture library
// files placed in a private home folder, a broken file, and a custom folder.
#include "Browsers/KWMediaSourceContainer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Platform/Foundation/Log.h"

namespace fs = std::filesystem;
using Keys = KWMediaSourceContainer::Keys;

namespace {

// A path that cannot be opened gives an empty string and no error, so a missing fixture shows up
// only later, as a failed expectation.
std::string readText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the parent folders first, because ofstream does not, and replaces any earlier content.
// The stream is a temporary, so the text is flushed and closed before the function returns and a
// reader can open the file at once.
void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Copies a fixture with "@HOME@" standing for the home folder.
void place(const std::string& fixture, const fs::path& home, const fs::path& target) {
  std::string text = readText(fs::path(VELLORA_FIXTURES_DIR) / "photos" / fixture);
  // The search resumes at the start of the inserted path, so home must not itself contain the
  // marker or the loop would not end.
  for (size_t at = text.find("@HOME@"); at != std::string::npos; at = text.find("@HOME@", at)) {
    text.replace(at, 6, home.string());
  }
  writeText(target, text);
}

// "title [icon] keys" of an item.
std::string describe(const vl::Value& item) {
  // Keys keep their stored order, so comparing the result also checks order: "Events
  // [media_iphoto_rolls] 1 2". It reads keys as strings, which fits the two library trees; custom
  // folder items hold dictionaries there instead.
  std::string out = item["AlbumName"].stringValue() + " [" + item["Album Image Name"].stringValue() + "]";
  for (const vl::Value& key : item["KeyList"].arrayValue()) out += " " + key.stringValue();
  return out;
}

// Goes one level down only; deeper levels are checked by calling it again on a child.
std::vector<std::string> folders(const vl::Value& item) {
  std::vector<std::string> out;
  for (const vl::Value& child : item["Folders"].arrayValue()) out.push_back(describe(child));
  return out;
}

// Every test gets a fresh home folder with both libraries in place. The home override is static,
// shared by all containers, so it has to be set before a load and cleared afterwards.
class LegacyPhotoSources : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the test body be skipped, so nothing is read from a folder that
    // was never created.
    ASSERT_TRUE(dir_.isValid());
    home_ = fs::path(dir_.path().toStdString());
    KWMediaSourceContainer::setHomeFolderForTesting(home_.string());
    place("com.apple.iPhoto.plist", home_, home_ / "Library/Preferences/com.apple.iPhoto.plist");
    place("com.apple.Aperture.plist", home_, home_ / "Library/Preferences/com.apple.Aperture.plist");
    const fs::path iPhoto = home_ / "Pictures/iPhoto Library";
    place("AlbumData.xml", home_, iPhoto / "AlbumData.xml");
    // One byte is enough content: the tests look at names, keys and paths, not at decoded
    // pictures.
    for (const char* f : {"Masters/beach.jpg", "Thumbs/dune.jpg", "Masters/waves.mov"}) writeText(iPhoto / f, "x");
    const fs::path aperture = home_ / "Pictures/Aperture Library.aplibrary";
    place("ApertureData.xml", home_, aperture / "ApertureData.xml");
    for (const char* f : {"Previews/sea.jpg", "Masters/sea.jpg", "Previews/sky.jpg"}) writeText(aperture / f, "x");
    writeText(home_ / ".ssh/id_rsa", "secret");
  }
  // Runs even after a failed assertion, so the override does not outlast the folder it points to.
  void TearDown() override { KWMediaSourceContainer::setHomeFolderForTesting({}); }
  // Deletes the folder when the fixture is destroyed; home_ is only a path into it.
  QTemporaryDir dir_;
  fs::path home_;
};

TEST_F(LegacyPhotoSources, FindsEachLibraryFileFromItsPreferences) {
  EXPECT_EQ(KWMediaSourceContainer::pathToAppleMediaSourcesXmlWithSourceName("iPhoto"),
            (home_ / "Pictures/iPhoto Library/AlbumData.xml").string());
  EXPECT_EQ(KWMediaSourceContainer::pathToAppleMediaSourcesXmlWithSourceName("Aperture"),
            (home_ / "Pictures/Aperture Library.aplibrary/ApertureData.xml").string());
  // A custom folder is read directly from disk, so it has no library file to name.
  EXPECT_EQ(KWMediaSourceContainer::pathToAppleMediaSourcesXmlWithSourceName("Custom Folder"), "");
}

TEST_F(LegacyPhotoSources, IPhotoLibraryGivesItsTree) {
  KWMediaSourceContainer container;
  container.reloadTreeWithSourceName("iPhoto");
  const vl::Array& tree = container.treeWithSourceName("iPhoto");
  ASSERT_EQ(tree.size(), 1u);
  const vl::Value& root = tree[0];
  EXPECT_EQ(root["AlbumId"].stringValue(), "-10");
  EXPECT_EQ(root["Source Name"].stringValue(), "iPhoto");
  EXPECT_EQ(describe(root), "iPhoto [media_iphoto] 1 2 3") << "missing files and relative paths are left out";
  // A picture may sit in several folders: 1 is in Events, Photos, Faces and Trips, yet the root
  // lists it once.
  EXPECT_EQ(folders(root), (std::vector<std::string>{"Events [media_iphoto_rolls] 1 2", "Photos [media_iphoto_photos] 1 2 3",
                                                     "Faces [media_iphoto_faces] 1", "Flagged [media_iphoto_flagged] 2",
                                                     "Trips [media_iphoto_folder] 1 2"}));
  // The indexes below follow the order just checked: 0 is Events, 1 Photos, 2 Faces and 4 Trips.
  const vl::Array& top = root["Folders"].arrayValue();
  EXPECT_EQ(folders(top[0]), std::vector<std::string>{"Summer [media_iphoto_roll] 1 2"});
  EXPECT_EQ(folders(top[2]), std::vector<std::string>{"Ann [media_iphoto_face] 1"});
  EXPECT_EQ(folders(top[4]),
            (std::vector<std::string>{"Coast [media_iphoto_album] 1", "Sandy [media_iphoto_album_smart] 2"}));
  EXPECT_EQ(top[1]["AlbumId"].integerValue(), 100) << "the file's own keys are kept";

  // Answers come in the order asked, not in library order, and keys 4 and 5 give no entry. Asking
  // for 3, 1, 4, 5 therefore yields two pictures, with the movie first.
  const vl::Array pictures =
      container.dictionaryOfImagesWithSourceName("iPhoto", {vl::Value("3"), vl::Value("1"), vl::Value("4"), vl::Value("5")});
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0]["name"].stringValue(), (home_ / "Pictures/iPhoto Library/Masters/waves.mov").string());
  EXPECT_TRUE(pictures[0]["movie"].boolValue());
  EXPECT_EQ(pictures[1]["hint"].stringValue(), "Beach");
  EXPECT_FALSE(pictures[1]["movie"].boolValue());
  // Only the source that was loaded is listed; reloadAllData in the next test lists three.
  EXPECT_EQ(container.sourcesArray(), std::vector<std::string>{"iPhoto"});
  EXPECT_FALSE(container.mediaSourceNeedUpdateWithSourceName("iPhoto"));
  const fs::path file = home_ / "Pictures/iPhoto Library/AlbumData.xml";
  // Moves only the modification time, by far more than any file system's time resolution, so the
  // content stays the same and the time alone must trigger the update.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1));
  EXPECT_TRUE(container.mediaSourceNeedUpdateWithSourceName("iPhoto"));

  // Pictures only: the movie is not kept.
  KWMediaSourceContainer::setHomeFolderForTesting(home_.string());
  KWMediaSourceContainer stills;
  // Chosen before the load. Picture 3 is waves.mov, so the root's keys shrink from 1 2 3 to 1 2.
  stills.setMediaSourceType(KWMediaSourceContainer::Pictures);
  stills.reloadTreeWithSourceName("iPhoto");
  EXPECT_EQ(describe(stills.treeWithSourceName("iPhoto")[0]), "iPhoto [media_iphoto] 1 2");
}

TEST_F(LegacyPhotoSources, ApertureLibraryGivesItsTreeWithMastersForPreviews) {
  KWMediaSourceContainer container;
  container.reloadAllData();
  const vl::Array& tree = container.treeWithSourceName("Aperture");
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["AlbumId"].stringValue(), "-20");
  EXPECT_EQ(describe(tree[0]), "Aperture [media_aperture] 10 11");
  EXPECT_EQ(folders(tree[0]), (std::vector<std::string>{"Projects [media_aperture_rolls] 10",
                                                        "Best [media_aperture_library_album] 10 11",
                                                        "Faces [media_aperture_faces] 10"}));
  const vl::Array pictures = container.dictionaryOfImagesWithSourceName("Aperture", {vl::Value("10"), vl::Value("11")});
  ASSERT_EQ(pictures.size(), 2u);
  // Picture 10 has a master with the same file name as its preview, so the master is given. SetUp
  // writes no master for sky.jpg, so picture 11 falls back to its preview.
  EXPECT_EQ(pictures[0]["name"].stringValue(), (home_ / "Pictures/Aperture Library.aplibrary/Masters/sea.jpg").string());
  EXPECT_EQ(pictures[1]["name"].stringValue(), (home_ / "Pictures/Aperture Library.aplibrary/Previews/sky.jpg").string());
  EXPECT_EQ(container.sourcesArray(), (std::vector<std::string>{"iPhoto", "Aperture", "Custom Folder"}));
  // Index 3 is one past the last of the three sources and gives an empty string.
  EXPECT_EQ(container.sourcesArrayObjectAtIndex(3), "");
}

TEST_F(LegacyPhotoSources, BrokenOrOversizedLibraryFileIsLoggedAndIgnored) {
  const fs::path file = home_ / "Pictures/iPhoto Library/AlbumData.xml";
  // The second body is well-formed XML, but its top level is an array, so parsing alone is not
  // enough to accept a file.
  for (const std::string& body : {readText(fs::path(VELLORA_FIXTURES_DIR) / "photos/AlbumDataBroken.xml"),
                                  std::string("<?xml version=\"1.0\"?><plist><array/></plist>")}) {
    writeText(file, body);
    KWMediaSourceContainer::setHomeFolderForTesting(home_.string());
    // Created anew in each round and before the load, so a message from the first body cannot
    // satisfy the check for the second.
    vl::LogCapture log;
    KWMediaSourceContainer container;
    container.reloadTreeWithSourceName("iPhoto");
    EXPECT_TRUE(container.treeWithSourceName("iPhoto").empty());
    EXPECT_TRUE(container.sourcesArray().empty());
    EXPECT_TRUE(log.contains("is not a library"));
  }
}

TEST_F(LegacyPhotoSources, CustomFolderItemsHoldThePicturesBelowThem) {
  const fs::path top = home_ / "Shots";
  writeText(top / "a.png", "x");
  writeText(top / "inner/b.jpg", "x");
  writeText(top / "inner/c.txt", "x");
  // The link leads back to an ancestor, so a scan that followed it would descend into the same
  // folders again and again.
  fs::create_symlink(top, top / "inner/loop");
  KWMediaSourceContainer container;
  container.setCustomFolderDirectory(top.string());
  container.reloadTreeWithSourceName("Custom Folder");
  const vl::Array& tree = container.treeWithSourceName("Custom Folder");
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["AlbumId"].stringValue(), "-30");
  EXPECT_EQ(tree[0]["AlbumName"].stringValue(), "Custom Folder");
  // The root only wraps the chosen folder: Custom Folder holds Shots, which holds inner.
  const vl::Value& shots = tree[0]["Folders"].at(0);
  EXPECT_EQ(shots["AlbumId"].stringValue(), top.string());
  EXPECT_EQ(shots["AlbumName"].stringValue(), "Shots");
  // A folder's keys include pictures from its subfolders: a.png and inner/b.jpg make two, while
  // c.txt is not counted.
  ASSERT_EQ(shots["KeyList"].count(), 2u);
  EXPECT_EQ(shots["Folders"].count(), 1u);
  const vl::Value& inner = shots["Folders"].at(0);
  EXPECT_EQ(inner["AlbumId"].stringValue(), (top / "inner").string());
  ASSERT_EQ(inner["KeyList"].count(), 1u);
  EXPECT_EQ(inner["KeyList"].at(0)["hint"].stringValue(), "b");
  // The link is not listed as a subfolder either.
  EXPECT_EQ(inner["Folders"].count(), 0u);

  const vl::Dictionary stored = container.convertToStoringData();
  const KWMediaSourceContainer again(stored);
  EXPECT_EQ(again.customFolderDirectory(), top.string());
  // Nothing was selected, so the key is absent from the stored data, not present with an empty
  // value.
  EXPECT_EQ(stored.count(Keys::dataMediaSourceSelections), 0u);
}

}  // namespace

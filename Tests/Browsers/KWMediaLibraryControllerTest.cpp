// The photo library model over fixture folders made on disk: link loops, deep
// and wide trees, the custom-folder group, filtering and the background reload.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Browsers/KWMediaLibraryController.h"
#include "Platform/Foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// The content is a single letter and not an image, which is enough because the listing tests
// expect such files to count as pictures by their extension.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Names of the pictures of a group.
std::set<std::string> names(const KWMediaGroup::Objects& objects) {
  // A set drops order and repeats, so tests that care about repeated pictures have to compare
  // sizes as well.
  std::set<std::string> out;
  for (const auto& o : objects) out.insert(o->name());
  return out;
}

// Looks among the direct children only and gives null if none has the name, so callers assert on
// the result before using it.
std::shared_ptr<KWMediaGroup> child(const KWMediaGroup& group, const std::string& name) {
  for (const auto& g : group.childGroups()) {
    if (g->name() == name) return g;
  }
  return nullptr;
}

// Builds the same small tree anew for each test, in a temporary folder that is deleted with the
// fixture. A test may therefore add files and links without affecting the next one.
class PhotoLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = fs::path(dir_.path().toStdString());
    top_ = root_ / "Holiday";
    // The extensions here and in city mix upper and lower case, since matching must not depend on
    // it. The text file is expected to be left out, the hidden picture to be listed.
    touch(top_ / "beach.PNG");
    touch(top_ / "dune.jpg");
    touch(top_ / "notes.txt");
    touch(top_ / ".hidden.png");
    touch(top_ / "city" / "map.pdf");
    touch(top_ / "city" / "poster.Eps");
    fs::create_directories(top_ / "empty");
    // Lies beside the Holiday folder, so it can be listed only by way of the link inside it.
    touch(root_ / "outside" / "tower.png");
    fs::create_symlink(root_ / "outside" / "tower.png", top_ / "linked.png");
    fs::create_symlink(top_, top_ / "city" / "back");        // a loop to the top
    fs::create_symlink(top_ / "city", top_ / "city" / "self");  // a loop to itself
    // The target does not exist; creating such a link succeeds, and the listing must pass over it.
    fs::create_symlink(root_ / "missing.png", top_ / "dangling.png");
  }
  QTemporaryDir dir_;
  fs::path root_, top_;
};

// The call appends one group for the folder and returns that folder's own pictures. Those of city
// appear in its child group and not in the returned list.
TEST_F(PhotoLibrary, FolderGroupFollowsNoLinkBackAndResolvesPictureLinks) {
  KWMediaGroup::Groups groups;
  const auto pictures = KWMediaLibraryController::addRecursivelyCustomFolderMediaGroupsFromPath(top_.string(), groups);
  ASSERT_EQ(groups.size(), 1u);
  const KWMediaGroup& holiday = *groups[0];
  EXPECT_EQ(holiday.name(), "Holiday");
  EXPECT_EQ(holiday.mediaSourceIdentifier(), KWMediaLibraryController::kCustomFolderChildIdentifier);
  EXPECT_EQ(names(pictures), (std::set<std::string>{"beach", "dune", ".hidden", "tower"}));
  EXPECT_EQ(names(holiday.mediaObjects()), names(pictures));
  for (const auto& o : pictures) {
    // The linked picture goes by the name and canonical path of its target, so it is "tower" and
    // not "linked".
    if (o->name() == "tower") {
      EXPECT_EQ(o->identifier(), fs::canonical(root_ / "outside" / "tower.png").string());
      EXPECT_EQ(o->originalURL(), "file://" + o->identifier());
    }
    EXPECT_TRUE(KWMediaLibraryController::isMediaObjectImage(o));
    // Access by key must give the same value as the getter.
    EXPECT_EQ(o->valueForKey(KWMediaObject::Keys::name).stringValue(), o->name());
  }
  std::set<std::string> childNames;
  for (const auto& g : holiday.childGroups()) childNames.insert(g->name());
  EXPECT_EQ(childNames, (std::set<std::string>{"city", "empty"}));
  const auto city = child(holiday, "city");
  ASSERT_TRUE(city);
  EXPECT_EQ(names(city->mediaObjects()), (std::set<std::string>{"map", "poster"}));
  EXPECT_TRUE(city->childGroups().empty()) << "the links back to listed folders are not followed";
  const auto empty = child(holiday, "empty");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->mediaObjects().empty());
  EXPECT_EQ(holiday.valueForKey(KWMediaGroup::Keys::childGroups).arrayValue().size(), 2u);
}

TEST_F(PhotoLibrary, MissingOrPlainPathsAddNothing) {
  // Three kinds of unusable path: empty, not there, and a file where a folder is expected. The
  // groups passed in must stay untouched as well.
  for (const std::string& path : {std::string(), (root_ / "nowhere").string(), (top_ / "dune.jpg").string()}) {
    KWMediaGroup::Groups groups;
    EXPECT_TRUE(KWMediaLibraryController::addRecursivelyCustomFolderMediaGroupsFromPath(path, groups).empty()) << path;
    EXPECT_TRUE(groups.empty()) << path;
  }
}

TEST_F(PhotoLibrary, WideLoopedAndDeepTreeListsWithinTheLimits) {
  const fs::path big = root_ / "big";
  for (int folder = 0; folder < 6; ++folder) {
    for (int i = 0; i < 600; ++i) touch(big / ("f" + std::to_string(folder)) / ("p" + std::to_string(i) + ".png"));
    // Every folder also links to the top and to a sibling: a mesh of loops.
    fs::create_symlink(big, big / ("f" + std::to_string(folder)) / "up");
    // The remainder closes the ring: f5 links back to f0.
    fs::create_symlink(big / ("f" + std::to_string((folder + 1) % 6)), big / ("f" + std::to_string(folder)) / "next");
  }
  fs::path deep = big / "deep";
  // Ten levels more than the limit, so the picture at the bottom must stay unlisted.
  for (int level = 0; level < KWMediaLibraryController::kMaxFolderDepth + 10; ++level) deep /= "d";
  touch(deep / "bottom.png");

  KWMediaGroup::Groups groups;
  KWMediaLibraryController::addRecursivelyCustomFolderMediaGroupsFromPath(big.string(), groups);
  ASSERT_EQ(groups.size(), 1u);
  std::set<std::string> distinct;
  size_t listed = 0;
  int deepest = 0;
  // A std::function, captured by reference, lets the lambda call itself. Depth counts from 0 at
  // the folder's own group.
  std::function<void(const KWMediaGroup&, int)> walk = [&](const KWMediaGroup& g, int depth) {
    deepest = std::max(deepest, depth);
    for (const auto& o : g.mediaObjects()) {
      distinct.insert(o->identifier());
      ++listed;
    }
    for (const auto& c : g.childGroups()) walk(*c, depth + 1);
  };
  walk(*groups[0], 0);
  EXPECT_EQ(distinct.size(), 3600u) << "the bottom picture lies past the depth limit";
  EXPECT_LE(deepest, KWMediaLibraryController::kMaxFolderDepth);
  // A sibling link lists a folder again under another name, never in a cycle: from each of the
  // six folders the chain of siblings runs through all six once.
  EXPECT_EQ(listed, 3600u * 6);
}

TEST_F(PhotoLibrary, CustomFolderGroupShowsTheFolderAsItsOneChild) {
  KWMediaLibraryController::setLastCustomFolderURL(top_.string());
  ASSERT_EQ(KWMediaLibraryController::lastCutomFolderURL(), fs::canonical(top_).string());
  const auto group = KWMediaLibraryController::loadCustomFolderMediaGroup();
  EXPECT_EQ(group->mediaSourceIdentifier(), KWMediaLibraryController::kCustomFolderIdentifier);
  EXPECT_EQ(group->name(), "Custom Folder");
  ASSERT_EQ(group->childGroups().size(), 1u);
  EXPECT_EQ(group->childGroups()[0]->name(), "Holiday");
  // The outer group offers the pictures of its one child directly, without those of the nested
  // city folder.
  EXPECT_EQ(names(group->mediaObjects()), (std::set<std::string>{"beach", "dune", ".hidden", "tower"}));

  // A new folder replaces the stored one.
  KWMediaLibraryController::setLastCustomFolderURL((top_ / "city").string());
  // The group is loaded again because the changed setting is picked up by a new load.
  const auto again = KWMediaLibraryController::loadCustomFolderMediaGroup();
  ASSERT_EQ(again->childGroups().size(), 1u);
  EXPECT_EQ(again->childGroups()[0]->name(), "city");
  EXPECT_EQ(names(again->mediaObjects()), (std::set<std::string>{"map", "poster"}));
}

// The filter matches anywhere in the name, not just at its start: "Tsunami" holds "sun" after its
// first letter.
TEST(PhotoLibraryPictures, FilterKeepsNamesHoldingItInAnyCase) {
  auto group = std::make_shared<KWMediaGroup>();
  KWMediaGroup::Objects objects;
  for (const char* n : {"Sunset", "sunflower", "moon", "SUN", "Tsunami", "beach"}) {
    auto o = std::make_shared<KWMediaObject>();
    o->setName(n);
    objects.push_back(o);
  }
  group->setMediaObjects(objects);
  const struct {
    const char* filter;
    std::set<std::string> kept;
  } cases[] = {
      {"sun", {"Sunset", "sunflower", "SUN", "Tsunami"}},
      {"MOON", {"moon"}},
      {"", {"Sunset", "sunflower", "moon", "SUN", "Tsunami", "beach"}},
      {"star", {}},
  };
  for (const auto& c : cases) {
    // Null groups are skipped and a group given twice counts twice, so the four names matching
    // "sun" give eight objects.
    EXPECT_EQ(KWMediaLibraryController::loadMediaObjectsForGroups({group, nullptr, group}, nullptr, c.filter).size(),
              c.kept.size() * 2)
        << c.filter;
    EXPECT_EQ(names(KWMediaLibraryController::loadMediaObjectsForGroups({group}, nullptr, c.filter)), c.kept) << c.filter;
  }
  // With the flag already set, the call must give up and return nothing.
  std::atomic<bool> abort{true};
  EXPECT_TRUE(KWMediaLibraryController::loadMediaObjectsForGroups({group}, &abort).empty());
}

// Photo Booth groups get one icon whatever their type, while Photos groups depend on it: root and
// folder have icons, other types give an empty name. An unknown source gives an empty name even
// for a root group.
TEST(PhotoLibraryIcons, GroupIconNames) {
  const struct {
    const char* source;
    const char* type;
    const char* icon;
  } cases[] = {
      {KWMediaLibraryController::kCustomFolderIdentifier, "", "media_custom_folder"},
      {KWMediaLibraryController::kCustomFolderChildIdentifier, KWMediaLibraryController::kGroupFolder,
       "media_custom_folder"},
      {KWMediaLibraryController::kSourcePhotoBooth, KWMediaLibraryController::kGroupRoot, "media_photoBooth"},
      {KWMediaLibraryController::kSourcePhotoBooth, "anything", "media_photoBooth"},
      {KWMediaLibraryController::kSourcePhotos, KWMediaLibraryController::kGroupRoot, "media_photos"},
      {KWMediaLibraryController::kSourcePhotos, KWMediaLibraryController::kGroupFolder, "media_photos_folder"},
      {KWMediaLibraryController::kSourcePhotos, "albums", ""},
      {"elsewhere", KWMediaLibraryController::kGroupRoot, ""},
  };
  for (const auto& c : cases) {
    KWMediaGroup group;
    group.setMediaSourceIdentifier(c.source);
    group.setTypeIdentifier(c.type);
    EXPECT_EQ(KWMediaLibraryController::groupIconName(group), c.icon) << c.source << " " << c.type;
  }
}

// Starts two reloads back to back with a different custom folder for each. The result and the
// callback of the first must both be dropped, so the list of finished reloads holds just the 2.
TEST_F(PhotoLibrary, BackgroundReloadShowsOnlyTheNewestScan) {
  KWMediaLibraryController::setPicturesFolderPathForTesting((top_ / "city").string());
  KWMediaLibraryController::setLastCustomFolderURL(top_.string());
  auto controller = std::make_shared<KWMediaLibraryController>();
  std::vector<int> finished;
  controller->reloadInBackground([&] { finished.push_back(1); });
  // The second reload sees another custom folder; the first one's result is stale.
  KWMediaLibraryController::setLastCustomFolderURL((top_ / "empty").string());
  controller->reloadInBackground([&] { finished.push_back(2); });
  QElapsedTimer timer;
  timer.start();
  while (finished.empty() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Let a stale hand-off that might still be queued arrive too.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(finished, std::vector<int>{2});
  EXPECT_EQ(controller->mediaLibrarySourcesList(), std::vector<std::string>{KWMediaLibraryController::kSourcePhotos});
  // The pictures folder comes first and the custom-folder group last.
  ASSERT_EQ(controller->mediaGroupsTree().size(), 2u);
  EXPECT_EQ(controller->mediaGroupsTree()[0]->name(), "city");
  EXPECT_EQ(KWMediaLibraryController::groupIconName(*controller->mediaGroupsTree()[0]), "media_photos");
  const auto custom = controller->mediaGroupsTree()[1];
  EXPECT_EQ(custom->mediaSourceIdentifier(), KWMediaLibraryController::kCustomFolderIdentifier);
  ASSERT_EQ(custom->childGroups().size(), 1u);
  EXPECT_EQ(custom->childGroups()[0]->name(), "empty");
  // After the first load the selection is the first top-level group, written as a path with the
  // single index 0.
  EXPECT_EQ(controller->selectionIndexPaths(), std::vector<KWMediaLibraryController::IndexPath>{{0}});
  // A path goes down one level per index: {1, 0} is the first child of the second top-level group.
  // An index past the end gives null.
  EXPECT_EQ(controller->groupAtIndexPath({1, 0})->name(), "empty");
  EXPECT_EQ(controller->groupAtIndexPath({1, 5}), nullptr);

  const std::string map = (top_ / "city" / "map.pdf").string();
  const auto found = KWMediaLibraryController::mediaObjectByIdentificator(map, KWMediaLibraryController::kSourcePhotos);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name(), "map");
  // The file exists, but it lies above the city folder that serves as pictures folder here, so the
  // lookup must refuse it.
  EXPECT_EQ(KWMediaLibraryController::mediaObjectByIdentificator((top_ / "dune.jpg").string(),
                                                                 KWMediaLibraryController::kSourcePhotos),
            nullptr)
      << "outside the pictures folder";
  EXPECT_EQ(KWMediaLibraryController::mediaObjectByIdentificator(map, "iPhoto"), nullptr);
  // The override is a static setting that would carry over into later tests. It is lifted last
  // because the lookups above still depend on it.
  KWMediaLibraryController::setPicturesFolderPathForTesting({});
}

// The named keys of the model classes against the keys they answer (these classes live above the
// core, so they are checked here rather than in the core's keys test).
template <class T>
void expectKeysMatch() {
  const std::set<std::string> named(std::begin(T::Keys::names), std::end(T::Keys::names));
  const std::vector<std::string> own = T::staticClassInfo().ownKeys();
  EXPECT_EQ(named, std::set<std::string>(own.begin(), own.end())) << T::staticClassInfo().name();
  auto object = std::make_shared<T>();
  for (const std::string& key : named) EXPECT_TRUE(object->definesKey(key)) << key;
}

TEST(PhotoLibraryKeys, NamedKeysAreTheRegisteredOnes) {
  expectKeysMatch<KWMediaGroup>();
  expectKeysMatch<KWMediaObject>();
  expectKeysMatch<KWMediaLibraryController>();
}

}  // namespace

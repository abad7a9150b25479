/*
 * Real font files go through the one shared font manager: loaded by path, collected from folders,
 * applied as web fonts, restored from stored names and picked in the font panel. The fixture fonts
 * are an installed DejaVu Serif with its names patched, so a lookup that finds one must have found
 * a file written here. Because the manager is shared, the tests that patch fonts use different
 * six-letter names. Changes made by setGoogleFontPath are queued, so those checks run the event
 * loop before they look at results.
 */
#include "Window/VLFontManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "Platform/Foundation/Log.h"
#include "Support/TestEnvironment.h"
#include "VLWorkspace.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// A file that can't be opened gives an empty string, as the stream iterator is then at its end at
// once.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The parent folders are made first because ofstream doesn't create them. The temporary stream
// closes at the end of its statement, so the file is complete when this returns.
void writeBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// DejaVu Serif with its names changed to the six letters given (a font no
// machine has installed; PostScript name "<name>Serif").
std::string writeRenamedSerif(const std::string& path, const std::string& name) {
  std::string bytes = readBytes(kSerif);
  std::string wide, wideName;
  // A font's name table holds names in single bytes and in big-endian UTF-16, so the wide form
  // puts a zero byte before the letter: "De" becomes 00 44 00 65. Patching one form alone would
  // leave the old name in the other.
  for (char c : std::string("DejaVu")) wide += std::string{'\0', c};
  for (char c : name) wideName += std::string{'\0', c};
  // The search resumes behind the inserted text, so a replacement can't be matched again. The new
  // name must have six letters like "DejaVu"; another length would shift the bytes behind it and
  // break the offsets stored in the font.
  const auto replaceAll = [&bytes](const std::string& from, const std::string& to) {
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
      bytes.replace(at, from.size(), to);
  };
  replaceAll("DejaVu", name);
  replaceAll(wide, wideName);
  writeBytes(path, bytes);
  return path;
}

// Several passes are made because handling one event can post another. Nothing here waits, so
// whatever posts the event must have done so before the call.
void processQueuedEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(VLFontManager, FontsFromFilesAndSystemFontNames) {
  const std::optional<QFont> serif = VLFontManager::fontFromPath(kSerif, 20);
  ASSERT_TRUE(serif.has_value());
  // QFontInfo tells which family was really matched, while QFont::family() would only repeat the
  // requested name, even for a font that fell back to another.
  EXPECT_EQ(QFontInfo(*serif).family(), QStringLiteral("DejaVu Serif"));
  EXPECT_DOUBLE_EQ(serif->pointSizeF(), 20);
  // QFont rejects point sizes of zero or below, so a requested 0 still has to come out as a
  // positive size.
  EXPECT_GT(VLFontManager::fontFromPath(kSerif, 0)->pointSizeF(), 0);

  const std::string junk = vltest::sandboxRoot() + "/fonts-test/junk.ttf";
  writeBytes(junk, "not a font at all");
  vl::LogCapture log;
  EXPECT_FALSE(VLFontManager::fontFromPath(junk, 12).has_value());
  EXPECT_FALSE(VLFontManager::fontFromPath("", 12).has_value());
  EXPECT_FALSE(VLFontManager::fontFromPath(vltest::sandboxRoot() + "/fonts-test/none.ttf", 12).has_value());
  EXPECT_FALSE(log.lines().empty());

  struct Case {
    const char* fileName;
    bool system;
  };
  // The same name counts with .ttf, with .otf and with no extension, so the extension must not
  // decide the answer.
  const Case cases[] = {
      {"DejaVuSans.ttf", true}, {"DejaVuSans.otf", true}, {"DejaVuSerif", true},
      {"MyOwnFont.ttf", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(VLFontManager::isSystemFont(c.fileName), c.system) << c.fileName;
}

TEST(VLFontManager, DocumentFontsLoadOnceAndAreFoundByName) {
  VLFontManager& manager = VLFontManager::sharedFontManager();
  const std::string folder = vltest::sandboxRoot() + "/document-fonts";
  // The later name is written first, so finding a-first.ttf below can't be a result of the order
  // of creation.
  writeRenamedSerif(folder + "/b-copy.ttf", "Docfnt");
  writeRenamedSerif(folder + "/a-first.ttf", "Docfnt");
  // Without overwrite_existing, copy_file throws when the target is left from an earlier run.
  fs::copy_file(vltest::dejaVuSansPath(), folder + "/installed-too.ttf", fs::copy_options::overwrite_existing);
  writeBytes(folder + "/broken.ttf", "junk");
  vl::LogCapture log;
  manager.updateVelloraFontCollectionFromFolder(folder);
  // The size is noted and compared after a second pass, not checked against a fixed number, since
  // the shared manager may already hold other fonts.
  const size_t loaded = manager.documentFonts().size();
  EXPECT_EQ(manager.documentFonts().count("broken.ttf"), 0u);
  EXPECT_TRUE(log.contains("broken.ttf"));
  manager.updateVelloraFontCollectionFromFolder(folder);
  EXPECT_EQ(manager.documentFonts().size(), loaded);

  // Two files with one name: the first in the table's order answers.
  EXPECT_EQ(manager.pathToDocumentFont("DocfntSerif"), "a-first.ttf");
  // Lookup goes by the PostScript name, "DocfntSerif", while the family has a space, "Docfnt
  // Serif".
  ASSERT_TRUE(manager.documentFont("DocfntSerif").has_value());
  EXPECT_EQ(QFontInfo(*manager.documentFont("DocfntSerif")).family(), QStringLiteral("Docfnt Serif"));
  EXPECT_FALSE(manager.documentFont("NoSuchFont").has_value());

  // Installed wins over loaded; a loaded-only font names the sandbox folder.
  EXPECT_EQ(manager.pathToFontName("DejaVuSans"), vltest::dejaVuSansPath());
  // The file was read from the document-fonts folder, so this path must be joined from the fonts
  // folder and the file name, not remembered from loading.
  EXPECT_EQ(manager.pathToFontName("DocfntSerif"), VLWorkspace::getSandboxFontsPath() + "/a-first.ttf");
  EXPECT_FALSE(manager.pathToFontName("NoSuchFont").has_value());
}

TEST(VLFontManager, WebFontsLoadOnceAndApplyOnTheMainThreadUnlessMirroring) {
  VLFontManager& manager = VLFontManager::sharedFontManager();
  const std::string path = writeRenamedSerif(VLWorkspace::getSandboxGoogleFontsPath() + "/webfnt.ttf", "Webfnt");
  int applied = 0;
  std::vector<QFont> converted;
  bool onMainThread = true;
  manager.setFontChangeAction([&] {
    ++applied;
    // The flag is combined with its old value, so a single call on a wrong thread stays visible
    // after later correct ones.
    onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    QFont run(QStringLiteral("DejaVu Sans"));
    run.setPointSizeF(33);
    // The conversion is done inside the action because the web font is in force only while the
    // action runs.
    converted.push_back(manager.convertFont(run));
  });

  manager.setGoogleFontPath(path);
  EXPECT_EQ(applied, 0);  // queued
  processQueuedEvents();
  // Choosing a font that is already loaded is still a choice: the action runs again and applied
  // reaches 2.
  manager.setGoogleFontPath(path);
  processQueuedEvents();
  EXPECT_EQ(applied, 2);
  EXPECT_EQ(manager.googleFonts().count("webfnt.ttf"), 1u);
  ASSERT_EQ(converted.size(), 2u);
  EXPECT_EQ(QFontInfo(converted[0]).family(), QStringLiteral("Webfnt Serif"));
  EXPECT_DOUBLE_EQ(converted[0].pointSizeF(), 33);
  EXPECT_FALSE(manager.isApplyingGoogleFont());
  // Outside the action fonts convert to themselves.
  QFont plain(QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(manager.convertFont(plain), plain);
  EXPECT_EQ(manager.pathToFontName("WebfntSerif"), path);

  // Mirroring the selection: an activation meanwhile is loaded, not applied.
  const std::string second = writeRenamedSerif(VLWorkspace::getSandboxGoogleFontsPath() + "/mirror.ttf", "Mirror");
  // The handler calls back into the manager during the mirroring. The file must become available
  // by name, yet applied has to stay at 2 even after the queue has run.
  manager.setSelectFontHandler([&](const QFont&, bool) { manager.setGoogleFontPath(second); });
  manager.setSelectedFont(plain, false);
  processQueuedEvents();
  EXPECT_EQ(applied, 2);
  EXPECT_TRUE(manager.googleFont("MirrorSerif").has_value());
  // A download that completes later, on another thread, is applied on the main thread.
  std::thread download([&] { manager.setGoogleFontPath(second); });
  // The join comes first so that the thread has posted its change before the events are run.
  download.join();
  processQueuedEvents();
  EXPECT_EQ(applied, 3);
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(QFontInfo(converted.back()).family(), QStringLiteral("Mirror Serif"));
  // Both callbacks refer to locals of this test, and the manager outlives them.
  manager.setFontChangeAction({});
  manager.setSelectFontHandler({});
}

TEST(VLFontManager, CarriedFontsConvertToSizeWhenNotInstalled) {
  VLFontManager& manager = VLFontManager::sharedFontManager();
  writeRenamedSerif(VLWorkspace::getSandboxFontsPath() + "/carried.ttf", "Carrid");
  // The file must be in the folder before the collection is read from it.
  manager.updateVelloraFontCollection();
  QFont stored(QStringLiteral("CarridSerif"));
  const std::optional<QFont> restored = manager.convertFontToSize(stored, 18);
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(QFontInfo(*restored).family(), QStringLiteral("Carrid Serif"));
  EXPECT_DOUBLE_EQ(restored->pointSizeF(), 18);
  EXPECT_DOUBLE_EQ(manager.convertFontToSize(QFont(QStringLiteral("DejaVu Sans")), 9)->pointSizeF(), 9);
  // An unknown family gives no font, where Qt by itself would quietly substitute another.
  EXPECT_FALSE(manager.convertFontToSize(QFont(QStringLiteral("Nowhere Font")), 9).has_value());
}

#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>

#include "Window/VLFontPanel.h"

// Choosing in the font panel sends the font-change action; the runs take the
// chosen family at their own size, or only the size when the size changed.
// Showing the selection's font sends nothing.
TEST(VLFontManager, FontPanelChoicesConvertRuns) {
  VLFontManager& manager = VLFontManager::sharedFontManager();
  VLFontPanel& panel = VLFontPanel::sharedFontPanel();
  int actions = 0;
  manager.setFontChangeAction([&] { ++actions; });
  QFont shown(QStringLiteral("DejaVu Sans"));
  shown.setPointSizeF(14);
  manager.setSelectedFont(shown, false);
  EXPECT_EQ(actions, 0);
  EXPECT_EQ(panel.panelFont().family(), QStringLiteral("DejaVu Sans"));

  QFont serif(QStringLiteral("DejaVu Serif"));
  serif.setPointSizeF(14);
  // Only the family differs from the shown font, as both are 14 points, so the 40 point run
  // changes family and keeps its size.
  panel.fontChooser()->setCurrentFont(serif);  // as the user's choice in the lists
  EXPECT_GE(actions, 1);
  QFont run(QStringLiteral("DejaVu Sans"));
  run.setPointSizeF(40);
  QFont converted = manager.convertFont(run);
  EXPECT_EQ(converted.family(), QStringLiteral("DejaVu Serif"));
  EXPECT_DOUBLE_EQ(converted.pointSizeF(), 40);

  // Now only the size differs from the last choice, 14 to 30, so the same run keeps DejaVu Sans
  // and takes 30 points.
  QFont bigger = serif;
  bigger.setPointSizeF(30);
  panel.fontChooser()->setCurrentFont(bigger);
  converted = manager.convertFont(run);
  EXPECT_EQ(converted.family(), QStringLiteral("DejaVu Sans"));
  EXPECT_DOUBLE_EQ(converted.pointSizeF(), 30);
  manager.setFontChangeAction({});
}

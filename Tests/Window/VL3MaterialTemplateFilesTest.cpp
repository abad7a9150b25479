// The user's 3D material preset files: the file name of a typed title, unique
// names ("Simple_02 2"), the presentation mode and renaming a preset file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ArchiveKeys.h"
#include "Platform/Foundation/PropertyList.h"
#include "Window/VL3MaterialTemplateFiles.h"

namespace {

namespace Files = VL3MaterialTemplateFiles;

// Stores a second key beside the display name, so the rename test can tell a rewrite that keeps
// the rest of the material from one that writes a title alone. A failed assertion here ends this
// helper but not the calling test.
void writePreset(const QString& path, const std::string& displayName) {
  vl::Dictionary unit{{key_materialDisplayName, vl::Value(displayName)}, {"TextureFileName", vl::Value("Oak.jpg")}};
  ASSERT_TRUE(vl::PropertyList::writeFile(vl::Value(vl::Dictionary{{key_materialUnit3D, vl::Value(unit)}}),
                                          path.toStdString(), vl::PropertyList::Format::XML));
}

// Leaves an empty file, which is enough where the name alone counts. It also serves as a file that
// exists but holds no preset.
void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

std::string displayNameOf(const QString& path) {
  return vl::PropertyList::readFile(path.toStdString())[key_materialUnit3D][key_materialDisplayName].stringValue();
}

TEST(VL3MaterialTemplateFiles, TitlesBecomeFileNamesInsideTheFolder) {
  struct Case {
    std::string title;
    std::optional<std::string> file;
  };
  // The path row reads as three steps: "../../etc/passwd" gets dashes for its slashes,
  // "..-..-etc-passwd", each run of dots shrinks to one, ".-.-etc-passwd", and the leading dot
  // goes, "-.-etc-passwd". A title with nothing left after trimming has no file name, while "/"
  // still yields "-".
  const Case cases[] = {
      {"Gold", "Gold"},
      {"Simple_02 2", "Simple_02 2"},
      {"Red/Blue", "Red-Blue"},
      {"../../etc/passwd", "-.-etc-passwd"},
      {"..", std::nullopt},
      {".", std::nullopt},
      {".hidden", "hidden"},
      {" . .name", "name"},
      {"a..b...c", "a.b.c"},
      {"back\\slash", "back-slash"},
      {"tab\there\nnewline", "tab-here-newline"},
      {"trailing   ", "trailing"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"/", "-"},
      {"Grün Glas", "Grün Glas"},
      {std::string(300, 'x'), std::string(255, 'x')},
      // Cut at 255 bytes, never inside the two-byte "ü".
      {std::string(254, 'x') + "\xC3\xBC", std::string(254, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(Files::fileNameForTitle(c.title), c.file);
  }
}

TEST(VL3MaterialTemplateFiles, UniqueNamesCountOnWithABlankAndANumber) {
  struct Case {
    std::vector<QString> existing;
    std::string name;
    std::string unique;
  };
  // A number after a blank is counted on, so a taken "Simple_02 2" gives "Simple_02 3" and not
  // "Simple_02 2 1"; the "_02" has no blank before it and stays part of the name. The number goes
  // before an extension, but a leading dot starts none. An existing ".DS_Store" does not count as
  // taken.
  const Case cases[] = {
      {{}, "Simple_02", "Simple_02"},
      {{"Simple_02"}, "Simple_02", "Simple_02 1"},
      {{"Simple_02", "Simple_02 1"}, "Simple_02", "Simple_02 2"},
      {{"Simple_02 2"}, "Simple_02 2", "Simple_02 3"},
      {{"Gold.plist", "Gold 1.plist"}, "Gold.plist", "Gold 2.plist"},
      {{".DS_Store"}, ".DS_Store", ".DS_Store"},
      {{".Hidden"}, ".Hidden", ".Hidden 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    for (const QString& name : c.existing) touch(folder.filePath(name));
    EXPECT_EQ(Files::uniqueFileName(c.name, folder.path().toStdString()), c.unique);
  }
  // A folder that does not exist counts as one without entries, not as an error.
  EXPECT_TRUE(Files::entryNames("/nonexistent/folder").empty());
}

TEST(VL3MaterialTemplateFiles, ModeButtonSwapsZeroAndOneOnly) {
  struct Case {
    unsigned long stored, next, columns;
  };
  // The columns belong to the mode after the press, not to the stored one. The unknown mode 5
  // stays 5 and shows one column, so just 0 stands for two.
  for (const Case& c : {Case{0, 1, 1}, Case{1, 0, 2}, Case{5, 5, 1}}) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(Files::toggledRepresentationMode(c.stored), c.next);
    EXPECT_EQ(Files::columnsForRepresentationMode(c.next), c.columns);
  }
  EXPECT_EQ(Files::columnsForRepresentationMode(0), 2u);
}

TEST(VL3MaterialTemplateFiles, RenamingWritesTheNewFileThenRemovesTheOld) {
  struct Case {
    const char* what;
    std::string title;
    std::vector<QString> others;
    std::optional<std::string> file;  // none: refused
    bool changed;
  };
  // The preset starts as file "Copper" with the title "Copper Shine". Typing that title again
  // changes nothing. Typing "Copper" is a change of title, yet the preset's own file does not
  // count as taken, so it stays "Copper" and does not become "Copper 1".
  const Case cases[] = {
      {"new name", "Amber", {}, "Amber", true},
      {"taken name", "Amber", {"Amber"}, "Amber 1", true},
      {"the shown title", "Copper Shine", {}, "Copper", false},
      {"the file's own name", "Copper", {}, "Copper", true},
      {"a path", "../Amber", {}, "-Amber", true},
      {"only dots", "..", {}, std::nullopt, false},
      {"empty", "", {}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir parent;
    // The presets lie one level below the temporary folder, so a file written through ".." would
    // show up in the listing of the parent.
    QDir(parent.path()).mkdir("Materials3D");
    const QString folder = parent.filePath("Materials3D");
    writePreset(folder + "/Copper", "Copper Shine");
    for (const QString& other : c.others) writePreset(folder + "/" + other, other.toStdString());
    const std::optional<Files::Renamed> renamed = Files::renamePresetFile(folder.toStdString(), "Copper", c.title);
    ASSERT_EQ(renamed.has_value(), c.file.has_value());
    // A refused rename must leave the old file in place, so this holds unless a result came back.
    QStringList expected = QStringList{"Copper"};
    if (renamed) {
      EXPECT_EQ(renamed->fileName, *c.file);
      EXPECT_EQ(renamed->changed, c.changed);
      const QString now = folder + "/" + QString::fromStdString(*c.file);
      // The preset keeps the title as it was typed, not the cleaned file name: "../Amber" lies in
      // "-Amber", and "Amber" in "Amber 1" when the name was taken.
      EXPECT_EQ(displayNameOf(now), c.changed ? c.title : "Copper Shine");
      // The rest of the material is carried over.
      EXPECT_EQ(vl::PropertyList::readFile(now.toStdString())[key_materialUnit3D]["TextureFileName"].stringValue(),
                "Oak.jpg");
      expected = QStringList{QString::fromStdString(*c.file)};
    }
    for (const QString& other : c.others) expected << other;
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    // Nothing was written outside the folder.
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Materials3D"});
  }
}

TEST(VL3MaterialTemplateFiles, ARenameOfAFileThatIsNoPresetKeepsIt) {
  QTemporaryDir folder;
  touch(folder.filePath("Broken"));
  // Three reasons to refuse: the file holds no preset, the old name is a path and not a plain file
  // name, and there is no such file.
  EXPECT_FALSE(Files::renamePresetFile(folder.path().toStdString(), "Broken", "Fixed"));
  EXPECT_FALSE(Files::renamePresetFile(folder.path().toStdString(), "../Broken", "Fixed"));
  EXPECT_FALSE(Files::renamePresetFile(folder.path().toStdString(), "Missing", "Fixed"));
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"Broken"});
  EXPECT_FALSE(Files::presetTitle(folder.filePath("Broken").toStdString()));
}

}  // namespace

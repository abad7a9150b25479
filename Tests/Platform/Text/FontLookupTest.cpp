/*
 * Checks how fonts are found by exact PostScript name, among installed files and among those the
 * program registers, and how files that are not fonts are refused. The DejaVu fonts must be
 * installed for these tests. Where a font unknown to the machine is needed, a renamed copy of
 * DejaVu Sans is written to disk. Registered fonts are state shared by the process, so a test that
 * registers one has to unregister it before it ends.
 */
#include "Platform/Text/FontLookup.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QRawFont>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Platform/Foundation/Log.h"
#include "Platform/Text/TextLayout.h"
#include "Support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again.
void replaceAll(std::string& bytes, const std::string& from, const std::string& to) {
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
    bytes.replace(at, from.size(), to);
}

// Puts a zero byte before each character, which is UTF-16BE for ASCII only: "De" becomes 00 44 00
// 65.
std::string utf16be(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{'\0', c};
  return out;
}

// DejaVu Sans renamed in its name table: a font no machine has installed
// ("Velora Sans", PostScript name "VeloraSans").
std::string writeUninstalledFont(const std::string& folder) {
  std::string bytes = readBytes(vltest::dejaVuSansPath());
  // Both names have six letters, so the file keeps its length and the table offsets stored in it
  // stay right. A name of another length would shift everything behind it.
  replaceAll(bytes, "DejaVu", "Velora");
  // A name table can hold the same name in one-byte and in UTF-16BE form, so both are replaced.
  replaceAll(bytes, utf16be("DejaVu"), utf16be("Velora"));
  const std::string path = folder + "/velora-sans.ttf";
  writeBytes(path, bytes);
  return path;
}

}  // namespace

TEST(FontLookup, FacesOfFilesAndRefusedFiles) {
  const std::vector<vl::FontFace> faces = vl::facesOfFontFile(vltest::dejaVuSansPath());
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].family, "DejaVu Sans");
  EXPECT_EQ(faces[0].style, "Book");
  EXPECT_EQ(faces[0].postScriptName, "DejaVuSans");

  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string whole = readBytes(vltest::dejaVuSansPath());
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The last two are real font data cut short: 12 bytes hold just the header in front of the table
  // records, and 400 bytes break off long before the end of the file.
  const Case bad[] = {
      {"text.ttf", "this is not a font"},
      {"empty.ttf", ""},
      {"header-only.ttf", whole.substr(0, 12)},
      {"truncated.ttf", whole.substr(0, 400)},
  };
  for (const Case& c : bad) {
    const std::string path = folder + "/" + c.name;
    writeBytes(path, c.bytes);
    // A capture made anew for each case ensures that the lines checked below come from this file
    // and not from an earlier one.
    vl::LogCapture log;
    EXPECT_TRUE(vl::facesOfFontFile(path).empty()) << c.name;
    EXPECT_FALSE(log.lines().empty()) << c.name;
    EXPECT_EQ(vl::registerApplicationFont(path), -1) << c.name;
  }
  vl::LogCapture log;
  EXPECT_TRUE(vl::facesOfFontFile(folder + "/missing.ttf").empty());
  EXPECT_TRUE(vl::facesOfFontFile(folder).empty());
  EXPECT_TRUE(log.contains("is not a font file"));
}

TEST(FontLookup, InstalledFontsByExactPostScriptName) {
  const auto bold = vl::installedFontWithPostScriptName("DejaVuSans-Bold");
  ASSERT_TRUE(bold.has_value());
  // Only the file name is compared, since the font folder can differ between machines.
  EXPECT_EQ(fs::path(bold->file).filename(), "DejaVuSans-Bold.ttf");
  EXPECT_EQ(bold->family, "DejaVu Sans");
  EXPECT_EQ(bold->style, "Bold");
  // fontconfig would match these loosely; the lookup is exact.
  EXPECT_FALSE(vl::installedFontWithPostScriptName("dejavusans-bold").has_value());
  EXPECT_FALSE(vl::installedFontWithPostScriptName("DejaVu Sans-Bold").has_value());
  EXPECT_FALSE(vl::installedFontWithPostScriptName("NoSuchFont-Regular").has_value());
  EXPECT_FALSE(vl::installedFontWithPostScriptName("").has_value());
}

TEST(FontLookup, RegisteredFontsAreFoundByNameAndRenderedWithIt) {
  QTemporaryDir dir;
  const std::string path = writeUninstalledFont(dir.path().toStdString());
  EXPECT_FALSE(vl::installedFontWithPostScriptName("VeloraSans").has_value());
  EXPECT_FALSE(vl::registeredFontWithPostScriptName("VeloraSans").has_value());

  vl::FontDescriptor descriptor;
  descriptor.postScriptName = "VeloraSans";
  descriptor.size = 40;
  // Which family stands in for an unknown font depends on the machine, so the test only demands
  // that it is not the requested one.
  EXPECT_NE(QFontInfo(vl::fontForDescriptor(descriptor)).family(), QStringLiteral("Velora Sans"));

  const int id = vl::registerApplicationFont(path);
  ASSERT_GE(id, 0);
  const auto found = vl::registeredFontWithPostScriptName("VeloraSans");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->file, path);
  EXPECT_EQ(found->family, "Velora Sans");
  // The same descriptor was resolved to a substitute before registration. It must now give the new
  // font, so an earlier answer may not be kept across a registration.
  EXPECT_EQ(QFontInfo(vl::fontForDescriptor(descriptor)).family(), QStringLiteral("Velora Sans"));

  // Also keeps the font from being found by tests that run later in this process.
  vl::unregisterApplicationFont(id);
  EXPECT_FALSE(vl::registeredFontWithPostScriptName("VeloraSans").has_value());
}

TEST(FontLookup, PostScriptNameChoosesTheFace) {
  vl::FontDescriptor bold;
  bold.postScriptName = "DejaVuSans-Bold";
  // The family is shared by the regular and the bold face and no weight is set, so the PostScript
  // name alone can select bold.
  bold.family = "DejaVu Sans";
  bold.size = 20;
  const QFont font = vl::fontForDescriptor(bold);
  const QFontInfo info(font);
  EXPECT_EQ(info.family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(info.styleName(), QStringLiteral("Bold"));
  // The outlines come from the bold file.
  const QRawFont raw = QRawFont::fromFont(font);
  ASSERT_TRUE(raw.isValid());
  EXPECT_EQ(raw.styleName(), QStringLiteral("Bold"));
  // Both reference fonts are loaded at the pixel size of the font under test, because advances
  // grow with size and could not be compared otherwise.
  const QRawFont boldFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"), raw.pixelSize());
  const QRawFont bookFile(QString::fromStdString(vltest::dejaVuSansPath()), raw.pixelSize());
  const auto advanceOfM = [](const QRawFont& f) {
    // Glyph indexes belong to one font file, so the index of M is looked up in each font.
    const QList<quint32> glyphs = f.glyphIndexesForString(QStringLiteral("M"));
    return f.advancesForGlyphIndexes(glyphs).front().x();
  };
  // Matching the bold file and differing from the book file rules out a face that merely reports
  // the style name Bold.
  EXPECT_DOUBLE_EQ(advanceOfM(raw), advanceOfM(boldFile));
  EXPECT_NE(advanceOfM(raw), advanceOfM(bookFile));
}

TEST(FontLookup, SystemFontFiles) {
  EXPECT_TRUE(vl::isSystemFontFile(vltest::dejaVuSansPath()));
  const std::vector<std::string> names = vl::systemFontFileNames();
  // The binary search relies on the sorted order that the next line checks.
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "DejaVuSans.ttf"));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

  // A font the user keeps in the home folder is not the system's.
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  const std::string personal = std::string(home) + "/.local/share/fonts";
  fs::create_directories(personal);
  const std::string path = writeUninstalledFont(personal);
  EXPECT_FALSE(vl::isSystemFontFile(path));
  EXPECT_FALSE(vl::isSystemFontFile("/tmp/elsewhere.ttf"));
  // Removes the font from the user's real font folder, where other programs could pick it up. The
  // checks above are EXPECTs, which carry on after a failure, so this line is still reached.
  fs::remove(path);
}

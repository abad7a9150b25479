/*
 * Checks the string helpers that make unique names, take template identifiers apart, classify
 * paths and work on files. The copy names are tested twice: against fixed answers, and by
 * comparing the stateful UniqueCopyNames with a plain search that tries one candidate after
 * another. File tests work below the sandbox root and create what they need first, because several
 * helpers answer according to what is on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Support/TestEnvironment.h"
#include "VelloraStringAdditions.h"

namespace S = VelloraStringAdditions;

namespace {

std::string makeFolder(const std::string& name) {
  std::string path = vltest::sandboxRoot() + "/" + name;
  // mkpath creates missing parents as well and also succeeds when the folder is already there.
  QDir().mkpath(QString::fromStdString(path));
  return path;
}

void touch(const std::string& path) {
  QFile f(QString::fromStdString(path));
  // A fatal assertion needs a function returning void. On failure it leaves just this helper, and
  // the calling test goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

TEST(VelloraStringAdditionsTest, UniqueNamesFromExistingNames) {
  struct Case {
    std::string name;
    std::vector<std::string> taken;
    std::string expected;
  };
  // A trailing number is counted up in front of the extension, so "Layer 3.png" skips the taken 4
  // and becomes 5. "03" does not count as a number because of its leading zero, and " 1" is added
  // after it.
  const Case cases[] = {
      {"Layer", {"Layer"}, "Layer 1"},
      {"Layer", {"Other"}, "Layer"},
      {"Layer 3.png", {"Layer 3.png", "Layer 4.png"}, "Layer 5.png"},
      {"Layer 03", {"Layer 03"}, "Layer 03 1"},
      {"Layer", {"Layer", "Layer 1", "Layer 2"}, "Layer 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(S::generateUniqueNameWithExistsNames(c.name, c.taken), c.expected) << c.name;
}

TEST(VelloraStringAdditionsTest, UniqueNamesForCopies) {
  struct Case {
    std::string name;
    std::vector<std::string> taken;
    std::string expected;
  };
  // Here a number is counted up only when it follows the word "copy": "Title copy 4" becomes
  // "Title copy 5", while "Title 3" becomes "Title 3 copy". A name that is not taken comes back
  // unchanged.
  const Case cases[] = {
      {"Title", {"Title"}, "Title copy"},
      {"Title", {"Title", "Title copy"}, "Title copy 1"},
      {"Title", {"Title", "Title copy", "Title copy 1"}, "Title copy 2"},
      {"Title copy", {"Title copy"}, "Title copy 1"},
      {"Title copy 4", {"Title copy 4"}, "Title copy 5"},
      {"Title 3", {"Title 3"}, "Title 3 copy"},
      {"Free", {}, "Free"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S::generateUniqueNameForCopyWithExistsNames(c.name, c.taken), c.expected) << c.name;
}

// The candidates tried one by one against the whole list, as the copy names
// were always made: the reference the run of names must match.
std::string copyNameByScanning(const std::string& name, const std::vector<std::string>& existing) {
  auto taken = [&](const std::string& s) { return std::find(existing.begin(), existing.end(), s) != existing.end(); };
  if (!taken(name)) return name;
  std::vector<std::string> words;
  size_t start = 0;
  // Splitting at every single blank turns a double blank into an empty word, so joining the words
  // again restores the name exactly.
  for (size_t blank; (blank = name.find(' ', start)) != std::string::npos; start = blank + 1)
    words.push_back(name.substr(start, blank - start));
  words.push_back(name.substr(start));
  // A word is a number if printing its value gives the same text: "-2" is one, "07" prints as "7"
  // and is not.
  auto isNumber = [](const std::string& w) { return !w.empty() && std::to_string(std::strtoll(w.c_str(), nullptr, 10)) == w; };
  auto bump = [&] { words.back() = std::to_string(std::strtoll(words.back().c_str(), nullptr, 10) + 1); };
  auto joined = [&] {
    std::string out = words[0];
    for (size_t i = 1; i < words.size(); ++i) out += " " + words[i];
    return out;
  };
  // The order of these cases matters: a number after "copy" is raised, a bare "copy" gets its
  // first number, and any other name gets the word itself. From here on the last word is either
  // "copy" or a number, which the loop below relies on.
  if (words.size() >= 2 && isNumber(words.back()) && words[words.size() - 2] == "copy") bump();
  else if (words.back() == "copy") words.push_back("1");
  else words.push_back("copy");
  // With "N copy -2" and "N copy -1" taken, "N copy -2" is first raised to -1 and then to 0, which
  // is free.
  while (taken(joined())) {
    if (words.back() == "copy") words.push_back("1");
    else bump();
  }
  return joined();
}

TEST(VelloraStringAdditionsTest, RunsOfCopyNamesMatchOneByOneScanning) {
  struct Case {
    const char* what;
    std::vector<std::string> existing;
    std::vector<std::string> pasted;
  };
  const Case cases[] = {
      {"the same title again and again", {"Layer"}, {"Layer", "Layer", "Layer", "Layer", "Layer"}},
      {"numbered copies among the titles",
       {"Title", "Title copy", "Title copy 2", "Title copy 3", "Title copy 7"},
       {"Title", "Title copy", "Title copy 1", "Title copy 2", "Title", "Title copy 6", "Title copy 6", "Title"}},
      {"a name ending in the copy word", {"A copy", "A copy 1"}, {"A copy", "A copy", "A", "A", "A copy 1"}},
      {"names that are free, and blanks kept", {"B", " B", "B  copy"}, {"C", "C", " B", " B", "B  copy", "B ", "B "}},
      {"negative and leading-zero numbers", {"N copy -2", "N copy 07", "N copy -1"}, {"N copy -2", "N copy 07", "N copy 07"}},
      {"empty names", {""}, {"", "", " copy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S::UniqueCopyNames run(c.existing);
    std::vector<std::string> titles = c.existing;
    for (const std::string& name : c.pasted) {
      const std::string expected = copyNameByScanning(name, titles);
      EXPECT_EQ(run.take(name), expected) << name;
      // The run remembers the names it has handed out, so the reference list must grow by the same
      // name or the two would drift apart.
      titles.push_back(expected);
    }
  }
}

TEST(VelloraStringAdditionsTest, RunsOfCopyNamesCostOneLookUpOrSoPerName) {
  const size_t n = 4000;
  // n layers of one title: each answer starts where the last one ended.
  S::UniqueCopyNames same({"Layer"});
  for (size_t i = 0; i < n; ++i) same.take("Layer");
  // The first of the 4000 calls gave "Layer copy" without a number and the last gave "Layer copy
  // 3999", so 4000 is next.
  EXPECT_EQ(same.take("Layer"), "Layer copy " + std::to_string(n));
  // Starting from the first candidate on each call would take about 8 million look-ups, against
  // the 16000 allowed here.
  EXPECT_LE(same.lookups(), 4 * n);
  // Numbered titles that all run into the same numbers.
  std::vector<std::string> existing;
  for (size_t i = 0; i < n; ++i) existing.push_back("T copy " + std::to_string(i));
  S::UniqueCopyNames numbered(existing);
  // The numbers 0 to 3999 are taken at the start, so the first name already has to jump to 4000,
  // and each later one lands one higher. Walking through the taken numbers every time would break
  // the bound below.
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(numbered.take(existing[i]), "T copy " + std::to_string(n + i));
  EXPECT_LE(numbered.lookups(), 4 * n);
}

TEST(VelloraStringAdditionsTest, UniqueFileNamesSkipExistingFiles) {
  std::string folder = makeFolder("unique");
  for (int i = 1; i <= 4; ++i) touch(folder + "/Ball 00" + std::to_string(i) + ".xml");
  // A number is added even though "Ball.xml" itself does not exist. It has three digits here, and
  // five in the indexed form below.
  EXPECT_EQ(S::generateUniqueFileName(folder + "/Ball.xml"), folder + "/Ball 005.xml");

  touch(folder + "/Shape 00007.png");
  touch(folder + "/Shape 00008.png");
  long used = 0;
  // The search begins at the given index: 7 and 8 are on disk, so 9 is used and also reported
  // through the last argument.
  EXPECT_EQ(S::nextMatchingFilenameForIndex(folder + "/Shape.png", 7, &used), folder + "/Shape 00009.png");
  EXPECT_EQ(used, 9);
  EXPECT_EQ(S::nextMatchingFilenameForIndex(folder + "/Shape.png", 2, &used), folder + "/Shape 00002.png");

  std::string longName(60, 'n');
  // The underscore and the UUID take 37 characters, so 23 of the 60 letters remain.
  std::string guid = S::generateUniqueFileNameWithGUID(folder + "/" + longName + ".png");
  std::string file = S::lastPathComponent(guid);
  EXPECT_EQ(S::deletingLastPathComponent(guid), folder);
  EXPECT_EQ(S::pathExtension(file), "png");
  // base cut so that base + "_" + UUID is no longer than the original base
  EXPECT_EQ(S::deletingPathExtension(file).size(), longName.size());
  // A base too short to make room for the UUID is kept whole, and the name grows by 37 characters.
  EXPECT_EQ(S::generateUniqueFileNameWithGUID(folder + "/a.png").size(), (folder + "/a_.png").size() + 36);
}

TEST(VelloraStringAdditionsTest, TemplateSetIdentifiers) {
  EXPECT_TRUE(S::isSetId("com.quenmark.Marrow.set.Retro"));
  // A set identifier needs exactly one part after "set": none is too few, and two make it a
  // product identifier.
  EXPECT_FALSE(S::isSetId("com.quenmark.Marrow.set"));
  EXPECT_FALSE(S::isSetId("com.quenmark.Marrow.set.Retro.Sun"));
  EXPECT_EQ(S::setID2Folder("com.quenmark.Marrow.set.Retro"), "Retro");
  // A string that is not a set identifier raises an exception, so callers have to check with
  // isSetId or be ready to catch it.
  EXPECT_THROW(S::setID2Folder("Retro"), std::invalid_argument);
  EXPECT_EQ(S::folder2setID("Retro"), "com.quenmark.Marrow.set.Retro");
  // The answer is the second of the parts between dots, whatever it is, so "Sun.vel3" gives
  // "vel3". Without a dot the whole name is returned.
  EXPECT_EQ(S::file2DesignID("set.Sun.vel3"), "Sun");
  EXPECT_EQ(S::file2DesignID("Sun.vel3"), "vel3");
  EXPECT_EQ(S::file2DesignID("Sun"), "Sun");
  EXPECT_EQ(S::designIDFromProductId("com.quenmark.Marrow.set.Retro.Sun"), "Sun");
  // An identifier that ends with the set has no design part, and the empty optional says so.
  EXPECT_EQ(S::designIDFromProductId("com.quenmark.Marrow.set.Retro"), std::nullopt);
  EXPECT_EQ(S::setIDFromProductId("com.quenmark.Marrow.set.Retro"), "com.quenmark.Marrow.set.Retro");
  EXPECT_EQ(S::setIDFromProductId("com.quenmark.Marrow.set.Retro.Sun"), "com.quenmark.Marrow.set.Retro");
  EXPECT_EQ(S::designIDToProductIdForSet("Sun", "com.quenmark.Marrow.set.Retro"), "com.quenmark.Marrow.set.Retro.Sun");
}

TEST(VelloraStringAdditionsTest, PathsAndImageTypes) {
  struct Case {
    const char* path;
    bool image, pdf, eps;
  };
  // The extension is compared without regard to case. PDF and EPS files count as images too, so
  // the narrower checks are needed to tell them apart.
  const Case cases[] = {{"/a/b.PNG", true, false, false}, {"/a/b.svg", true, false, false},
                        {"/a/b.ai", true, false, false},  {"/a/b.pdf", true, true, false},
                        {"/a/b.eps", true, false, true},  {"/a/b.txt", false, false, false},
                        {"/a/b", false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(S::hasImageExtention(c.path), c.image) << c.path;
    EXPECT_EQ(S::hasPDFExtention(c.path), c.pdf) << c.path;
    EXPECT_EQ(S::hasEPSExtention(c.path), c.eps) << c.path;
  }
  EXPECT_EQ(S::pointValue("{12.5, -3}"), (vl::Point{12.5, -3}));
  EXPECT_EQ(S::stringAddPrefix("b", "a"), "ab");
  // The folder already ends in a slash, and no second one may appear.
  EXPECT_EQ(S::stringAddPrefixAsPathComponent("b.png", "/x/"), "/x/b.png");

  std::string folder = makeFolder("images");
  EXPECT_EQ(S::firstImagePathInFolder(folder), std::nullopt);
  touch(folder + "/notes.txt");
  touch(folder + "/b.jpg");
  touch(folder + "/a.png");
  // "b.jpg" was created first, so the answer follows the order of names, not of creation, and the
  // text file is passed over.
  EXPECT_EQ(S::firstImagePathInFolder(folder), folder + "/a.png");
  EXPECT_TRUE(S::isFolder(folder));
  EXPECT_FALSE(S::isFolder(folder + "/a.png"));
  EXPECT_TRUE(S::existFile(folder + "/a.png"));
  EXPECT_TRUE(S::isImageFile(folder + "/b.jpg"));
  EXPECT_FALSE(S::isImageFile(folder + "/notes.txt"));
  // The extension alone is not enough here: the file must exist, unlike for hasImageExtention,
  // which looks at the path text.
  EXPECT_FALSE(S::isImageFile(folder + "/missing.png"));
}

TEST(VelloraStringAdditionsTest, DirectoriesAndTrash) {
  std::string deep = vltest::sandboxRoot() + "/made/one/two";
  // Missing parents are created on the way. The mode is octal and gives access to the owner alone.
  EXPECT_TRUE(S::createDirectoriesWithAttributes(deep, 0700));
  EXPECT_TRUE(S::isFolder(deep));
  EXPECT_TRUE(S::createDirectoriesWithAttributes(""));
  touch(vltest::sandboxRoot() + "/made/file");
  // "file" is a regular file, so no folder can be made below it, and the call reports this by its
  // result.
  EXPECT_FALSE(S::createDirectoriesWithAttributes(vltest::sandboxRoot() + "/made/file/sub"));

  std::string victim = vltest::sandboxRoot() + "/made/victim.txt";
  touch(victim);
  auto landed = S::moveFileToUserTrash(victim);
  ASSERT_TRUE(landed);
  EXPECT_FALSE(S::existFile(victim));
  // The returned path is where the file ended up, which callers need because its name in the trash
  // may differ.
  EXPECT_TRUE(S::existFile(*landed));
  vl::LogCapture log;
  // The file has already been moved away, so this second attempt fails. The log capture is set up
  // before it, or the message would be missed.
  EXPECT_FALSE(S::moveFileToUserTrash(victim));
  EXPECT_TRUE(log.contains("Move operation did not succeed!"));
}

TEST(VelloraStringAdditionsTest, Sha256Digest) {
  EXPECT_EQ(S::hash256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The digest is written as 64 lower-case hexadecimal digits, four bits each, so a stored digest
  // in upper case would not compare equal.
  EXPECT_EQ(S::hash256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace

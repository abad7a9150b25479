/*
 * Feeds the strings-table parser literal texts first and files on disk after. Well-formed text
 * must give a table whose lookups match, while broken text must give no table plus an error naming
 * the line or the fault. The file cases write one text in four encodings and expect the same UTF-8
 * value back from each. Failures with no error string to fill are counted through a log capture.
 */
#include "Platform/Foundation/StringsTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "Platform/Foundation/Log.h"

using vl::StringsTable;

TEST(StringsTableTest, ParsesEntriesCommentsAndEscapes) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  };
  // Rows with a twist: \101 is octal 65, "A", and \60 is 48, "0". A surrogate pair joins into one
  // four-byte UTF-8 character, but a lone high half becomes U+FFFD and the x after it survives. A
  // repeated key keeps its last value. The UTF-8 literal is split before "en" because a hex escape
  // would swallow the e as another digit.
  const std::vector<Case> cases = {
      {R"("Text Layer" = "Text Layer";)", "Text Layer", "Text Layer"},
      {"/* a comment */\n\"Close\" = \"Schlie\xC3\x9F" "en\"; // trailing", "Close", "Schlie\xC3\x9F" "en"},
      {R"("q" = "say \"hi\"\n\ttab\\";)", "q", "say \"hi\"\n\ttab\\"},
      {R"("u" = "\U00e9\u20AC";)", "u", "\xC3\xA9\xE2\x82\xAC"},
      {R"("pair" = "\UD83D\UDE00";)", "pair", "\xF0\x9F\x98\x80"},
      {R"("lone" = "\UD83Dx";)", "lone", "\xEF\xBF\xBDx"},
      {R"("oct" = "\101\60";)", "oct", "A0"},
      {"bare_key = bare.value-1;", "bare_key", "bare.value-1"},
      {R"("self";)", "self", "self"},
      {"\"a\"=\"1\";\"a\"=\"2\";", "a", "2"},
      {"\"k\"\n  =\n  \"multi\nline\"  ;", "k", "multi\nline"},
      {R"("empty" = "";)", "empty", ""},
  };
  for (const Case& c : cases) {
    auto table = StringsTable::parse(c.text);
    ASSERT_TRUE(table.has_value()) << c.text;
    // Checked apart from the value, since lookup gives "" for an absent key too and the "empty"
    // row could otherwise pass without its entry.
    EXPECT_TRUE(table->contains(c.key)) << c.text;
    EXPECT_EQ(table->lookup(c.key), c.value) << c.text;
  }
  auto several = StringsTable::parse("\"a\" = \"1\";\n// x\n\"b\" = \"2\";\n");
  ASSERT_TRUE(several);
  EXPECT_EQ(several->entries().size(), 2u);
  EXPECT_EQ(several->lookup("missing"), "");
  EXPECT_FALSE(several->contains("missing"));
  auto empty = StringsTable::parse("  /* only a comment */ \n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries().empty());
}

TEST(StringsTableTest, RejectsBrokenText) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"("a" = "1")", "line 1"},                // missing semicolon
      {"\"a\" = \"1\";\n\"b\" = \"unterminated;", "line 2"},
      {"\"a\" \"1\";", "line 1"},                  // missing '='
      {"/* never closed", "comment"},
      {"\"a\" = ;", "line 1"},
      {R"("a" = "\Uzz";)", "escape"},
  };
  for (const auto& [text, fragment] : cases) {
    std::string error;
    EXPECT_FALSE(StringsTable::parse(text, &error).has_value()) << text;
    EXPECT_NE(error.find(fragment), std::string::npos) << text << " -> " << error;
  }
  // With no error string passed, the failure appears as exactly one log line.
  vl::LogCapture log;
  EXPECT_FALSE(StringsTable::parse("\"x\" = ").has_value());
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(StringsTableTest, ReadsFilesInEveryEncoding) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString text = QStringLiteral("/* c */\n\"Close\" = \"Fermer \u00e9\u20ac\";\n");
  auto write = [&](const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return dir.filePath(name).toStdString();
  };
  // Builds the byte order mark and the code units by hand: U+20AC becomes AC 20 in little-endian
  // order and 20 AC in big-endian.
  auto utf16 = [&](bool little) {
    QByteArray out = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (QChar c : text) {
      char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
      out.append(little ? lo : hi);
      out.append(little ? hi : lo);
    }
    return out;
  };
  const std::vector<std::string> paths = {
      write("plain.strings", text.toUtf8()),
      write("bom.strings", QByteArray("\xEF\xBB\xBF") + text.toUtf8()),
      write("le.strings", utf16(true)),
      write("be.strings", utf16(false)),
  };
  for (const auto& path : paths) {
    auto table = StringsTable::readFromFile(path);
    ASSERT_TRUE(table.has_value()) << path;
    EXPECT_EQ(table->lookup("Close"), "Fermer \xC3\xA9\xE2\x82\xAC") << path;
  }

  vl::LogCapture log;
  // E9 opens a three-byte UTF-8 sequence, but a quote follows, so the bytes are not valid UTF-8.
  EXPECT_FALSE(StringsTable::readFromFile(write("latin1.strings", QByteArray("\"a\" = \"\xE9\";"))));
  // One byte after the mark is only half a UTF-16 unit.
  EXPECT_FALSE(StringsTable::readFromFile(write("odd.strings", QByteArray("\xFF\xFE\x22", 3))));
  EXPECT_FALSE(StringsTable::readFromFile(dir.filePath("missing.strings").toStdString()));
  EXPECT_EQ(log.lines().size(), 3u);
  EXPECT_TRUE(log.contains("missing.strings"));
}

#include <gtest/gtest.h>

#include <QByteArray>

#include <random>

#include "Base64/NSDataBase64.h"

namespace {

vl::Data bytesOf(const std::string& s) { return vl::Data(s.begin(), s.end()); }

TEST(NSDataBase64, EncodesGroupsWithPaddingAndLineBreaks) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"M", "TQ=="},
      {"Ma", "TWE="},
      {"Man", "TWFu"},
      {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(NSDataBase64::base64EncodedString(bytesOf(c.input)), c.expected);
  }
  // 48 bytes make one full line; the 49th byte starts a second one.
  const std::string text = NSDataBase64::base64EncodedString(bytesOf(std::string(49, 'x')));
  ASSERT_EQ(text.size(), 64u + 2 + 4);
  EXPECT_EQ(text.substr(0, 64), QByteArray(48, 'x').toBase64().toStdString());
  EXPECT_EQ(text.substr(64, 2), "\r\n");
  EXPECT_EQ(text.substr(66), "eA==");
  // Exactly 48 bytes: one line, no break after it.
  const std::string one = NSDataBase64::base64EncodedString(vl::Data(48, 7));
  EXPECT_EQ(one.size(), 64u);
  EXPECT_EQ(one.find('\r'), std::string::npos);
  // Without the flag nothing is broken.
  const vl::Data big(200, 1);
  EXPECT_EQ(NewBase64Encode(big.data(), big.size(), false).find('\n'), std::string::npos);
}

TEST(NSDataBase64, AgreesWithQtOnRandomDataBothWays) {
  std::mt19937 rng(42);
  for (size_t n : {1u, 2u, 3u, 47u, 48u, 49u, 95u, 96u, 97u, 1000u}) {
    SCOPED_TRACE(n);
    vl::Data d(n);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    const QByteArray q(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(n));
    std::string text = NSDataBase64::base64EncodedString(d);
    std::string joined;
    for (char c : text)
      if (c != '\r' && c != '\n') joined += c;
    EXPECT_EQ(joined, q.toBase64().toStdString());
    // Lines hold 64 characters except the last.
    size_t start = 0;
    for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2) EXPECT_EQ(pos - start, 64u);
    EXPECT_LE(text.size() - start, 64u);
    EXPECT_EQ(NSDataBase64::dataFromBase64String(text), d);
    const QByteArray decodedByQt = QByteArray::fromBase64(QByteArray::fromStdString(joined));
    EXPECT_EQ(vl::Data(decodedByQt.begin(), decodedByQt.end()), d);
  }
}

TEST(NSDataBase64, DecodingSkipsForeignCharactersAndShortGroups) {
  struct Case {
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {"TWFu", "Man"},
      {"T W\r\nF u", "Man"},        // blanks and line breaks are skipped
      {"TWE=", "Ma"},
      {"TWE", "Ma"},                // padding is optional
      {"TQ==", "M"},
      {"TQ", "M"},
      {"T", ""},                    // a single left-over character gives nothing
      {"TWFuT", "Man"},
      {"=T=W=F=u=", "Man"},         // "=" is skipped wherever it stands
      {"*TW-Fu!", "Man"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NSDataBase64::dataFromBase64String(c.text), bytesOf(c.expected));
    EXPECT_EQ(NewBase64Decode(c.text, -1), bytesOf(c.expected));
  }
  // Text beyond ASCII decodes to empty data; a length stops before a zero byte's text.
  EXPECT_TRUE(NSDataBase64::dataFromBase64String("TWFu\xc3\xa9").empty());
  EXPECT_EQ(NewBase64Decode("TWFuTWFu", 4), bytesOf("Man"));
  EXPECT_TRUE(NewBase64Decode(nullptr, 10).empty());
}

}  // namespace

/*
 * Reads an XML property list into a dictionary in two steps: the document becomes a tree of named
 * nodes, then the single dict under plist is converted recursively. A file that cannot be opened,
 * is malformed or has another number of top-level dicts gives no result, while an unreadable value
 * inside a dictionary or array is just left out. The null value is the sign for unreadable
 * throughout the conversion, so no element may convert to null on success. Merging entries into an
 * existing dictionary is a separate helper.
 */
#include "NSMutableDictionarySafe.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrl>
#include <QXmlStreamReader>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Base64/NSDataBase64.h"
#include "Platform/Foundation/Log.h"

namespace NSMutableDictionarySafe {
namespace {

// Conversion and destruction of the tree both recurse once per level, so this also bounds the
// stack they use.
constexpr int kMaxDepth = 512;

// An element of the parsed document: its name, its own text and its child elements.
struct Node {
  std::string name;
  std::string text;
  // Children are held by pointer so that their addresses stay put when the vector grows; the
  // parser keeps raw pointers to the elements still open.
  std::vector<std::unique_ptr<Node>> children;
};

// Parses the whole document into a tree of elements; nullptr and *error on failure.
std::unique_ptr<Node> parseDocument(const QByteArray& bytes, std::string* error) {
  QXmlStreamReader xml(bytes);
  auto document = std::make_unique<Node>();
  // The bottom entry is a nameless node for the document itself. The stack size therefore equals
  // the depth of the element being opened: 512 levels pass and the 513th is refused.
  std::vector<Node*> stack{document.get()};
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement: {
        if (static_cast<int>(stack.size()) > kMaxDepth) {
          *error = "the document is nested too deeply";
          return nullptr;
        }
        auto node = std::make_unique<Node>();
        node->name = xml.name().toString().toStdString();
        Node* raw = node.get();
        stack.back()->children.push_back(std::move(node));
        stack.push_back(raw);
        break;
      }
      // The reader reports an unmatched end tag as an error and not as an end element, so the
      // document node is not popped.
      case QXmlStreamReader::EndElement: stack.pop_back(); break;
      // Text can arrive in several parts, as around a CDATA section or a child element, so it is
      // appended.
      case QXmlStreamReader::Characters: stack.back()->text += xml.text().toString().toStdString(); break;
      default: break;
    }
  }
  // An error also ends the loop, so it has to be told apart from a normal end here; the partly
  // built tree is then discarded.
  if (xml.hasError()) {
    *error = QStringLiteral("%1 (line %2, column %3)")
                 .arg(xml.errorString())
                 .arg(xml.lineNumber())
                 .arg(xml.columnNumber())
                 .toStdString();
    return nullptr;
  }
  return document;
}

std::string trimmedStart(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

// The leading integer of the text, as string-to-number reading does: 0 without one.
int64_t integerOfText(const std::string& text) {
  std::string s = trimmedStart(text);
  // from_chars accepts a minus sign but neither leading space nor a plus, so both are removed
  // first: " +42abc" gives 42.
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  int64_t v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // A number too large for 64 bits is held at the nearest limit, with the sign deciding which one.
  if (res.ec == std::errc::result_out_of_range) return !s.empty() && s[0] == '-' ? INT64_MIN : INT64_MAX;
  return res.ec == std::errc() ? v : 0;
}

double realOfText(const std::string& text) {
  std::string s = trimmedStart(text);
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  double v = 0;
  // from_chars reads a point as the decimal sign whatever the locale, which strtod would not.
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  return res.ec == std::errc() ? v : 0;
}

// "YYYY-MM-DD HH:MM:SS +HHMM"; nothing for any other form.
std::optional<vl::Date> dateOfText(const std::string& text) {
  // The %n does not count towards the nine fields; it records how far reading got, so that
  // trailing text can be refused.
  int year, month, day, hour, minute, second, offH, offM, used = 0;
  char sign;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %c%2d%2d%n", &year, &month, &day, &hour, &minute, &second,
                  &sign, &offH, &offM, &used) != 9 ||
      static_cast<size_t>(used) != text.size() || (sign != '+' && sign != '-') || offM > 59)
    return std::nullopt;
  QDate date(year, month, day);
  QTime time(hour, minute, second);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  // The sign applies to hours and minutes together: "-0330" gives -(3 * 3600 + 30 * 60) = -12600
  // seconds.
  const int offset = (sign == '-' ? -1 : 1) * (offH * 3600 + offM * 60);
  QDateTime dt(date, time, QTimeZone(offset));
  if (!dt.isValid()) return std::nullopt;
  return vl::Date::fromUnixTime(static_cast<double>(dt.toSecsSinceEpoch()));
}

// Declared ahead because dictionaries and values read each other.
vl::Value readValue(const Node& node);

vl::Dictionary readDictionary(const Node& node) {
  vl::Dictionary out;
  if (node.children.size() <= 1) return out;
  // Children are taken in pairs, and a bad pair is skipped as a whole. An odd last child is
  // ignored, and when a key is repeated the later value wins.
  for (size_t i = 0; i + 1 < node.children.size(); i += 2) {
    const Node& first = *node.children[i];
    const Node& second = *node.children[i + 1];
    if (first.name != "key") {
      vl::logMessage("Dictionary key is not found: %s", first.name.c_str());
      continue;
    }
    vl::Value v = readValue(second);
    if (v.isNull()) {
      vl::logMessage("Could not read value of type %s for key %s", second.name.c_str(), first.text.c_str());
      continue;
    }
    out[first.text] = std::move(v);
  }
  return out;
}

vl::Value readValue(const Node& node) {
  const std::string& n = node.name;
  if (n == "array") {
    vl::Array items;
    for (const auto& child : node.children) {
      vl::Value v = readValue(*child);
      // Unreadable items are dropped without a gap, so the items after them move up by one index.
      if (!v.isNull()) items.push_back(std::move(v));
    }
    return vl::Value(std::move(items));
  }
  if (n == "dict") return vl::Value(readDictionary(node));
  if (n == "string") return vl::Value(node.text);
  if (n == "data") return vl::Value(NSDataBase64::dataFromBase64String(node.text));
  if (n == "date") {
    auto d = dateOfText(node.text);
    // A date in any other form becomes null, and its entry is left out by the caller.
    return d ? vl::Value(*d) : vl::Value();
  }
  if (n == "true") return vl::Value(true);
  if (n == "false") return vl::Value(false);
  if (n == "integer") return vl::Value(static_cast<long long>(integerOfText(node.text)));
  if (n == "real") return vl::Value(realOfText(node.text));
  return vl::Value();
}

}  // namespace

std::optional<vl::Dictionary> initSafeWithContentsOfURL(const std::string& url) {
  const QString given = QString::fromStdString(url);
  const QUrl parsed(given);
  // Accepts a file URL as well as a plain path; text that is not a file URL is opened as it
  // stands.
  const QString path = parsed.isLocalFile() ? parsed.toLocalFile() : given;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    vl::logMessage("%s", ("cannot open " + url + ": " + file.errorString().toStdString()).c_str());
    return std::nullopt;
  }
  std::string error;
  std::unique_ptr<Node> document = parseDocument(file.readAll(), &error);
  if (!document) {
    vl::logMessage("%s", error.c_str());
    return std::nullopt;
  }
  // The nodes of "/plist/dict".
  std::vector<const Node*> selected;
  for (const auto& root : document->children)
    if (root->name == "plist")
      for (const auto& child : root->children)
        if (child->name == "dict") selected.push_back(child.get());
  // Both none and several are refused, so there is no guessing which dictionary was meant.
  if (selected.size() != 1) {
    vl::logMessage("Malformed plist at  %s. It has %d top level dictionaries.", url.c_str(),
                   static_cast<int>(selected.size()));
    return std::nullopt;
  }
  // The selected pointer refers into the document tree, which has to live until the conversion has
  // finished.
  return readDictionary(*selected.front());
}

std::optional<vl::Dictionary> initSafeWithContentsOfFile(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return initSafeWithContentsOfURL(QUrl::fromLocalFile(QString::fromStdString(*path)).toString().toStdString());
}

// Entries in the argument replace those with the same key; an argument of another type leaves the
// receiver unchanged.
void addEntriesFromDictionary(vl::Dictionary& receiver, const vl::Value& argument) {
  if (!argument.isDictionary()) return;
  for (const auto& [key, value] : argument.dictionaryValue()) receiver[key] = value;
}

}  // namespace NSMutableDictionarySafe

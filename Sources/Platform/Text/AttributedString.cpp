/*
 * Keeps attribute runs in step with a UTF-8 text whose positions count UTF-16 units. Both
 * setAttributes and append join touching runs with equal attributes; equality compares the run
 * lists, so split runs would make strings that look alike differ.
 */
#include "Platform/Text/AttributedString.h"

#include <QString>
#include <algorithm>

namespace vl {

namespace {
// Bytes and units differ: an accented "é" is 2 bytes but 1 unit, an emoji beyond the basic plane 4
// bytes and 2 units.
size_t utf16Length(const std::string& s) { return static_cast<size_t>(QString::fromStdString(s).size()); }
}  // namespace

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : text_(std::move(text)), length_(utf16Length(text_)) {
  // Empty text gets no run, so its attributes are dropped.
  if (length_ > 0) runs_.push_back({Range{0, length_}, std::move(attributes)});
}

void AttributedString::setAttributes(const TextAttributes& attributes, Range range) {
  const uint64_t begin = std::min<uint64_t>(range.location, length_);
  const uint64_t end = std::min<uint64_t>(range.max(), length_);
  if (begin >= end) return;
  std::vector<AttributeRun> out;
  for (const AttributeRun& r : runs_) {
    if (r.range.max() <= begin || r.range.location >= end) {
      out.push_back(r);
      continue;
    }
    // What sticks out on either side keeps its old attributes: setting 3 to 6 within a run 0 to 10
    // leaves 0 to 3 and 6 to 10.
    if (r.range.location < begin) out.push_back({Range{r.range.location, begin - r.range.location}, r.attributes});
    if (r.range.max() > end) out.push_back({Range{end, r.range.max() - end}, r.attributes});
  }
  out.push_back({Range{begin, end - begin}, attributes});
  // The new run was added last and must move into place before neighbours can be compared.
  std::sort(out.begin(), out.end(), [](const AttributeRun& a, const AttributeRun& b) {
    return a.range.location < b.range.location;
  });
  // Merge neighbours with equal attributes.
  runs_.clear();
  for (AttributeRun& r : out) {
    if (!runs_.empty() && runs_.back().attributes == r.attributes && runs_.back().range.max() == r.range.location)
      runs_.back().range.length += r.range.length;
    else
      runs_.push_back(std::move(r));
  }
}

TextAttributes AttributedString::attributesAtIndex(size_t index) const {
  for (const AttributeRun& r : runs_)
    if (index >= r.range.location && index < r.range.max()) return r.attributes;
  return {};
}

void AttributedString::append(const AttributedString& other) {
  // Taken before length_ grows, since it is where the added runs begin.
  const size_t offset = length_;
  text_ += other.text_;
  length_ += other.length_;
  for (AttributeRun r : other.runs_) {
    r.range.location += offset;
    if (!runs_.empty() && runs_.back().attributes == r.attributes && runs_.back().range.max() == r.range.location)
      runs_.back().range.length += r.range.length;
    else
      runs_.push_back(std::move(r));
  }
}

}  // namespace vl

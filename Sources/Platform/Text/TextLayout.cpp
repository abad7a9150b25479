/*
 * Turns attributed text into glyph outlines. layoutGlyphOutlines splits the text into paragraphs
 * and resolves all fonts on the calling thread, then hands the work to LayoutThread and waits
 * while layOut runs there. layOut breaks the paragraphs into lines from the top down and, once the
 * bottom of the text is known, turns the glyph positions into y-up coordinates. Fonts come from
 * fontForDescriptor, which registers a descriptor's file at most once per path through a
 * mutex-guarded map. measureText is the same layout in a very large container.
 */
#include "Platform/Text/TextLayout.h"

#include "Platform/Text/FontLookup.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "Platform/Foundation/Log.h"

namespace vl {

namespace {

// Guards fontFiles(), which maps a path to the first family Qt reported for it.
std::mutex gFontFilesMutex;
std::map<std::string, std::string>& fontFiles() {
  static std::map<std::string, std::string> files;
  return files;
}

// A paint device of 72 dots per inch, so that one point is one layout unit.
QImage pointDevice() {
  QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
  // 72 / 0.0254 is 2834.6 and rounds to 2835 dots per metre, or 72.009 dots per inch. Only the
  // resolution of this one-pixel image matters; nothing is drawn on it.
  const int dpm = static_cast<int>(std::lround(72.0 / 0.0254));
  img.setDotsPerMeterX(dpm);
  img.setDotsPerMeterY(dpm);
  return img;
}

Qt::Alignment toQt(TextAlignment a) {
  switch (a) {
    case TextAlignment::Right: return Qt::AlignRight;
    case TextAlignment::Center: return Qt::AlignHCenter;
    case TextAlignment::Justified: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
  }
}

QFont fontForAttributes(const TextAttributes& a) {
  QFont f = fontForDescriptor(a.font ? *a.font : defaultFontDescriptor());
  if (a.kerning) {
    // Zero turns the font's pair kerning off. Other values leave it on, and layOut adds them as
    // spacing between glyphs.
    if (*a.kerning == 0)
      f.setKerning(false);
  }
  return f;
}

// Appends a Qt path (y down, origin at the glyph's baseline) mapped by (x, y) -> (ox + x, oy - y).
void appendQtPath(BezierPath& out, const QPainterPath& qp, double ox, double oy) {
  // With the baseline at (10, 20), a Qt point (3, -5) above it becomes (13, 25).
  auto map = [&](const QPainterPath::Element& e) { return Point{ox + e.x, oy - e.y}; };
  // QPainterPath has no close element, so each contour is closed when the next one starts and the
  // last one after the loop. The flag keeps an empty path, such as that of a space, from being
  // closed.
  bool open = false;
  for (int i = 0; i < qp.elementCount(); ++i) {
    const QPainterPath::Element& e = qp.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        if (open) out.closePath();
        out.moveTo(map(e));
        open = true;
        break;
      case QPainterPath::LineToElement:
        out.lineTo(map(e));
        break;
      case QPainterPath::CurveToElement:
        if (i + 2 < qp.elementCount()) {
          // Qt stores a cubic as three elements: first control point, second control point, end.
          // BezierPath takes the end first. The index then skips the two data elements, so a curve
          // at 4 continues at 7.
          out.curveTo(map(qp.elementAt(i + 2)), map(e), map(qp.elementAt(i + 1)));
          i += 2;
        }
        break;
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  if (open) out.closePath();
}

struct Paragraph {
  int start = 0;  // UTF-16 index in the whole text
  QString text;
};

// The loop runs one step past the end, so there is at least one paragraph, and a final break
// yields an empty last one. "a\r\nb" gives {0, "a"} and {3, "b"}: the pair counts as one break but
// both units count in start. "a\n" gives {0, "a"} and {2, ""}, whose start equals the length of
// the text.
std::vector<Paragraph> splitParagraphs(const QString& s) {
  std::vector<Paragraph> out;
  int start = 0;
  for (int i = 0; i <= s.size(); ++i) {
    const bool end = i == s.size();
    const QChar c = end ? QChar() : s.at(i);
    if (end || c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) {
      out.push_back({start, s.mid(start, i - start)});
      if (!end && c == u'\r' && i + 1 < s.size() && s.at(i + 1) == u'\n') ++i;
      start = i + 1;
    }
  }
  return out;
}

// A line found again by number in its layout. The pointer is borrowed, so the layout must outlive
// the entry; layOut keeps its layouts until it returns.
struct PlacedLine {
  QTextLayout* layout;
  int lineIndex;
  TextAlignment alignment;
};

}  // namespace

std::string registerFontFile(const std::string& path) {
  // Held through the registration, so that two threads asking for one path register it once.
  // registerApplicationFont takes the registry's mutex inside this one; that order must stay the
  // same everywhere.
  std::lock_guard<std::mutex> lock(gFontFilesMutex);
  auto it = fontFiles().find(path);
  if (it != fontFiles().end()) return it->second;
  std::string family;
  const int id = registerApplicationFont(path);
  if (id >= 0) {
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) family = families.front().toStdString();
  }
  // Failures are not stored, so the next call for the path tries again.
  if (!family.empty()) fontFiles()[path] = family;
  return family;
}

FontDescriptor defaultFontDescriptor() {
  FontDescriptor d;
  d.family = "Helvetica";
  d.size = 12;
  return d;
}

// Looks for a family in a fixed order, each step only when those before found none: the font file,
// the exact PostScript name, the descriptor's family, the first part of the PostScript name, the
// default family.
QFont fontForDescriptor(const FontDescriptor& d) {
  QFont f;
  std::string family;
  QString style;
  if (!d.file.empty()) {
    const std::string registered = registerFontFile(d.file);
    if (!registered.empty()) {
      family = registered;
      // The raw font is opened only to read its style name; its size of 12 does not reach the
      // result.
      const QRawFont raw(QString::fromStdString(d.file), 12);
      if (raw.isValid()) style = raw.styleName();
    }
  }
  if (family.empty() && !d.postScriptName.empty()) {
    // The exact face: installed, else registered by the program (carried or downloaded).
    std::optional<FontFace> face = installedFontWithPostScriptName(d.postScriptName);
    if (!face) face = registeredFontWithPostScriptName(d.postScriptName);
    if (face && !face->family.empty()) {
      family = face->family;
      style = QString::fromStdString(face->style);
    }
  }
  if (family.empty()) family = d.family;
  if (family.empty() && !d.postScriptName.empty()) {
    // Not found: a PostScript name without its style suffix usually names a family.
    family = d.postScriptName.substr(0, d.postScriptName.find('-'));
    // "Foo-BoldItalic" gives the family "Foo" with bold and italic set. A name without a hyphen is
    // taken whole, since substr accepts npos as a length.
    if (d.postScriptName.find("Bold") != std::string::npos) f.setBold(true);
    if (d.postScriptName.find("Italic") != std::string::npos || d.postScriptName.find("Oblique") != std::string::npos)
      f.setItalic(true);
  }
  if (family.empty()) family = defaultFontDescriptor().family;
  f.setFamily(QString::fromStdString(family));
  if (!style.isEmpty()) f.setStyleName(style);
  if (d.bold) f.setBold(true);
  if (d.italic) f.setItalic(true);
  // Zero, negative, infinite and NaN sizes become 12, because Qt needs a point size above zero.
  const double size = d.size > 0 && std::isfinite(d.size) ? d.size : 12.0;
  f.setPointSizeF(size);
  // Hinting would fit the outlines to a pixel grid, which at 72 dots per inch is as coarse as a
  // whole point.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferOutline);
  return f;
}

namespace {

// The entries match by position: paragraphFonts[p] belongs to paragraphs[p] and runFonts[r] to
// text.runs()[r]. layOut indexes them without a check.
struct ResolvedFonts {
  std::vector<Paragraph> paragraphs;
  std::vector<QFont> paragraphFonts;  // the font of each paragraph's first character
  std::vector<QFont> runFonts;        // the font of each attribute run
};

// Qt keeps one FreeType face per font file and thread, and a glyph image
// drawn at a sub-pixel offset leaves that offset on the face: outlines read
// from it afterwards move by it and round to other 1/64 steps. Layouts
// therefore run on a thread of their own that draws no glyph, so that a
// layout depends on its text and container alone, not on what the windows
// drew before nor on the thread that asks.
class LayoutThread {
 public:
  static LayoutThread& shared() {
    static LayoutThread* const thread = new LayoutThread;  // its thread ends with the application
    return *thread;
  }

  // Blocks until the job is done, so the job may refer to the caller's local variables. Callers
  // queue up and are served in order; an exception from the job is thrown again here.
  void run(const std::function<void()>& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A job that calls run again would wait for itself, and no thread may be started while the
    // application closes; both cases run the job in place. The lock is released first, because the
    // mutex is not recursive and the job may come back here.
    if (std::this_thread::get_id() == id_ || QCoreApplication::closingDown()) {
      lock.unlock();
      job();
      return;
    }
    // A thread keeps the fonts it has resolved: fonts added or removed since it
    // started ask for a new one.
    const unsigned fonts = fontsChanged_.load();
    if (thread_.joinable() && threadFonts_ != fonts) endThread(lock);
    // endThread gives up the lock while it joins, so another caller may have started the new
    // thread already; hence a second test instead of an else.
    if (!thread_.joinable()) startThread(fonts);
    Job queued;
    queued.work = &job;
    queue_.push_back(&queued);
    wake_.notify_all();
    // All callers wait on the same condition, so each checks its own job. The job lives on this
    // stack, and leaving before it is done would put a dangling pointer in the queue.
    finished_.wait(lock, [&] { return queued.done; });
    if (queued.failure) std::rethrow_exception(queued.failure);
  }

 private:
  // Written by the layout thread and read by the waiting caller. failure is set before done, and
  // done is set under the mutex, so a caller that sees done also sees failure.
  struct Job {
    const std::function<void()>* work = nullptr;
    bool done = false;
    std::exception_ptr failure;
  };

  // Needs mutex_ held. The count passed in was read before the thread starts, so a font change
  // that comes later shows as a difference in the next run.
  void startThread(unsigned fonts) {
    if (connectedTo_ != qGuiApp) {
      connectedTo_ = qGuiApp;
      // The handler takes no lock and may run on the thread that emits the signal, which is why
      // the counter is atomic.
      QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [this] { ++fontsChanged_; });
      // Runs while the application object is being destroyed, so that the layout thread is joined
      // before Qt is gone.
      qAddPostRoutine([] { shared().end(); });
    }
    threadFonts_ = fonts;
    thread_ = std::thread([this] { loop(); });
    // The new thread needs the mutex held here before it can take a job, so id_ is set before any
    // job can compare against it.
    id_ = thread_.get_id();
  }

  // Ends the thread after the job it runs; the jobs still waiting go to the next one.
  void endThread(std::unique_lock<std::mutex>& lock) {
    // Moving the thread out makes thread_ free for a successor while the old one is joined. The
    // lock must be dropped for the join, because loop needs it to see its id in ending_ and
    // return.
    std::thread old = std::move(thread_);
    const std::thread::id ending = old.get_id();
    ending_.push_back(ending);
    id_ = {};
    wake_.notify_all();
    lock.unlock();
    old.join();
    lock.lock();
    // Thread ids can be used again after a join; an id left in the list would make a later thread
    // with the same id end at once.
    ending_.erase(std::find(ending_.begin(), ending_.end(), ending));
  }

  void end() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (thread_.joinable()) endThread(lock);
    // A later application object is then connected afresh by startThread.
    connectedTo_ = nullptr;
  }

  void loop() {
    const std::thread::id me = std::this_thread::get_id();
    const auto ending = [&] { return std::find(ending_.begin(), ending_.end(), me) != ending_.end(); };
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return ending() || !queue_.empty(); });
      // Tested before the queue, so an ending thread leaves the waiting jobs to its successor.
      if (ending()) return;
      Job* job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      try {
        (*job->work)();
      } catch (...) {
        // An exception that left the thread's function would end the program, so it is carried to
        // the caller.
        job->failure = std::current_exception();
      }
      lock.lock();
      // Once done is set and the lock is released, the caller may return and its Job is gone; the
      // job must not be touched after this.
      job->done = true;
      finished_.notify_all();
    }
  }

  // Guards the members below except the atomic fontsChanged_, and the done flag of the queued
  // jobs.
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::deque<Job*> queue_;
  std::thread thread_;
  std::thread::id id_;
  // A list, because several callers can each be joining an old thread at the same time.
  std::vector<std::thread::id> ending_;
  unsigned threadFonts_ = 0;
  std::atomic<unsigned> fontsChanged_{0};
  const QGuiApplication* connectedTo_ = nullptr;
};

// Works in two passes: the first places lines and finds the bottom of the text, the second reads
// the outlines, since flipping y needs that bottom.
TextLayoutResult layOut(const AttributedString& text, const ResolvedFonts& fonts, const TextContainer& container) {
  TextLayoutResult result;
  const QImage device = pointDevice();
  const QString all = QString::fromStdString(text.string());
  // A width of 1000 with a padding of 5 leaves 990; padding wider than the container gives 0, not
  // a negative width.
  const double lineWidth = std::max(0.0, container.size.width - 2 * container.lineFragmentPadding);
  std::vector<std::unique_ptr<QTextLayout>> layouts;
  std::vector<PlacedLine> placed;
  double y = 0;
  bool full = false;
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX, bottom = 0;
  const std::vector<Paragraph>& paragraphs = fonts.paragraphs;
  for (size_t p = 0; p < paragraphs.size(); ++p) {
    const Paragraph& para = paragraphs[p];
    if (full) break;
    // The empty paragraph after a final break. A text that is a single empty paragraph does not
    // count.
    const bool extraLine = para.text.isEmpty() && paragraphs.size() > 1 && &para == &paragraphs.back();
    const TextAttributes first = text.attributesAtIndex(static_cast<size_t>(para.start));
    const ParagraphStyle style = first.paragraphStyle.value_or(ParagraphStyle{});
    auto layout = std::make_unique<QTextLayout>(para.text, fonts.paragraphFonts[p], &device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(toQt(style.alignment));
    option.setUseDesignMetrics(true);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (size_t r = 0; r < text.runs().size(); ++r) {
      const AttributeRun& run = text.runs()[r];
      // Clips the run to this paragraph and makes it relative to it. A run over 3 to 10 and a
      // paragraph from 5 to 13 give start 0 and length 5.
      const int b = std::max<int>(static_cast<int>(run.range.location), para.start);
      const int e = std::min<int>(static_cast<int>(run.range.max()), para.start + static_cast<int>(para.text.size()));
      if (b >= e) continue;
      QTextLayout::FormatRange fr;
      fr.start = b - para.start;
      fr.length = e - b;
      fr.format.setFont(fonts.runFonts[r]);
      formats.append(fr);
    }
    layout->setFormats(formats);
    layout->beginLayout();
    for (;;) {
      QTextLine line = layout->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(lineWidth);
      const double natural = line.height();
      const double height = style.lineHeightMultiple > 0 ? natural * style.lineHeightMultiple : natural;
      // Only the natural height has to fit, with a small tolerance for rounding. The line that
      // does not fit is not placed, and full stops the later paragraphs too.
      if (y + natural > container.size.height + 1e-9) {
        full = true;
        break;
      }
      // The height added by the multiple goes above the line: with a natural height of 10 and a
      // multiple of 1.5, the line takes 15 and sits 5 lower.
      line.setPosition(QPointF(container.lineFragmentPadding, y + (height - natural)));
      placed.push_back({layout.get(), line.lineNumber(), style.alignment});
      if (extraLine) result.extraLineFragmentHeight = height;
      const QRectF r = line.naturalTextRect();
      minX = std::min(minX, r.left());
      maxX = std::max(maxX, r.right());
      // Taken before line and paragraph spacing are added, so the gap after the last line is not
      // part of usedRect.
      bottom = y + height;
      y += height + std::max(0.0, style.lineSpacing);
    }
    layout->endLayout();
    y += std::max(0.0, style.paragraphSpacing);
    layouts.push_back(std::move(layout));
  }
  // Without a line minX is still infinite and must not reach the rectangle.
  if (placed.empty()) return result;
  result.usedRect = Rect(minX, 0, std::max(0.0, maxX - minX), bottom);
  const double bh = bottom;
  // Extra spacing after every glyph (the text's first kerning value; Qt's
  // letter spacing does not reach the glyph runs).
  double extra = 0;
  if (!text.runs().empty() && text.runs().front().attributes.kerning) {
    const double k = *text.runs().front().attributes.kerning;
    if (std::isfinite(k)) extra = k;
  }
  for (const PlacedLine& pl : placed) {
    const QTextLine line = pl.layout->lineAt(pl.lineIndex);
    const QList<QGlyphRun> runs = line.glyphRuns();
    // The spacing widens the line by (n - 1) steps: a centred line moves
    // back by half of that and a right-aligned one by all of it.
    qsizetype count = 0;
    // Counts glyphs by the same rule as the loop below, so widening fits the glyphs that are
    // really emitted. Five glyphs with a spacing of 2 widen the line by 8: centred lines move by
    // -4, right-aligned ones by -8.
    for (const QGlyphRun& run : runs) count += std::min(run.glyphIndexes().size(), run.positions().size());
    const double widening = count > 1 ? extra * double(count - 1) : 0;
    const double shift = pl.alignment == TextAlignment::Center  ? -widening / 2
                         : pl.alignment == TextAlignment::Right ? -widening
                                                                : 0;
    // Runs on across the glyph runs of a line, so the spacing does not start again where the font
    // changes.
    int ordinal = 0;
    for (const QGlyphRun& run : runs) {
      const QRawFont raw = run.rawFont();
      const QList<quint32> indexes = run.glyphIndexes();
      const QList<QPointF> positions = run.positions();
      for (int i = 0; i < indexes.size() && i < positions.size(); ++i) {
        GlyphOutline g;
        g.glyphIndex = indexes[i];
        // Qt's position is the baseline measured down from the top: with a bottom of 30 and a y of
        // 12, the origin lies 18 above the bottom.
        const double ox = positions[i].x() + extra * ordinal++ + shift, oy = bh - positions[i].y();
        g.origin = {ox, oy};
        appendQtPath(g.path, raw.pathForGlyph(indexes[i]), ox, oy);
        result.glyphs.push_back(std::move(g));
      }
    }
  }
  return result;
}

}  // namespace

TextLayoutResult layoutGlyphOutlines(const AttributedString& text, const TextContainer& container) {
  if (text.length() == 0) return {};
  if (!QGuiApplication::instance()) {
    VLLog("Text layout: no application object");
    return {};
  }
  // Fonts are resolved here: registering a font file belongs to the caller.
  ResolvedFonts fonts;
  fonts.paragraphs = splitParagraphs(QString::fromStdString(text.string()));
  for (const Paragraph& para : fonts.paragraphs)
    fonts.paragraphFonts.push_back(fontForAttributes(text.attributesAtIndex(static_cast<size_t>(para.start))));
  for (const AttributeRun& run : text.runs()) fonts.runFonts.push_back(fontForAttributes(run.attributes));
  TextLayoutResult result;
  // The references stay valid because run returns only after the job has finished.
  LayoutThread::shared().run([&] { result = layOut(text, fonts, container); });
  return result;
}

Size measureText(const AttributedString& text) {
  TextContainer c;
  c.size = {1e7, 1e7};
  // Without padding the lines start at x = 0, so the right edge of left-aligned text is its width.
  c.lineFragmentPadding = 0;
  const TextLayoutResult r = layoutGlyphOutlines(text, c);
  return {r.usedRect.maxX(), r.usedRect.height()};
}

}  // namespace vl

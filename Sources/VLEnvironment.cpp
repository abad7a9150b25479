/*
 * Gathers application-wide services behind static methods: Info dictionary texts and links, stored
 * and in-memory flags, a thread pool, cursors and fonts. For cursors, a handle's orientation and
 * angle are first turned into a type number, and cursorWithType then turns that number into a
 * cursor built on first request and kept in a locked cache. The isCursor tests compare addresses
 * with that cache, so they recognise only cursors obtained from it.
 */
#include "VLEnvironment.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QThreadPool>
#include <QUrl>
#include <QUrlQuery>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"

namespace {

vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

// Both live in memory only and start afresh with each launch. Being atomic, they can be read and
// changed from different threads without a lock.
std::atomic<bool> g_versioningMode{false};
std::atomic<uint64_t> g_exportSaveCount{0};

std::string infoString(const char* key) {
  const vl::Value v = vl::Bundle::mainBundle().objectForInfoDictionaryKey(key);
  // A missing key or an entry that is not a string gives an empty string, which homePageURL uses
  // to detect a missing address.
  return v.isString() ? v.stringValue() : std::string();
}

// The platform's arrow drawn with inverted colours: white body, black rim.
QCursor makeSplineCursor() {
  const int size = 16;
  // The pixmap is sized in device pixels but drawn in 16 by 16 logical units: at a ratio of 2 it
  // holds 32 by 32 pixels. Without an application object the ratio is 1.
  const double scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(static_cast<int>(size * scale), static_cast<int>(size * scale));
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath arrow;
  arrow.moveTo(1, 1);
  arrow.lineTo(1, 13);
  arrow.lineTo(4.5, 10);
  arrow.lineTo(7, 15);
  arrow.lineTo(9, 14);
  arrow.lineTo(6.5, 9);
  arrow.lineTo(11, 9);
  arrow.closeSubpath();
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  painter.drawPath(arrow);
  // Painting has to finish before the pixmap is handed to the cursor.
  painter.end();
  // The hot spot is the arrow's tip, the point where the path starts.
  return QCursor(pixmap, 1, 1);
}

// A rotate cursor from its bundle image, hot spot (7, 7); the resize shapes
// are the toolkit's own.
QCursor makeCursor(int64_t type) {
  // Types 5 to 12 fall through to the bundle images below.
  switch (type) {
    case 1: return QCursor(Qt::SizeHorCursor);
    case 2: return QCursor(Qt::SizeVerCursor);
    case 3: return QCursor(Qt::SizeFDiagCursor);
    case 4: return QCursor(Qt::SizeBDiagCursor);
    case 13: return makeSplineCursor();
    default: break;
  }
  const std::string name = VLEnvironment::cursorImageName(type);
  const std::string path = vl::Bundle::mainBundle().pathForResource(name, "png", "Cursors");
  QPixmap pixmap;
  if (path.empty() || !pixmap.load(QString::fromStdString(path))) {
    VLLog("VLEnvironment: cursor image '%s' is missing", name.c_str());
    // The cross is cached like a loaded image, so a missing file is logged once per type and not
    // looked for again.
    return QCursor(Qt::CrossCursor);
  }
  return QCursor(pixmap, 7, 7);
}

// The mutex guards both the map and the arrow. Entries are never removed or replaced, so
// references handed out stay valid and their addresses can serve as identities.
struct CursorCache {
  std::mutex mutex;
  std::map<int64_t, std::unique_ptr<QCursor>> cursors;
  std::unique_ptr<QCursor> arrow;
};

CursorCache& cursorCache() {
  static CursorCache cache;
  return cache;
}

// Looks a cursor up without creating it; null means that type has not been requested yet, so no
// existing cursor can be of that type.
const QCursor* cachedCursor(int64_t type) {
  CursorCache& cache = cursorCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  const auto it = cache.cursors.find(type);
  return it == cache.cursors.end() ? nullptr : it->second.get();
}

}  // namespace

vl::Bundle& VLEnvironment::appBundle() { return vl::Bundle::mainBundle(); }

QThreadPool* VLEnvironment::sharedQueue() {
  // Made on first use, possibly from a worker thread; a function-local
  // static makes that creation safe.
  static QThreadPool* const queue = [] {
    auto* pool = new QThreadPool();
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    // With 8 processors online this allows 32 threads; if the count cannot be read, the limit is
    // 4.
    pool->setMaxThreadCount(processors > 0 ? static_cast<int>(4 * processors) : 4);
    return pool;
  }();
  return queue;
}

std::string VLEnvironment::bundleVersion() { return infoString("CFBundleVersion"); }

std::string VLEnvironment::homePageURL() {
  const std::string format = infoString("YPTechSupportURL");
  if (format.empty()) return {};
  // The format takes one argument, the short version, at its "%@".
  std::string url = format;
  const size_t at = url.find("%@");
  if (at != std::string::npos) url.replace(at, 2, infoString("CFBundleShortVersionString"));
  return url;
}

void VLEnvironment::gotoHomePage() {
  const QUrl url(QString::fromStdString(homePageURL()));
  // A missing dictionary entry arrives here as an empty URL, and text without a scheme is refused
  // as well.
  if (!url.isValid() || url.isEmpty() || url.scheme().isEmpty()) {
    VLLog("VLEnvironment: no support page address");
    return;
  }
  QDesktopServices::openUrl(url);
}

std::string VLEnvironment::feedbackMailURL() {
  const std::string subject =
      "Vellora feedback (" + infoString("CFBundleShortVersionString") + ", build version " + bundleVersion() + ")";
  QUrl url(QStringLiteral("mailto:") + QString::fromLatin1(kSupportAddress));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("subject"), QString::fromStdString(subject));
  url.setQuery(query);
  // Full encoding escapes the spaces of the subject, which a mail link cannot carry as they are.
  return url.toString(QUrl::FullyEncoded).toStdString();
}

void VLEnvironment::sendFeedBack() { QDesktopServices::openUrl(QUrl(QString::fromStdString(feedbackMailURL()))); }

void VLEnvironment::setVersioningMode(bool on) { g_versioningMode = on; }
bool VLEnvironment::isVersioningMode() { return g_versioningMode; }

bool VLEnvironment::isNeedShowWelcomeWindow() { return defaults().boolForKey("VLStartupTemplateGallery"); }
void VLEnvironment::setNeedShowWelcomeWindow(bool on) { defaults().setBool(on, "VLStartupTemplateGallery"); }

bool VLEnvironment::showUpgradeAnnouncementDialog() {
  const vl::Value v = defaults().objectForKey("VLShowUpgradeAnnouncementDialog");
  // A preference that was never stored counts as on, which a plain boolean read could not tell
  // apart from a stored NO.
  return v.isNull() ? true : v.boolValue();
}
void VLEnvironment::setShowUpgradeAnnouncementDialog(bool on) {
  defaults().setBool(on, "VLShowUpgradeAnnouncementDialog");
}

bool VLEnvironment::useKovashEdition() { return defaults().boolForKey("VLKovashEdition"); }

// Worked out once and then kept, so a later change of the system locale is not picked up. "de_DE"
// gives "de", and a name without an underscore is used whole.
std::string VLEnvironment::languageCode() {
  static const std::string code = [] {
    std::string result = "en";
    const std::string identifier = QLocale::system().name().toStdString();
    if (!identifier.empty()) {
      const std::string first = identifier.substr(0, identifier.find('_'));
      if (!first.empty()) result = first;
    }
    return result;
  }();
  return code;
}

uint64_t VLEnvironment::experienceExportSaveCount() { return g_exportSaveCount; }
void VLEnvironment::increaseExperienceExportSaveCount() { ++g_exportSaveCount; }

// Reduces the handle to one of eight compass directions, shifts that by the layer's rotation in
// steps of 45 degrees, and looks up the type in the group's table. Type 0 means no special cursor,
// and cursorWithType answers the arrow for it.
int64_t VLEnvironment::cursorTypeForDot(int64_t orientation, vl::Point point, vl::Size layerSize, bool flipX,
                                        bool flipY, int64_t groupIndex, double angle) {
  if (orientation & DT_SPLINE) {
    if (groupIndex == 0) return 13;
    // A spline handle has no fixed side, so outside group 0 it is treated as the corner of the
    // quadrant its point lies in, mirrored for each flip. The upper half counts as top because y
    // grows upwards here.
    int64_t horizontal = point.x > layerSize.width / 2 ? DT_RIGHT : DT_LEFT;
    if (flipX) horizontal = horizontal == DT_RIGHT ? DT_LEFT : DT_RIGHT;
    int64_t vertical = point.y > layerSize.height / 2 ? DT_TOP : DT_BOTTOM;
    if (flipY) vertical = vertical == DT_TOP ? DT_BOTTOM : DT_TOP;
    orientation = horizontal | vertical;
  }
  if (groupIndex != 0 && groupIndex != 1) return 0;
  // East, north-east, north, north-west, west, south-west, south, south-east.
  static const int64_t masks[8] = {34, 6, 20, 5, 33, 9, 24, 10};
  int direction = -1;
  for (int i = 0; i < 8; ++i) {
    // All bits of a mask must be present: 34 is DT_RIGHT with DT_VCENTER, and 20 is DT_TOP with
    // DT_HCENTER.
    if ((orientation & masks[i]) == masks[i]) {
      direction = i;
      break;
    }
  }
  if (direction < 0) return 0;
  // Infinity or NaN would make the conversion to an integer below undefined.
  if (!std::isfinite(angle)) angle = 0;
  // Rounded down, so angles of more than one turn keep their direction.
  const double sectorValue = std::floor((360.0 - angle + 22.5) / 45.0);
  const int64_t sector = static_cast<int64_t>(std::fmod(sectorValue, 8.0));
  // The remainder can be negative for large angles, hence the added 8. At 90 degrees the sector is
  // 6, so an east handle gets index 6; at 450 degrees the sector is -2, which also ends at 6.
  const int64_t index = ((direction + sector) % 8 + 8) % 8;
  static const int64_t rotate[8] = {7, 6, 5, 12, 11, 10, 9, 8};
  // Opposite directions share a double-headed arrow, so the table repeats after four entries.
  static const int64_t resize[8] = {1, 4, 2, 3, 1, 4, 2, 3};
  return groupIndex == 1 ? rotate[index] : resize[index];
}

// Ignores rotation and compares the whole mask in the rotate group, so an orientation with extra
// bits falls to the default, 8.
int64_t VLEnvironment::cursorTypeForDotAtCenter(int64_t orientation, vl::Point, int64_t groupIndex) {
  if (groupIndex == 1) {
    switch (orientation) {
      case 5: return 12;
      case 6: return 6;
      case 9: return 10;
      case 20: return 5;
      case 24: return 9;
      case 33: return 11;
      case 34: return 7;
      default: return 8;
    }
  }
  if (groupIndex == 0) {
    if (orientation & DT_VCENTER) return 1;
    if (orientation & DT_HCENTER) return 2;
    // Bottom-left (9) and top-right (6) lie on the same diagonal; the remaining orientations get
    // the other one.
    if (orientation == 9 || orientation == 6) return 4;
    return 3;
  }
  return 0;
}

std::string VLEnvironment::cursorImageName(int64_t type) {
  // Indexed by type number, so the order must match the types used in the tables above. Type 13
  // has no entry because its cursor is drawn in code.
  static const char* const names[] = {"",        "resizeHCursor", "resizeVCursor", "resizeD1Cursor", "resizeD2Cursor",
                                      "RotateN", "RotateNE",      "RotateE",       "RotateSE",       "RotateS",
                                      "RotateSW", "RotateW",      "RotateNW"};
  return type >= 1 && type <= 12 ? names[type] : std::string();
}

const QCursor& VLEnvironment::cursorWithType(int64_t type) {
  CursorCache& cache = cursorCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (type < 1 || type > 13) {
    if (!cache.arrow) cache.arrow = std::make_unique<QCursor>(Qt::ArrowCursor);
    return *cache.arrow;
  }
  auto& slot = cache.cursors[type];
  // Built while the lock is held, so two threads cannot create the same type twice. makeCursor
  // must therefore not call back into the cache, as the mutex is not recursive.
  if (!slot) slot = std::make_unique<QCursor>(makeCursor(type));
  return *slot;
}

// Compares addresses, not shapes: a copy of a cached cursor, or an equal one made elsewhere, does
// not match.
bool VLEnvironment::isCursorResizing(const QCursor* cursor) {
  if (!cursor) return false;
  for (int64_t t = 1; t <= 4; ++t)
    if (cursor == cachedCursor(t)) return true;
  return false;
}

bool VLEnvironment::isCursorRotating(const QCursor* cursor) {
  if (!cursor) return false;
  for (int64_t t = 5; t <= 12; ++t)
    if (cursor == cachedCursor(t)) return true;
  return false;
}

bool VLEnvironment::isCursorSplining(const QCursor* cursor) { return cursor && cursor == cachedCursor(13); }

QFont VLEnvironment::defaultFont() {
  // The system font is queried once, so later calls return the same font even if the system
  // setting changes.
  static const QFont font = defaultFontWithSize(11);
  return font;
}

QFont VLEnvironment::defaultFontWithSize(double points) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // Qt does not accept a point size of 0 or less, so such a request falls back to 11.
  font.setPointSizeF(points > 0 ? points : 11);
  return font;
}

QFont VLEnvironment::defaultBoldFontWithSize(double points) {
  QFont font = defaultFontWithSize(points);
  font.setBold(true);
  return font;
}

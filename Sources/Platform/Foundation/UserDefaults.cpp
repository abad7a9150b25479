/*
 * Holds user values and registered defaults in two maps; a read tries the user map first, and a
 * write changes only that one. A setter turns its value into a storable form, stores it under
 * mutex_, marks the instance dirty, then lets go of the lock before a save is queued and the
 * notification posted. synchronize() is the one path to disk, shared by the queued save, the
 * destructor and the exit hook. The shared instance has its own mutex, taken before mutex_
 * wherever both are held. Neither mutex is recursive, so a method holding one must not call
 * another that locks it.
 */
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdlib>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"

namespace vl {
namespace {

// Converts to a storable value: geometry becomes its string form; false when
// the value (or something inside it) has no property-list form.
bool storable(const Value& in, Value& out, int depth = 0) {
  // The outermost value has depth 0. The limit bounds the recursion, and a refusal at the bottom
  // travels up and refuses the whole value.
  if (depth > PropertyList::kMaxDepth) return false;
  switch (in.type()) {
    case Value::Type::Null:
    case Value::Type::Object:
      // A null given to setObjectForKey() never gets here because it means removal there, but a
      // null passed to registerDefaults() is refused and logged.
      return false;
    case Value::Type::Point:
      // What is stored is a String value, so objectForKey() later reports type String;
      // pointValue() parses the text back.
      out = stringFromPoint(in.pointValue());
      return true;
    case Value::Type::Size:
      out = stringFromSize(in.sizeValue());
      return true;
    case Value::Type::Rect:
      out = stringFromRect(in.rectValue());
      return true;
    case Value::Type::Range:
      out = stringFromRange(in.rangeValue());
      return true;
    case Value::Type::Array: {
      Array a;
      a.reserve(in.count());
      for (const Value& e : in.arrayValue()) {
        Value c;
        // One bad element refuses the whole array. The output is assigned only after the loop, so
        // a refusal leaves it untouched.
        if (!storable(e, c, depth + 1)) return false;
        a.push_back(std::move(c));
      }
      out = Value(std::move(a));
      return true;
    }
    case Value::Type::Dictionary: {
      Dictionary d;
      for (const auto& [k, e] : in.dictionaryValue()) {
        Value c;
        if (!storable(e, c, depth + 1)) return false;
        d.emplace(k, std::move(c));
      }
      out = Value(std::move(d));
      return true;
    }
    default:
      out = in;
      return true;
  }
}

// Allocated once and never deleted, so the mutex still exists when flushShared() runs during
// process exit, whatever order statics are destroyed in.
std::mutex& sharedMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
UserDefaults*& sharedSlot() {
  static UserDefaults* instance = nullptr;
  return instance;
}

// Keeps the shared mutex for the whole save, so resetStandardUserDefaults() cannot delete the
// instance meanwhile. It may run several times at shutdown; once a save succeeds, later runs find
// nothing dirty.
void flushShared() {
  std::lock_guard<std::mutex> lock(sharedMutex());
  if (UserDefaults* d = sharedSlot()) d->synchronize();
}

}  // namespace

std::string UserDefaults::standardFilePath() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // With an empty base the path would start at the file system root, as "/vellora3/...".
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return (base + QStringLiteral("/vellora3/com.quenmark.vellora3.plist")).toStdString();
}

// The check and the construction share one lock, so two first callers cannot build two instances
// over the same file.
UserDefaults& UserDefaults::standardUserDefaults() {
  std::lock_guard<std::mutex> lock(sharedMutex());
  UserDefaults*& slot = sharedSlot();
  if (!slot) {
    static bool hooksInstalled = false;
    // Separate from the slot test because a reset empties the slot again: a second instance must
    // not add a second exit handler.
    if (!hooksInstalled) {
      hooksInstalled = true;
      std::atexit(flushShared);
    }
    // Also before the application object goes away (end of main).
    if (QCoreApplication::instance()) qAddPostRoutine(flushShared);
    slot = new UserDefaults(standardFilePath());
  }
  return *slot;
}

void UserDefaults::resetStandardUserDefaults() {
  std::lock_guard<std::mutex> lock(sharedMutex());
  UserDefaults*& slot = sharedSlot();
  delete slot;  // the destructor writes pending changes
  slot = nullptr;
}

UserDefaults::UserDefaults(std::string filePath) : filePath_(std::move(filePath)), alive_(std::make_shared<bool>(true)) {
  load();
}

UserDefaults::~UserDefaults() {
  // Expires the token before anything else, so a save still waiting in the event queue returns
  // without touching the destroyed object.
  alive_.reset();
  synchronize();
}

// Called from the constructor, before another thread can know the object, so it takes no lock. It
// leaves dirty_ false: loading alone never causes a write.
void UserDefaults::load() {
  QFile file(QString::fromStdString(filePath_));
  // A missing file is the normal first run: nothing is logged and the values stay empty.
  if (!file.exists()) return;
  std::string error;
  if (file.open(QIODevice::ReadOnly)) {
    QByteArray bytes = file.readAll();
    // Taken before close(), which can reset the error state. A partly read file is then not
    // parsed.
    bool readOk = file.error() == QFileDevice::NoError;
    file.close();
    Data data(bytes.begin(), bytes.end());
    Value root = data.empty() || !readOk ? Value() : PropertyList::read(data, nullptr, &error);
    if (root.isDictionary()) {
      values_ = root.dictionaryValue();
      return;
    }
    if (!readOk)
      error = file.errorString().toStdString();
    else if (data.empty())
      error = "the file is empty";
    else if (error.empty())
      error = "the root is not a dictionary";
  } else {
    error = file.errorString().toStdString();
  }
  // Keep the unreadable file aside rather than overwrite it with the next save.
  QString aside = QString::fromStdString(filePath_) + QStringLiteral(".corrupt");
  // Looks for the first free name: with ".corrupt" and ".corrupt.2" present, the loop stops at
  // ".corrupt.3". QFile::rename does not replace an existing target.
  for (int n = 2; QFile::exists(aside); ++n)
    aside = QString::fromStdString(filePath_) + QStringLiteral(".corrupt.%1").arg(n);
  if (QFile::rename(QString::fromStdString(filePath_), aside))
    VLLog("UserDefaults: %s is unreadable (%s); moved it to %s and started empty", filePath_.c_str(),
          error.c_str(), aside.toUtf8().constData());
  else
    VLLog("UserDefaults: %s is unreadable (%s) and could not be moved aside; started empty", filePath_.c_str(),
          error.c_str());
}

// Registered values are neither saved nor announced, so they must be registered again in each run.
// A later call replaces the same key, while a refused value leaves the earlier entry in place.
void UserDefaults::registerDefaults(const Dictionary& defaults) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [key, value] : defaults) {
    Value v;
    if (storable(value, v))
      registered_[key] = std::move(v);
    else
      VLLog("UserDefaults: refused the default for \"%s\", which is not a property-list value", key.c_str());
  }
}

Value UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  // Presence decides, not content: a stored false or 0 still hides a registered default.
  if (it != values_.end()) return it->second;
  auto def = registered_.find(key);
  return def == registered_.end() ? Value() : def->second;
}

bool UserDefaults::hasUserValue(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.count(key) != 0;
}

void UserDefaults::setObjectForKey(const Value& value, const std::string& key) {
  // After the removal, a registered default for the key shows through again.
  if (value.isNull()) {
    removeObjectForKey(key);
    return;
  }
  Value v;
  if (!storable(value, v)) {
    VLLog("UserDefaults: refused the value for \"%s\", which is not a property-list value", key.c_str());
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    // The type test is needed because Value equality treats true, 1 and 1.0 as equal; without it,
    // replacing Integer 1 with Boolean true would be dropped. A truly unchanged value causes no
    // save and no notification.
    if (it != values_.end() && it->second.type() == v.type() && it->second == v) return;
    values_[key] = std::move(v);
    dirty_ = true;
  }
  // Called outside the locked block, since scheduleSave() takes mutex_ and an observer may read
  // the defaults.
  changed();
}

void UserDefaults::removeObjectForKey(const std::string& key) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only user values are erased; a key that has just a registered default counts as no change.
    if (!values_.erase(key)) return;
    dirty_ = true;
  }
  changed();
}

void UserDefaults::changed() {
  scheduleSave();
  NotificationCenter::defaultCenter().postNotification(NSUserDefaultsDidChangeNotification, this);
}

void UserDefaults::scheduleSave() {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object nothing is queued, and the change waits in values_ for the next
  // synchronize().
  if (!app) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Joins bursts: ten changes before the event loop turns give one queued call and one write.
    if (saveScheduled_) return;
    saveScheduled_ = true;
  }
  std::weak_ptr<bool> alive = alive_;
  QMetaObject::invokeMethod(
      app,
      [this, alive] {
        if (alive.expired()) return;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // Cleared before the write. If it were cleared afterwards, a change made between the
          // write and the clearing would find the flag set and queue no save.
          saveScheduled_ = false;
        }
        synchronize();
      },
      Qt::QueuedConnection);
}

// Holds mutex_ from the dirty test to the end, so no change can slip in between encoding the
// values and clearing dirty_. Readers and setters wait during the write.
bool UserDefaults::synchronize() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!dirty_) return true;
  std::string error;
  std::optional<Data> data = PropertyList::write(Value(values_), PropertyList::Format::XML, &error);
  if (!data) {
    VLLog("UserDefaults: cannot encode the defaults for %s: %s", filePath_.c_str(), error.c_str());
    return false;
  }
  QString path = QString::fromStdString(filePath_);
  QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) {
    VLLog("UserDefaults: cannot create the folder %s", folder.toUtf8().constData());
    return false;
  }
  // QSaveFile collects the bytes in a temporary file and replaces the target at commit(), so each
  // early return below leaves the previous file intact.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    VLLog("UserDefaults: cannot write %s: %s", filePath_.c_str(), file.errorString().toUtf8().constData());
    return false;
  }
  qint64 size = static_cast<qint64>(data->size());
  if (file.write(reinterpret_cast<const char*>(data->data()), size) != size) {
    VLLog("UserDefaults: cannot write %s: %s", filePath_.c_str(), file.errorString().toUtf8().constData());
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    VLLog("UserDefaults: cannot write %s: %s", filePath_.c_str(), file.errorString().toUtf8().constData());
    return false;
  }
  // Reached only after a successful commit, so a call after a failure encodes and writes
  // everything again.
  dirty_ = false;
  return true;
}

Dictionary UserDefaults::dictionaryRepresentation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}

// An absent key arrives here as null, which converts to false or 0; a stored string "YES" reads as
// true.
bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).boolValue(); }
int64_t UserDefaults::integerForKey(const std::string& key) const { return objectForKey(key).integerValue(); }
double UserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).doubleValue(); }
float UserDefaults::floatForKey(const std::string& key) const { return objectForKey(key).floatValue(); }

std::string UserDefaults::stringForKey(const std::string& key) const {
  Value v = objectForKey(key);
  switch (v.type()) {
    case Value::Type::String:
      return v.stringValue();
    case Value::Type::Boolean:
    case Value::Type::Integer:
      // The unsigned test keeps large values readable: 18446744073709551615 is held as the bits of
      // -1 and would otherwise print as "-1". A Boolean prints as "1" or "0".
      return v.isUnsignedInteger() ? std::to_string(v.unsignedValue()) : std::to_string(v.integerValue());
    case Value::Type::Real:
      return formatNumber(v.doubleValue());
    default:
      return {};
  }
}

// Returns a copy because arrayValue() refers into a temporary Value that dies with this statement.
// The same holds for the two getters below.
Array UserDefaults::arrayForKey(const std::string& key) const { return objectForKey(key).arrayValue(); }
Dictionary UserDefaults::dictionaryForKey(const std::string& key) const { return objectForKey(key).dictionaryValue(); }
Data UserDefaults::dataForKey(const std::string& key) const { return objectForKey(key).dataValue(); }

void UserDefaults::setBool(bool value, const std::string& key) { setObjectForKey(Value(value), key); }
void UserDefaults::setInteger(int64_t value, const std::string& key) {
  setObjectForKey(Value(static_cast<long long>(value)), key);
}
void UserDefaults::setDouble(double value, const std::string& key) { setObjectForKey(Value(value), key); }
// The float is widened to double, so 0.1f is stored as about 0.10000000149.
void UserDefaults::setFloat(float value, const std::string& key) { setObjectForKey(Value(value), key); }

}  // namespace vl

/*
 * Gives objects properties that are read, written and observed by string key. A ClassInfo chain
 * maps keys to getters and setters, and keys it cannot resolve go to the undefined-key methods.
 * Observers sit in a table created on first use, which Observation handles refer to weakly by
 * token. Dotted paths are followed one key at a time through objects, dictionaries and arrays, and
 * KeyPathObservation watches the objects along such a path, attaching again when a link changes.
 * Setting a value does not notify by itself here: observers hear of a change through
 * didChangeValueForKey.
 */
#include "Platform/Foundation/Object.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <utility>

#include "Platform/Foundation/Log.h"

namespace vl {

namespace detail {
struct ObserverEntry {
  uint64_t token;
  std::string key;
  // Shared so that a notification round can keep the callback alive after its entry is erased.
  std::shared_ptr<Object::ObserverCallback> callback;
};

struct ObserverTable {
  std::mutex mutex;
  std::vector<ObserverEntry> entries;
  // Starts at 1 because Observation uses token 0 for "observes nothing".
  uint64_t nextToken = 1;

  void remove(uint64_t token) {
    std::lock_guard<std::mutex> g(mutex);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const ObserverEntry& e) { return e.token == token; }),
                  entries.end());
  }
  bool has(uint64_t token) {
    std::lock_guard<std::mutex> g(mutex);
    return std::any_of(entries.begin(), entries.end(), [&](const ObserverEntry& e) { return e.token == token; });
  }
};
}  // namespace detail

// ---- ClassInfo ----

ClassInfo::ClassInfo(const char* name, const ClassInfo* superclass, void (*registerFn)(ClassInfo&))
    : name_(name), super_(superclass) {
  if (registerFn) registerFn(*this);
}

// A class counts as a subclass of itself. Classes are compared by address, so each needs a single
// ClassInfo instance.
bool ClassInfo::isSubclassOf(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->super_)
    if (c == &other) return true;
  return false;
}

// Searches from this class up to the root and stops at the first match, so a property registered
// by a subclass hides one with the same key in a superclass.
const ClassInfo::Property* ClassInfo::find(std::string_view key) const {
  std::string k(key);
  for (const ClassInfo* c = this; c; c = c->super_) {
    auto it = c->props_.find(k);
    if (it != c->props_.end()) return &it->second;
  }
  return nullptr;
}

// Adding a key that this class already has replaces its getter and setter.
void ClassInfo::add(std::string key, Getter get, Setter set) {
  props_[std::move(key)] = Property{std::move(get), std::move(set)};
}

std::vector<std::string> ClassInfo::ownKeys() const {
  std::vector<std::string> keys;
  for (const auto& [k, p] : props_) keys.push_back(k);
  return keys;
}

// ---- Observation ----

Observation::Observation(Observation&& o) noexcept : table_(std::move(o.table_)), token_(o.token_) { o.token_ = 0; }

Observation& Observation::operator=(Observation&& o) noexcept {
  if (this != &o) {
    // Drops the observation held so far before taking over the other one, otherwise its entry
    // would stay in the table with no handle to remove it.
    reset();
    table_ = std::move(o.table_);
    token_ = o.token_;
    o.token_ = 0;
  }
  return *this;
}

void Observation::reset() {
  if (token_) {
    // The table belongs to the observed object, so a failed lock means the object has gone and its
    // entries with it.
    if (auto t = table_.lock()) t->remove(token_);
  }
  table_.reset();
  token_ = 0;
}

bool Observation::isActive() const {
  if (!token_) return false;
  auto t = table_.lock();
  return t && t->has(token_);
}

// ---- Object ----

namespace {

#ifdef NDEBUG
// The starting value depends on the build, and setReportsUndefinedKeys can change it at run time.
std::atomic<bool> g_reportsUndefinedKeys{false};
#else
std::atomic<bool> g_reportsUndefinedKeys{true};
#endif

// Logs the first use of a key that a class does not have.
void reportUndefinedKey(const char* className, const std::string& key, const char* use) {
  if (!g_reportsUndefinedKeys.load(std::memory_order_relaxed)) return;
  static std::mutex mutex;
  static std::set<std::pair<std::string, std::string>> reported;
  {
    std::lock_guard<std::mutex> g(mutex);
    // The use is not part of the pair: after a read of a missing key is logged, a set of the same
    // key on the same class stays silent.
    if (!reported.emplace(className, key).second) return;
  }
  VLLog("%s has no key \"%s\" (%s)", className, key.c_str(), use);
}

}  // namespace

void Object::setReportsUndefinedKeys(bool reports) { g_reportsUndefinedKeys.store(reports); }

bool Object::reportsUndefinedKeys() { return g_reportsUndefinedKeys.load(); }

const ClassInfo& Object::staticClassInfo() {
  // The null superclass ends the upward walks in isSubclassOf and find.
  static const ClassInfo info("Object", nullptr, nullptr);
  return info;
}

Object::~Object() = default;

Value Object::valueForKey(const std::string& key) const {
  if (const auto* p = classInfo().find(key)) {
    // A property without a getter is treated like an undefined key, whereas one without a setter
    // ignores writes silently.
    if (p->get) return p->get(*this);
  }
  return valueForUndefinedKey(key);
}

void Object::setValueForKey(const Value& value, const std::string& key) {
  if (const auto* p = classInfo().find(key)) {
    if (p->set) {
      p->set(*this, value);
      return;
    }
    return;  // read-only property
  }
  setValueForUndefinedKey(value, key);
}

Value Object::valueForUndefinedKey(const std::string& key) const {
  reportUndefinedKey(className(), key, "read");
  return Value();
}

void Object::setValueForUndefinedKey(const Value&, const std::string& key) { reportUndefinedKey(className(), key, "set"); }

Value Object::valueForKeyPath(std::string_view keyPath) const {
  size_t dot = keyPath.find('.');
  if (dot == std::string_view::npos) return valueForKey(std::string(keyPath));
  Value first = valueForKey(std::string(keyPath.substr(0, dot)));
  // For "a.b.c" this object answers "a" and the free function continues with "b.c", which calls
  // back into this method if the value is an object.
  return vl::valueForKeyPath(first, keyPath.substr(dot + 1));
}

void Object::setValueForKeyPath(const Value& value, std::string_view keyPath) {
  size_t dot = keyPath.find('.');
  if (dot == std::string_view::npos) {
    setValueForKey(value, std::string(keyPath));
    return;
  }
  // Only the last key is written. The keys before it are read to reach the object that receives
  // the value.
  Value first = valueForKey(std::string(keyPath.substr(0, dot)));
  vl::setValueForKeyPath(first, value, keyPath.substr(dot + 1));
}

Observation Object::observe(const std::string& key, ObserverCallback callback) {
  // A missing key is only reported. The observer is still registered and hears
  // didChangeValueForKey for that key.
  if (!definesKey(key)) reportUndefinedKey(className(), key, "observed");
  std::shared_ptr<detail::ObserverTable> table;
  {
    std::lock_guard<std::mutex> g(observersMutex_);
    if (!observers_) observers_ = std::make_shared<detail::ObserverTable>();
    // Copying the pointer lets the object's mutex go before the table's is taken, so the two are
    // not held together.
    table = observers_;
  }
  std::lock_guard<std::mutex> g(table->mutex);
  uint64_t token = table->nextToken++;
  table->entries.push_back({token, key, std::make_shared<ObserverCallback>(std::move(callback))});
  return Observation(table, token);
}

bool Object::hasObservers(const std::string& key) const {
  std::shared_ptr<detail::ObserverTable> table;
  {
    std::lock_guard<std::mutex> g(const_cast<std::mutex&>(observersMutex_));
    table = observers_;
  }
  if (!table) return false;
  std::lock_guard<std::mutex> g(table->mutex);
  return std::any_of(table->entries.begin(), table->entries.end(), [&](const auto& e) { return e.key == key; });
}

void Object::didChangeValueForKey(const std::string& key) {
  std::shared_ptr<detail::ObserverTable> table;
  {
    std::lock_guard<std::mutex> g(observersMutex_);
    table = observers_;
  }
  if (!table) return;
  // A snapshot, so callbacks run without the table's lock and can add or remove observers. One
  // added during the round waits for the next change.
  std::vector<std::pair<uint64_t, std::shared_ptr<ObserverCallback>>> toCall;
  {
    std::lock_guard<std::mutex> g(table->mutex);
    for (const auto& e : table->entries)
      if (e.key == key) toCall.emplace_back(e.token, e.callback);
  }
  if (toCall.empty()) return;
  // Keep the object alive while its observers run, when it is shared.
  std::shared_ptr<Object> keep = weak_from_this().lock();
  // Read once, after the change, and the same value is passed to each observer of this round.
  Value value = valueForKey(key);
  for (auto& [token, cb] : toCall) {
    // An observer removed by an earlier callback of this round is skipped.
    if (!table->has(token)) continue;
    (*cb)(value);
  }
}

// ---- key paths over values ----

namespace {
Value valueForKeyOfValue(const Value& v, const std::string& key) {
  switch (v.type()) {
    case Value::Type::Object: return v.objectValue()->valueForKey(key);
    case Value::Type::Dictionary: return v[key];
    case Value::Type::Array: {
      // On an array "@count" gives its size. Other keys are applied to each element, so an array
      // of three gives three results, with null where an element has no value.
      if (key == "@count") return Value(static_cast<long long>(v.arrayValue().size()));
      Array out;
      out.reserve(v.arrayValue().size());
      for (const Value& e : v.arrayValue()) {
        Value r = valueForKeyOfValue(e, key);
        out.push_back(r);
      }
      return Value(std::move(out));
    }
    default: return Value();
  }
}
}  // namespace

Value valueForKeyPath(const Value& root, std::string_view keyPath) {
  Value current = root;
  size_t start = 0;
  while (true) {
    // Through the virtual key-path getter, as the setter does, so a class's own
    // rule for its paths (a selection controller's "selection.") applies.
    if (current.isObject()) return current.objectValue()->valueForKeyPath(keyPath.substr(start));
    // With "size.width" the first pass finds the dot at 4 and takes "size". The next starts at 5,
    // finds no dot and takes "width" as the last key.
    size_t dot = keyPath.find('.', start);
    std::string key(keyPath.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    current = valueForKeyOfValue(current, key);
    if (dot == std::string_view::npos) return current;
    // A null link ends the walk, so the path yields null without looking up the remaining keys.
    if (current.isNull()) return current;
    start = dot + 1;
  }
}

void setValueForKeyPath(const Value& root, const Value& value, std::string_view keyPath) {
  if (root.isArray()) {
    // The value goes to each element at the same remaining path, and nested arrays are entered in
    // turn.
    for (const Value& e : root.arrayValue()) setValueForKeyPath(e, value, keyPath);
    return;
  }
  if (!root.isObject()) return;  // dictionaries and plain values are immutable here
  // Through the virtual key-path setter, so a class's own rule (a locked layer) applies.
  root.objectValue()->setValueForKeyPath(value, keyPath);
}

// ---- KeyPathObservation ----

KeyPathObservation::KeyPathObservation(std::shared_ptr<Object> root, std::string keyPath,
                                       Object::ObserverCallback callback)
    : root_(root), callback_(std::move(callback)) {
  // Splits the path at its dots, so "a.b.c" gives the keys "a", "b" and "c", levels 0 to 2.
  size_t start = 0;
  while (true) {
    size_t dot = keyPath.find('.', start);
    keys_.push_back(keyPath.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // One list of observations per key. It must be sized before attach, which indexes it by level.
  levels_.resize(keys_.size());
  attach(0);
}

KeyPathObservation::~KeyPathObservation() = default;

Value KeyPathObservation::currentValue() const {
  // The root is held weakly, so observing does not keep it alive, and the value is null once it
  // has gone.
  auto root = root_.lock();
  if (!root) return Value();
  std::string path;
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (i) path += '.';
    path += keys_[i];
  }
  return root->valueForKeyPath(path);
}

// Rebuilds the observations from fromLevel down. The walk still starts at the root to find the
// current objects, but shallower levels are only read and keep their existing observations.
void KeyPathObservation::attach(size_t fromLevel) {
  for (size_t i = fromLevel; i < levels_.size(); ++i) levels_[i].clear();
  auto root = root_.lock();
  if (!root) return;
  // The objects observed at each level: the root, then what its keys answer.
  std::vector<Value> targets{Value(root)};
  for (size_t level = 0; level < keys_.size(); ++level) {
    std::vector<Value> next;
    for (const Value& t : targets) {
      if (t.isObject()) {
        if (level >= fromLevel) {
          size_t lv = level;
          levels_[level].push_back(t.objectValue()->observe(keys_[level], [this, lv](const Value&) { changed(lv); }));
        }
        // The value found here is the target of the next level. An array among the targets has its
        // object elements observed one by one, and its other elements are skipped.
        next.push_back(t.objectValue()->valueForKey(keys_[level]));
      } else if (t.isArray()) {
        for (const Value& e : t.arrayValue()) {
          if (e.isObject()) {
            if (level >= fromLevel) {
              size_t lv = level;
              levels_[level].push_back(e.objectValue()->observe(keys_[level], [this, lv](const Value&) { changed(lv); }));
            }
            next.push_back(e.objectValue()->valueForKey(keys_[level]));
          }
        }
      }
    }
    targets = std::move(next);
    if (targets.empty()) break;
  }
}

void KeyPathObservation::changed(size_t level) {
  // With "a.b.c", a change of "a" (level 0) re-attaches levels 1 and 2 to the new objects. A
  // change of "c" has nothing below it to re-attach. The changed level keeps its observation, the
  // one whose callback is running now.
  if (level + 1 < keys_.size()) attach(level + 1);
  // Runs after re-attaching, so the callback gets the value of the whole path, not just of the key
  // that changed.
  if (callback_) callback_(currentValue());
}

}  // namespace vl

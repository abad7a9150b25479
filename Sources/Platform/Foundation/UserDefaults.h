#pragma once
// UserDefaults: the application's preferences, a property-list dictionary in
// an XML property-list file, over a table of registered defaults.
//
// A change is on disk after synchronize(), after the deferred save that every
// change schedules through the Qt event loop (when a QCoreApplication
// exists), and at normal process exit (shared instance) or destruction. A
// file that cannot be read as a dictionary is logged and moved aside to
// "<file>.corrupt" (a numbered name when that exists), and the defaults
// start empty. Every change posts NSUserDefaultsDidChangeNotification on the
// default notification centre with the defaults as object.
//
// Values must be property-list values; points, sizes, rectangles and ranges
// are stored as their string forms; nulls inside containers and objects are
// refused (logged). Thread-safe.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Foundation/Value.h"

namespace vl {

// Posted after every change, with the defaults as object.
inline constexpr const char* NSUserDefaultsDidChangeNotification = "NSUserDefaultsDidChangeNotification";

class UserDefaults {
 public:
  // File: <QStandardPaths GenericConfigLocation>/vellora3/com.quenmark.vellora3.plist.
  static UserDefaults& standardUserDefaults();
  explicit UserDefaults(std::string filePath);
  ~UserDefaults();  // writes pending changes
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  static std::string standardFilePath();

  void registerDefaults(const Dictionary& defaults);
  // The user value, else the registered default, else null.
  Value objectForKey(const std::string& key) const;
  bool hasUserValue(const std::string& key) const;
  void setObjectForKey(const Value& value, const std::string& key);  // null removes
  void removeObjectForKey(const std::string& key);

  bool boolForKey(const std::string& key) const;
  int64_t integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  float floatForKey(const std::string& key) const;
  // Strings as stored; numbers in their decimal form; "" otherwise.
  std::string stringForKey(const std::string& key) const;
  Array arrayForKey(const std::string& key) const;
  Dictionary dictionaryForKey(const std::string& key) const;
  Data dataForKey(const std::string& key) const;
  void setBool(bool value, const std::string& key);
  void setInteger(int64_t value, const std::string& key);
  void setDouble(double value, const std::string& key);
  void setFloat(float value, const std::string& key);

  // The user values (without registered defaults).
  Dictionary dictionaryRepresentation() const;
  const std::string& filePath() const { return filePath_; }

  // Writes the file atomically when there are unsaved changes; false (logged)
  // on failure, and the changes stay pending.
  bool synchronize();
  // Writes pending changes of the shared instance, then drops it, so the next
  // standardUserDefaults() reads the file again (tests). References to the old
  // instance must not be used afterwards.
  static void resetStandardUserDefaults();

 private:
  void load();
  void changed();
  void scheduleSave();

  const std::string filePath_;
  mutable std::mutex mutex_;
  Dictionary values_;
  Dictionary registered_;
  bool dirty_ = false;
  bool saveScheduled_ = false;
  std::shared_ptr<bool> alive_;
};

}  // namespace vl

#pragma once
// The older photo-browser model: reads the library description files that the
// iPhoto and Aperture applications keep beside their libraries, and a custom
// folder tree, into plain album dictionaries an outline can show directly.
// Nothing in the application creates one; it is kept for the older browsing
// mode of the photo browser.
//
// The library files are untrusted: a file larger than kMaxLibraryFileSize,
// malformed, or not shaped like a library is logged and gives no tree; the
// numbers of pictures and albums read are capped; a picture path is kept only
// when it is absolute and names an existing regular file.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

class KWMediaSourceContainer {
 public:
  static constexpr const char* kSourceIPhoto = "iPhoto";
  static constexpr const char* kSourceAperture = "Aperture";
  static constexpr const char* kSourceCustomFolder = "Custom Folder";
  // Album item and picture entry keys.
  struct Keys {
    static constexpr const char* AlbumId = "AlbumId";
    static constexpr const char* SourceName = "Source Name";
    static constexpr const char* AlbumName = "AlbumName";
    static constexpr const char* AlbumImageName = "Album Image Name";
    static constexpr const char* KeyList = "KeyList";
    static constexpr const char* Folders = "Folders";
    static constexpr const char* name = "name";
    static constexpr const char* hint = "hint";
    static constexpr const char* movie = "movie";
    static constexpr const char* dataMediaSourceSelections = "dataMediaSourceSelections";
    static constexpr const char* dataMediaSourceCustomFolderDirectory = "dataMediaSourceCustomFolderDirectory";
  };
  enum MediaType : uint64_t { Pictures = 2, Movies = 4 };
  static constexpr int64_t kMaxLibraryFileSize = 256 << 20;
  static constexpr size_t kMaxPictures = 500000;
  static constexpr size_t kMaxAlbums = 50000;

  KWMediaSourceContainer() = default;
  explicit KWMediaSourceContainer(const vl::Dictionary& storingData);  // initFromStoringData:
  vl::Dictionary convertToStoringData() const;

  void reloadTreeWithSourceName(const std::string& sourceName);
  void reloadAllData();
  // The one root item of the source's tree (an empty array before a load or when nothing was read).
  const vl::Array& treeWithSourceName(const std::string& sourceName) const;
  size_t rootItemsCount() const { return sourcesArray_.size(); }
  // The source name at the index; "" past the end.
  std::string sourcesArrayObjectAtIndex(size_t index) const;
  const std::vector<std::string>& sourcesArray() const { return sourcesArray_; }
  // The picture entries of the keys that the source's picture dictionary holds, in key order.
  vl::Array dictionaryOfImagesWithSourceName(const std::string& sourceName, const vl::Array& keyLists) const;
  bool mediaSourceNeedUpdateWithSourceName(const std::string& sourceName) const;

  // The library file of "iPhoto" or "Aperture" below the user's home folder; "" when there is none.
  static std::string pathToAppleMediaSourcesXmlWithSourceName(const std::string& sourceName);
  // The home folder of the user database's entry for this user; tests put another in its place.
  static std::string homeFolder();
  static void setHomeFolderForTesting(const std::string& path);

  const vl::Dictionary& mediaSourceSelections() const { return mediaSourceSelections_; }
  void setMediaSourceSelections(vl::Dictionary selections) { mediaSourceSelections_ = std::move(selections); }
  const std::string& customFolderDirectory() const { return customFolderDirectory_; }
  void setCustomFolderDirectory(const std::string& path) { customFolderDirectory_ = path; }
  uint64_t mediaSourceType() const { return mediaSourceType_; }
  void setMediaSourceType(uint64_t type) { mediaSourceType_ = type; }
  static bool isUpdatingSources();
  static void setIsUpdatingSources(bool updating);

 private:
  void reloadLibrary(const std::string& sourceName);
  void reloadCustomFolder();
  void recordSource(const std::string& sourceName, std::optional<double> date);

  uint64_t mediaSourceType_ = Pictures | Movies;
  std::vector<std::string> sourcesArray_;
  vl::Dictionary mediaSourceSelections_;
  vl::Array iPhotoTree_, apertureTree_, customFolderTree_;
  std::map<std::string, double> xmlModificationDateInformation_;
  std::string customFolderDirectory_;
};

#pragma once
#include <filesystem>
#include <string>

class QImage;

namespace vltest {

// Files written for one test into a folder of its own (removed afterwards);
// every folder is new, so no image registered by name from another test is reused.
class PictureFolder {
 public:
  // The folder lies in `parent`, the system's temporary folder by default.
  // Pictures named in stored data are only read inside the program's own
  // folders: such tests pass the sandbox's folder.
  explicit PictureFolder(const std::string& prefix, const std::string& parent = {});
  ~PictureFolder();
  PictureFolder(const PictureFolder&) = delete;
  PictureFolder& operator=(const PictureFolder&) = delete;

  std::string path(const std::string& name) const;
  // Writes the bytes under the name; answers the path.
  std::string bytes(const std::string& name, const std::string& content);

 protected:
  // Saves the picture in the format its name ends with; answers the path.
  std::string save(const QImage& picture, const std::string& name);

 private:
  std::filesystem::path folder_;
};

}  // namespace vltest

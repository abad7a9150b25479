/*
 * Gives a test its own folder on disk, writes files into it and removes the whole tree when the
 * object goes.
 */
#include "Support/PictureFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <fstream>

namespace fs = std::filesystem;

namespace vltest {

PictureFolder::PictureFolder(const std::string& prefix, const std::string& parent) {
  // Process id and counter together keep names apart, within one run and between test programs
  // running at once.
  static int run = 0;
  folder_ = (parent.empty() ? fs::temp_directory_path() : fs::path(parent)) /
            (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++run));
  fs::create_directories(folder_);
}

PictureFolder::~PictureFolder() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

std::string PictureFolder::path(const std::string& name) const { return (folder_ / name).string(); }

std::string PictureFolder::bytes(const std::string& name, const std::string& content) {
  const std::string file = path(name);
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

std::string PictureFolder::save(const QImage& picture, const std::string& name) {
  const std::string file = path(name);
  // A name such as "a/b.png" needs its subfolder first; QImage::save makes none.
  fs::create_directories(fs::path(file).parent_path());
  EXPECT_TRUE(picture.save(QString::fromStdString(file)));
  return file;
}

}  // namespace vltest

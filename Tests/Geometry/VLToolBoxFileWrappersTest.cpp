#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Geometry/VLToolBox.h"
#include "Platform/Foundation/Log.h"

using vl::FileWrapper;

namespace {

class PackageWrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    fontPath_ = dir_.path().toStdString() + "/source font.ttf";
    QFile f(QString::fromStdString(fontPath_));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("font bytes");
  }
  QTemporaryDir dir_;
  std::string fontPath_;
};

TEST_F(PackageWrappers, CopyMakesMissingFoldersAndNeverCopiesTwice) {
  auto package = FileWrapper::makeDirectory();
  VLToolBox::copyFile(fontPath_, package, std::string("Fonts/My Font.ttf"));
  auto fonts = package->childNamed("Fonts");
  ASSERT_TRUE(fonts && fonts->isDirectory());
  auto file = fonts->childNamed("My Font.ttf");
  ASSERT_TRUE(file && file->isRegularFile());
  EXPECT_EQ(std::string(file->regularFileContents().begin(), file->regularFileContents().end()), "font bytes");

  // Again, after the source changed: nothing changes.
  {
    QFile f(QString::fromStdString(fontPath_));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("other");
  }
  VLToolBox::copyFile(fontPath_, package, std::string("Fonts/My Font.ttf"));
  EXPECT_EQ(fonts->fileWrappers().size(), 1u);
  EXPECT_EQ(fonts->childNamed("My Font.ttf"), file);
  EXPECT_EQ(std::string(file->regularFileContents().begin(), file->regularFileContents().end()), "font bytes");

  // No name or an empty one: the file's own name at the top.
  VLToolBox::copyFile(fontPath_, package, std::nullopt);
  VLToolBox::copyFile(fontPath_, package, std::string());
  EXPECT_TRUE(package->childNamed("source font.ttf"));
  EXPECT_EQ(package->fileWrappers().size(), 2u);

  // Nothing for a missing file, an empty path or no wrapper.
  VLToolBox::copyFile(dir_.path().toStdString() + "/missing.ttf", package, std::string("x.ttf"));
  VLToolBox::copyFile("", package, std::string("y.ttf"));
  VLToolBox::copyFile(fontPath_, nullptr, std::string("z.ttf"));
  EXPECT_EQ(package->fileWrappers().size(), 2u);
}

TEST_F(PackageWrappers, NamesThatWouldLeaveThePackageAreRefused) {
  const char* names[] = {"../outside.ttf", "Fonts/../../x.ttf", "/etc/passwd", "Fonts//x.ttf", "Fonts/", "./x.ttf"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    auto package = FileWrapper::makeDirectory();
    vl::LogCapture log;
    VLToolBox::copyFile(fontPath_, package, std::string(name));
    VLToolBox::copyFile(FileWrapper::makeRegularFile({1}), package, std::string(name));
    EXPECT_TRUE(package->fileWrappers().empty());
    EXPECT_TRUE(log.contains("refused"));
  }
}

TEST_F(PackageWrappers, WrapperCopySubFolderAndListing) {
  auto package = FileWrapper::makeDirectory();
  package->setPreferredFilename("Resources");
  auto image = FileWrapper::makeRegularFile({1, 2});
  image->setPreferredFilename("picture.png");
  VLToolBox::copyFile(image, package, "Images/deep/ignored-name.png");
  auto deep = package->childNamed("Images") ? package->childNamed("Images")->childNamed("deep") : nullptr;
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->childNamed("picture.png"), image);  // added under its own preferred name

  auto fonts = VLToolBox::subDirectoryAtWrapper(package, "Fonts");
  ASSERT_TRUE(fonts && fonts->isDirectory());
  EXPECT_EQ(VLToolBox::subDirectoryAtWrapper(package, "Fonts"), fonts);  // made once
  VLToolBox::copyFile(fontPath_, fonts, std::string("A.ttf"));
  {
    vl::LogCapture log;
    EXPECT_FALSE(VLToolBox::subDirectoryAtWrapper(fonts, "A.ttf"));  // a file is not a folder
    EXPECT_FALSE(VLToolBox::subDirectoryAtWrapper(package, ".."));
    EXPECT_EQ(log.lines().size(), 2u);
  }

  std::map<std::string, std::shared_ptr<FileWrapper>> files;
  VLToolBox::expandWrapper(package, "", files);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files["Resources/Images/deep/picture.png"], image);
  EXPECT_EQ(files["Resources/Fonts/A.ttf"], fonts->childNamed("A.ttf"));
  std::map<std::string, std::shared_ptr<FileWrapper>> single;
  VLToolBox::expandWrapper(image, "base", single);
  EXPECT_EQ(single.size(), 1u);
  EXPECT_EQ(single["base/picture.png"], image);
}

}  // namespace

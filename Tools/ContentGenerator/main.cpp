// content_generator <bundle folder> [--contact-sheet <file.png>]
//
// Writes the bundled content library into <bundle folder>/Content (replacing
// what was there), the bundle resources DefaultBall.xml and a.pdf, and the
// strings tables of the library into <bundle folder>/en.lproj. The program
// runs with private user folders, so it reads and writes nothing of the
// user's own configuration.
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ContentGenerator.h"
#include "Filters/VLEffectFilters.h"

namespace fs = std::filesystem;

namespace {

int usage() {
  std::fprintf(stderr, "usage: content_generator <bundle folder> [--contact-sheet <file.png>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string bundle, sheetPath;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--contact-sheet" && i + 1 < argc)
      sheetPath = argv[++i];
    else if (bundle.empty() && arg.rfind("--", 0) != 0)
      bundle = arg;
    else
      return usage();
  }
  if (bundle.empty()) return usage();
  std::error_code ec;
  fs::create_directories(bundle, ec);
  const std::string folder = fs::canonical(bundle, ec).string();
  if (ec) {
    std::fprintf(stderr, "content_generator: cannot use the folder %s: %s\n", bundle.c_str(), ec.message().c_str());
    return 1;
  }
  bundle = folder;

  // Private user folders, and the library being written as the bundle, so
  // documents that refer to library files store them as library names.
  QTemporaryDir home;
  if (!home.isValid()) {
    std::fprintf(stderr, "content_generator: no temporary folder\n");
    return 1;
  }
  const std::string h = home.path().toStdString();
  for (const char* sub : {"config", "data", "cache"}) fs::create_directories(h + "/" + sub, ec);
  setenv("HOME", h.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (h + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (h + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (h + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", h.c_str(), 1);
  setenv("VELLORA_RESOURCES", bundle.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  // The shading balls are rendered by name before any layer is made.
  VLEffectFilters::registerFilters();

  fs::remove_all(bundle + "/Content", ec);
  content::Library library(bundle);
  content::writeImages(library);
  content::writeVectors(library);
  content::writeShaders(library);
  content::writeGradients(library);
  content::writeStyles(library);
  content::writeTemplates(library);
  content::writeMaterials(library);
  library.writeStringsTables();
  if (!sheetPath.empty()) library.writeImage(sheetPath, content::contactSheet(library.sheet()));
  if (library.failures() > 0) {
    std::fprintf(stderr, "content_generator: %d failures\n", library.failures());
    return 1;
  }
  return 0;
}

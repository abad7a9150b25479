// content_generator <bundle folder> [--contact-sheet <file.png>]
//
// Writes the bundled content library into <bundle folder>/Content (replacing
// what was there), the bundle resources DefaultBall.xml and a.pdf, and the
// strings tables of the library into <bundle folder>/en.lproj. The program
// runs with private user folders, so it reads and writes nothing of the
// user's own configuration, and on a private X server of its own (Xvfb),
// where the 3D engine renders the 3D previews in software, the same pixels
// at every run. The engine's programs and plug-in list are taken from the
// build tree's bundle when the folder written is another one.
#include <QGuiApplication>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ContentGenerator.h"
#include "Filters/VLEffectFilters.h"

namespace fs = std::filesystem;

namespace {

// A private X server on a display number it picks itself; stopped when
// the program ends.
class PrivateXServer {
 public:
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
      char buffer[32];
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
  }
  ~PrivateXServer() { stop(); }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
};

// Links the engine's resources of the build-tree bundle into another
// bundle folder for the run, and removes the links again.
class EngineResources {
 public:
  explicit EngineResources(const std::string& bundle) {
    const fs::path source(VELLORA_ENGINE_RESOURCES);
    std::error_code ec;
    if (fs::equivalent(source, bundle, ec)) return;
    for (const char* entry : {"fx", "plugins.cfg"}) {
      const fs::path link = fs::path(bundle) / entry;
      if (fs::exists(link, ec) || fs::is_symlink(link, ec)) continue;
      fs::create_symlink(source / entry, link, ec);
      if (!ec) links_.push_back(link);
    }
  }
  ~EngineResources() { remove(); }
  void remove() {
    std::error_code ec;
    for (const fs::path& link : links_) fs::remove(link, ec);
    links_.clear();
  }

 private:
  std::vector<fs::path> links_;
};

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
  PrivateXServer display;
  if (!display.start()) {
    std::fprintf(stderr, "content_generator: cannot start Xvfb for the 3D previews\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  EngineResources engine(bundle);
  QGuiApplication app(argc, argv);
  // The shading balls are rendered by name before any layer is made.
  VLEffectFilters::registerFilters();

  fs::remove_all(bundle + "/Content", ec);
  content::Library library(bundle);
  content::writeImages(library);
  content::writeVectors(library);
  content::writeShaders(library);
  content::writeGradients(library);
  content::writeMaterials(library);
  content::writeStyles(library);
  content::writeTemplates(library);
  library.writeStringsTables();
  if (!sheetPath.empty()) library.writeImage(sheetPath, content::contactSheet(library.sheet()));
  const int failures = library.failures();
  if (failures > 0) std::fprintf(stderr, "content_generator: %d failures\n", failures);
  // The engine lives until the process ends; it is not taken down with the
  // X server gone, so the program ends here without running destructors.
  std::fflush(nullptr);
  display.stop();
  engine.remove();
  _exit(failures > 0 ? 1 : 0);
}

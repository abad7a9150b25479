/*
 * Keeps a test process away from the user's files and screen: it builds a private folder tree,
 * points the environment at it and can run an X server of its own. Process-wide variables hold the
 * folder, its owner and the server's id, and exit handlers clean up from them. Handlers run in
 * reverse order of registration, so when the folders are isolated first, the server stops before
 * the tree is removed.
 */
#include "TestEnvironment.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vltest {
namespace {
std::string g_root;
pid_t g_xvfb = -1;
pid_t g_owner = -1;

// The private folder goes with the test process that made it (set
// VELLORA_KEEP_TEST_FOLDERS to keep it for a look afterwards).
void removeUserFolders() {
  // A forked child inherits both the handler and g_root; comparing process ids keeps its exit from
  // deleting the folder under the parent.
  if (g_root.empty() || getpid() != g_owner || std::getenv("VELLORA_KEEP_TEST_FOLDERS")) return;
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}
}

void isolateUserFolders() {
  if (!g_root.empty()) return;
  std::string templ = "/tmp/vellora-test-XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  g_root = templ;
  g_owner = getpid();
  std::atexit(removeUserFolders);
  const std::string home = g_root + "/home";
  // Parents come before their children, as mkdir makes one level at a time.
  for (const char* sub : {"/home", "/home/.config", "/home/.local", "/home/.local/share", "/home/.cache", "/runtime", "/tmp"}) {
    std::string d = g_root + sub;
    ::mkdir(d.c_str(), 0700);
  }
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
  // Temporary files of one test process never meet those of another run.
  setenv("TMPDIR", (g_root + "/tmp").c_str(), 1);
}

const std::string& sandboxRoot() { return g_root; }

bool startXvfb(const std::string& screen) {
  if (g_xvfb > 0) return true;
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit skips the exit handlers inherited from the parent; 127
    // is the shell's code for a command not found.
    _exit(127);
  }
  // With the parent's copy of the write end closed, read sees end of file if the server dies
  // before it writes its display number.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  for (;;) {
    // Each wait lasts up to ten seconds; a timeout or an error leaves the loop with whatever has
    // arrived.
    int r = poll(&p, 1, 10000);
    if (r <= 0) break;
    char buf[32];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
    if (number.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return false;
  }
  g_xvfb = pid;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  std::atexit(stopXvfb);
  return true;
}

void stopXvfb() {
  if (g_xvfb > 0) {
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
    g_xvfb = -1;
  }
}

int runCommand(const std::string& command, std::string* output) {
  FILE* f = popen(command.c_str(), "r");
  if (!f) return -1;
  std::array<char, 4096> buf{};
  std::string out;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) out.append(buf.data(), n);
  int status = pclose(f);
  if (output) *output = out;
  // A command ended by a signal has no exit code and answers -1, as does a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string fixturePath(const std::string& name) { return std::string(VELLORA_FIXTURES_DIR) + "/" + name; }

std::string dejaVuSansPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

}  // namespace vltest

#pragma once
#include <string>

namespace vltest {

// Points HOME and the XDG folders at a fresh private temporary folder so that
// no test reads or writes the user's real configuration or data.
void isolateUserFolders();

// The private temporary folder made by isolateUserFolders().
const std::string& sandboxRoot();

// Starts a private Xvfb server (display chosen by the server) with a screen
// of the size ("WIDTHxHEIGHTxDEPTH") and sets DISPLAY. Returns false when
// Xvfb cannot be started.
bool startXvfb(const std::string& screen = "1280x1024x24");
void stopXvfb();

// Runs a command through /bin/sh, capturing standard output; answers the exit code.
int runCommand(const std::string& command, std::string* output = nullptr);

// A path inside Tests/Fixtures.
std::string fixturePath(const std::string& name);

// A pinned font file from Debian's fonts-dejavu-core.
std::string dejaVuSansPath();

}  // namespace vltest

/*
 * Has a Python script redraw an exported file as a PNG beside it and loads that PNG as an image.
 */
#include "Stories/Support/ExportReader.h"

#include <filesystem>

#include "Support/TestEnvironment.h"

namespace story {

QImage readExport(const std::string& path, int dpi) {
  const std::string script = std::string(VELLORA_TESTS_DIR) + "/Stories/Support/read_export.py";
  const std::string out = path + ".read.png";
  std::error_code ignored;
  // A picture left by an earlier run must not pass for this one's.
  std::filesystem::remove(out, ignored);
  const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' '" + out + "' " + std::to_string(dpi);
  if (vltest::runCommand(command) != 0) return {};
  return QImage(QString::fromStdString(out));
}

}  // namespace story

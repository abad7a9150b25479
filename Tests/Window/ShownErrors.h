#pragma once
// Catches the errors a window shows (VLDocumentWindowFiles::showError) and
// the log lines written meanwhile, and lets go of them at the end.
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Window/VLDocumentWindowFiles.h"

namespace vltest {

struct ShownErrors {
  struct Error {
    QWidget* parent;
    QString title, message;
  };
  ShownErrors() {
    VLDocumentWindowFiles::dialogs().showError = [this](QWidget* parent, const QString& title, const QString& message) {
      shown.push_back({parent, title, message});
    };
  }
  ~ShownErrors() { VLDocumentWindowFiles::dialogs().showError = nullptr; }
  ShownErrors(const ShownErrors&) = delete;
  ShownErrors& operator=(const ShownErrors&) = delete;
  // The log lines that hold the fragment.
  size_t logLines(const std::string& fragment) const {
    size_t count = 0;
    for (const std::string& line : log.lines()) count += line.find(fragment) != std::string::npos ? 1 : 0;
    return count;
  }

  std::vector<Error> shown;
  vl::LogCapture log;
};

}  // namespace vltest

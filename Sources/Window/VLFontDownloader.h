#pragma once
// VLFontDownloader: brings a web-font file from the catalogue's font host into
// the sandbox "Google Fonts" folder, once, and hands it to the font manager.
// Font addresses come from the network and are untrusted: HTTPS only, hosts
// from a settings allow-list (redirects checked against it), a transfer
// timeout and a size cap; the local name is the address's last path
// component reduced to a plain font file name; the file is written under a
// temporary name, renamed, and opened with FreeType before use (a file that
// fails is deleted). Main thread.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

class VLFontDownloader {
 public:
  // User default: the hosts fonts may come from, separated by commas or
  // blanks (the catalogue service's host is always allowed).
  static constexpr const char* kAllowedHostsKey = "VLWebFontsDownloadHosts";
  static constexpr const char* kDefaultAllowedHosts = "fonts.gstatic.com fonts.googleapis.com";
  static constexpr int64_t kMaxFontBytes = 40ll << 20;
  static constexpr int kTransferTimeoutMs = 60000;

  static VLFontDownloader& sharedDownloader();
  VLFontDownloader();
  ~VLFontDownloader();

  // The plain local file name for a font address, or nullopt (logged) when
  // the address cannot name a font file safely.
  static std::optional<std::string> localFileNameForAddress(const QUrl& address);
  // The address actually fetched: HTTPS, the address's host and path.
  static QUrl fetchedAddress(const QUrl& address);
  static bool isAllowedHost(const QString& host);

  enum class Outcome { Activated, Started, AlreadyLoading, Refused };
  // Activates the font at once when its file is present, otherwise starts
  // its download (one at a time per file) and activates it when done.
  Outcome downloadFontWithPath(const QString& address);

  // Called with the local path after a successful download, before
  // activation, or with an error text after a failure (tests, status).
  void setCompletionHandler(std::function<void(const std::string& path, const std::string& error)> handler) {
    completion_ = std::move(handler);
  }
  void setTransferTimeoutMs(int milliseconds) { transferTimeoutMs_ = milliseconds; }
  // Downloads started so far (tests).
  int downloadCount() const { return downloadCount_; }
  bool isLoading(const std::string& fileName) const;

 private:
  void finishedWithBody(const QByteArray& body, const std::string& fileName, const std::string& localPath);
  void fail(const std::string& fileName, const std::string& text);

  // "fontAccessLock": the check for a present file and the start of its
  // download are one step.
  mutable std::recursive_mutex fontAccessLock_;
  std::set<std::string> loading_;
  std::unique_ptr<QNetworkAccessManager> network_;
  std::function<void(const std::string&, const std::string&)> completion_;
  int transferTimeoutMs_ = kTransferTimeoutMs;
  int downloadCount_ = 0;
};

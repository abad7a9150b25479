/*
 * Takes a font address through a fixed chain of checks and ends with an activated file, a started
 * transfer or a refusal. The address is first reduced to a local file name, which then serves as
 * the key for the file on disk and for the set of running transfers. A started transfer reports
 * back through its reply's finished signal, which leads to finishedWithBody or to fail. Both take
 * the name out of loading_ before they call the completion handler, so a later request for that
 * file is not held up.
 */
#include "Window/VLFontDownloader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <filesystem>

#include "Platform/AppKit/CappedReplyBody.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/FontLookup.h"
#include "VLWorkspace.h"
#include "Window/VLFontManager.h"
#include "Window/VLGoogleFontsManager.h"

namespace fs = std::filesystem;

namespace {

// Reads the settings on each call, so a changed list applies from the next check on. A list in the
// settings replaces the default hosts instead of adding to them; the host of the catalogue service
// is appended in either case.
QStringList allowedHosts() {
  std::string hosts = vl::UserDefaults::standardUserDefaults().stringForKey(VLFontDownloader::kAllowedHostsKey);
  if (hosts.empty()) hosts = VLFontDownloader::kDefaultAllowedHosts;
  // A run of commas and blanks counts as one separator: "a.com, b.com" gives two hosts.
  QStringList list = QString::fromStdString(hosts).split(QRegularExpression(QStringLiteral("[,\\s]+")),
                                                         Qt::SkipEmptyParts);
  std::string service =
      vl::UserDefaults::standardUserDefaults().stringForKey(VLGoogleFontsManager::kServiceURLKey);
  if (service.empty()) service = VLGoogleFontsManager::kDefaultServiceURL;
  // A service address without a scheme parses as a bare path and has an empty host, which is left
  // out of the list.
  const QString serviceHost = QUrl(QString::fromStdString(service)).host();
  if (!serviceHost.isEmpty()) list.append(serviceHost);
  return list;
}

}  // namespace

// Allocated once and not deleted, so its network manager is not torn down among the static objects
// at exit.
VLFontDownloader& VLFontDownloader::sharedDownloader() {
  static VLFontDownloader* shared = new VLFontDownloader();
  return *shared;
}

VLFontDownloader::VLFontDownloader() = default;
// Defined here because the header only forward-declares QNetworkAccessManager, and the unique_ptr
// needs the complete type to delete it.
VLFontDownloader::~VLFontDownloader() = default;

// The whole host name must match, apart from case: with "fonts.gstatic.com" in the list,
// "x.fonts.gstatic.com" is still refused.
bool VLFontDownloader::isAllowedHost(const QString& host) {
  if (host.isEmpty()) return false;
  for (const QString& allowed : allowedHosts())
    if (host.compare(allowed, Qt::CaseInsensitive) == 0) return true;
  return false;
}

std::optional<std::string> VLFontDownloader::localFileNameForAddress(const QUrl& address) {
  if (!address.isValid() || address.host().isEmpty()) {
    VLLog("Download font error: \"%s\" is not a font address", address.toString().toUtf8().constData());
    return std::nullopt;
  }
  // Catalogue font addresses carry no query or fragment.
  if (address.hasQuery() || address.hasFragment()) {
    VLLog("Download font error: the font address %s carries a query; refused",
          address.toString(QUrl::RemoveQuery | QUrl::RemoveFragment).toUtf8().constData());
    return std::nullopt;
  }
  // The last component is cut from the path while it is still encoded. For "/s/a%2Fb.ttf" it is
  // "a%2Fb.ttf", which decodes to "a/b.ttf" and fails the pattern; decoding first would have
  // yielded "b.ttf".
  const QString encodedPath = address.path(QUrl::FullyEncoded);
  const QString lastEncoded = encodedPath.section(QLatin1Char('/'), -1);
  const QString name = QUrl::fromPercentEncoding(lastEncoded.toUtf8());
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+\\.(ttf|otf|woff2)$"),
                                        QRegularExpression::CaseInsensitiveOption);
  // The pattern alone would accept ".a.ttf" and "a..ttf", since it allows dots anywhere in the
  // name, so these two forms are tested separately.
  if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String("..")) ||
      !plain.match(name).hasMatch()) {
    VLLog("Download font error: \"%s\" is not a plain font file name; refused", name.toUtf8().constData());
    return std::nullopt;
  }
  return name.toStdString();
}

QUrl VLFontDownloader::fetchedAddress(const QUrl& address) {
  QUrl fetched;
  fetched.setScheme(QStringLiteral("https"));
  fetched.setHost(address.host());
  if (address.port() > 0) fetched.setPort(address.port());
  // The path goes in still encoded, and TolerantMode keeps its percent sequences as they are;
  // DecodedMode would take each "%" literally.
  fetched.setPath(address.path(QUrl::FullyEncoded), QUrl::TolerantMode);
  return fetched;
}

bool VLFontDownloader::isLoading(const std::string& fileName) const {
  std::lock_guard<std::recursive_mutex> lock(fontAccessLock_);
  return loading_.count(fileName) > 0;
}

VLFontDownloader::Outcome VLFontDownloader::downloadFontWithPath(const QString& addressText) {
  if (addressText.isEmpty()) return Outcome::Refused;
  const QUrl address(addressText);
  const std::optional<std::string> fileName = localFileNameForAddress(address);
  if (!fileName) return Outcome::Refused;
  const std::string localPath = (fs::path(VLWorkspace::getSandboxGoogleFontsPath()) / *fileName).string();

  std::lock_guard<std::recursive_mutex> lock(fontAccessLock_);
  std::error_code ec;
  // Comes before the host check, so a font already on disk is activated even if its host has since
  // left the list.
  if (fs::is_regular_file(localPath, ec)) {
    VLFontManager::sharedFontManager().setGoogleFontPath(localPath);
    return Outcome::Activated;
  }
  if (loading_.count(*fileName)) return Outcome::AlreadyLoading;
  const QUrl fetched = fetchedAddress(address);
  if (!isAllowedHost(fetched.host())) {
    VLLog("Download font error: the host %s is not one fonts are fetched from", fetched.host().toUtf8().constData());
    return Outcome::Refused;
  }

  QNetworkRequest request(fetched);
  // Under this policy a redirect waits until redirectAllowed is emitted, so the redirected handler
  // below has to answer: it either emits that signal or aborts the reply.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setTransferTimeout(transferTimeoutMs_);
  if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
  QNetworkReply* reply = network_->get(request);
  loading_.insert(*fileName);
  ++downloadCount_;
  std::shared_ptr<vl::CappedReplyBody> body = vl::CappedReplyBody::attach(reply, kMaxFontBytes);
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
    if (target.scheme() == QLatin1String("https") && isAllowedHost(target.host())) {
      Q_EMIT reply->redirectAllowed();
    } else {
      VLLog("Download font error: a redirect to %s is refused", target.toString(QUrl::RemoveQuery).toUtf8().constData());
      reply->abort();
    }
  });
  // The finished handler runs after this function has returned, so it captures its own copies of
  // the name and path, and a share in the body.
  const std::string name = *fileName;
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, body, name, localPath] {
    reply->deleteLater();
    if (!body->finish(reply)) {
      fail(name, "the font file is larger than " + std::to_string(kMaxFontBytes >> 20) + " MB");
      return;
    }
    // Without an HTTP response the attribute is empty and reads as 0. That separates a failed
    // connection, reported with Qt's text, from a reply such as 404, which also sets error() but
    // is reported by its status.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0) {
      fail(name, reply->errorString().toStdString());
      return;
    }
    if (status != 200) {
      fail(name, "HTTP status " + std::to_string(status));
      return;
    }
    // Reached with status 200 when the transfer broke off after the headers; the partial body is
    // not written.
    if (reply->error() != QNetworkReply::NoError) {
      fail(name, reply->errorString().toStdString());
      return;
    }
    finishedWithBody(body->take(), name, localPath);
  });
  return Outcome::Started;
}

void VLFontDownloader::finishedWithBody(const QByteArray& body, const std::string& fileName,
                                        const std::string& localPath) {
  std::error_code ec;
  fs::create_directories(fs::path(localPath).parent_path(), ec);
  QSaveFile file(QString::fromStdString(localPath));
  // QSaveFile writes to a temporary file and commit() renames it, so a failure at any of the three
  // steps leaves no partial file under localPath. A folder that could not be created shows up here
  // as a failed open.
  if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
    fail(fileName, "cannot write " + localPath);
    return;
  }
  // The check opens the file by path, so it has to follow the commit. A file without faces must be
  // removed, because its mere presence would make the next request activate it instead of
  // downloading again.
  if (vl::facesOfFontFile(localPath).empty()) {
    fs::remove(localPath, ec);
    fail(fileName, "the downloaded file is not a font; deleted");
    return;
  }
  {
    // The lock ends with this block, so the completion handler runs without it and may ask for
    // fonts itself.
    std::lock_guard<std::recursive_mutex> lock(fontAccessLock_);
    loading_.erase(fileName);
  }
  if (completion_) completion_(localPath, {});
  VLFontManager::sharedFontManager().setGoogleFontPath(localPath);
}

// The common end of a started transfer that failed. The file name is freed, so the same address
// can be tried again.
void VLFontDownloader::fail(const std::string& fileName, const std::string& text) {
  VLLog("Download font error: %s: %s", fileName.c_str(), text.c_str());
  {
    std::lock_guard<std::recursive_mutex> lock(fontAccessLock_);
    loading_.erase(fileName);
  }
  if (completion_) completion_({}, text);
}

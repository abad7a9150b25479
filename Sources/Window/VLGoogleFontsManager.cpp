/*
 * Fetches the web-font catalogue over the network and answers queries from the copy in memory. A
 * query made before the catalogue is there starts loadFonts() and returns at once without data;
 * the reply later reaches finished(), which sorts out transport failures, and then handleBody(),
 * which fills fontsArray_ and sets isLoaded_. The delegate hears of the outcome, so a caller
 * repeats its query after that call. A failed request leaves isLoaded_ false, so the next query
 * tries again. The two name functions at the end need no catalogue.
 */
#include "Window/VLGoogleFontsManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Platform/AppKit/CappedReplyBody.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLEnvironment.h"

namespace {

// Pairs the catalogue's spelling of a weight with its face name. Both are matched as prefixes, so
// whatever follows the weight, such as the italic part, is handled separately.
struct VariantRow {
  const char* variant;
  const char* display;
};
// Tried in this order both ways ("SemiBold" and "ExtraBold" before "Bold").
constexpr std::array<VariantRow, 9> kVariantRows = {{
    {"100", "Thin"},
    {"200", "ExtraLight"},
    {"300", "Light"},
    {"regular", "Regular"},
    {"500", "Medium"},
    {"600", "SemiBold"},
    {"700", "Bold"},
    {"800", "ExtraBold"},
    {"900", "Black"},
}};
constexpr const char* kItalicVariant = "italic";
constexpr const char* kItalicDisplay = "Italic";

std::string localized(const char* key) { return vl::Bundle::mainBundle().localizedString(key, key); }

std::string removingAll(std::string text, const std::string& part) {
  // An empty part is found at every position and erases nothing, so the loop below would never
  // end.
  if (part.empty()) return text;
  // The search goes on from the point of removal, so a match formed by the joined ends stays:
  // removing "ab" from "aabb" leaves "ab".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
  return text;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

vl::Value valueFromJson(const QJsonValue& json) {
  switch (json.type()) {
    case QJsonValue::Bool: return vl::Value(json.toBool());
    case QJsonValue::Double: {
      const double d = json.toDouble();
      // Whole numbers become integers: 400.0 turns into 400, while 2.5 stays a double. The bound
      // lies just under 2^53, up to which a double holds every integer exactly, and it also keeps
      // the cast within range.
      if (std::trunc(d) == d && std::abs(d) < 9.0e15) return vl::Value(static_cast<long long>(d));
      return vl::Value(d);
    }
    case QJsonValue::String: return vl::Value(json.toString().toStdString());
    case QJsonValue::Array: {
      vl::Array array;
      for (const QJsonValue& element : json.toArray()) array.push_back(valueFromJson(element));
      return vl::Value(std::move(array));
    }
    case QJsonValue::Object: {
      vl::Dictionary dictionary;
      const QJsonObject object = json.toObject();
      for (auto it = object.begin(); it != object.end(); ++it)
        dictionary[it.key().toStdString()] = valueFromJson(it.value());
      return vl::Value(std::move(dictionary));
    }
    // JSON null and undefined become an empty value.
    default: return vl::Value();
  }
}

// A missing key and a value that is not a string both give an empty string, so callers can't tell
// them apart.
std::string stringOf(const vl::Dictionary& item, const char* key) {
  const auto it = item.find(key);
  return it != item.end() && it->second.isString() ? it->second.stringValue() : std::string();
}

}  // namespace

VLGoogleFontsManager& VLGoogleFontsManager::sharedGoogleFontsManager() {
  // Allocated once and never deleted, so the destructor does not run for this instance at program
  // exit.
  static VLGoogleFontsManager* shared = new VLGoogleFontsManager();
  return *shared;
}

VLGoogleFontsManager::VLGoogleFontsManager() = default;

VLGoogleFontsManager::~VLGoogleFontsManager() {
  if (reply_) {
    // The connection must go first: abort() emits finished, which would call back into this object
    // while it is being destroyed. As finished() then no longer runs, the reply is scheduled for
    // deletion here.
    QObject::disconnect(reply_, nullptr, nullptr, nullptr);
    reply_->abort();
    reply_->deleteLater();
  }
}

std::string VLGoogleFontsManager::apiKey() {
  // The user default wins; the environment is asked only when it is empty. The key is read anew on
  // each call, so a changed setting takes effect without a restart.
  std::string key = vl::UserDefaults::standardUserDefaults().stringForKey(kAPIKeyKey);
  if (key.empty())
    if (const char* fromEnvironment = std::getenv(kAPIKeyEnvironment)) key = fromEnvironment;
  return key;
}

std::string VLGoogleFontsManager::redacted(const std::string& text, const std::string& key) {
  if (key.empty()) return text;
  static const std::string kMark = "<redacted>";
  std::string out = text;
  const auto replaceAll = [&out](const std::string& what) {
    // The search resumes behind the inserted mark. With a key such as "red", which occurs in the
    // mark itself, starting over at the same place would replace forever.
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + kMark.size()))
      out.replace(at, what.size(), kMark);
  };
  replaceAll(key);
  // Query strings may carry the key percent-encoded.
  const std::string encoded = QUrl::toPercentEncoding(QString::fromStdString(key)).toStdString();
  // A key such as "a/b" appears encoded as "a%2Fb", which the first pass does not find. A key
  // without special characters encodes to itself and needs no second pass.
  if (encoded != key) replaceAll(encoded);
  return out;
}

void VLGoogleFontsManager::setTransferTimeoutMs(int milliseconds) { transferTimeoutMs_ = milliseconds; }

void VLGoogleFontsManager::loadFonts() {
  // At most one request is under way, and none is sent once the catalogue is loaded. The refusals
  // below return before isLoading_ is set and are only logged, without a call to the delegate.
  if (isLoaded_ || isLoading_) return;
  const std::string key = apiKey();
  if (key.empty()) {
    VLLog("Web fonts are off: no API key is set (user default %s or %s)", kAPIKeyKey, kAPIKeyEnvironment);
    return;
  }
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  std::string service = defaults.stringForKey(kServiceURLKey);
  if (service.empty()) service = kDefaultServiceURL;
  // Resolving a relative path replaces whatever follows the last slash. A base path of "/api"
  // would lose "api"; as "/api/" it becomes "/api/webfonts/v1/webfonts".
  if (service.back() != '/') service.push_back('/');
  const QUrl base(QString::fromStdString(service));
  // The key is part of the query string, so an address with any other scheme is refused before the
  // request is built.
  if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty()) {
    VLLog("Web fonts: the service address \"%s\" is not an https address; no request sent", service.c_str());
    return;
  }
  QUrl url = base.resolved(QUrl(QString::fromLatin1(kListingPath)));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("key"), QString::fromStdString(key));
  query.addQueryItem(QStringLiteral("sort"), QStringLiteral("alpha"));
  url.setQuery(query);

  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/xml; charset=utf-8"));
  std::string referer = defaults.stringForKey(kRefererKey);
  if (referer.empty()) referer = VLEnvironment::homePageURL();
  if (!referer.empty()) request.setRawHeader("Referer", QByteArray::fromStdString(referer));
  // Redirects are followed only to the same scheme, host and port; one leading elsewhere ends the
  // request with an error.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  request.setTransferTimeout(transferTimeoutMs_);

  if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
  // Set until finished() runs, so queries arriving in the meantime don't start a second request.
  isLoading_ = true;
  ++requestCount_;
  QNetworkReply* reply = network_->get(request);
  reply_ = reply;
  responseWebData_ = vl::CappedReplyBody::attach(reply, kMaxResponseBytes);
  // With the reply as context the connection ends when the reply is deleted. The captured manager
  // is covered by the destructor, which disconnects the reply.
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { finished(reply); });
}

void VLGoogleFontsManager::finished(QNetworkReply* reply) {
  // The reply is still emitting its signal here, so it may only be deleted later, from the event
  // loop.
  reply->deleteLater();
  if (reply_ == reply) reply_.clear();
  // Cleared before any delegate call or early return, so that a failure does not block later
  // attempts.
  isLoading_ = false;
  const std::string key = apiKey();
  if (!responseWebData_) return;
  if (!responseWebData_->finish(reply)) {
    // The limit is shown in megabytes: 32 << 20 bytes shifted back by 20 gives 32.
    const std::string text = "The web-font catalogue is larger than " +
                             std::to_string(kMaxResponseBytes >> 20) + " MB; it was not read";
    VLLog("Web fonts: %s", text.c_str());
    if (delegate_) delegate_->googleFontsManagerConnectionError(this, text);
    return;
  }
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
  // Status 0 means that no HTTP answer arrived, as with a timeout or an unknown host. A 200 with
  // an error is an answer that broke off. Other statuses also set the reply's error, so they are
  // left to the check below.
  if (status == 0 || (status == 200 && reply->error() != QNetworkReply::NoError)) {
    const std::string description = redacted(reply->errorString().toStdString(), key);
    VLLog("Web fonts: the catalogue request failed: %s", description.c_str());
    if (delegate_) delegate_->googleFontsManagerConnectionError(this, description);
    return;
  }
  // There is no return here because an error answer can carry a JSON description. The delegate may
  // therefore be called twice for one reply: with the status, then with the service's text.
  if (status != 200) {
    VLLog("Web fonts: the catalogue service answered with status %d", status);
    if (delegate_) delegate_->googleFontsManagerDidReceiveBadStatusCode(this, status);
  }
  handleBody(key);
}

void VLGoogleFontsManager::handleBody(const std::string& key) {
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(responseWebData_ ? responseWebData_->take() : QByteArray(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    VLLog("Web fonts: the catalogue answer is not a JSON object (%s)", error.errorString().toUtf8().constData());
    return;
  }
  const QJsonObject root = document.object();
  if (root.contains(QLatin1String("items"))) {
    const QJsonValue items = root.value(QLatin1String("items"));
    if (!items.isArray()) {
      VLLog("Web fonts: the catalogue's \"items\" is not a list");
      return;
    }
    // Items are appended without clearing the list. That works because the failures above return
    // before this point, and isLoaded_ prevents another load once it has been filled.
    for (const QJsonValue& item : items.toArray()) {
      if (item.isObject())
        fontsArray_.push_back(valueFromJson(item).dictionaryValue());
      else
        VLLog("Web fonts: a catalogue item is not an object; skipped");
    }
    // Set before the delegate is told, so the queries it makes from the callback are answered
    // rather than starting another request.
    isLoaded_ = true;
    if (delegate_) delegate_->googleFontsManagerDidLoadFonts(this);
    return;
  }
  if (root.contains(QLatin1String("error"))) {
    const QJsonObject serviceError = root.value(QLatin1String("error")).toObject();
    const QString message = serviceError.value(QLatin1String("message")).toString();
    std::string text = "Google Fonts Error";
    // Message "Bad request" with code 400 gives "Google Fonts Error: Bad request [400]". An error
    // that is not an object, or has no message, leaves the general text.
    if (!message.isEmpty())
      text += ": " + message.toStdString() + " [" +
              std::to_string(serviceError.value(QLatin1String("code")).toInt()) + "]";
    // The service's message may quote the request, and with it the key.
    text = redacted(text, key);
    VLLog("Web fonts: %s", text.c_str());
    if (delegate_) delegate_->googleFontsManagerDidReceiveErrorDescription(this, text);
    return;
  }
  VLLog("Web fonts: the catalogue answer has neither items nor an error");
}

bool VLGoogleFontsManager::checkFontsLoaded() {
  if (isLoaded_) return true;
  // The answer is false even when a request has just started, because the reply can only arrive
  // later through the event loop.
  loadFonts();
  return false;
}

int64_t VLGoogleFontsManager::numberOfFontFamilies() {
  // -1 separates "not loaded" from a loaded but empty catalogue, which gives 0.
  if (!checkFontsLoaded()) return -1;
  return static_cast<int64_t>(fontsArray_.size());
}

std::optional<vl::Dictionary> VLGoogleFontsManager::fontFamilyDescAtIndex(size_t index) {
  // An index past the end gives the same empty answer as a catalogue that is not loaded.
  if (!checkFontsLoaded() || index >= fontsArray_.size()) return std::nullopt;
  return fontsArray_[index];
}

std::optional<std::vector<std::string>> VLGoogleFontsManager::availableFontFamilies() {
  if (!checkFontsLoaded()) return std::nullopt;
  std::vector<std::string> families;
  families.reserve(fontsArray_.size());
  // An item without a family name adds an empty string, so positions here match the indexes that
  // fontFamilyDescAtIndex() takes.
  for (const vl::Dictionary& item : fontsArray_) families.push_back(stringOf(item, "family"));
  return families;
}

std::optional<std::vector<vl::Dictionary>> VLGoogleFontsManager::availableFontFamiliesForCategory(
    const std::optional<std::string>& category) {
  if (!checkFontsLoaded()) return std::nullopt;
  if (!category) return fontsArray_;
  std::vector<vl::Dictionary> items;
  for (const vl::Dictionary& item : fontsArray_)
    if (stringOf(item, "category") == *category) items.push_back(item);
  return items;
}

std::optional<std::vector<std::string>> VLGoogleFontsManager::availableVariantsOfFontFamilyAtIndex(size_t index) {
  if (!checkFontsLoaded() || index >= fontsArray_.size()) return std::nullopt;
  // A family without a variants list gives an empty vector, not nullopt. Entries that are not
  // strings are left out, which shifts the positions after them.
  std::vector<std::string> variants;
  const auto it = fontsArray_[index].find("variants");
  if (it != fontsArray_[index].end() && it->second.type() == vl::Value::Type::Array)
    for (const vl::Value& variant : it->second.arrayValue())
      if (variant.isString()) variants.push_back(variant.stringValue());
  return variants;
}

std::optional<std::vector<std::string>> VLGoogleFontsManager::availableFontCategories() {
  if (!checkFontsLoaded()) return std::nullopt;
  // The list can be kept because the items don't change after loading. Items without a category
  // contribute one empty entry.
  if (!collectedFontCategories_) {
    std::vector<std::string> categories;
    for (const vl::Dictionary& item : fontsArray_) {
      const std::string category = stringOf(item, "category");
      if (std::find(categories.begin(), categories.end(), category) == categories.end())
        categories.push_back(category);
    }
    collectedFontCategories_ = std::move(categories);
  }
  return collectedFontCategories_;
}

std::string VLGoogleFontsManager::displayNameForVariantName(const std::string& variantName) {
  std::string result = variantName;
  std::string rest = variantName;
  bool matched = false;
  for (const VariantRow& row : kVariantRows) {
    // rfind with position 0 tests for a prefix. "300italic" matches "300", giving "Light" with
    // "italic" left over, and so "Light Italic".
    if (variantName.rfind(row.variant, 0) == 0) {
      result = localized(row.display);
      rest = removingAll(variantName, row.variant);
      matched = true;
      break;
    }
  }
  // Without a matching row the rest is still the whole name, which is how a plain "italic" gets
  // here.
  if (equalsIgnoringCase(rest, kItalicVariant))
    return matched ? result + " " + localized(kItalicDisplay) : localized(kItalicDisplay);
  return result;
}

std::string VLGoogleFontsManager::faceNameToVariantName(const std::string& faceName) {
  std::string result = faceName;
  std::string rest = faceName;
  bool matched = false;
  for (const VariantRow& row : kVariantRows) {
    // The comparison uses the table's English words, so a localized name from
    // displayNameForVariantName() need not convert back. "SemiBoldItalic" gives "600" and the rest
    // "Italic", which together become "600italic".
    if (faceName.rfind(row.display, 0) == 0) {
      result = row.variant;
      rest = removingAll(faceName, row.display);
      matched = true;
      break;
    }
  }
  // A bare weight ends here: "Medium" gives "500". A name that matches no row is returned in lower
  // case, so "Italic" becomes "italic".
  if (rest.empty()) return result;
  const std::string lower = QString::fromStdString(rest).toLower().toStdString();
  return matched ? result + lower : lower;
}

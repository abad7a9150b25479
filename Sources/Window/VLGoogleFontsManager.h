#pragma once
// VLGoogleFontsManager: the client of the web-font catalogue service. It asks
// for the catalogue listing once per run (one HTTPS GET), keeps the items in
// memory and answers the font panel's questions about categories, families
// and variants. Main thread only; the reply arrives on the main event loop.
//
// The service address, the API key and the referer are settings (user
// defaults, the key also from the environment); no key lives in the program.
// The key travels only as the request's "key" query parameter and is
// replaced by "<redacted>" in every text the manager logs or reports.
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

class QNetworkAccessManager;
class QNetworkReply;
namespace vl {
class CappedReplyBody;
}

class VLGoogleFontsManager;

// Receiver of the request's outcome. Every operation is optional: the
// defaults do nothing.
class VLGoogleFontsManagerDelegate {
 public:
  virtual ~VLGoogleFontsManagerDelegate() = default;
  virtual void googleFontsManagerDidLoadFonts(VLGoogleFontsManager* manager) { (void)manager; }
  virtual void googleFontsManagerConnectionError(VLGoogleFontsManager* manager, const std::string& description) {
    (void)manager, (void)description;
  }
  virtual void googleFontsManagerDidReceiveBadStatusCode(VLGoogleFontsManager* manager, int statusCode) {
    (void)manager, (void)statusCode;
  }
  virtual void googleFontsManagerDidReceiveErrorDescription(VLGoogleFontsManager* manager, const std::string& text) {
    (void)manager, (void)text;
  }
};

class VLGoogleFontsManager {
 public:
  // User defaults read when a request starts.
  static constexpr const char* kServiceURLKey = "VLWebFontsServiceURL";  // base address; path appended
  static constexpr const char* kAPIKeyKey = "VLWebFontsAPIKey";
  static constexpr const char* kRefererKey = "VLWebFontsReferer";
  // Environment variable that supplies the key when the user default is empty.
  static constexpr const char* kAPIKeyEnvironment = "VELLORA_WEBFONTS_API_KEY";
  static constexpr const char* kDefaultServiceURL = "https://www.googleapis.com/";
  static constexpr const char* kListingPath = "webfonts/v1/webfonts";
  // A listing larger than this is cut off and reported as a connection error.
  static constexpr int64_t kMaxResponseBytes = 32ll << 20;
  static constexpr int kTransferTimeoutMs = 30000;

  // The process-wide instance the font panel and the document controller use.
  static VLGoogleFontsManager& sharedGoogleFontsManager();

  VLGoogleFontsManager();
  ~VLGoogleFontsManager();
  VLGoogleFontsManager(const VLGoogleFontsManager&) = delete;
  VLGoogleFontsManager& operator=(const VLGoogleFontsManager&) = delete;

  // The API key from the settings (user default, else the environment); empty
  // turns the feature off.
  static std::string apiKey();
  static bool isAvailable() { return !apiKey().empty(); }

  // Starts the catalogue request unless loaded, loading or without a key.
  void loadFonts();
  // Loaded: true. Otherwise starts loadFonts and answers false.
  bool checkFontsLoaded();
  bool isLoaded() const { return isLoaded_; }
  bool isLoading() const { return isLoading_; }

  // Catalogue queries; before loading each starts a load and answers nothing
  // (the count answers -1).
  int64_t numberOfFontFamilies();
  std::optional<vl::Dictionary> fontFamilyDescAtIndex(size_t index);
  std::optional<std::vector<std::string>> availableFontFamilies();
  // Items of the category, or all of them for nullopt, in catalogue order.
  std::optional<std::vector<vl::Dictionary>> availableFontFamiliesForCategory(
      const std::optional<std::string>& category);
  std::optional<std::vector<std::string>> availableVariantsOfFontFamilyAtIndex(size_t index);
  // Distinct categories in order of first appearance, collected once.
  std::optional<std::vector<std::string>> availableFontCategories();

  // "700italic" -> "Bold Italic", "italic" -> "Italic", names outside the
  // table unchanged; the words are localized.
  static std::string displayNameForVariantName(const std::string& variantName);
  // "BoldItalic" -> "700italic", "Regular" -> "regular".
  static std::string faceNameToVariantName(const std::string& faceName);

  VLGoogleFontsManagerDelegate* delegate() const { return delegate_; }
  // Not owned: the delegate clears itself before it goes away.
  void setDelegate(VLGoogleFontsManagerDelegate* delegate) { delegate_ = delegate; }

  // Requests sent so far (tests).
  int requestCount() const { return requestCount_; }
  // A request whose transfer stalls this long is cut off (tests shorten it).
  void setTransferTimeoutMs(int milliseconds);

  // Replaces every occurrence of the key in the text.
  static std::string redacted(const std::string& text, const std::string& key);

 private:
  void finished(QNetworkReply* reply);
  void handleBody(const std::string& key);

  std::vector<vl::Dictionary> fontsArray_;
  std::optional<std::vector<std::string>> collectedFontCategories_;
  std::shared_ptr<vl::CappedReplyBody> responseWebData_;
  bool isLoading_ = false;
  bool isLoaded_ = false;
  int requestCount_ = 0;
  int transferTimeoutMs_ = kTransferTimeoutMs;
  VLGoogleFontsManagerDelegate* delegate_ = nullptr;
  std::unique_ptr<QNetworkAccessManager> network_;
  QPointer<QNetworkReply> reply_;
};

#pragma once
// VLFontAccessoryController: the font panel's web-font accessory. Three
// linked lists (category, family, typeface) over the web-font catalogue;
// choosing a family or a typeface downloads that font file once and applies
// it to the selected text through the font manager. The other way, the font
// manager asks it to show the selected text's font. Pages "FONTS_LIST",
// "CONNECTION_ERROR" and "BAD_STATUS_CODE".
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"
#include "Window/VLGoogleFontsManager.h"

class QLabel;
class QStackedWidget;
class QStandardItemModel;
class QToolButton;
class VLFontDownloader;
class VLTableView;

class VLFontAccessoryController : public QWidget, public VLGoogleFontsManagerDelegate {
 public:
  static constexpr const char* kFontsListTab = "FONTS_LIST";
  static constexpr const char* kConnectionErrorTab = "CONNECTION_ERROR";
  static constexpr const char* kBadStatusCodeTab = "BAD_STATUS_CODE";

  // Both default to the process-wide instances.
  explicit VLFontAccessoryController(VLGoogleFontsManager* manager = nullptr, VLFontDownloader* downloader = nullptr,
                                     QWidget* parent = nullptr);
  ~VLFontAccessoryController() override;

  VLGoogleFontsManager* googleFontsManager() const { return manager_; }
  // Receives the disclosure button's "hide the web fonts" (optional).
  void setDisableGoogleFontsView(std::function<void(VLFontAccessoryController*)> handler) {
    disableGoogleFontsView_ = std::move(handler);
  }

  void reloadData();
  // Shows the font in the lists: family by name, typeface from the part of
  // the PostScript name after its first "-" ("Regular" without one).
  void selectFont(const std::string& postScriptName, const std::string& familyName);
  void selectFont(const QFont& font);
  // Makes the font file available and activates it.
  void downloadFontWithPath(const std::string& address);
  void disclosureButton();

  std::string currentTabIdentifier() const;
  const std::vector<vl::Dictionary>& filteredFonts() const { return filteredFonts_; }

  VLTableView* categoryTable() const { return categoryTable_; }
  VLTableView* familyTable() const { return familyTable_; }
  VLTableView* typefaceTable() const { return typefaceTable_; }
  QLabel* connectionErrorField() const { return connectionErrorField_; }
  QLabel* badStatusField() const { return badStatusField_; }
  QToolButton* disclosure() const { return disclosure_; }

  // Catalogue reports.
  void googleFontsManagerDidLoadFonts(VLGoogleFontsManager* manager) override;
  void googleFontsManagerConnectionError(VLGoogleFontsManager* manager, const std::string& description) override;
  void googleFontsManagerDidReceiveBadStatusCode(VLGoogleFontsManager* manager, int statusCode) override;
  void googleFontsManagerDidReceiveErrorDescription(VLGoogleFontsManager* manager, const std::string& text) override;

 private:
  void selectTab(const char* identifier);
  void reloadCategories();
  void reloadFamilies();
  void reloadTypefaces();
  void categorySelectionDidChange();
  void familySelectionDidChange();
  void typefaceSelectionDidChange();
  int selectedRow(VLTableView* table) const;
  void selectRow(VLTableView* table, int row);
  const vl::Dictionary* selectedFamily() const;
  std::vector<std::string> variantsOf(const vl::Dictionary& item) const;
  void downloadVariant(const vl::Dictionary& item, const std::string& variant);

  VLGoogleFontsManager* manager_;
  VLFontDownloader* downloader_;
  std::vector<vl::Dictionary> filteredFonts_;
  std::function<void(VLFontAccessoryController*)> disableGoogleFontsView_;
  QStackedWidget* tabs_ = nullptr;
  VLTableView* categoryTable_ = nullptr;
  VLTableView* familyTable_ = nullptr;
  VLTableView* typefaceTable_ = nullptr;
  QStandardItemModel* categories_ = nullptr;
  QStandardItemModel* families_ = nullptr;
  QStandardItemModel* typefaces_ = nullptr;
  QLabel* connectionErrorField_ = nullptr;
  QLabel* badStatusField_ = nullptr;
  QToolButton* disclosure_ = nullptr;
};

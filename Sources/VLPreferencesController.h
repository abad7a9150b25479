#pragma once
// The application's own settings: one typed class getter and setter per
// user-defaults key, each knowing its default (most store it on first read),
// the user folders that belong with them, and the shared controller of the
// preferences window (its window comes with the window toolkit).
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Color.h"
#include "VLNotifications.h"

class VLPreferencesController {
 public:
  // --- stored settings -----------------------------------------------------
  static bool rotatePanels();
  static void setRotatePanels(bool v);
  static bool useText();
  static void setUseText(bool v);
  static bool showEffects();
  static void setShowEffects(bool v);
  static bool showBorders();
  static void setShowBorders(bool v);
  // Dots per inch of bitmaps put on the pasteboard; reads below 72 answer 72.
  static int64_t pasteboardResolution();
  static void setPasteboardResolution(int64_t v);
  static int64_t marginForSavingFrame();
  static void setMarginForSavingFrame(int64_t v);
  static int64_t pasteboardFormat();
  static void setPasteboardFormat(int64_t v);
  // Stored as a 32-bit float.
  static double compressionFactor();
  static void setCompressionFactor(double v);
  static bool gifDitherTransparency();
  static void setGifDitherTransparency(bool v);
  static bool exportTransparentBackground();
  static void setExportTransparentBackground(bool v);
  static int64_t resentSaveType();
  static void setResentSaveType(int64_t v);
  static int64_t numberFolderOfStyles();
  static void setNumberFolderOfStyles(int64_t v);
  static bool shaderDialogDraggedMode();
  static void setShaderDialogDraggedMode(bool v);
  static bool onlyCPU();
  static void setOnlyCPU(bool v);
  // "WhiteColor" (plain colour) or "ChessDesc" (checkerboard).
  static std::string background();
  static void setBackground(const std::string& v);
  // The canvas colour ("VLBackgroundColor", archived colour data); white
  // when missing or undecodable. The colour well stores it with
  // setBackgroundColor.
  static vl::Color backgroundColor();
  static void setBackgroundColor(const vl::Color& color);
  static int64_t marginResizeDoc();
  static void setMarginResizeDoc(int64_t v);
  static bool iconEditorGridEnabled();
  static void setIconEditorGridEnabled(bool v);
  static bool needDrawRotateDots();
  static bool readSubfolders();
  static int64_t runsCount();
  static void setRunsCount(int64_t v);
  static int64_t wasRatedRunsCount();
  static void setWasRatedRunsCount(int64_t v);
  static int64_t maxCountRecentDocumentSizes();
  // Array of size strings.
  static vl::Array documentSizes();

  // --- document sizes ------------------------------------------------------
  // Size for a new document: the stored one, else the preset for the main
  // screen, which is stored.
  static vl::Size lastDocumentSize();
  static void setLastDocumentSize(vl::Size size);
  static vl::Size predefinedSizeLessThanSquare(double area);
  // Array of {"size": size string, "unit": unit name}, newest first.
  static vl::Array recentDocumentSizes();
  static void addRecentDocumentSize(vl::Size size, int64_t unit);
  static void clearRecentDocumentSizes();

  // --- remembered folders and panel states ---------------------------------
  static vl::Value recentTextureDictionary();
  static void setRecentTextureCategory(const std::string& folder, const vl::Array& fileList);
  static std::string recentTextureCategory();
  static vl::Value sourceImagePanelHeaderForTarget(const std::string& target);
  static void setSourceImagePanelHeader(const vl::Value& value, const std::string& target);
  static vl::Value sourceImagePanelCategoryForTarget(const std::string& target);
  static void setSourceImagePanelCategory(const vl::Value& value, const std::string& target);
  static vl::Value sourceImagePanelFileForTarget(const std::string& target);
  static void setSourceImagePanelFile(const vl::Value& value, const std::string& target);
  static vl::Value finderSourcePanelPopup();
  static void setFinderSourcePanelPopup(const vl::Array& paths);
  static void setFinderSourcePanelPopupFromDict(const vl::Dictionary& dict);
  static vl::Value finderSourcePanelPopupDict();
  static vl::Value finderSourcePanelSelected();
  static void setFinderSourcePanelSelected(const vl::Value& v);

  // --- in-memory settings (reset at each start) ----------------------------
  static int64_t drawMode();
  static void setDrawMode(int64_t v);
  static bool isDrawGood();
  static void setIsDrawGood(bool v);
  static bool useLeopardAdvantages() { return true; }
  static bool useCIBlendModes() { return true; }

  // --- folders -------------------------------------------------------------
  static std::string folderShaders();
  static std::string folderStyles();
  // The user's custom shader folder (created on first use; empty when it
  // cannot be made), or the path set by setFolderCustomShaders.
  static std::string folderCustomShaders();
  static void setFolderCustomShaders(const std::string& path);
  static std::string folderCustomStyles();
  static std::string folderCustomTextIcons();

  // --- default style (read from "Current.xml" or the bundle's "ZeroStyle") -
  static vl::Value defaultStyle();
  static vl::Value isSourceOrTextFromDictionary(const vl::Value& dict);
  static int64_t isStrokeOrShaderFromDictionary(const vl::Value& dict);

  // --- what the preferences window's controls do --------------------------
  // Each stores the control's value and posts the notifications the canvas
  // and the shading units listen to.
  static void changeOnlyCPU(bool on);
  static void changeBackground(const std::string& kind);
  static void changeGlassOverlay();

  // User-defaults keys.
  static constexpr const char* kRecentDocumentSizeKey = "VLRecentDocumentSize";
  static constexpr const char* kRecentDocumentSizesKey = "VLRecentDocumentSizes";
  static constexpr const char* kValidateViewFromPrefsNotification = VLValidateViewFromPrefsNotification;
  static constexpr const char* kInvalidateShadingNotification = VLInvalidateShadingNotification;
};

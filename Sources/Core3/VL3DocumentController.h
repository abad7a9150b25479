#pragma once
// VL3DocumentController: the application's document controller and its
// application delegate. Making it registers the value transformers, records
// the first launch and registers four defaults; it makes new untitled
// documents with the default text layer, runs the launch steps in order and
// tidies the sandbox when the application quits. It holds no document state.
//
// The parts of launch that need the window toolkit (font panel, welcome
// window, menus, delayed calls) reach it through Connections, which the
// application's entry point fills in; headless, they are skipped.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/AppKit/Core/ApplicationDelegate.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/Core/LinkBack.h"
#include "Platform/Foundation/Value.h"

class VL3Renderer3D;
class VL3Document;

class VL3DocumentController : public vl::DocumentController,
                              public vl::ApplicationDelegate,
                              public vl::LinkBackServerDelegate {
 public:
  struct Connections {
    // Step 1 of launch: the font panel grows by 31 points for the small
    // accessory and, when the web-font view was left open, moves up by 163.
    std::function<void(bool googleFontsViewWasVisible)> prepareFontPanel;
    std::function<void()> showColorPanelOpacity;
    // The four developer items of the authoring edition.
    std::function<void()> addDeveloperMenuItems;
    // Runs the call after the delay, on the main thread.
    std::function<void(double seconds, std::function<void()> call)> performAfterDelay;
    // The welcome window: showDialog, and forceShowDialogWithKind.
    std::function<void()> showWelcomeDialog;
    std::function<void(int kind)> showWelcomeDialogWithKind;
    // Publishes the live-link server under the name with this controller as delegate.
    std::function<void(const std::string& name)> publishLinkBackServer;
    std::function<void()> showVelloraFontCollection;
    std::function<void()> showPreferences;
    // The upgrade announcement, with the process's flag of a start-up dialog
    // already shown (it sets the flag when it shows itself).
    std::function<void(bool* otherDialogWasShown)> showUpgradeAnnouncement;
  };

  VL3DocumentController();
  ~VL3DocumentController() override;

  // Registers the nine value transformers by name, once per process.
  static void initialize();

  void setConnections(Connections connections) { connections_ = std::move(connections); }
  const Connections& connections() const { return connections_; }

  // For the native type: a new document with the last used page size, units
  // points and the default 2D text layer titled "Text Layer", without an
  // undo step. Other types go to the base.
  std::shared_ptr<vl::Document> makeUntitledDocumentOfType(const std::string& type, std::string* error) override;

  // --- application delegate ---
  void applicationWillFinishLaunching() override;
  void applicationDidFinishLaunching() override;
  void applicationWillTerminate() override;
  bool applicationShowsOpenPanelInsteadOfUntitledFile() override { return false; }

  // --- fields and stored dates ---
  // Null until the 3D engine is first used.
  VL3Renderer3D* renderer3D() const { return renderer3D_; }
  void setRenderer3D(VL3Renderer3D* renderer) { renderer3D_ = renderer; }
  // The renderer, connected and its engine started on the first call: the
  // application answers it as the delegate's renderer, so the engine starts
  // with the first 3D layer, preview or export, not at launch.
  VL3Renderer3D* startRenderer3D();
  const std::optional<vl::Date>& launchDate() const { return launchDate_; }
  std::optional<vl::Date> firstLaunchDate() const;
  std::optional<vl::Date> lastFeedbackDialogShowDate() const;
  std::optional<vl::Date> lastRatingDialogShowDate() const;

  // --- menu actions ---
  void preferences();
  void assistant();
  void sampleBrowser();
  // The software-update framework is absent on this platform: nothing to do.
  void checkForUpdatesSparkle() {}
  void checkScheduleRatingDialogShow() {}

  // --- live-link server (VL3DocumentSaving.cpp) ---
  // Stores YES under "VLDidLinkBackRequest"; a link nobody edits yet gets a
  // new document (with its windows) that edits it; then the document's
  // windows are shown (the desktop decides whether they come to the front).
  void linkBackClientDidRequestEdit(const std::shared_ptr<vl::LinkBack>& link) override;
  // Closes the document that edits the link.
  void linkBackDidClose(const std::shared_ptr<vl::LinkBack>& link) override;
  // The open document editing the link, or null.
  std::shared_ptr<VL3Document> documentForLink(const vl::LinkBack& link) const;

  // User-defaults keys of launch.
  static constexpr const char* kFirstLaunchTimestampKey = "VLFirstLaunchTimestampObject";
  static constexpr const char* kGoogleFontsViewVisibleKey = "VLGoogleFontsViewVisible";
  static constexpr const char* kDidLinkBackRequestKey = "VLDidLinkBackRequest";
  static constexpr const char* kLinkBackServerName = "Vellora 3";

 private:
  VL3Renderer3D* renderer3D_ = nullptr;
  std::optional<vl::Date> launchDate_;
  Connections connections_;
};

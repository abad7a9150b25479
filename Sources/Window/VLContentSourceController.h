#pragma once
// VLContentSourceController: the content panel's tabs ("TEMPLATES",
// "FINDER_EX", "ICONS", "LAYERS"). A library tab's controller is made the
// first time its tab is about to show and loads its content each time the
// tab is shown; the last tab shown is remembered under
// "RecentContentSourceIndex".
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "Platform/Foundation/NotificationCenter.h"

class QStackedWidget;
class QWidget;
class VLFinderSourceController;
class VLIconController;
class VLTemplatesController;
class VLWindowController;

class VLContentSourceController : public QObject {
 public:
  static constexpr const char* kRecentContentSourceIndexKey = "RecentContentSourceIndex";
  static constexpr const char* TemplatesIdentifier = "TEMPLATES";
  static constexpr const char* FinderIdentifier = "FINDER_EX";
  static constexpr const char* IconsIdentifier = "ICONS";
  static constexpr const char* LayersIdentifier = "LAYERS";

  // The tab view's pages carry their identifier in the property "identifier".
  VLContentSourceController(VLWindowController* windowController, QStackedWidget* tabView, QWidget* layersView);
  ~VLContentSourceController() override;

  QStackedWidget* contentTabView() const { return tabView_; }
  // The Shapes tab's controller, null until that tab was first shown.
  VLIconController* iconController() const;
  // The Images tab's controller, null until that tab was first shown.
  VLFinderSourceController* finderSourceController() const;
  // The Styles tab's controller, null until that tab was first shown.
  VLTemplatesController* templatesController() const;
  // The Styles tab reloads ("VLTemplatesContentDidChanged"); nothing before it exists.
  void templatesContentDidChange();

  // Makes the view the content of the tab with the identifier, sized to the
  // tab view; logs and does nothing when no tab has it.
  void addContentView(QWidget* view, const QString& identifier);
  // Selects the tab at the index, running the will-show and did-show steps
  // also when it is the current tab already.
  void selectTabAtIndex(int index);
  // The tab last shown through the controller; -1 before the first.
  int shownIndex() const { return shownIndex_; }

 private:
  void willSelect(int index);
  void didSelect(int index);
  QWidget* page(int index) const;

  VLWindowController* windowController_;
  QStackedWidget* tabView_;
  QWidget* layersView_;
  // Each tab's controller is a child of its page.
  QPointer<VLIconController> iconController_;
  QPointer<VLFinderSourceController> finderSourceController_;
  QPointer<VLTemplatesController> templatesController_;
  vl::NotificationObservation templatesObservation_;
  int lastWillSelect_ = -1;
  int shownIndex_ = -1;
};

// The 3D engine on a display without OpenGL (the offscreen platform): its
// one start fails where it is started, the failure is shown once in front of
// the window, and a pasted or opened 3D layer stays in the model as it was,
// drawn on the canvas as a placeholder; nothing reaches the event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "Canvas/VLView.h"
#include "Canvas/VLViewPasteboard.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/EventLoopGuard.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/TestEnvironment.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLApplicationMenus.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLWindowController.h"

namespace {

namespace pb = VLViewPasteboard;

// The alert boxes saying the engine did not start.
std::vector<QMessageBox*> engineMessages() {
  std::vector<QMessageBox*> boxes;
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget))
      if (box->objectName() == QLatin1String(vl::kAlertObjectName) && box->text().contains("3D layers cannot be shown"))
        boxes.push_back(box);
  return boxes;
}

size_t placeholders(VLView& canvas) {
  size_t count = 0;
  if (canvas.canvasLayer())
    for (const auto& sublayer : canvas.canvasLayer()->sublayers())
      count += sublayer->name() == VL3Renderer3D::kPlaceholderLayerName;
  return count;
}

vl::Value style3D(const VL3Layer& layer) { return layer.styleUnit3D() ? layer.styleUnit3D()->serialize() : vl::Value(); }

TEST(VLEngineStartFailureTest, APastedAndAnOpened3DLayerStayWholeWithOneMessage) {
  if (VL3Renderer3D::startFailed())
    GTEST_SKIP() << "the engine's one start was already tried in this process (run this test on its own)";
  // Faults at the event loop are collected; the application's menus, whose
  // Paste the shortcut reaches, are installed; the shared document
  // controller opens the saved document.
  struct Installed {
    Installed() {
      vl::EventLoopGuard::setHandler([this](const vl::EventFault& fault) { faults.push_back(fault.what + " (" + fault.action + ")"); });
      vl::MainMenu::setHandlers(VLApplicationMenus::applicationMenuHandlers());
    }
    ~Installed() {
      for (QMessageBox* box : engineMessages()) box->close();
      vl::MainMenu::setHandlers(menus);
      vl::EventLoopGuard::setHandler(guard);
    }
    const vl::EventLoopGuard::Handler guard = vl::EventLoopGuard::handler();
    const vl::MainMenu::Handlers menus = vl::MainMenu::handlers();
    std::vector<std::string> faults;
  } installed;
  const std::vector<std::string>& faults = installed.faults;
  VL3DocumentController controller;
  auto front = std::make_unique<vltest::DocumentWindow>();
  ASSERT_NE(front->window, nullptr);
  VL3Document* document = front->document.get();
  VLWindowController* window = front->window;
  QMainWindow* main = window->mainWindow();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  QApplication::processEvents();
  ASSERT_FALSE(VL3Renderer3D::startFailed()) << "a 2D document started the engine";

  // A 3D layer on the clipboard, pasted with the desktop's shortcut on the canvas.
  std::shared_ptr<VL3Layer> source = VL3Layer::defaultLayer3D(true, document->size());
  ASSERT_TRUE(source && source->is3D());
  source->setTitle("Deep");
  const vl::Value stored = style3D(*source);
  auto mime = std::make_unique<QMimeData>();
  std::string writeError;
  const std::optional<vl::Data> bytes =
      vl::PropertyList::write(vl::Value(vl::Array{source->serialize()}), vl::PropertyList::Format::Binary, &writeError);
  ASSERT_TRUE(bytes) << writeError;
  mime->setData(pb::mimeType(pb::VelloraLayerPboardType),
                QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())));
  QApplication::clipboard()->setMimeData(mime.release());
  const size_t before = document->layers().size();
  VLView* canvas = window->canvas();
  canvas->setFocus();
  QTest::keySequence(canvas, QKeySequence::Paste);
  ASSERT_TRUE(QTest::qWaitFor([&] { return document->layers().size() == before + 1; }, 5000)) << "nothing was pasted";
  ASSERT_TRUE(QTest::qWaitFor([] { return !engineMessages().empty(); }, 5000)) << "no message was shown";
  QApplication::processEvents();
  const std::shared_ptr<VL3Layer> pasted = document->layers().back();
  EXPECT_TRUE(pasted->is3D());
  EXPECT_EQ(style3D(*pasted), stored) << "the pasted layer's 3D style changed";
  EXPECT_TRUE(VL3Renderer3D::startFailed());
  EXPECT_NE(VL3Renderer3D::startError().find("OpenGL"), std::string::npos) << VL3Renderer3D::startError();
  canvas->renderNow();
  EXPECT_EQ(placeholders(*canvas), 1u) << "the 3D layer shows no placeholder";
  const std::vector<QMessageBox*> shown = engineMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front()->parentWidget() ? shown.front()->parentWidget()->window() : nullptr, main)
      << "the message is not in front of the window";

  // Undo and redo of the paste, a selection of the layer and a document with
  // 3D layers opened later: no second message, nothing at the event loop.
  document->undoManager().undo();
  EXPECT_EQ(document->layers().size(), before);
  document->undoManager().redo();
  ASSERT_EQ(document->layers().size(), before + 1);
  canvas->setSelectedLayerIndexes({document->layers().size() - 1});
  QApplication::processEvents();

  const QString folder = QString::fromStdString(vltest::sandboxRoot()) + "/engine-start";
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  const std::string path = (folder + "/Deep.vel3").toStdString();
  std::string error;
  auto written = std::make_shared<VL3Document>();
  written->setSize({400, 300});
  std::shared_ptr<VL3Layer> deep = VL3Layer::defaultLayer3D(true, written->size());
  written->addLayer(deep);
  const vl::Value writtenStyle = style3D(*deep);
  ASSERT_TRUE(written->writeToPath(path, VL3Document::nativeType, &error)) << error;
  std::shared_ptr<VL3Document> opened = VLDocumentWindowFiles::openDocumentAtPath(QString::fromStdString(path), main);
  ASSERT_NE(opened, nullptr);
  QApplication::processEvents();
  ASSERT_EQ(opened->layers().size(), 1u);
  EXPECT_EQ(style3D(*opened->layers().front()), writtenStyle) << "the opened 3D layer changed";
  if (auto* openedWindow = dynamic_cast<VLWindowController*>(opened->windowController())) {
    openedWindow->canvas()->renderNow();
    EXPECT_EQ(placeholders(*openedWindow->canvas()), 1u);
  }
  QApplication::processEvents();
  EXPECT_EQ(engineMessages().size(), 1u) << "the failure was said again";
  EXPECT_TRUE(faults.empty()) << faults.front();
  opened->close();
}

}  // namespace

// The clipboard shared with another program on the same X display: the
// helper program (clipboard_peer, Qt alone) reads the PNG, the PDF and the
// layer data the canvas copied, and the canvas pastes the PNG the helper put there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "Canvas/CanvasFixture.h"
#include "Canvas/VLViewInsertion.h"
#include "Canvas/VLViewPasteboard.h"
#include "Core3/VL3TextureUnit.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Graphics/Image.h"
#include "Support/LibraryDecoders.h"
#include "Support/TestEnvironment.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace {

using vltest::CanvasFixture;

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the event loop (so that this process answers the helper's clipboard
// requests) until the helper prints its line or ends; a minute at most.
bool waitForReady(QProcess& peer) {
  QEventLoop loop;
  QObject::connect(&peer, &QProcess::readyReadStandardOutput, &loop, [&] {
    if (peer.canReadLine()) loop.quit();
  });
  QObject::connect(&peer, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  if (!peer.canReadLine()) loop.exec();
  return peer.canReadLine() && peer.readLine().trimmed() == "ready";
}

TEST(ClipboardPeerTest, AnotherProgramReadsOurPNGAndPDFAndWeReadItsPNG) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const int64_t savedResolution = VLPreferencesController::pasteboardResolution();
  VLPreferencesController::setPasteboardResolution(144);
  CanvasFixture f({400, 300}, QSize(500, 400));
  const auto copied = f.addShape({30, 40, 100, 50}, vl::Color::rgb(1, 0, 0, 1));
  f.view->setSelectedLayerIndexes({0});
  QClipboard& clipboard = *QGuiApplication::clipboard();
  ASSERT_TRUE(VLViewPasteboard::copy(*f.view, clipboard));

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QProcess peer;
  peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  peer.start(QStringLiteral(VELLORA_CLIPBOARD_PEER), {folder.path()});
  ASSERT_TRUE(peer.waitForStarted());
  ASSERT_TRUE(waitForReady(peer)) << "the helper ended with " << peer.exitCode();

  // What the other program saw.
  const QString formats = QString::fromUtf8(readAll(folder.filePath("formats.txt")));
  EXPECT_TRUE(formats.contains(VLViewPasteboard::mimeType(VLViewPasteboard::VelloraLayerPboardType))) << formats.toStdString();
  // Another running instance reads the layers as copied.
  const QByteArray layers = readAll(folder.filePath("found-layers.plist"));
  const vl::Value root = vl::PropertyList::read(vl::Data(layers.begin(), layers.end()));
  ASSERT_TRUE(root.isArray());
  EXPECT_EQ(root.arrayValue(), (vl::Array{copied->serialize()}));
  const QByteArray png = readAll(folder.filePath("found.png"));
  vltest::DecodedImage decoded;
  ASSERT_TRUE(vltest::readPNG(vl::Data(png.begin(), png.end()), decoded)) << png.size() << " bytes";
  // 100 x 50 points at 144 dpi.
  EXPECT_NEAR(decoded.width, 200, 1);
  EXPECT_NEAR(decoded.height, 100, 1);
  const uint8_t* centre = decoded.at(decoded.width / 2, decoded.height / 2);
  EXPECT_EQ((std::vector<int>{centre[0], centre[1], centre[2], centre[3]}), (std::vector<int>{255, 0, 0, 255}));
  std::string check;
  const int qpdf = vltest::runCommand("qpdf --check '" + folder.filePath("found.pdf").toStdString() + "' 2>&1", &check);
  EXPECT_EQ(qpdf, 0) << check;
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;

  // What it put there: a 64 x 32 picture, blue then yellow.
  const QMimeData* offered = clipboard.mimeData();
  ASSERT_TRUE(offered);
  EXPECT_FALSE(offered->hasFormat(VLViewPasteboard::mimeType(VLViewPasteboard::VelloraLayerPboardType)));
  ASSERT_TRUE(VLViewInsertion::pastePasteboard(*f.view, *offered, {200, 150}));
  peer.write("quit\n");
  peer.closeWriteChannel();
  EXPECT_TRUE(peer.waitForFinished());
  EXPECT_EQ(peer.exitCode(), 0);

  ASSERT_EQ(f.document->layers().size(), 2u);
  const auto& layer = f.document->layers()[1];
  EXPECT_EQ(layer->tag(), VL3LayerTagImage);
  EXPECT_NEAR(layer->size().width, 64, 1e-6);
  EXPECT_NEAR(layer->size().height, 32, 1e-6);
  const std::optional<std::string>& ref = layer->styleUnit2D()->textureUnit()->dataRef();
  ASSERT_TRUE(ref.has_value());
  const QImage kept(QString::fromStdString(*ref));
  ASSERT_FALSE(kept.isNull()) << *ref;
  EXPECT_EQ(kept.size(), QSize(64, 32));
  EXPECT_EQ(kept.pixelColor(10, 16), QColor(0, 0, 255));
  EXPECT_EQ(kept.pixelColor(50, 16), QColor(255, 255, 0));
  f.document->undoManager().undo();
  EXPECT_EQ(f.document->layers().size(), 1u);
  QFile::remove(QString::fromStdString(*ref));
  VLPreferencesController::setPasteboardResolution(savedResolution);
}

}  // namespace

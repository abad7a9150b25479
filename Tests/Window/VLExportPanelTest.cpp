// The export accessory's rules as tables, the accessory driven with mouse and
// keyboard events, and whole exports through the Export command's dialog,
// checked with libpng and qpdf.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QSettings>
#include <QTest>

#include "Core3/VL3GlowUnit.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/LibraryDecoders.h"
#include "Support/TestEnvironment.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "Window/LayersPanelFixture.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLExportAccessory.h"
#include "Window/VLExportPanel.h"

namespace {

namespace Rules = VLExportAccessoryRules;
using Group = Rules::TypeGroup;

// Removes the five export keys from the process-wide defaults, so that later reads fall back to
// the built-in values. The tests share this one store: without the call a resolution, type or
// quality confirmed in one test would be the starting value of the next.
void forgetExportSettings() {
  vl::UserDefaults& d = vl::UserDefaults::standardUserDefaults();
  for (const char* key : {"VLExportTypesOptions", "WZRecentSaveType", "VLExportTransparentBackground",
                          "VLGifDitherTransparency", "WZExportCompressionFactor"})
    d.removeObjectForKey(key);
}

// Pins how a type string picks its options tab. Case does not matter for the short names ("jpg"
// and "JPG" agree), but "jpeg" is not among them and lands in Other. Other shows the tab named
// "PDF", which is therefore also the page for PNG and EPS.
TEST(ExportAccessoryRules, TypeGroupsAndTabs) {
  struct Case {
    const char* type;
    Group group;
    const char* tab;
  } cases[] = {
      {"public.jpeg", Group::JPEG, "JPEG"},
      {"jpg", Group::JPEG, "JPEG"},
      {"JPG", Group::JPEG, "JPEG"},
      {"com.compuserve.gif", Group::GIF, "GIF"},
      {"Gif", Group::GIF, "GIF"},
      {"public.tiff", Group::TIFF, "TIFF"},
      {"NeXT TIFF v4.0 pasteboard type", Group::TIFF, "TIFF"},
      {"TIFF", Group::TIFF, "TIFF"},
      {"public.png", Group::Other, "PDF"},
      {"com.adobe.pdf", Group::Other, "PDF"},
      {"com.adobe.encapsulated-postscript", Group::Other, "PDF"},
      {"jpeg", Group::Other, "PDF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rules::typeGroup(c.type), c.group) << c.type;
    EXPECT_STREQ(Rules::tabIdentifier(Rules::typeGroup(c.type)), c.tab) << c.type;
  }
  // The range is 72 to 4800 with both ends kept: 50 and -5 rise to 72, 10000 falls to 4800, 73
  // passes unchanged. The values are signed so that a negative entry can be tried.
  const struct {
    int64_t typed, stored;
  } resolutions[] = {{50, 72}, {72, 72}, {73, 73}, {300, 300}, {4800, 4800}, {10000, 4800}, {-5, 72}};
  for (const auto& r : resolutions) EXPECT_EQ(Rules::clampedResolution(r.typed), r.stored) << r.typed;
}

// Each case alters only the middle one of three layers, so a check that looked at just the first
// or last layer would fail. A blended glow counts although the layer's own composite operation is
// untouched.
TEST(ExportAccessoryRules, TransparentBackgroundNeedsPlainLayers) {
  struct Case {
    const char* what;
    std::function<void(VL3Layer&)> change;
    bool transparent;
  } cases[] = {
      {"plain layers", [](VL3Layer&) {}, true},
      {"a light-effects layer", [](VL3Layer& l) { l.setTag(VL3LayerTagLightEffects); }, false},
      {"a blended layer", [](VL3Layer& l) { l.setCompositeOperation(2); }, false},
      {"a blended glow", [](VL3Layer& l) { l.styleUnit2D()->glowUnit()->setCompositeOperationIndex(1); }, false},
      {"an image layer", [](VL3Layer& l) { l.setTag(VL3LayerTagImage); }, true},
  };
  for (const Case& c : cases) {
    // Cleared in each round because reset() below stores its answer; a false left by one case
    // could otherwise be taken for the result of the next.
    forgetExportSettings();
    vltest::LayersPanelFixture f(3);
    c.change(*f.document->layerAtIndex(1));
    EXPECT_EQ(Rules::allowsTransparentBackground(*f.document), c.transparent) << c.what;
    // The accessory shows it in both boxes and stores it.
    CExportAccViewController accessory(f.document.get());
    // The layer is changed before the accessory is built and reset, so the boxes show the rule's
    // answer for the changed document. The PDF and TIFF boxes are separate widgets for one stored
    // setting and must agree.
    accessory.reset();
    EXPECT_EQ(accessory.pdfTransparentBackgroundButton()->isChecked(), c.transparent) << c.what;
    EXPECT_EQ(accessory.tiffTransparentBackgroundButton()->isChecked(), c.transparent) << c.what;
    EXPECT_EQ(VLPreferencesController::exportTransparentBackground(), c.transparent) << c.what;
  }
}

// A three-layer document with a visible accessory on it, driven as a user would. The settings are
// cleared only after both members exist, so reset() has to follow to bring the controls back to
// the default values.
struct AccessoryFixture {
  AccessoryFixture() : panel(3), accessory(panel.document.get()) {
    forgetExportSettings();
    accessory.resize(360, 220);
    accessory.show();
    accessory.reset();
    QApplication::processEvents();
  }
  // A pick in the type pop-up's list.
  void choose(const char* title) {
    QComboBox* popup = accessory.savePopup();
    const int at = popup->findText(title);
    // A fatal assertion leaves only this helper, not the calling test, which goes on with the type
    // chosen before.
    ASSERT_GE(at, 0) << title;
    popup->setCurrentIndex(at);
    // Qt sends activated() for a user's pick but not for setCurrentIndex(), so the signal is
    // emitted by hand; without it code listening for a pick would not run.
    Q_EMIT popup->activated(at);
  }
  // Types into the field of the type chosen last, so choose() comes first. Selecting everything
  // makes the first key replace the old text; otherwise "50" would be added to the "72" already
  // there.
  void typeResolution(const QString& text) {
    QLineEdit* field = accessory.currResolutionTextField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  std::string tab() const { return accessory.tabView()->currentWidget()->objectName().toStdString(); }

  // Declared before the accessory because members are built in this order and the accessory takes
  // this panel's document. Destruction runs the other way, so the accessory goes while the
  // document still exists.
  vltest::LayersPanelFixture panel;
  CExportAccViewController accessory;
};

// The stored resolution goes through two stages: typing stores the raw number, and exportOK()
// brings it into range. "50" is stored as 50 and becomes 72 on confirmation; "10000" becomes 4800.
TEST(ExportAccessory, ResolutionIsStoredAsTypedAndClampedOnConfirmation) {
  AccessoryFixture f;
  f.choose("JPEG");
  EXPECT_EQ(f.accessory.currResolutionTextField(), f.accessory.jpegResolutionTextField());
  EXPECT_EQ(f.accessory.currResolutionTextField()->text(), "72");
  const struct {
    const char* typed;
    uint64_t atOnce, confirmed;
  } cases[] = {{"50", 50, 72}, {"10000", 10000, 4800}, {"73", 73, 73}};
  // The case 73 runs last on purpose: it is in range and differs from the default 72, so the
  // reopened field at the end proves that the stored value is read back.
  for (const auto& c : cases) {
    f.typeResolution(c.typed);
    EXPECT_EQ(VLWorkspace::exportResolutionForType("public.jpeg"), c.atOnce) << c.typed;
    f.accessory.exportOK();
    EXPECT_EQ(VLWorkspace::exportResolutionForType("public.jpeg"), c.confirmed) << c.typed;
  }
  EXPECT_EQ(VLWorkspace::exportResolutionForType("public.png"), 72u) << "other types keep theirs";
  // Reopened, the field shows the stored resolution.
  f.choose("PNG");
  f.choose("JPEG");
  EXPECT_EQ(f.accessory.currResolutionTextField()->text(), "73");
}

// One pick must change three things together: the tab, the remembered index and the document's
// export type. The index is a number kept in the settings, so renumbering the types would give a
// stored choice another meaning. PNG, EPS and PDF share a tab and are told apart only by index and
// type.
TEST(ExportAccessory, TypePopUpShowsTheTabAndRemembersTheChoice) {
  AccessoryFixture f;
  const struct {
    const char* title;
    const char* tab;
    int64_t index;
    const char* type;
  } cases[] = {{"GIF", "GIF", 4, "com.compuserve.gif"},
               {"PNG", "PDF", 3, "public.png"},
               {"EPS", "PDF", 5, "com.adobe.encapsulated-postscript"},
               {"TIFF", "TIFF", 1, "public.tiff"},
               {"JPEG", "JPEG", 2, "public.jpeg"},
               {"PDF", "PDF", 0, "com.adobe.pdf"}};
  for (const auto& c : cases) {
    f.choose(c.title);
    EXPECT_EQ(f.tab(), c.tab) << c.title;
    EXPECT_EQ(VLPreferencesController::resentSaveType(), c.index) << c.title;
    EXPECT_EQ(f.panel.document->exportDocumentType().value_or(""), c.type) << c.title;
  }
}

// In folder mode the document's type is "public.directory" and the format of the files inside is
// kept apart as the folder type. A pick then changes only the latter; leaving the mode makes the
// last pick, here TIFF, the document's type again.
TEST(ExportAccessory, FolderModeChangesOnlyTheFolderType) {
  AccessoryFixture f;
  f.choose("PNG");
  // The click goes near the left edge, on the box itself. The default position is the widget's
  // centre, which can lie beyond the label in a wide check box, where Qt does not toggle it.
  QTest::mouseClick(f.accessory.exportFolderModeCheckBox(), Qt::LeftButton, {}, QPoint(6, 6));
  ASSERT_TRUE(f.accessory.isExportFolderMode());
  EXPECT_EQ(f.panel.document->exportDocumentType().value_or(""), "public.directory");
  EXPECT_EQ(f.panel.document->exportFolderTypeName(), "public.png");
  f.choose("TIFF");
  EXPECT_EQ(f.panel.document->exportFolderTypeName(), "public.tiff");
  EXPECT_EQ(f.panel.document->exportDocumentType().value_or(""), "public.directory") << "the save type stays";
  EXPECT_EQ(f.accessory.exportTypeName(), "public.directory");
  QTest::mouseClick(f.accessory.exportFolderModeCheckBox(), Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_EQ(f.panel.document->exportDocumentType().value_or(""), "public.tiff");
}

// The settings are checked at different moments: the TIFF compression and the JPEG type's quality
// after exportOK(), the check boxes and the slider's export factor straight after the input, with
// no confirmation.
TEST(ExportAccessory, OptionControlsStoreTheirSettings) {
  AccessoryFixture f;
  f.choose("TIFF");
  EXPECT_EQ(f.accessory.tiffCompressionPopUpButton()->currentData().toInt(), Rules::kTIFFLZW) << "the default 5";
  QComboBox* compression = f.accessory.tiffCompressionPopUpButton();
  compression->setFocus();
  QTest::keyClick(compression, Qt::Key_Down);  // PackBits
  f.accessory.exportOK();
  EXPECT_EQ(VLWorkspace::compressionForType("public.tiff"), uint64_t(Rules::kTIFFPackBits));
  QTest::mouseClick(f.accessory.tiffTransparentBackgroundButton(), Qt::LeftButton, {}, QPoint(6, 6));
  // The fixture's plain layers allow transparency, so the box starts checked and a single click
  // turns the setting off.
  EXPECT_FALSE(VLPreferencesController::exportTransparentBackground());

  f.choose("JPEG");
  EXPECT_EQ(f.accessory.jpegCompressionSlider()->value(), 86) << "the stored quality 0.86";
  QSlider* slider = f.accessory.jpegCompressionSlider();
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_PageDown);
  // The slider counts whole percent, so 86 stands for 0.86. The new value is read back instead of
  // written down here, which keeps the test independent of the slider's page step.
  const double moved = slider->value() / 100.0;
  EXPECT_LT(moved, 0.86);
  EXPECT_NEAR(VLPreferencesController::compressionFactor(), moved, 1e-6) << "the slider writes the export factor";
  f.accessory.exportOK();
  EXPECT_NEAR(VLWorkspace::qualityFactorForType("public.jpeg"), moved, 1e-9);

  f.choose("GIF");
  EXPECT_FALSE(f.accessory.gifTransparencyButton()->isChecked());
  QTest::mouseClick(f.accessory.gifTransparencyButton(), Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_TRUE(VLPreferencesController::gifDitherTransparency());
  // Confirming a GIF stores the transparency read for JPEG.
  VLWorkspace::setIsTrancparency(false, "public.jpeg");
  f.accessory.reset();
  f.accessory.exportOK();
  EXPECT_FALSE(VLWorkspace::isTrancparencyForType("com.compuserve.gif"));
}

// Exports through the command's dialog: the presenter stands in for the user.
struct ExportRun {
  std::string folderName;
  // This and the following values are taken inside the presenter, while the dialog is open; the
  // document stops reporting an export once the panel has run.
  bool sawAccessoryInDialog = false;
  bool documentExporting = false;
  QString defaultSuffix;
};

// Installs a presenter, runs the panel and returns what the presenter saw. The presenter picks the
// type, sets the options, selects the file and answers Accepted, after which the panel writes the
// export. Expectations about the written file are left to the caller.
ExportRun exportThroughPanel(VL3Document& document, QWidget& window, const char* title, const QString& resolution,
                             const QString& file, bool folderMode = false) {
  ExportRun run;
  VLExportPanel::setPresenter([&](QFileDialog& dialog, CExportAccViewController& accessory) {
    // The dialog is not shown yet, so isVisible() would be false; isVisibleTo() asks whether the
    // accessory will appear once the dialog does.
    run.sawAccessoryInDialog = dialog.isAncestorOf(&accessory) && accessory.isVisibleTo(&dialog);
    run.documentExporting = document.isExport();
    // The accessory can be a child widget only of Qt's own dialog; a native one has no widget
    // layout to hold it.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    dialog.show();
    QComboBox* popup = accessory.savePopup();
    popup->setCurrentIndex(popup->findText(title));
    Q_EMIT popup->activated(popup->currentIndex());
    if (folderMode) QTest::mouseClick(accessory.exportFolderModeCheckBox(), Qt::LeftButton, {}, QPoint(6, 6));
    // Fetched after the type pick, because the current field depends on the chosen type.
    QLineEdit* field = accessory.currResolutionTextField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, resolution);
    run.defaultSuffix = dialog.defaultSuffix();
    // Saves a picture of the dialog only when the variable names a file; ordinary runs write
    // nothing here.
    if (const char* out = std::getenv("VELLORA_WRITE_EXPORT_PANEL")) dialog.grab().save(out);
    dialog.selectFile(file);
    return int(QDialog::Accepted);
  });
  VLExportPanel::run(&document, &window);
  // The presenter captures this function's locals by reference, so it must be removed before they
  // go out of scope.
  VLExportPanel::setPresenter(nullptr);
  return run;
}

// A file that cannot be opened gives empty data, the same as an empty file, so a missing export
// shows up as a failure of the caller's next check.
vl::Data readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return vl::Data(bytes.begin(), bytes.end());
}

TEST(ExportPanel, ExportsPNGAndPDFThroughTheAccessory) {
  forgetExportSettings();
  vltest::LayersPanelFixture f(1);  // a red-blue rectangle at (20, 20), 120 x 80 on a 400 x 300 page
  f.document->layerAtIndex(0)->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(1, 0, 0, 1));
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QWidget window;

  // The name has no suffix, so the panel must add ".png". At 144 dpi a point is 144 / 72 = 2
  // pixels, which turns the 400 x 300 page into 800 x 600.
  const ExportRun png = exportThroughPanel(*f.document, window, "PNG", "144", folder.filePath("page"));
  EXPECT_TRUE(png.sawAccessoryInDialog);
  EXPECT_TRUE(png.documentExporting) << "the document knows its panel exports";
  EXPECT_FALSE(f.document->isExport()) << "only while the panel runs";
  EXPECT_EQ(png.defaultSuffix, "png");
  EXPECT_EQ(VLWorkspace::exportResolutionForType("public.png"), 144u);
  EXPECT_EQ(VLPreferencesController::resentSaveType(), 3);
  vltest::DecodedImage decoded;
  ASSERT_TRUE(vltest::readPNG(readAll(folder.filePath("page.png")), decoded)) << "libpng reads the file";
  EXPECT_EQ(decoded.width, 800);
  EXPECT_EQ(decoded.height, 600);
  const QImage byQt(folder.filePath("page.png"));
  ASSERT_FALSE(byQt.isNull()) << "Qt reads the file";
  // The rectangle spans x 20..140 and y 20..100 (y up) in points: at 2 pixels a point.
  const QColor inside = byQt.pixelColor(2 * 80, 600 - 2 * 60);
  // The sample is the rectangle's centre, point (80, 60). Image rows count from the top, so it is
  // read at pixel (160, 600 - 120 = 480). The limits leave room for small colour differences.
  EXPECT_GT(inside.red(), 200);
  EXPECT_LT(inside.green(), 60);
  EXPECT_EQ(byQt.pixelColor(2 * 300, 600 - 2 * 250).alpha(), 0) << "a transparent background";

  const ExportRun pdf = exportThroughPanel(*f.document, window, "PDF", "300", folder.filePath("page.pdf"));
  EXPECT_EQ(pdf.defaultSuffix, "pdf");
  const std::string path = folder.filePath("page.pdf").toStdString();
  ASSERT_TRUE(QFile::exists(folder.filePath("page.pdf")));
  std::string output;
  // qpdf exits with a nonzero status for warnings as well as errors, so either fails the check;
  // 2>&1 brings its messages into the failure text.
  EXPECT_EQ(vltest::runCommand("qpdf --check '" + path + "' 2>&1", &output), 0) << output;
  EXPECT_EQ(f.document->exportDocumentType().value_or(""), "com.adobe.pdf");
  EXPECT_TRUE(f.document->filePath().empty()) << "an export does not become the document's file";
}

TEST(ExportPanel, ABlendedLayerExportsOverTheBackgroundColour) {
  forgetExportSettings();
  vltest::LayersPanelFixture f(1);
  f.document->layerAtIndex(0)->setCompositeOperation(2);
  QTemporaryDir folder;
  QWidget window;
  exportThroughPanel(*f.document, window, "PNG", "72", folder.filePath("page.png"));
  EXPECT_FALSE(VLPreferencesController::exportTransparentBackground());
  const QImage page(folder.filePath("page.png"));
  ASSERT_FALSE(page.isNull());
  // At 72 dpi a pixel is a point, so this is point (300, 250), outside the layer, read at row 50.
  // Only the page's background can colour it.
  const QColor empty = page.pixelColor(300, 300 - 250);
  EXPECT_EQ(empty.alpha(), 255) << "no transparent background";
  EXPECT_GT(empty.red(), 250) << "the white background colour";
}

TEST(ExportPanel, TheOptionsReachTheBitmapWriters) {
  forgetExportSettings();
  // PackBits is used because it is not the default, LZW: finding it in the file proves that the
  // stored choice travelled through the accessory to the writer. It has to be set after the
  // settings are cleared.
  VLWorkspace::setCompression(Rules::kTIFFPackBits, "public.tiff");
  vltest::LayersPanelFixture f(2);
  QTemporaryDir folder;
  QWidget window;
  struct Case {
    const char* title;
    const char* file;
    bool (*read)(const vl::Data&, vltest::DecodedImage&);
    int width;
  } cases[] = {
      {"TIFF", "page.tiff", [](const vl::Data& d, vltest::DecodedImage& o) { return vltest::readTIFF(d, o); }, 800},
      {"JPEG", "page.jpg", vltest::readJPEG, 600},
      {"GIF", "page.gif", vltest::readGIF, 400},
  };
  // Matched to the cases by position. Each resolution gives its own width on the 400 point page:
  // 144 gives 800, 108 gives 600 and 72 gives 400, so a resolution taken from another type would
  // be noticed.
  const QString resolutions[] = {"144", "108", "72"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const ExportRun run = exportThroughPanel(*f.document, window, c.title, resolutions[i], folder.filePath("page"));
    vltest::DecodedImage decoded;
    ASSERT_TRUE(c.read(readAll(folder.filePath(c.file)), decoded)) << c.file;
    EXPECT_EQ(decoded.width, c.width) << c.file;
    EXPECT_EQ(run.defaultSuffix.toStdString(), QFileInfo(c.file).suffix().toStdString()) << c.file;
  }
  vltest::DecodedImage tiff;
  ASSERT_TRUE(vltest::readTIFF(readAll(folder.filePath("page.tiff")), tiff));
  EXPECT_EQ(tiff.tiff.compression, Rules::kTIFFPackBits) << "the stored compression";
  // The pixel width alone does not show this: the file must also carry its resolution, or it would
  // open at another printed size.
  EXPECT_NEAR(tiff.xDpi, 144, 0.5);
}

TEST(ExportPanel, FolderModeWritesAFolderOfLayerFiles) {
  forgetExportSettings();
  vltest::LayersPanelFixture f(2);
  // A title renamed in the panel names a file inside the folder only.
  f.panel->setTitleForRow("../../escape", 0);
  QTemporaryDir folder;
  QWidget window;
  exportThroughPanel(*f.document, window, "PNG", "72", folder.filePath("layers"), true);
  const QDir written(folder.filePath("layers"));
  ASSERT_TRUE(written.exists());
  const QStringList files = written.entryList(QDir::Files);
  EXPECT_EQ(files.size(), 2) << files.join(", ").toStdString();
  for (const QString& name : files) {
    EXPECT_TRUE(name.endsWith(".png")) << name.toStdString();
    EXPECT_FALSE(name.contains('/')) << name.toStdString();
  }
  // Seen from inside "layers", the title "../../escape" leads to the parent of the temporary
  // folder. The checks therefore cover the folder itself and, below, the level above it.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"layers"})
      << "nothing beside the folder";
  EXPECT_FALSE(QFile::exists(folder.filePath("escape.png")));
  EXPECT_FALSE(QDir(folder.path() + "/..").exists("escape.png"));
}

TEST(ExportPanel, AFailedWriteIsShownAndWritesNothing) {
  forgetExportSettings();
  vltest::LayersPanelFixture f(1);
  QTemporaryDir folder;
  // The parent folders do not exist, so the write cannot succeed, and the export must not create
  // them.
  const QString missing = folder.filePath("no/such/folder/page.png");
  QWidget window;
  window.show();
  exportThroughPanel(*f.document, window, "PNG", "72", missing);
  EXPECT_FALSE(QFile::exists(missing));
  // The alert is looked up as a child of the window given to the panel. It is still open after
  // run() has returned, so it does not block, and the Return key below dismisses it.
  auto* alert = window.findChild<QMessageBox*>("exportErrorAlert");
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_TRUE(alert->text().contains("could not be exported"));
  QTest::keyClick(alert, Qt::Key_Return);
  QApplication::processEvents();
  // The suffix is added unless the name already ends in it, whatever the case: "page.PNG" stays,
  // while "page.pdf" exported as PNG becomes "page.pdf.png". An empty suffix leaves the path
  // alone.
  EXPECT_EQ(VLExportPanel::exportPath("/a/page", "png"), "/a/page.png");
  EXPECT_EQ(VLExportPanel::exportPath("/a/page.PNG", "png"), "/a/page.PNG");
  EXPECT_EQ(VLExportPanel::exportPath("/a/page.pdf", "png"), "/a/page.pdf.png");
  EXPECT_EQ(VLExportPanel::exportPath("/a/layers", ""), "/a/layers");
}

// The quality slider shows the type's stored JPEG quality (86 % at first);
// the file is written at that quality, also when the slider is not moved.
TEST(ExportPanel, TheJPEGIsWrittenAtTheQualityTheSliderShows) {
  forgetExportSettings();
  vltest::LayersPanelFixture f(2);
  QTemporaryDir folder;
  QWidget window;
  // No slider value is negative here, so -1 left over would show that the presenter was never
  // called.
  int shown = -1;
  VLExportPanel::setPresenter([&](QFileDialog& dialog, CExportAccViewController& accessory) {
    QComboBox* popup = accessory.savePopup();
    popup->setCurrentIndex(popup->findText("JPEG"));
    Q_EMIT popup->activated(popup->currentIndex());
    shown = accessory.jpegCompressionSlider()->value();
    dialog.selectFile(folder.filePath("page"));
    return int(QDialog::Accepted);
  });
  VLExportPanel::run(f.document.get(), &window);
  VLExportPanel::setPresenter(nullptr);
  EXPECT_EQ(shown, 86);
  const vl::Data written = readAll(folder.filePath("page.jpg"));
  ASSERT_FALSE(written.empty());
  // Encodes the same document directly at a given quality for a byte comparison with the exported
  // file. It overwrites the stored factor, so it may be called only after the export has been
  // made.
  auto encodedAt = [&](double quality) {
    VLPreferencesController::setCompressionFactor(quality);
    return f.document->dataOfType("public.jpeg").value_or(vl::Data{});
  };
  EXPECT_TRUE(written == encodedAt(0.86));
  // The counter-check: if the quality had no effect on the bytes, the comparison above would pass
  // at any setting and prove nothing.
  EXPECT_FALSE(written == encodedAt(0.70));
}

// The export panel opens in the user's documents folder, then in the folder
// last exported or saved to, not in the program's working folder.
TEST(ExportPanel, OpensInTheLastFolderUsedElseTheDocumentsFolder) {
  forgetExportSettings();
  // The last folder is kept under its own key, which forgetExportSettings() does not remove; a
  // folder left by an earlier export would otherwise be opened first.
  QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quenmark", "Vellora 3")
      .remove(VLDocumentWindowFiles::kLastSaveFolderKey);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The folder has to exist, because canonicalFilePath() returns an empty string for a missing
  // path.
  QDir().mkpath(documents);
  vltest::LayersPanelFixture f(1);
  QTemporaryDir folder;
  QWidget window;
  QStringList opened;
  auto exportTo = [&](const QString& file) {
    VLExportPanel::setPresenter([&](QFileDialog& dialog, CExportAccViewController&) {
      // Recorded before the file is selected, since selecting one can move the dialog to another
      // folder. Canonical paths resolve symbolic links, so two spellings of the same folder
      // compare equal.
      opened << QFileInfo(dialog.directory().absolutePath()).canonicalFilePath();
      dialog.selectFile(file);
      return int(QDialog::Accepted);
    });
    VLExportPanel::run(f.document.get(), &window);
    VLExportPanel::setPresenter(nullptr);
  };
  exportTo(folder.filePath("first.png"));
  exportTo(folder.filePath("second.png"));
  // Two runs are needed: the first has no remembered folder and opens in the documents folder, the
  // second opens where "first.png" was written.
  EXPECT_EQ(opened, (QStringList{QFileInfo(documents).canonicalFilePath(), QFileInfo(folder.path()).canonicalFilePath()}));
  EXPECT_FALSE(QDir(folder.path()).entryList({QStringLiteral("second*")}, QDir::Files).isEmpty());
  EXPECT_NE(opened.front(), QDir::current().canonicalPath());
}

}  // namespace

/*
 * Exercises how documents leave memory: exported by type, autosaved, saved to a file, recovered
 * after a crash, or sent back over a live link. The helpers build titled layers and links with
 * data on their pasteboards, and the tests compare documents mainly by their layer titles and
 * widths. The fixture gives each test fresh user defaults and retracts the link server afterwards.
 * Many checks depend on order: a baseline is read or a state prepared first, then one save,
 * autosave or close runs, and the in-memory document, the file and the copy are compared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VLShape.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/Core/LinkBack.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "VLEnvironment.h"
#include "VLPreferencesController.h"

namespace fs = std::filesystem;

namespace {

// Links, wrapped data, publishing and the retract in TearDown use this one name, so a request
// reaches the controller that a test has published.
constexpr const char* kServer = VL3DocumentController::kLinkBackServerName;

// Every layer gets the same shape type, so only the title and frame tell layers apart. The frame
// is split into a size and an origin, which is why the recovery test can check both separately.
std::shared_ptr<VL3Layer> shapeLayer(const std::string& title, vl::Rect frame) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setSize(frame.size);
  layer->setOriginPoint(frame.origin);
  layer->setTitle(title);
  return layer;
}

// What a client application puts on the link's pasteboard for a graphic
// first made by this program: the live-link data of a document.
std::shared_ptr<vl::LinkBack> clientLinkFor(const VL3Document* source) {
  // The two names after the server show up in the title of the opened document, as "Graphics from
  // Drawing 1 (Page Maker)". A null source leaves the pasteboard empty.
  auto link = std::make_shared<vl::LinkBack>(kServer, "Drawing 1", "Page Maker");
  if (source) {
    // The type has to be declared first, because the pasteboard refuses data for an undeclared
    // type.
    link->pasteboard().declareTypes({vl::LinkBackPboardType});
    // The document's bytes are parsed back into a value so that they can be nested as application
    // data beside the server name.
    const vl::Value dictionary = vl::PropertyList::read(*source->documentData());
    EXPECT_TRUE(link->pasteboard().setPropertyList(vl::linkBackDataWithServerName(kServer, dictionary),
                                                   vl::LinkBackPboardType));
  }
  return link;
}

// Keeps the order of layers(), so comparing with an expected list checks the stacking order and
// the number of layers as well as the names.
std::vector<std::string> titlesOf(const VL3Document& document) {
  std::vector<std::string> titles;
  for (const auto& layer : document.layers()) titles.push_back(layer->title());
  return titles;
}

class VL3DocumentSavingTest : public ::testing::Test {
 protected:
  // The defaults are reset again once their file is gone, so a test does not start from values an
  // earlier one stored. The expected 150 dpi of the TIFF in the live-link test relies on default
  // preferences.
  void SetUp() override {
    vl::UserDefaults::resetStandardUserDefaults();
    std::remove(vl::UserDefaults::standardFilePath().c_str());
    vl::UserDefaults::resetStandardUserDefaults();
  }
  // Runs even when a failed ASSERT leaves the test body early, so a server published in one test
  // is not still registered in the next.
  void TearDown() override { vl::LinkBackServer::retract(kServer); }
};

TEST_F(VL3DocumentSavingTest, WelcomeWindowExportTypesFollowTheExtension) {
  // Matching ignores case, so "PNG" and "Gif" are found, but it accepts only the listed spellings:
  // "jpg" gives JPEG while "jpeg" does not. An unknown, empty or unset extension falls back to the
  // native type.
  const struct {
    std::optional<std::string> chosen;
    const char* written;
  } cases[] = {
      {std::nullopt, VL3Document::nativeType},
      {"png", "public.png"},
      {"PNG", "public.png"},
      {"tiff", "public.tiff"},
      {"jpg", "public.jpeg"},
      {"Gif", "com.compuserve.gif"},
      {"pdf", "com.adobe.pdf"},
      {"eps", "com.adobe.encapsulated-postscript"},
      {"jpeg", VL3Document::nativeType},
      {"bmp", VL3Document::nativeType},
      {"", VL3Document::nativeType},
  };
  // One document serves all cases, so each choice must replace the one before. The "jpeg" case
  // follows "eps" and still expects the native type, which shows that an unknown extension does
  // not leave the earlier choice in force.
  VL3Document document;
  for (const auto& c : cases) {
    document.setExportDocumentType(c.chosen);
    EXPECT_EQ(document.documentExportTypeForSaveOperation(), c.written) << c.chosen.value_or("(none)");
  }
  // The welcome window's export of "png" writes PNG data.
  document.addLayer(shapeLayer("square", {10, 10, 80, 60}));
  document.setExportDocumentType("png");
  // The type goes through the same lookup as above, so this joins the mapping to the real writer.
  // The size check guards the byte access below, and the comparison starts at byte 1 because a PNG
  // signature begins with a non-ASCII byte before the letters.
  const std::optional<vl::Data> png = document.dataOfType(document.documentExportTypeForSaveOperation());
  ASSERT_TRUE(png && png->size() > 8);
  EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG");
}

TEST_F(VL3DocumentSavingTest, PopUpEntriesAndTheRememberedIndex) {
  // The two lists run in parallel: index 2 is "public.jpeg" here and "jpg" below. Adding or moving
  // an entry must change both in the same way, since a remembered choice is stored as an index.
  EXPECT_EQ(VL3Document::exportPopUpObjects(false),
            (std::vector<std::string>{"com.adobe.pdf", "public.tiff", "public.jpeg", "public.png", "com.compuserve.gif",
                                      "com.adobe.encapsulated-postscript"}));
  EXPECT_EQ(VL3Document::exportPopUpObjects(true),
            (std::vector<std::string>{"pdf", "tiff", "jpg", "png", "gif", "eps"}));
  // Six entries make 0 to 5 valid. An index of 6, -1 or 1 << 30 selects entry 0 instead of
  // reaching outside the list.
  const std::pair<int64_t, size_t> remembered[] = {{0, 0}, {3, 3}, {5, 5}, {6, 0}, {-1, 0}, {1 << 30, 0}};
  for (const auto& [index, selected] : remembered)
    EXPECT_EQ(VL3Document::exportEntryIndexForRemembered(index), selected) << index;
}

TEST_F(VL3DocumentSavingTest, AutosavesDoNotCountAndTheFlagClearsAfterEveryWrite) {
  const fs::path dir = fs::path(vltest::sandboxRoot()) / "saving-tests";
  // Leftovers of an earlier run are removed, both the saved files and the autosaved copies, so the
  // existence and content checks see only what this test writes.
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::remove_all(vl::DocumentController::autosaveFolder());
  VL3DocumentController controller;
  controller.setAutosavingDelay(0);
  VL3Document document;
  document.setFileType(VL3Document::nativeType);
  document.addLayer(shapeLayer("square", {10, 10, 80, 60}));
  // The document must count as edited before the autosave, or the later check that it is still
  // edited would prove nothing.
  document.updateChangeCount(vl::Document::ChangeDone);

  // The counter lives outside the document and may already be above zero, so the checks compare
  // against this starting value.
  const uint64_t before = VLEnvironment::experienceExportSaveCount();
  ASSERT_TRUE(document.autosaveDocument()) << "an untitled document autosaves into the autosave folder";
  EXPECT_EQ(VLEnvironment::experienceExportSaveCount(), before) << "an autosave is not a save";
  EXPECT_FALSE(document.autosavesInProgress());
  EXPECT_TRUE(document.isDocumentEdited());
  const std::string path = (dir / "a.vel3").string();
  ASSERT_TRUE(document.writeToPath(path, VL3Document::nativeType));
  EXPECT_EQ(VLEnvironment::experienceExportSaveCount(), before + 1);
  EXPECT_FALSE(document.autosavesInProgress());

  // The width now differs from the 540 already in the file. After the autosave the copy must read
  // 300 and the file still 540, which shows which of the two was written.
  document.setSize({300, 200});
  document.updateChangeCount(vl::Document::ChangeDone);
  ASSERT_TRUE(document.autosaveDocument());
  EXPECT_EQ(VLEnvironment::experienceExportSaveCount(), before + 1) << "an autosave is not a save";
  EXPECT_FALSE(document.autosavesInProgress());
  EXPECT_TRUE(document.isDocumentEdited());
  auto copy = VL3Document::initWithContentsOfURL(document.autosavedContentsFilePath(), VL3Document::nativeType);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->size().width, 300) << "the autosave wrote the document's copy";
  EXPECT_FALSE(fs::exists(fs::path(document.autosavedContentsFilePath()) / "Quicklook")) << "no previews in a copy";
  auto file = VL3Document::initWithContentsOfURL(path, VL3Document::nativeType);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size().width, 540) << "only Save writes the document's file";

  // A failed autosave also clears the flag, and the next save counts.
  document.removeAutosavedContents();
  // A plain file takes the place of the folder, so the autosave has nowhere to write and fails.
  // The stream sits in its own block so that it is closed before the attempt.
  fs::remove_all(vl::DocumentController::autosaveFolder());
  { std::ofstream blocker(vl::DocumentController::autosaveFolder()); }
  EXPECT_FALSE(document.autosaveDocument());
  EXPECT_FALSE(document.autosavesInProgress());
  EXPECT_TRUE(document.isDocumentEdited());
  fs::remove(vl::DocumentController::autosaveFolder());
  // The total goes from one to two counted saves. Had the failed autosave left its flag set, this
  // write would be taken for an autosave and the count would stay at one.
  ASSERT_TRUE(document.writeToPath(path, VL3Document::nativeType));
  EXPECT_EQ(VLEnvironment::experienceExportSaveCount(), before + 2);
}

// A crash leaves the autosaved copies; the next controller offers them and
// reopens each with its layers, edited, untitled or with its own file.
TEST_F(VL3DocumentSavingTest, AutosavedCopiesReopenWithTheirLayersAfterACrash) {
  const fs::path dir = fs::path(vltest::sandboxRoot()) / "autosave-recovery";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::remove_all(vl::DocumentController::autosaveFolder());
  const std::string savedPath = (dir / "Card.vel3").string();
  {
    // The controller and its documents are destroyed at the end of this block without close().
    // That matters because closing a document removes its copy, and then nothing would be left to
    // recover.
    auto crashed = std::make_unique<VL3DocumentController>();
    crashed->setAutosavingDelay(0);
    std::string error;
    auto untitled = std::dynamic_pointer_cast<VL3Document>(crashed->openUntitledDocumentAndDisplay(false, &error));
    ASSERT_TRUE(untitled) << error;
    untitled->addLayer(shapeLayer("square", {10, 10, 80, 60}));
    untitled->addLayer(shapeLayer("circle", {100, 40, 50, 50}));
    untitled->setSize({400, 250});
    untitled->updateChangeCount(vl::Document::ChangeDone);
    ASSERT_TRUE(untitled->autosaveDocument(&error)) << error;

    auto saved = std::dynamic_pointer_cast<VL3Document>(crashed->openUntitledDocumentAndDisplay(false, &error));
    ASSERT_TRUE(saved);
    // The order makes file and copy differ: the file is written with only the initial "Text
    // Layer", then a layer is added that reaches the autosaved copy alone.
    ASSERT_TRUE(saved->writeToPath(savedPath, VL3Document::nativeType));
    saved->addLayer(shapeLayer("added after saving", {5, 5, 20, 20}));
    saved->updateChangeCount(vl::Document::ChangeDone);
    ASSERT_TRUE(saved->autosaveDocument(&error)) << error;
    // The program dies: its documents are never closed.
  }

  VL3DocumentController next;
  next.setAutosavingDelay(0);
  std::vector<vl::DocumentController::AutosavedDocument> offered = next.recoverableDocuments();
  ASSERT_EQ(offered.size(), 2u);
  for (const auto& entry : offered) {
    std::string error;
    auto document = std::dynamic_pointer_cast<VL3Document>(next.reopenAutosavedDocument(entry, false, &error));
    ASSERT_TRUE(document) << error;
    EXPECT_TRUE(document->isDocumentEdited());
    // The branch is chosen by the entry's own path, so the test does not depend on the order in
    // which the copies are offered. An empty path marks the document that was never saved.
    if (entry.filePath.empty()) {
      EXPECT_TRUE(document->filePath().empty());
      EXPECT_EQ(document->displayName(), "Untitled");
      EXPECT_EQ(titlesOf(*document), (std::vector<std::string>{"Text Layer", "square", "circle"}));
      EXPECT_EQ(document->size().width, 400);
      // Index 2 is "circle", after the initial text layer and "square". Its frame was {100, 40,
      // 50, 50}, hence x 100 and width 50.
      EXPECT_EQ(document->layers()[2]->originPoint().x, 100);
      EXPECT_EQ(document->layers()[2]->size().width, 50);
    } else {
      EXPECT_EQ(document->filePath(), savedPath);
      EXPECT_EQ(titlesOf(*document), (std::vector<std::string>{"Text Layer", "added after saving"}));
      auto onDisk = VL3Document::initWithContentsOfURL(savedPath, VL3Document::nativeType);
      ASSERT_TRUE(onDisk);
      EXPECT_EQ(titlesOf(*onDisk), (std::vector<std::string>{"Text Layer"})) << "the file keeps what was saved";
      // Saving the recovered document writes its file and drops the copy.
      const std::string copy = document->autosavedContentsFilePath();
      ASSERT_TRUE(fs::exists(copy));
      ASSERT_TRUE(document->writeToPath(document->filePath(), VL3Document::nativeType));
      EXPECT_FALSE(fs::exists(copy));
      EXPECT_FALSE(document->isDocumentEdited());
    }
  }
  // Iterates over a copy of the list, because removeDocument() changes the controller's own list
  // during the loop.
  for (const auto& document : std::vector<std::shared_ptr<vl::Document>>(next.documents())) {
    next.removeDocument(document.get());
    document->close();
  }
  EXPECT_TRUE(fs::is_empty(next.autosaveSessionFolder())) << "closed documents leave no copies";
}

// A client asks the published server to edit its graphic: the document that
// opens holds the graphic, never counts as edited and is titled after the
// client; saving sends the edited page back and clears the history; the
// client reads the edited document back from the link.
TEST_F(VL3DocumentSavingTest, LiveLinkRoundTrip) {
  VL3DocumentController controller;
  ASSERT_TRUE(vl::LinkBackServer::publishServerWithName(kServer, &controller));

  VL3Document original;
  original.setSize({200, 100}, 3);
  original.addLayer(shapeLayer("back", {0, 0, 200, 100}));
  original.addLayer(shapeLayer("front", {20, 20, 50, 40}));
  std::shared_ptr<vl::LinkBack> link = clientLinkFor(&original);
  int editsReceived = 0;
  vl::Value returned;
  // Runs when the document sends its edit. It unwraps the application data from the live-link
  // dictionary, the reverse of what clientLinkFor() does, and the captured locals let the test
  // inspect it later.
  link->clientDidReceiveEdit = [&](vl::LinkBack& l) {
    ++editsReceived;
    returned = vl::linkBackAppData(l.pasteboard().propertyListForType(vl::LinkBackPboardType));
  };

  // Cleared first, so that the true value found afterwards can only come from the request.
  vl::UserDefaults::standardUserDefaults().setBool(false, VL3DocumentController::kDidLinkBackRequestKey);
  ASSERT_TRUE(vl::LinkBackServer::requestEdit(link));
  EXPECT_TRUE(vl::UserDefaults::standardUserDefaults().boolForKey(VL3DocumentController::kDidLinkBackRequestKey));
  ASSERT_EQ(controller.documents().size(), 1u);
  std::shared_ptr<VL3Document> document = controller.documentForLink(*link);
  ASSERT_TRUE(document);
  EXPECT_EQ(link->representedObject(), document.get());
  EXPECT_TRUE(document->haveLink());
  EXPECT_EQ(titlesOf(*document), (std::vector<std::string>{"back", "front"}));
  EXPECT_EQ(document->size().width, 200);
  EXPECT_FALSE(document->undoManager().canUndo());
  EXPECT_EQ(document->displayName(), "Graphics from Drawing 1 (Page Maker)");

  // A second request for the same link shows the same document.
  ASSERT_TRUE(vl::LinkBackServer::requestEdit(link));
  EXPECT_EQ(controller.documents().size(), 1u);

  // Edits never mark a linked document as edited.
  document->undoManager().beginUndoGrouping();
  document->setTitle("edited front", 1);
  document->undoManager().endUndoGrouping();
  EXPECT_TRUE(document->undoManager().canUndo());
  // The change is counted, yet the document does not report itself as edited: for a linked
  // document the two answers differ on purpose, and saving brings the count back to 0.
  EXPECT_NE(document->changeCount(), 0);
  EXPECT_FALSE(document->isDocumentEdited());

  ASSERT_TRUE(document->saveLinkBack());
  EXPECT_EQ(editsReceived, 1);
  EXPECT_FALSE(document->undoManager().canUndo()) << "saving a linked document empties its history";
  EXPECT_EQ(document->changeCount(), 0);
  EXPECT_EQ(link->pasteboard().types(),
            (std::vector<std::string>{vl::LinkBackPboardType, vl::LinkBackTIFFPboardType, vl::LinkBackPDFPboardType}));

  // The page at the pasteboard resolution (150 dpi by default) as TIFF.
  const std::optional<vl::Data> tiff = link->pasteboard().dataForType(vl::LinkBackTIFFPboardType);
  ASSERT_TRUE(tiff);
  QImage page;
  ASSERT_TRUE(page.loadFromData(tiff->data(), int(tiff->size()), "TIFF"));
  // Page sizes are in points, 72 to the inch: 200 * 150 / 72 is 416.67 and rounds to 417 pixels,
  // while the height of 100 gives 208.33 and rounds to 208.
  EXPECT_EQ(page.width(), qRound(200 * 150 / 72.0));
  EXPECT_EQ(page.height(), qRound(100 * 150 / 72.0));
  const std::optional<vl::Data> pdf = link->pasteboard().dataForType(vl::LinkBackPDFPboardType);
  ASSERT_TRUE(pdf && pdf->size() > 5);
  EXPECT_EQ(std::string(pdf->begin(), pdf->begin() + 5), "%PDF-");

  // The client's copy reads back as the edited document.
  ASSERT_TRUE(returned.isDictionary());
  EXPECT_EQ(vl::linkBackDataWithServerName(kServer, returned)[vl::LinkBackDataKeys::serverName].stringValue(), kServer);
  VL3Document reread;
  reread.loadDocumentData(returned);
  EXPECT_EQ(titlesOf(reread), (std::vector<std::string>{"back", "edited front"}));
  EXPECT_EQ(reread.size().width, 200);

  // The client opens the graphic again later: the edit comes back once more.
  auto again = clientLinkFor(&reread);
  // This is a new link object, so it opens a second document, whereas repeating the request with
  // the first link did not. Documents are matched by link, not by content.
  ASSERT_TRUE(vl::LinkBackServer::requestEdit(again));
  ASSERT_EQ(controller.documents().size(), 2u);
  EXPECT_EQ(titlesOf(*controller.documentForLink(*again)), (std::vector<std::string>{"back", "edited front"}));

  // Closing from the client closes the document; closing the document closes the link.
  int closedByServer = 0;
  again->clientDidClose = [&](vl::LinkBack&) { ++closedByServer; };
  // The local pointer keeps the first document alive after the controller lets go of it, so its
  // lost link can still be checked.
  ASSERT_TRUE(vl::LinkBackServer::clientCloseLink(link));
  EXPECT_TRUE(link->isClosed());
  EXPECT_FALSE(controller.documentForLink(*link));
  EXPECT_FALSE(document->haveLink());
  EXPECT_EQ(controller.documents().size(), 1u);
  std::shared_ptr<VL3Document> second = controller.documentForLink(*again);
  ASSERT_TRUE(second);
  // Closing from the document's side notifies the client exactly once and clears the link's
  // pointer to the document. Later attempts to send, from either end, return false.
  second->close();
  EXPECT_EQ(closedByServer, 1);
  EXPECT_TRUE(again->isClosed());
  EXPECT_EQ(again->representedObject(), nullptr);
  EXPECT_FALSE(second->saveLinkBack()) << "no link left to send to";
  EXPECT_FALSE(again->sendEdit());
}

TEST_F(VL3DocumentSavingTest, LinkPasteboardsWithoutADocumentEditAnEmptyPage) {
  // An empty pasteboard is a normal start and logs nothing, while data that is present but
  // unusable is logged. In all four cases the result is an empty page of the default width 540.
  const struct {
    const char* name;
    std::function<void(vl::LinkBackPasteboard&)> fill;
    bool logs;
  } cases[] = {
      {"nothing on the pasteboard", [](vl::LinkBackPasteboard&) {}, false},
      {"not a property list",
       [](vl::LinkBackPasteboard& p) {
         p.declareTypes({vl::LinkBackPboardType});
         p.setData(vl::Data{'j', 'u', 'n', 'k'}, vl::LinkBackPboardType);
       },
       true},
      {"live-link data without application data",
       [](vl::LinkBackPasteboard& p) {
         p.declareTypes({vl::LinkBackPboardType});
         p.setPropertyList(vl::linkBackDataWithServerName(kServer, {}), vl::LinkBackPboardType);
       },
       true},
      {"application data that is no dictionary",
       [](vl::LinkBackPasteboard& p) {
         p.declareTypes({vl::LinkBackPboardType});
         p.setPropertyList(vl::linkBackDataWithServerName(kServer, vl::Value("layers")), vl::LinkBackPboardType);
       },
       true},
  };
  for (const auto& c : cases) {
    auto link = std::make_shared<vl::LinkBack>(kServer, "Drawing", "Client");
    c.fill(link->pasteboard());
    // Created after the pasteboard is filled and anew for each case, so it holds only the lines
    // logged while the document is made from the link.
    vl::LogCapture log;
    std::shared_ptr<VL3Document> document = VL3Document::initWithLinkBack(link);
    ASSERT_TRUE(document) << c.name;
    EXPECT_TRUE(document->layers().empty()) << c.name;
    EXPECT_EQ(document->size().width, 540) << c.name;
    EXPECT_EQ(!log.lines().empty(), c.logs) << c.name;
    // Saving works even where the client declared no type, so the save itself has to declare the
    // types it writes.
    EXPECT_TRUE(document->saveLinkBack()) << c.name;
    EXPECT_TRUE(link->pasteboard().dataForType(vl::LinkBackPboardType)) << c.name;
  }
  // A document released without closing still ends its link.
  auto dropped = std::make_shared<vl::LinkBack>(kServer, "Drawing", "Client");
  int closed = 0;
  dropped->clientDidClose = [&](vl::LinkBack&) { ++closed; };
  {
    // The link does not keep its document alive. Leaving this block releases the last owner, and
    // the document's destruction closes the link, clears its pointer and notifies the client once.
    std::shared_ptr<VL3Document> document = VL3Document::initWithLinkBack(dropped);
    EXPECT_EQ(dropped->representedObject(), document.get());
  }
  EXPECT_EQ(dropped->representedObject(), nullptr);
  EXPECT_TRUE(dropped->isClosed());
  EXPECT_EQ(closed, 1);
  // Setting an undeclared type is refused.
  vl::LinkBackPasteboard pasteboard;
  vl::LogCapture log;
  EXPECT_FALSE(pasteboard.setData(vl::Data{1}, vl::LinkBackPboardType));
  EXPECT_TRUE(log.contains("not declared"));
  // No server is published under this name, so the request is refused.
  EXPECT_FALSE(vl::LinkBackServer::requestEdit(std::make_shared<vl::LinkBack>("Nobody", "a", "b")));
}

}  // namespace

// The samples and styles of the library with 3D layers, opened and drawn
// afresh by the engine: ink on the page, and nothing logged (no missing
// picture, normal map, environment or material preset).
#include <gtest/gtest.h>

#include "Content/ContentLibraryPages.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/Log.h"

TEST(ContentLibrary3D, EveryThreeDSampleAndStyleDrawsInkAndLogsNoMissingResource) {
  VL3Renderer3D::sharedRenderer3D();
  size_t drawn = 0;
  for (const std::filesystem::path& package : vltest::libraryPagePackages()) {
    SCOPED_TRACE(package.string());
    vl::LogCapture log;
    const vltest::LibraryPage page = vltest::openLibraryPage(package);
    ASSERT_TRUE(page.document) << page.error;
    if (!page.has3D) continue;
    // Drawn once more with its 3D layers hidden: the 3D titles show.
    EXPECT_GT(vltest::inkOfPage(*page.document), 0.02);
    const QImage all = vltest::pageImage(*page.document);
    for (const auto& layer : page.document->layers())
      if (layer->is3D()) layer->setVisible(false);
    EXPECT_GT(vltest::shareDiffering(all, vltest::pageImage(*page.document)), 0.005) << "the 3D title shows";
    EXPECT_TRUE(log.lines().empty()) << (log.lines().empty() ? "" : log.lines().front());
    ++drawn;
  }
  EXPECT_GE(drawn, 10u);
}

#pragma once
// Waiting for the miniatures of a shader grid, which are made off the main thread.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "Browsers/VLShaderCell.h"
#include "Browsers/VLShaderMatrix.h"

namespace vltest {

// Runs the event loop until every cell with a file has its miniature made
// (or found that it cannot be made); a minute at most.
inline bool waitForMiniatures(VLShaderMatrix& matrix) {
  matrix.repaint();
  QElapsedTimer guard;
  guard.start();
  auto done = [&] {
    for (int i = 0; i < matrix.countCells(); ++i) {
      const VLShaderCell* cell = matrix.cellAtRow(i / 2, i % 2);
      if (cell && !cell->fullPath().empty() && !cell->isMiniImageMade()) return false;
    }
    return true;
  };
  while (!done() && guard.elapsed() < 60000) QTest::qWait(5);
  QApplication::processEvents();
  return done();
}

}  // namespace vltest

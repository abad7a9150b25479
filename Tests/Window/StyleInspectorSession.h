#pragma once
// What the style inspector's window tests share: the exported page, a pop-up
// choice made with the keyboard, and the check of one named undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <string>

#include "Controls/VLPopUpButton.h"
#include "Core3/VL3Document.h"
#include "Platform/Foundation/UndoManager.h"

namespace vltest {

// The document's PNG export, read back and put over white as a viewer shows it; null when it fails.
inline QImage exportedPage(VL3Document& document) {
  QApplication::processEvents();
  const std::optional<vl::Data> png = document.dataOfType("public.png");
  if (!png) return {};
  const QImage page = QImage::fromData(png->data(), int(png->size()), "PNG");
  QImage image(page.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter(&image).drawImage(0, 0, page);
  return image;
}

// Opens the pop-up with a click and picks the item with the title from its
// menu with the keyboard; false (the menu closed with Escape) when no item has it.
inline bool chooseFromPopUp(VLPopUpButton* popUp, const QString& title) {
  bool found = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* item : menu->actions())
      if (item->text() == title) {
        menu->setActiveAction(item);
        found = true;
      }
    QTest::keyClick(menu, found ? Qt::Key_Return : Qt::Key_Escape);
  });
  QTest::mouseClick(popUp, Qt::LeftButton);
  QApplication::processEvents();
  return found;
}

// The events so far made exactly one undo step, with that name.
inline void expectOneUndoStep(vl::UndoManager& undo, const std::string& name) {
  QApplication::processEvents();
  ASSERT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), name);
}

}  // namespace vltest

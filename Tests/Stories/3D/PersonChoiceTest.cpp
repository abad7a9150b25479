// The person's choice in a combo box's list takes, on the display the 3D
// stories run on (where the pointer's move reaches the list a moment after
// it is made): the item already chosen, its neighbours and one far down a
// list that scrolls.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QVBoxLayout>
#include <QWidget>

#include "Stories/Support/Person.h"

namespace {

TEST(PersonChoice, AnItemChosenInAComboBoxTakesAtOnce) {
  const QStringList formats = {"PNG", "JPEG", "GIF", "TIFF", "PDF", "EPS"};
  QStringList many;
  for (int i = 0; i < 40; ++i) many << QStringLiteral("Item %1").arg(i);
  const struct {
    const char* what;
    const QStringList& items;
    int start;
    QString choice;
  } cases[] = {
      {"the item already chosen", formats, 0, "PNG"},
      {"the item below the chosen one", formats, 0, "JPEG"},
      {"an item above the chosen one", formats, 3, "GIF"},
      {"the last item of the list", formats, 2, "EPS"},
      {"an item far down a list that scrolls", many, 0, "Item 37"},
  };
  QWidget window;
  window.setWindowTitle(QStringLiteral("Choices"));
  auto* layout = new QVBoxLayout(&window);
  auto* combo = new QComboBox(&window);
  combo->setAccessibleName(QStringLiteral("Format"));
  layout->addWidget(combo);
  window.resize(240, 80);
  window.show();
  ASSERT_TRUE(story::waitFor([&] { return window.isVisible() && combo->isVisible(); }));
  story::Person person;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    combo->clear();
    combo->addItems(c.items);
    combo->setCurrentIndex(c.start);
    int activations = 0;
    const QMetaObject::Connection counting =
        QObject::connect(combo, &QComboBox::activated, combo, [&activations] { ++activations; });
    person.chooseInComboBox(combo, c.choice);
    EXPECT_FALSE(combo->view()->isVisible()) << "the list is still open";
    EXPECT_EQ(combo->currentText().toStdString(), c.choice.toStdString());
    EXPECT_EQ(activations, 1);
    QObject::disconnect(counting);
    combo->hidePopup();
    EXPECT_TRUE(person.takeProblems().empty());
  }
}

}  // namespace

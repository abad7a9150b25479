#pragma once
// VLTagImageMatrix: a row of small tag pictures (18 x 18, 3 apart). With an
// address set, a click on a cell with a picture opens it (VLURLOpener; the
// same address for every cell) and such cells show the pointing hand.
#include <QStringList>
#include <QUrl>
#include <QWidget>

class VLTagImageMatrix : public QWidget {
  Q_OBJECT

 public:
  explicit VLTagImageMatrix(QWidget* parent = nullptr);

  // One cell per picture name; the matrix fits its cells.
  void setTagList(const QStringList& names);
  const QStringList& tagList() const { return names_; }
  const QString& urlString() const { return urlString_; }
  void setURLString(const QString& url);

  QRect cellRect(int index) const { return {index * 21, 0, 18, 18}; }
  int cellAt(QPoint point) const;
  bool cellHasImage(int index) const;
  // The cursor over the point.
  Qt::CursorShape cursorAt(QPoint point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QStringList names_;
  QString urlString_;
};

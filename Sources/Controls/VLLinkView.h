#pragma once
// VLLinkView: an underlined blue title that opens its address when clicked
// (through VLURLOpener). A title wider than the view is cut with an ellipsis.
#include <QUrl>
#include <QWidget>

class VLLinkView : public QWidget {
  Q_OBJECT

 public:
  explicit VLLinkView(QWidget* parent = nullptr);

  const QUrl& url() const { return url_; }
  void setURL(const QUrl& url) { url_ = url; }
  const QString& title() const { return title_; }
  void setTitle(const QString& title);

  QFont titleFont() const;
  // The area of the title that reacts: (3, 3, title width, title height).
  QRectF titleRect() const;
  Qt::CursorShape cursorAt(QPointF point) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QUrl url_;
  QString title_;
};

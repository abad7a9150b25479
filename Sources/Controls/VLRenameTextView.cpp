/*
 * Edits a name and leaves the decision about finishing to the owner's delegate. Return, Enter and
 * Tab ask it before anything is inserted, while Escape and the loss of focus are reported to it
 * and its answer is ignored.
 */
#include "Controls/VLRenameTextView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextCursor>

#include "Controls/VLSkin.h"

VLRenameTextView::VLRenameTextView(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFont(VLSkin::font(11));
  QPalette p = palette();
  p.setColor(QPalette::Base, VLSkin::sharpBackgroundViewColor());
  p.setColor(QPalette::Text, Qt::white);
  setPalette(p);
  setAccessibleName(tr("Name"));
}

void VLRenameTextView::tell(const QString& text) {
  // No text is about to be replaced, so the range is empty and the answer is dropped.
  if (delegate_) delegate_(this, 0, 0, text);
}

// 27 is the escape character, which lets the owner tell a cancel from the newline sent when focus
// is lost.
void VLRenameTextView::cancelOperation() { tell(QString(QChar(27))); }

void VLRenameTextView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancelOperation();
    return;
  }
  // Return, Enter and Tab are offered to the owner, which may refuse them
  // (a rename completes on them instead).
  const bool line = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if ((line || event->key() == Qt::Key_Tab) && delegate_) {
    const QTextCursor cursor = textCursor();
    // The range is the selection the key would replace: with positions 2 to 5 selected the owner
    // gets start 2 and length 3. Without a delegate the key simply edits the text.
    if (!delegate_(this, cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(),
                   line ? QStringLiteral("\n") : QStringLiteral("\t")))
      return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void VLRenameTextView::focusOutEvent(QFocusEvent* event) {
  // The base class goes first, so its own focus handling is done before the owner reacts.
  QPlainTextEdit::focusOutEvent(event);
  tell(QStringLiteral("\n"));
}

void VLRenameTextView::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  // A text edit's contents are painted on its viewport, so the painter must open there and not on
  // the widget itself.
  QPainter painter(viewport());
  painter.setPen(QPen(VLSkin::sharpBlueColor(), 1));
  painter.setBrush(Qt::NoBrush);
  // Half a point inward keeps the whole line visible: the left edge covers 0 to 1 instead of -0.5
  // to 0.5.
  painter.drawRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

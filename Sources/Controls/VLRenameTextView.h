#pragma once
// VLRenameTextView: the in-place title editor put over a cell while the user
// renames it. Escape tells the owner "\x1b" (cancel), losing focus tells it
// "\n" (commit), both through the owner's should-change-text answer with the
// empty range at 0. Return, Enter and Tab are offered to the owner as "\n"
// or "\t" over the selection and typed only when it answers yes. The view's
// bounds are outlined in the focus colour.
#include <QPlainTextEdit>
#include <functional>

class VLRenameTextView : public QPlainTextEdit {
  Q_OBJECT

 public:
  // The owner's answer to a replacement of (location, length) by the text.
  using ShouldChangeText = std::function<bool(VLRenameTextView*, int location, int length, const QString& text)>;

  explicit VLRenameTextView(QWidget* parent = nullptr);

  void setDelegate(ShouldChangeText delegate) { delegate_ = std::move(delegate); }
  // Escape.
  void cancelOperation();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void tell(const QString& text);
  ShouldChangeText delegate_;
};

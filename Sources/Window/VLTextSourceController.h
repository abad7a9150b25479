#pragma once
// VLTextSourceController: the text inspector, the "TEXT" section of a
// document window. It shows the selected text layer's attributed text in a
// rich-text view with kerning and line-spacing fields and steppers, an
// alignment matrix, a fonts button and an edit button; every change of the
// text (typing, alignment, kerning, line spacing, a font) is announced with
// "VLSourceElementDidChanged", and the window controller writes the whole
// text into each selected text layer.
//
// The view shows the text in the theme's text colour on the dark inspector;
// that colour is the view's alone: the text announced keeps the colours the
// layer's text had (VLRichTextConvertor keeps them apart).
#include <QObject>
#include <QSize>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Text/AttributedString.h"
#include "Window/VLKerningConvertor.h"
#include "Window/VLLinespacingConvertor.h"
#include "Window/VLSourceControllerProtocol.h"

class QAbstractButton;
class QFileDialog;
class QLabel;
class QTextEdit;
class QWidget;
class VLSharpButton;
class VLStepper;
class VLTextField;
class VLWindowController;
namespace vl {
class Matrix;
}

// The views of the text inspector, built into its section host.
struct VLTextInspectorUI {
  QTextEdit* textView = nullptr;  // a rich-text view scrolling its text, no line wrap
  QLabel* kerningLabel = nullptr;
  VLTextField* kerningField = nullptr;
  VLStepper* kerningStepper = nullptr;
  QLabel* linespacingLabel = nullptr;
  VLTextField* linespacingField = nullptr;
  VLStepper* linespacingStepper = nullptr;
  vl::Matrix* alignMatrix = nullptr;  // cells shown left, centre, right; tags 0 left, 1 right, 2 centre
  VLSharpButton* fontsButton = nullptr;
  VLSharpButton* editButton = nullptr;

  // The alignment cell with the tag; null for another tag.
  QAbstractButton* alignCellWithTag(int tag) const;
};
VLTextInspectorUI buildTextInspector(QWidget* host);

class VLTextSourceController : public QObject, public VLSourceControllerProtocol {
 public:
  // Builds the views into the host and sets them up; the window controller
  // outlives the inspector.
  VLTextSourceController(VLWindowController* windowController, QWidget* host);
  ~VLTextSourceController() override;

  static const char* header() { return "Text"; }
  // Whether the object is a live text inspector (the sender of its announcements).
  static bool isTextInspector(const void* object);

  const VLTextInspectorUI& ui() const { return ui_; }
  QTextEdit* textView() const { return ui_.textView; }
  VLWindowController* windowController() const { return windowController_; }
  const VLKerningConvertor& kerningConvertor() const { return *kerningConvertor_; }
  const VLLinespacingConvertor& linespacingConvertor() const { return *linespacingConvertor_; }

  // --- the text --------------------------------------------------------------------
  // The shown text with the model's attributes.
  vl::AttributedString attributedString() const;
  // Shows the text (nothing for empty text or the text already shown); the
  // view shows it in the theme's text colour and keeps the selection where
  // the text allows.
  void setAttributedString(const vl::AttributedString& text);
  // The size the view's text needs without wrapping, at least the visible area.
  QSize getContSize() const;

  // The alignment last set (a vl::TextAlignment value, 0 at creation).
  unsigned textAlignment() const { return textAlignment_; }
  // Gives the whole text the alignment and announces the change.
  void setTextAlignment(unsigned alignment);

  // --- refresh ---------------------------------------------------------------------
  void updateControls();
  // Shows the text of the canvas's selected text layer (an empty text keeps
  // what is shown) and selects the alignment cell of the shown text.
  void updateControlsWithWindowController(VLWindowController* windowController);
  // The fields and steppers for the selection (see VLRichTextConvertor::displayedRange).
  void updateKernelLandspacingControls();
  void selectionDidChange();

  // --- VLSourceControllerProtocol ----------------------------------------------------
  vl::Value selectedElement() const override;
  void selectElement(const vl::Value& element) override;
  void sendMessageAboutChanging() override;
  void deselectAll() override {}
  void setEditingControlsEnabled(bool enabled) override;

  // --- actions -----------------------------------------------------------------------
  // The alignment cell chosen; a sender that is not an alignment cell is ignored.
  void alignChange(QAbstractButton* sender);
  // The kerning of the field or stepper (the sender) goes to the selection.
  void kerningChange(QObject* sender, double value);
  // The line-height multiple goes to the selected paragraphs (all of them for a bare caret).
  void linespacingChange(QObject* sender, double value);
  // Shows the font panel for the selection (all text when none is selected);
  // with the Alt key a file dialog chooses the selected layers' post-effect
  // composition.
  void fontButton(bool alternate);
  // The post-effect choice: a path on OK, none on Cancel (removes it); one undo step.
  void postEffectFileChosen(const std::optional<std::string>& path);
  // The font panel's choice, applied to the selected text; false when the
  // view does not have the keyboard (the window applies it to the layers).
  bool changeFont();
  // Selects all text and gives the view the keyboard.
  void editButton();

  // The text view's edits and selection changes.
  void textDidChange();
  void textViewDidChangeSelection();

 private:
  // Replaces the view's text without announcing it, keeping the selection.
  void replaceShownText(const vl::AttributedString& text);
  // Applies a conversion to the runs of the range and announces the change.
  template <typename Convert>
  void convertRange(vl::Range range, const Convert& convert);
  vl::Range selectedRange() const;
  void selectRange(vl::Range range);
  void selectAlignmentCell();

  VLWindowController* windowController_;
  VLTextInspectorUI ui_;
  std::unique_ptr<VLKerningConvertor> kerningConvertor_;
  std::unique_ptr<VLLinespacingConvertor> linespacingConvertor_;
  unsigned textAlignment_ = 0;
  // Set while the view's text is replaced from here: no announcement.
  bool replacing_ = false;
  // Set while the selection is moved from here: the fields stay.
  bool selecting_ = false;
  QFileDialog* postEffectDialog_ = nullptr;
  std::vector<vl::NotificationObservation> observations_;
};

#pragma once
// AutosaveRecoveryDialog: at launch, the documents a session left behind
// when it ended without closing them (a crash) are offered in one dialog in
// front: a checked list of them with "Reopen" (the default: reopens the
// checked ones, discards the others) and "Discard" (discards them all).
// Closing the dialog otherwise keeps every copy for the next launch.
#include <QDialog>
#include <vector>

#include "Platform/AppKit/Core/DocumentController.h"

class QListWidget;
class QPushButton;

namespace vl {

class AutosaveRecoveryDialog : public QDialog {
 public:
  enum class Answer { Later, Reopen, Discard };
  struct Choice {
    Answer answer = Answer::Later;
    std::vector<DocumentController::AutosavedDocument> reopen;
    std::vector<DocumentController::AutosavedDocument> discard;
  };

  explicit AutosaveRecoveryDialog(std::vector<DocumentController::AutosavedDocument> documents,
                                  QWidget* parent = nullptr);

  // What the person chose, once the dialog has ended.
  Choice choice() const;

  // Asks about the controller's recoverable documents; no dialog when there
  // are none.
  static Choice ask(DocumentController& controller);
  // Discards and reopens (shown, edited) as chosen; answers how many
  // documents opened. A copy that cannot be read stays for the next launch,
  // with an error in front.
  static int carryOut(DocumentController& controller, const Choice& choice);

 private:
  std::vector<DocumentController::AutosavedDocument> documents_;
  QListWidget* list_ = nullptr;
  Answer answer_ = Answer::Later;
};

}  // namespace vl

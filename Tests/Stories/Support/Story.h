#pragma once
// A story: what a person does with the program, step by step, in the
// document window the application builds. After every step the story
// checks what must always hold and names the step that broke it:
//   visible   every control the step used, and every control of the open
//             inspector sections, lies inside the visible part of its window
//             (inside a scroll area: reachable by scrolling it up or down);
//   drawn     the canvas shows what an export of the page at the canvas's
//             scale shows, and the package's preview agrees;
//   undoable  undoing every step back to the start gives the start's model
//             and canvas, redoing all gives this step's again, and the
//             window's edited mark follows the document;
//   saved     a saved copy reopens with an equal model and the same page;
//   alive     nothing reached the event loop as an exception and nothing was
//             logged as a failure that the step did not expect.
// A step may name a check it is known to break (a fault not mended yet):
// the check must then fail, so that its mending is noticed.
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Value.h"
#include "Stories/Support/Person.h"

class VL3Document;
class VLView;
class VLWindowController;

namespace story {

enum class Check { Visible, Drawn, Undoable, Saved, Alive };
const char* checkName(Check check);

struct StepOptions {
  // Fragments of log lines the step expects (an error it provokes).
  std::vector<std::string> expectedLog;
  // The checks to skip for this step: a step that only opens a pop-over
  // changes nothing to draw, undo or save.
  std::set<Check> skip;
  // A check the step is known to break, with the fault it shows.
  std::optional<Check> knownFault;
  std::string knownFaultReason;
};

// The launched application of this test process: one document controller,
// the set-up of main(), the launch sequence run once.
namespace app {
// Runs the launch (once) and answers the front document window.
VLWindowController* launch();
// The document window in front (null when none is shown).
VLWindowController* frontWindow();
// The size of the screen the program runs on ("1920x1080").
QSize screenSize();
}  // namespace app

class Story {
 public:
  // Starts from the document window in front, as it is now.
  explicit Story(std::string name);
  ~Story();

  Person& person() { return person_; }
  VLWindowController* window() const;
  VL3Document* document() const;
  VLView* canvas() const;

  // Does the step, then checks the invariants.
  void step(const std::string& what, const std::function<void()>& action, const StepOptions& options = {});
  // A step that changes nothing the checks look at beyond the visible one
  // (opening a section, a pop-over or a menu).
  void look(const std::string& what, const std::function<void()>& action);

  // A fault not mended yet that the check shows on some of the following
  // steps: its failures are expected there, and the story fails at its end
  // when no step showed it any more (so that the mark is dropped).
  void expectFault(Check check, const std::string& reason);

  // Makes the current state the start that "undoable" goes back to (after
  // the document was replaced: a new, opened or reverted document).
  void restart();
  // Undoes every step back to the start and redoes them, checking the start's
  // and the end's state (the destructor does it when the story did not).
  void finish();
  // For a story that walks its undo back itself (the monkey, whose random
  // steps are no person's story): the end leaves the walk out.
  void endWithoutUndoWalk() { finished_ = true; }

  // What the canvas shows of the page, without the editing overlay, in
  // device pixels; and the page exported at the same scale, over the same
  // background.
  QImage canvasPage();
  QImage exportedPage();
  // The page rendered at the resolution, over white.
  QImage pageAt(double dpi);
  // The document's model, as it is saved.
  vl::Value model() const;

  // A folder of this test run for saved and exported files.
  std::string folder() const { return folder_; }
  // Where the pictures of the checks are written when one fails (and, with
  // VELLORA_STORY_PICTURES set, of every step).
  void savePicture(const QImage& image, const std::string& label) const;

  int stepNumber() const { return stepNumber_; }

 private:
  std::vector<std::string> checkVisible();
  std::vector<std::string> checkDrawn();
  std::vector<std::string> checkUndoable();
  std::vector<std::string> checkSaved();
  std::vector<std::string> checkAlive(const StepOptions& options);
  void compareAlike(const QImage& a, const QImage& b, const std::string& what, const char* labelA, const char* labelB,
                    std::vector<std::string>& problems, double share = 0.001) const;
  void report(Check check, const std::vector<std::string>& problems, const StepOptions& options);

  std::string name_;
  std::string folder_;
  std::string currentStep_;
  int stepNumber_ = 0;
  Person person_;
  QPointer<QWidget> window_;
  // What the checks compare with: the state at the start and after the
  // previous step.
  struct Mark {
    vl::Value model;
    QImage canvas;
    bool edited = false;
    size_t undoCount = 0;
    double zoom = 1;
  };
  // The canvas's picture of the page at the mark's zoom (the zoom is view
  // state that undo leaves alone).
  QImage canvasPageAt(const Mark& mark);
  Mark markNow();
  std::vector<std::string> undoBackTo(const Mark& target, const char* what);
  Mark start_;
  Mark previous_;
  bool finished_ = false;
  // The part of the last canvas picture the canvas shows, in its pixels.
  QRect shownPart_;
  std::unique_ptr<vl::LogCapture> log_;
  struct ExpectedFault {
    Check check;
    std::string reason;
    bool seen = false;
  };
  std::vector<ExpectedFault> expectedFaults_;
};

// The largest difference of a channel between two pictures of one size, and
// the share of pixels that differ by more than `level`.
struct PictureDifference {
  int largest = 0;
  double shareAbove = 0;
  bool sameSize = true;
};
PictureDifference comparePictures(const QImage& a, const QImage& b, int level);
// The same where each pixel may match any pixel of the other picture within
// one pixel of its place (both ways): two renderings of a drawing placed half
// a pixel apart agree, a missing or recoloured part does not.
PictureDifference comparePicturesNear(const QImage& a, const QImage& b, int level);

// The first place two models differ, as a key path with both values.
std::string firstDifference(const vl::Value& a, const vl::Value& b, const std::string& path = "");

}  // namespace story

#pragma once
// CompositorTransaction: batches layer changes. Transactions nest per thread;
// the changes made inside the outermost one are committed together when it
// commits, so the renderer sees all of them or none. Without an open
// transaction every change commits at once. The compositor never animates, so
// setDisableActions only records the flag for callers that ask for it.
//
// All layer state is guarded by one process-wide recursive lock
// (compositorLock), which is what lets a background thread change layers
// inside its own transaction while the main thread renders.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vl {

class CompositorLayer;

std::recursive_mutex& compositorLock();

class CompositorTransaction {
 public:
  static void begin();
  // Ends the innermost transaction; the outermost one commits its changes.
  // A commit without a matching begin is logged and ignored.
  static void commit();
  // Depth of the calling thread's open transactions.
  static int depth();
  static bool disableActions();
  static void setDisableActions(bool disable);
  // Runs after the current transaction's changes are committed (at once when
  // no transaction is open).
  static void setCompletionBlock(std::function<void()> block);
  // Number of commits that carried changes, process-wide.
  static uint64_t commitCount();

  // Called when commits carried changes; the handler runs on the committing
  // thread, without the compositor lock. Returns a token for removal.
  static uint64_t addCommitObserver(std::function<void()> observer);
  static void removeCommitObserver(uint64_t token);

  // Called when a layer is newly marked for display outside a render (a
  // render draws what its own drawing marks the next time); the handler runs
  // on the marking thread and may hold the compositor lock: it only posts.
  static uint64_t addDisplayObserver(std::function<void()> observer);
  static void removeDisplayObserver(uint64_t token);
  static void didRequestDisplay();
  // Display requests made on this thread while one lives are not reported.
  class QuietDisplayRequests {
   public:
    QuietDisplayRequests();
    ~QuietDisplayRequests();
    QuietDisplayRequests(const QuietDisplayRequests&) = delete;
    QuietDisplayRequests& operator=(const QuietDisplayRequests&) = delete;
  };

  // Records a layer whose model state changed (caller holds compositorLock).
  // Commits it at once when the thread has no open transaction and answers
  // true; the caller then calls didCommit() after releasing the lock.
  static bool layerChanged(const std::shared_ptr<CompositorLayer>& layer);
  static void didCommit();

  // begin() now, commit() at the end of the scope, with actions disabled when asked.
  class Scope {
   public:
    explicit Scope(bool disableActions = true);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };
};

}  // namespace vl

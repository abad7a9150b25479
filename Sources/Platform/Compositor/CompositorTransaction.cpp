/*
 * Batches layer changes per thread as a stack of frames plus one list of changed layers shared by
 * every depth. Changes made with a frame open wait in that list until the last frame is popped,
 * then are committed together under the compositor lock. Observers and completion blocks are
 * called after that lock block ends, observers first. Only the observer lists and the commit
 * counter are shared between threads.
 */
#include "Platform/Compositor/CompositorTransaction.h"

#include <map>
#include <vector>

#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Foundation/Log.h"

namespace vl {

namespace {

struct Frame {
  bool disableActions = false;
  std::vector<std::function<void()>> completions;
};

struct ThreadTransactions {
  std::vector<Frame> frames;
  // Holds a layer once per reported change, so the same layer can appear several times; the shared
  // pointers keep it alive until the commit.
  std::vector<std::shared_ptr<CompositorLayer>> pending;
};

ThreadTransactions& current() {
  thread_local ThreadTransactions t;
  return t;
}

std::atomic<uint64_t> gCommits{0};

struct Observers {
  std::mutex m;
  uint64_t next = 1;
  std::map<uint64_t, std::function<void()>> entries;
};
Observers& observers() {
  static Observers o;
  return o;
}

Observers& displayObservers() {
  static Observers o;
  return o;
}

// A count, not a flag, so nested QuietDisplayRequests scopes on a thread stay quiet until the
// outermost one is destroyed.
thread_local int tQuietDisplayRequests = 0;

// Calls a copy of the list with the mutex released, so an observer can add or remove observers
// without deadlock. One removed after the copy is taken may still run once more.
void notifyObservers(Observers& o) {
  std::vector<std::function<void()>> list;
  {
    std::lock_guard<std::mutex> g(o.m);
    for (auto& [k, f] : o.entries) list.push_back(f);
  }
  for (auto& f : list) f();
}

void notifyObservers() { notifyObservers(observers()); }

uint64_t addObserver(Observers& o, std::function<void()> observer) {
  std::lock_guard<std::mutex> g(o.m);
  // Tokens start at 1 and are not reused, so 0 never names an observer.
  uint64_t token = o.next++;
  o.entries[token] = std::move(observer);
  return token;
}

void removeObserver(Observers& o, uint64_t token) {
  std::lock_guard<std::mutex> g(o.m);
  o.entries.erase(token);
}

}  // namespace

std::recursive_mutex& compositorLock() {
  static std::recursive_mutex m;
  return m;
}

void CompositorTransaction::begin() { current().frames.push_back(Frame{}); }

void CompositorTransaction::commit() {
  auto& t = current();
  if (t.frames.empty()) {
    logMessage("CompositorTransaction: commit without begin ignored");
    return;
  }
  // The frame is popped before any callback runs, so a completion block that calls begin() starts
  // a fresh outermost transaction.
  Frame frame = std::move(t.frames.back());
  t.frames.pop_back();
  if (!t.frames.empty()) {
    // Completion blocks of a nested transaction run with the outermost commit.
    auto& outer = t.frames.back().completions;
    // Appending keeps order: outer block A, nested block B, then outer block C run as A, B, C.
    for (auto& c : frame.completions) outer.push_back(std::move(c));
    return;
  }
  std::vector<std::shared_ptr<CompositorLayer>> pending;
  // Emptying the thread's list first means changes reported by later callbacks are not mixed into
  // this batch.
  pending.swap(t.pending);
  if (!pending.empty()) {
    {
      std::lock_guard<std::recursive_mutex> g(compositorLock());
      for (auto& l : pending) l->commitChanges();
    }
    didCommit();
  }
  for (auto& c : frame.completions) c();
}

int CompositorTransaction::depth() { return int(current().frames.size()); }

bool CompositorTransaction::disableActions() {
  auto& t = current();
  // Only the innermost frame counts: a nested begin() starts at false even inside a frame that
  // disabled actions.
  return !t.frames.empty() && t.frames.back().disableActions;
}

void CompositorTransaction::setDisableActions(bool disable) {
  auto& t = current();
  if (!t.frames.empty()) t.frames.back().disableActions = disable;
}

void CompositorTransaction::setCompletionBlock(std::function<void()> block) {
  if (!block) return;
  auto& t = current();
  if (t.frames.empty()) {
    block();
    return;
  }
  t.frames.back().completions.push_back(std::move(block));
}

uint64_t CompositorTransaction::commitCount() { return gCommits.load(); }

uint64_t CompositorTransaction::addCommitObserver(std::function<void()> observer) {
  return addObserver(observers(), std::move(observer));
}

void CompositorTransaction::removeCommitObserver(uint64_t token) { removeObserver(observers(), token); }

uint64_t CompositorTransaction::addDisplayObserver(std::function<void()> observer) {
  return addObserver(displayObservers(), std::move(observer));
}

void CompositorTransaction::removeDisplayObserver(uint64_t token) { removeObserver(displayObservers(), token); }

void CompositorTransaction::didRequestDisplay() {
  if (tQuietDisplayRequests == 0) notifyObservers(displayObservers());
}

CompositorTransaction::QuietDisplayRequests::QuietDisplayRequests() { ++tQuietDisplayRequests; }
CompositorTransaction::QuietDisplayRequests::~QuietDisplayRequests() { --tQuietDisplayRequests; }

bool CompositorTransaction::layerChanged(const std::shared_ptr<CompositorLayer>& layer) {
  auto& t = current();
  if (!t.frames.empty()) {
    if (layer) t.pending.push_back(layer);
    // False tells the caller to skip didCommit(), since the outermost commit() calls it once for
    // the whole batch.
    return false;
  }
  if (layer) layer->commitChanges();
  return true;
}

void CompositorTransaction::didCommit() {
  ++gCommits;
  notifyObservers();
}

CompositorTransaction::Scope::Scope(bool disable) {
  begin();
  setDisableActions(disable);
}

CompositorTransaction::Scope::~Scope() { commit(); }

}  // namespace vl

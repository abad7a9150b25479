/*
 * Counts an owner's jobs in a shared State, which each queued job keeps alive through its own
 * pointer, and lets stop() wait for zero.
 */
#include "Browsers/VLBackgroundJobs.h"

#include <QThreadPool>
#include <condition_variable>
#include <mutex>

#include "VLEnvironment.h"

struct VLBackgroundJobs::State {
  std::atomic<bool> alive{true};
  std::mutex mutex;
  std::condition_variable finished;
  int running = 0;
};

VLBackgroundJobs::VLBackgroundJobs() : state_(std::make_shared<State>()) {}

VLBackgroundJobs::~VLBackgroundJobs() { stop(); }

void VLBackgroundJobs::start(Work work) {
  std::shared_ptr<State> state = state_;
  {
    std::lock_guard lock(state->mutex);
    // Counted before queueing, so stop() also waits for jobs still in the queue; those skip their
    // work but count down.
    ++state->running;
  }
  VLEnvironment::sharedQueue()->start([state, work = std::move(work)] {
    if (state->alive.load()) work(state->alive);
    std::lock_guard lock(state->mutex);
    --state->running;
    state->finished.notify_all();
  });
}

void VLBackgroundJobs::stop() {
  state_->alive.store(false);
  std::unique_lock lock(state_->mutex);
  state_->finished.wait(lock, [this] { return state_->running == 0; });
}

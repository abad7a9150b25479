#pragma once
// VLBackgroundJobs: the jobs one owner (a browser view, a grid) puts on the
// environment's background queue. When the owner goes (stop(), or this
// object's end) jobs not yet started do nothing and those running are
// waited for, so no job outlives what it reads.
#include <atomic>
#include <functional>
#include <memory>

class VLBackgroundJobs {
 public:
  // What a job runs; `alive` tells it whether its owner still wants the result.
  using Work = std::function<void(const std::atomic<bool>& alive)>;

  VLBackgroundJobs();
  ~VLBackgroundJobs();
  VLBackgroundJobs(const VLBackgroundJobs&) = delete;
  VLBackgroundJobs& operator=(const VLBackgroundJobs&) = delete;

  void start(Work work);
  // Marks the owner gone and waits for the running jobs.
  void stop();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

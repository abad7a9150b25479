/*
 * Runs indexed loops on parked worker threads. parallelFor queues a shared Job, wakes helpers and
 * works on it too; all of them draw indices from one atomic counter, so uneven bodies balance
 * themselves. The caller then waits for the count of finished indices, not for the workers. The
 * pool's mutex guards the queue and the stop flag, while each job's own mutex guards its error and
 * its completion signal.
 */
#include "Platform/ImageFilter/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vl {

namespace {

struct Job {
  // Borrowed from the caller of parallelFor, which stays until done reaches count. A worker
  // arriving later draws an index past the end and never touches it.
  const std::function<void(size_t)>* body = nullptr;
  size_t count = 0;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::atomic<int> helpers{0};  // workers allowed to join (besides the caller)
  std::mutex m;
  std::condition_variable finished;
  std::exception_ptr error;

  // Runs indices until none is left; answers whether this call ran the last one.
  void work() {
    for (;;) {
      size_t i = next.fetch_add(1);
      if (i >= count) return;
      try {
        (*body)(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(m);
        // Only the first exception is kept. The index still counts as done below, or the caller
        // would wait forever.
        if (!error) error = std::current_exception();
      }
      if (done.fetch_add(1) + 1 == count) {
        // Taking the lock keeps the signal from falling between the caller's check of done and its
        // sleep.
        std::lock_guard<std::mutex> lock(m);
        finished.notify_all();
      }
    }
  }
};

}  // namespace

struct ThreadPool::Impl {
  std::mutex m;
  std::condition_variable wake;
  std::deque<std::shared_ptr<Job>> queue;
  std::vector<std::thread> threads;
  bool stopping = false;

  void run() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(m);
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        if (stopping) return;
        job = queue.front();
        // Whoever takes the last helper place removes the job: with helpers = 2 the first worker
        // sees 2 and leaves it queued, the second sees 1 and pops it.
        if (job->helpers.fetch_sub(1) <= 1 || job->next.load() >= job->count) queue.pop_front();
      }
      job->work();
    }
  }
};

ThreadPool& ThreadPool::shared() {
  // Never destroyed: workers may still be parked when static destructors run.
  static ThreadPool* pool = new ThreadPool(std::max(1u, std::thread::hardware_concurrency()) - 1);
  return *pool;
}

ThreadPool::ThreadPool(int workers) : impl_(new Impl), workers_(workers) {
  for (int i = 0; i < workers; ++i) impl_->threads.emplace_back([this] { impl_->run(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  for (auto& t : impl_->threads) t.join();
  delete impl_;
}

void ThreadPool::parallelFor(size_t count, const std::function<void(size_t)>& body, int maxThreads) {
  if (count == 0) return;
  int threads = maxThreads <= 0 ? concurrency() : std::min(maxThreads, concurrency());
  if (threads <= 1 || count == 1) {
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  auto job = std::make_shared<Job>();
  job->body = &body;
  job->count = count;
  // The caller fills one place itself, so 3 indices on 8 threads call for 2 helpers.
  int helpers = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads - 1), count - 1));
  job->helpers = helpers;
  {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->queue.push_back(job);
  }
  for (int i = 0; i < helpers; ++i) impl_->wake.notify_one();
  job->work();
  {
    std::unique_lock<std::mutex> lock(job->m);
    // The indices may all be handed out while workers are still running their last ones.
    job->finished.wait(lock, [&] { return job->done.load() == job->count; });
  }
  {
    // Drop the job from the queue if no worker took it off.
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = std::find(impl_->queue.begin(), impl_->queue.end(), job);
    if (it != impl_->queue.end()) impl_->queue.erase(it);
  }
  if (job->error) std::rethrow_exception(job->error);
}

}  // namespace vl

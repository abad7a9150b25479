#pragma once
// The renderer's worker threads: one process-wide pool with a thread per
// core. parallelFor hands out indices to the workers and to the calling
// thread, which also works, so nested or concurrent calls cannot deadlock.
#include <cstddef>
#include <functional>

namespace vl {

class ThreadPool {
 public:
  static ThreadPool& shared();
  // Number of worker threads plus the caller.
  int concurrency() const { return workers_ + 1; }
  // Calls body(i) for every i in [0, count), on at most maxThreads threads
  // (0: all); returns when every call has finished. An exception thrown by a
  // body is rethrown here after the others have finished.
  void parallelFor(size_t count, const std::function<void(size_t)>& body, int maxThreads = 0);

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

 private:
  explicit ThreadPool(int workers);
  ~ThreadPool();
  struct Impl;
  Impl* impl_;
  int workers_;
};

}  // namespace vl

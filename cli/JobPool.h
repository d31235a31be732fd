#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/ConversionJob.h"

namespace v6conv {

// Runs jobs on a number of threads, fed through a queue a few jobs long: the walk that finds
// them stays a little ahead, and memory stays bounded. With one thread, each job runs on the
// caller's thread as it is submitted, so that the run goes exactly in order.
class JobPool {
 public:
  using Run = std::function<void(const ConversionJob&)>;

  JobPool(unsigned threads, Run run);
  ~JobPool() { Close(); }
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Waits while the queue is full. Rethrows what a job threw (such as std::bad_alloc), which
  // stops the run.
  void Submit(ConversionJob&& job);

  // Waits until every job submitted has run; rethrows what a job threw.
  void Finish();

 private:
  void Work();
  void Close();

  const Run run_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ConversionJob> queue_;
  bool closed_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace v6conv

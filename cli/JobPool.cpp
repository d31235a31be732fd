#include "cli/JobPool.h"

#include <system_error>
#include <utility>

namespace v6conv {

JobPool::JobPool(unsigned threads, Run run) : run_(std::move(run)), capacity_(2 * std::size_t{threads}) {
  if (threads == 1) return;
  threads_.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads to be had (a cap on memory or processes): the run goes on with those
    // that started, or on the caller's thread alone.
  }
}

void JobPool::Submit(ConversionJob&& job) {
  if (threads_.empty()) {
    run_(job);
    return;
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < capacity_ || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  queue_.push_back(std::move(job));
  changed_.notify_all();
}

void JobPool::Finish() {
  Close();
  if (failure_) std::rethrow_exception(failure_);
}

void JobPool::Work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty() || closed_ || failure_; });
    if (queue_.empty() || failure_) return;
    const ConversionJob job = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    lock.unlock();
    try {
      run_(job);
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      changed_.notify_all();
      return;
    }
  }
}

void JobPool::Close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

}  // namespace v6conv

/*
 * Watches statements from a thread started in the constructor and calls tell_ once when one runs
 * past after_. Started sets running_, counts the run and stamps startedAt_ under mutex_, then
 * wakes the watcher; Ended clears running_; the destructor sets stopping_, wakes the watcher and
 * joins it.
 */
#include "db/slow_statement_notice.h"

namespace pavlon {

SlowStatementNotice::SlowStatementNotice(std::chrono::milliseconds after, std::function<void()> tell)
    : after_(after), tell_(std::move(tell)), watcher_([this] { Watch(); }) {}

SlowStatementNotice::~SlowStatementNotice() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  watcher_.join();
}

void SlowStatementNotice::Started() {
  {
    const std::lock_guard lock(mutex_);
    running_ = true;
    ++run_;
    startedAt_ = std::chrono::steady_clock::now();
  }
  changed_.notify_all();
}

void SlowStatementNotice::Ended() {
  const std::lock_guard lock(mutex_);
  running_ = false;
}

void SlowStatementNotice::Watch() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || running_; });
    if (stopping_) return;
    const unsigned long long run = run_;
    const bool stillRunning =
        !changed_.wait_until(lock, startedAt_ + after_, [&] { return stopping_ || run_ != run || !running_; });
    if (stillRunning) {
      // tell_ runs unlocked, so Started and Ended need not wait for it.
      lock.unlock();
      tell_();
      lock.lock();
    }
    // Once told, or once ended: wait for the next statement.
    changed_.wait(lock, [&] { return stopping_ || run_ != run; });
  }
}

}  // namespace pavlon

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace pavlon {

// Tells once when a statement has run longer than `after`. A statement that waits
// for a row another program holds locked on a database server gives no sign of it
// until it ends; this watches from a thread of its own, so that the user hears of
// the wait while it lasts. `tell` is called on that thread.
class SlowStatementNotice {
 public:
  SlowStatementNotice(std::chrono::milliseconds after, std::function<void()> tell);
  ~SlowStatementNotice();
  SlowStatementNotice(const SlowStatementNotice&) = delete;
  SlowStatementNotice& operator=(const SlowStatementNotice&) = delete;

  // Marks one statement's run: from Started() to Ended().
  void Started();
  void Ended();

 private:
  void Watch();

  const std::chrono::milliseconds after_;
  const std::function<void()> tell_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool running_ = false;
  bool stopping_ = false;
  unsigned long long run_ = 0;  // counts the statements, so that a new one is not taken for the old
  std::chrono::steady_clock::time_point startedAt_;
  std::thread watcher_;
};

}  // namespace pavlon

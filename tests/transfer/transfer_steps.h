#pragma once

#include "transfer/transfer_types.h"

#include <QStringList>

#include <functional>

namespace pavlon::test {

// Records the steps of a transfer and the latest bytes done; `stop`, when set,
// is asked at each chance to stop and stops the transfer when it says so.
class TransferSteps : public TransferObserver {
 public:
  void StepBegun(TransferPhase /*phase*/, const QString& step) override { steps << step; }
  [[nodiscard]] bool KeepGoing(TransferPhase phase, qint64 done, qint64 total) override {
    last_done = done;
    phases_asked.push_back(phase);
    return !(stop && stop(phase, done, total));
  }

  QStringList steps;
  qint64 last_done = 0;
  std::vector<TransferPhase> phases_asked;
  std::function<bool(TransferPhase phase, qint64 done, qint64 total)> stop;
};

}  // namespace pavlon::test

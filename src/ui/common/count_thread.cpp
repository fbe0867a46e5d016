#include "ui/common/count_thread.h"

namespace ui {

SteppedLoader::SteppedLoader(int count, std::function<void(int)> step, std::function<void()> done,
                           QObject* parent)
    : QObject(parent), count_(count), step_(std::move(step)), done_(std::move(done)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &SteppedLoader::runStep);
}

void SteppedLoader::start() {
  if (started_) return;
  started_ = true;
  if (count_ < 1) {
    QTimer::singleShot(0, this, &SteppedLoader::finish);
    return;
  }
  timer_.start(0);
}

void SteppedLoader::resume() {
  suspended_ = false;
  // A step that suspended the stepping and ended goes on now; inside the step
  // the end of the step goes on by itself.
  if (stepWaiting_ && !inStep_) {
    stepWaiting_ = false;
    afterStep();
  }
}

void SteppedLoader::stop() {
  finished_ = true;
  timer_.stop();
  deleteLater();
}

void SteppedLoader::runStep() {
  if (finished_) return;
  inStep_ = true;
  const int step = next_++;
  if (step_) step_(step);
  inStep_ = false;
  afterStep();
}

void SteppedLoader::afterStep() {
  if (finished_) return;
  if (suspended_) {
    stepWaiting_ = true;
    return;
  }
  if (next_ >= count_)
    finish();
  else
    timer_.start(kPauseMs);
}

void SteppedLoader::finish() {
  if (finished_) return;
  finished_ = true;
  if (done_) done_();
  deleteLater();
}

}  // namespace ui

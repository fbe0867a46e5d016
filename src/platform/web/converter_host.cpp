#include "platform/web/converter_host.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWebEngineProfile>

#include "platform/web/web_page.h"

namespace platform {

ConverterHost::ConverterHost(int scriptTimeoutMs)
    : scriptTimeoutMs_(scriptTimeoutMs), profile_(new QWebEngineProfile()) {}

ConverterHost::~ConverterHost() {
  for (auto& [id, timer] : timers_) delete timer;
  // Pages go before their profile.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete profile_;
}

std::unique_ptr<sms::WebPage> ConverterHost::openPage() {
  return std::make_unique<PortalWebPage>(profile_, scriptTimeoutMs_);
}

int ConverterHost::startTimer(int ms, std::function<void()> callback) {
  const int id = ++lastTimer_;
  auto* timer = new QTimer();
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, timer, [this, id, callback = std::move(callback)] {
    // The timer is gone before the callback runs, which may start another.
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->deleteLater();
    timers_.erase(it);
    callback();
  });
  timers_[id] = timer;
  timer->start(ms);
  return id;
}

void ConverterHost::stopTimer(int id) {
  const auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

}  // namespace platform

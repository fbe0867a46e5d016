/*
 * Gives the video saver hidden pages that share one in-memory profile owned by this host, plus
 * numbered one-shot timers. Each page is a PortalWebPage tied to that profile and to the host's
 * script timeout.
 */
#include "platform/web/converter_host.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

#include "platform/web/web_page.h"

namespace platform {

ConverterHost::ConverterHost(int scriptTimeoutMs)
    : scriptTimeoutMs_(scriptTimeoutMs), profile_(new QWebEngineProfile()) {}

ConverterHost::~ConverterHost() {
  // Pages go before their profile.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete profile_;
}

std::unique_ptr<web::WebPage> ConverterHost::openPage() {
  return std::make_unique<PortalWebPage>(profile_, scriptTimeoutMs_);
}

int ConverterHost::startTimer(int ms, std::function<void()> callback) { return timers_.start(ms, std::move(callback)); }

void ConverterHost::stopTimer(int id) { timers_.stop(id); }

}  // namespace platform

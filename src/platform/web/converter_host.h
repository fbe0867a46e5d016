// The converter sites' browser for video saving: hidden pages of one
// in-memory profile (nothing of the sites is kept after the run) and
// one-shot timers, over Qt WebEngine.
#pragma once

#include <QString>

#include <map>
#include <memory>

#include "media/video_saver.h"
#include "platform/web/one_shot_timers.h"

class QWebEngineProfile;

namespace platform {

class ConverterHost : public media::SaveHost {
 public:
  // `scriptTimeoutMs` bounds every wait for a script's value.
  explicit ConverterHost(int scriptTimeoutMs = 10000);
  ~ConverterHost() override;
  ConverterHost(const ConverterHost&) = delete;
  ConverterHost& operator=(const ConverterHost&) = delete;

  std::unique_ptr<web::WebPage> openPage() override;
  int startTimer(int ms, std::function<void()> callback) override;
  void stopTimer(int id) override;

  QWebEngineProfile* profile() const { return profile_; }

 private:
  int scriptTimeoutMs_;
  QWebEngineProfile* profile_;
  OneShotTimers timers_;
};

}  // namespace platform

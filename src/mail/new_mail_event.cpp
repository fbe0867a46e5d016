/*
 * Builds the new-mail calendar event from the current entries. newMailSummary names the senders of
 * entries that are both hot and reserved, and newMailEventBody wraps that text with start and end
 * times and one reminder. sendNewMailEvent then inserts the body through the Google session.
 */
#include "mail/new_mail_event.h"

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/text.h"
#include "sync/cache_store.h"
#include "sync/google_session.h"
#include "sync/request_layer.h"

namespace mail {
namespace {

std::string localDateTime(base::DateTime value) {
  const base::Date d = base::decodeDate(value);
  const base::Time t = base::decodeTime(value);
  // The text carries no offset; the zone goes beside it in the event's timeZone field.
  return base::format("%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, t.hour, t.minute, t.second);
}

}  // namespace

std::string newMailSummary(const std::vector<MailEntry>& entries) {
  std::vector<std::string> names;
  for (const MailEntry& e : entries)
    if (e.hot && e.reserved) names.push_back(e.senderName.empty() ? e.senderAddress : e.senderName);
  std::string summary = base::format("새예약메일 %d통(", static_cast<int>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) summary += names[i] + (i + 1 < names.size() ? ", " : "");
  return summary + ")";
}

std::string newMailHint(int count) { return base::format(" 새예약메일 - %d통", count); }

nlohmann::ordered_json newMailEventBody(const std::string& summary, base::DateTime now, const std::string& timeZone) {
  // DateTime counts days, so one minute is 1/1440 of a day.
  const base::DateTime minute = 1.0 / 1440;
  nlohmann::ordered_json body;
  // Text that is not valid UTF-8 goes through cp949Lossy before it enters the JSON body.
  body["summary"] = base::isValidUtf8(summary) ? summary : base::cp949Lossy(summary);
  body["start"] = {{"dateTime", localDateTime(now + 2 * minute)}, {"timeZone", timeZone}};
  body["end"] = {{"dateTime", localDateTime(now + 60 * minute)}, {"timeZone", timeZone}};
  body["reminders"] = {{"useDefault", false},
                       {"overrides", nlohmann::ordered_json::array({{{"method", "popup"}, {"minutes", 1}}})}};
  // This private property marks the event as the program's own.
  body["extendedProperties"] = {{"private", {{gsync::kMailEventTag, "1"}}}};
  return body;
}

void sendNewMailEvent(gsync::GoogleSession& session, const std::string& calendarId, const std::string& timeZone,
                      const std::vector<MailEntry>& entries, base::DateTime now) {
  const nlohmann::ordered_json body = newMailEventBody(newMailSummary(entries), now, timeZone);
  // Runs the insert inside the session; nothing is caught here.
  session.run([&] { session.events().insertMailEvent(calendarId, body); });
}

}  // namespace mail

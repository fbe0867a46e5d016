// The short calendar event that makes Google alert the phone about new
// reserved mails: two minutes ahead, one popup reminder a minute before,
// tagged as the program's own so that it alone is hidden and deleted later.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/datetime.h"
#include "mail/mail_list.h"

namespace gsync {
class GoogleSession;
}

namespace mail {

// "새예약메일 N통(name, name)": the entries both hot and reserved, each by its
// sender name or, without one, its address.
std::string newMailSummary(const std::vector<MailEntry>& entries);
// The tray hint " 새예약메일 - N통".
std::string newMailHint(int count);

// The event body (JSON, UTF-8): start now + 2 min, end now + 60 min, local
// times in the calendar's zone.
nlohmann::ordered_json newMailEventBody(const std::string& summary, base::DateTime now, const std::string& timeZone);

// Inserts the event into the calendar (it is queued for deletion at exit).
// Errors of the request pass through.
void sendNewMailEvent(gsync::GoogleSession& session, const std::string& calendarId, const std::string& timeZone,
                      const std::vector<MailEntry>& entries, base::DateTime now);

}  // namespace mail

// Dates and times as Google's answers write them (RFC 3339).
#pragma once

#include <optional>
#include <string_view>

#include "base/datetime.h"

namespace gsync {

// "YYYY-MM-DD" (midnight of that day), or "YYYY-MM-DDTHH:MM:SS" with an
// optional fraction of a second (dropped) and an optional zone: "Z" or
// "+HH:MM" / "-HH:MM".  A time with a zone is converted to the machine's local
// time (the TZ environment variable, else the system's zone); a time without
// one is kept as written.  Nothing when the text is not of this form or a
// field is out of range.
std::optional<base::DateTime> parseGoogleDateTime(std::string_view text);

// The calendar date written at the start of the same forms, at local
// midnight, whatever time and zone follow.  For values that are dates sent as
// midnight UTC, such as a task's "due": "2025-03-09T00:00:00.000Z" is
// 9 March in every time zone.
std::optional<base::DateTime> parseGoogleDate(std::string_view text);

}  // namespace gsync

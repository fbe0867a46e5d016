// The recurrence window "반복 설정" (TFrmRecurr): composes an RRULE with check
// boxes.  The event window opens it below its repeat box.
#pragma once

#include <QPoint>
#include <optional>
#include <string>

#include "base/datetime.h"

class QWidget;

namespace ui {

// Opens the window modally at `at` (screen coordinates) for an event starting
// at `start`; `timed` says whether the event has times (an end date "까지" then
// covers that whole local day).  `currentRule` is the event's rule line, shown
// in the controls when they can hold it.  Returns the composed rule
// ("RRULE:..."), an empty text for no recurrence, or nothing when the window
// was closed without "확인(&O)" (the event keeps its rule).
std::optional<std::string> editRecurrence(QWidget* owner, QPoint at, base::DateTime start, bool timed,
                                          const std::string& currentRule);

}  // namespace ui

// The hint and message of a control whose window does not exist yet: such a
// control stays disabled and says so.
#pragma once

namespace ui {

inline constexpr const char* kNotReadyText = "이 기능은 아직 준비 중입니다.";

}  // namespace ui

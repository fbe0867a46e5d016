// The fixture portals' pages (UTF-8 HTML).
#pragma once

#include <string>

namespace smsportals::pages {

std::string sktLogin(const std::string& captcha, const std::string& message);
std::string sktSmsPage(const std::string& messageBase, bool noticePopup);
std::string sktIdentityCheck();
std::string sktFrame(const std::string& phone, int freeCount);
std::string sktSendAnswer(bool sent, int freeCount);
std::string popup(const std::string& title, const std::string& text);

std::string chollianLogin(const std::string& message);
std::string chollianSmsPage(const std::string& idUpper, const std::string& phone, int freeCount);
std::string chollianConfirm();

std::string escape(const std::string& text);

}  // namespace smsportals::pages

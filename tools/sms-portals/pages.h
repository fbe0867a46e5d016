// The fixture portals' pages (UTF-8 HTML).
#pragma once

#include <string>

namespace smsportals::pages {

std::string sktLogin(const std::string& captcha, const std::string& message);
std::string sktSmsPage(const std::string& messageBase, bool noticePopup);
std::string sktIdentityCheck();
std::string sktFrame(const std::string& phone, int freeCount);
// `refused`: the numbers the portal did not send to, already written as
// the page shows them.
std::string sktSendAnswer(bool sent, int freeCount, const std::string& refused);
std::string popup(const std::string& title, const std::string& text);

std::string chollianLogin(const std::string& message);
std::string chollianSmsPage(const std::string& idUpper, const std::string& phone, int freeCount);
std::string chollianConfirm(const std::string& refused);

// KT: the login page (form "authWebOlleh") that takes only typed ids and
// passwords; `person` makes the page type its own security characters once
// the session has focused their field.
std::string ktLogin(const std::string& urlcd, const std::string& captcha, const std::string& alert, bool person);
std::string ktMain();
std::string ktMainMenu(bool signedIn, const std::string& logoutUrl);
// The send form with the counters (the mobile page's body, the olleh
// internet page's frame).  `blocked` shows the full-member notice.
std::string ktSendForm(const std::string& phone, int freeCount, bool blocked, bool zone);
std::string ktMobileSmsPage(const std::string& form);
std::string ktZoneSmsPage();
std::string ktZoneFrame(const std::string& form, bool guide);
std::string ktEditor();
std::string ktBeforeCheck(bool phoneCode, const std::string& afterSendPath);
std::string ktAfterSend();

std::string escape(const std::string& text);

}  // namespace smsportals::pages

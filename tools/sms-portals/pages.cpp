/*
 * Builds the fixture portals' pages as complete UTF-8 HTML strings, each rendered fresh from the
 * arguments the server's handlers pass in. Almost every page goes through one wrapper that
 * supplies the document shell. The embedded scripts reproduce the portals' client-side behaviour:
 * form checks, pop-ups, recipient lists and background posts. Those posts go back to paths the
 * server handles, so the names of forms, fields and functions here must match the parameters the
 * server reads. `escape` covers text placed in markup, and `jsString` covers text placed inside
 * script.
 */
#include "pages.h"

namespace smsportals::pages {
namespace {

// Only the title is escaped here; `head` and `body` are inserted as given, so every caller escapes
// its own values before building them.
std::string page(const std::string& title, const std::string& head, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escape(title) + "</title>" + head +
         "</head><body>" + body + "</body></html>";
}

}  // namespace

// A JavaScript string literal (the fixture's own texts only).
static std::string jsString(const std::string& text) {
  // Only backslash and single quote are prefixed with a backslash. For example, it's → 'it\'s'.
  // Newlines and "</script>" pass through unchanged, which is why only the fixture's own texts go
  // in.
  std::string out = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// Single quotes are left alone, because every attribute these pages build uses double quotes. For
// example, a<"b"> becomes a&lt;&quot;b&quot;&gt;.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The id and password are checked by script; the security characters appear
// once they are, and the person types them and presses Enter.
std::string sktLogin(const std::string& captcha, const std::string& message) {
  // chkMainValue refuses an empty id or password with an alert. Otherwise it reveals the hidden
  // captchaArea and moves focus to the captcha field.
  const std::string script =
      "<script>function chkMainValue(){var f=document.loginForm;"
      "if(!f.login_id.value||!f.login_pw.value){alert('아이디와 비밀번호를 입력하세요.');return false;}"
      "document.getElementById('captchaArea').style.display='block';"
      "document.getElementById('captcha').focus();return true;}</script>";
  // The error paragraph appears only when `message` is non-empty. The server passes "" for the
  // first view and a reason after a failed post.
  return page("로그인 < 생각대로 이루어지는 세상", script,
              "<h1>로그인</h1><form name=\"loginForm\" id=\"loginForm\" method=\"post\" action=\"/login.do\">"
              "<p>아이디 <input type=\"text\" id=\"login_id\" name=\"login_id\"></p>"
              "<p>비밀번호 <input type=\"password\" id=\"login_pw\" name=\"login_pw\"></p>"
              "<div id=\"captchaArea\" style=\"display:none\"><p>보안문자 <span id=\"captchaText\">" +
                  escape(captcha) +
                  "</span></p><input type=\"text\" id=\"captcha\" name=\"captcha\" autocomplete=\"off\"></div>"
                  "<button type=\"submit\">로그인</button></form>" +
                  (message.empty() ? "" : "<p class=\"error\">" + escape(message) + "</p>"));
}

std::string sktSmsPage(const std::string& messageBase, bool noticePopup) {
  // `messageBase` is the server's absolute base, so the save-message pop-up opens from the same
  // origin.
  std::string opens = "window.open(" + std::string("'") + messageBase +
                      "/html/savemsg/popup.html','savemsg','width=320,height=240');";
  // The password-notice pop-up opens only when the caller asks. The server asks only on an
  // account's first visit to the SMS page.
  if (noticePopup) opens += "window.open('/common/popup/popup_notice_pw.html','notice','width=320,height=240');";
  // Both pop-ups are opened from the load event, after the frame that carries the send form has
  // been added to the page.
  return page("문자보내기 | T 월드", "<script>window.addEventListener('load',function(){" + opens + "});</script>",
              "<h1><img src=\"/twd/img/mypage/h1_sms_send.png\" alt=\"문자보내기\"></h1>"
              "<iframe name=\"ifr_body\" id=\"ifr_body\" src=\"/sms/frame.do\" width=\"800\" height=\"600\"></iframe>");
}

std::string sktIdentityCheck() {
  return page("본인인증 | T 월드", "",
              "<h2><img src=\"/twd/img/global/h2_certify_ipin.png\" alt=\"본인인증\"></h2>"
              "<p>개인정보 보호를 위해 월 1회 본인인증을 해 주세요.</p>");
}

// The send form: a rich-text area behind a small "$" helper, ten recipient
// fields, and a confirmation layer whose button posts the form.  The cancel
// link carries part of the button's classes.
std::string sktFrame(const std::string& phone, int freeCount) {
  // The "$" helper selects the first match and returns an object whose htmlarea('pasteHTML', html)
  // appends to that element's innerHTML and returns the object, so calls can be chained.
  // sendmsg_click refuses an empty message area and otherwise only reveals the confirmation layer.
  // The actual post happens in doSend, which copies the message HTML and sender, then joins the
  // non-empty recipient fields 1 to 10 with commas into the hidden form.
  const std::string script =
      "<script>"
      "function $(sel){var el=document.querySelector(sel);return{htmlarea:function(cmd,html){"
      "if(cmd==='pasteHTML'){el.innerHTML+=html;}return this;}};}"
      "function sendmsg_click(){if(!document.getElementById('txMessage').innerHTML){alert('메시지를 입력하세요.');return;}"
      "document.getElementById('confirmLayer').style.display='block';}"
      "function doSend(){var f=document.sendForm;f.message.value=document.getElementById('txMessage').innerHTML;"
      "f.sender.value=document.getElementById('userMdn').value;var n=[];for(var i=1;i<=10;i++){"
      "var v=document.getElementsByName('trList_pnum_'+i)[0].value;if(v)n.push(v);}"
      "f.recipients.value=n.join(',');f.submit();}"
      "</script>";
  // The inputs are named trList_pnum_1 to trList_pnum_10, matching the loop bounds in doSend.
  std::string numbers;
  for (int i = 1; i <= 10; ++i)
    numbers += "<input type=\"text\" name=\"trList_pnum_" + std::to_string(i) + "\" size=\"12\">";
  // The cancel link and the OK button share "org_btnBig w40". A selector on those two classes
  // alone therefore finds the cancel link first in document order, and only "btn_ok" picks out the
  // button that posts.
  return page("문자 보내기", script,
              "<p>보내는 번호 <input type=\"text\" id=\"userMdn\" name=\"userMdn\" value=\"" + escape(phone) +
                  "\"></p><p>이번 달 무료 문자 <span id=\"gFreeCnt\">" + std::to_string(freeCount) +
                  "</span>건</p><div id=\"txMessage\" contenteditable=\"true\" style=\"border:1px solid #999;"
                  "min-height:60px\"></div><p>" +
                  numbers +
                  "</p><a href=\"#\" class=\"org_btnBig w40\" onclick=\"return false;\">취소</a>"
                  "<div id=\"confirmLayer\" style=\"display:none\"><p>문자를 보내시겠습니까?</p>"
                  "<a href=\"#\" class=\"org_btnBig w40 btn_ok\" onclick=\"doSend();return false;\">확인</a></div>"
                  "<form name=\"sendForm\" method=\"post\" action=\"/sms/send.do\">"
                  "<input type=\"hidden\" name=\"message\"><input type=\"hidden\" name=\"sender\">"
                  "<input type=\"hidden\" name=\"recipients\"></form>");
}

// A failed answer carries no counter, and the refusal paragraph appears only on success with a
// non-empty `refused`. `refused` goes in unescaped.
std::string sktSendAnswer(bool sent, int freeCount, const std::string& refused) {
  return page("문자 보내기", "",
              sent ? "<p id=\"sendResult\" class=\"ok\">문자가 전송되었습니다.</p><p>남은 무료 문자 <span id=\"gFreeCnt\">" +
                         std::to_string(freeCount) + "</span>건</p>" +
                         (refused.empty() ? std::string()
                                          : "<p id=\"sendFail\">전송 실패 <b>" + refused + "</b></p>")
                   : "<p id=\"sendResult\" class=\"fail\">발송에 실패하였습니다. 잠시 후 다시 시도해 주세요.</p>");
}

// Used for the portals' simple pop-ups and frames that show a single paragraph.
std::string popup(const std::string& title, const std::string& text) {
  return page(title, "", "<p>" + escape(text) + "</p>");
}

std::string chollianLogin(const std::string& message) {
  // The form has no submit button. ExecuteSubmit refuses an empty username with an alert and
  // otherwise submits the form directly, and it does not check the password.
  const std::string script =
      "<script>function ExecuteSubmit(){var f=document.loginForm;"
      "if(!f.username.value){alert('아이디를 입력하세요.');return;}f.submit();}</script>";
  return page("천리안 모바일 로그인", script,
              "<form name=\"loginForm\" method=\"post\" action=\"/mjoy/cholon/login.php\">"
              "<p>아이디 <input type=\"text\" name=\"username\"></p>"
              "<p>비밀번호 <input type=\"password\" name=\"passwd\"></p></form>" +
                  (message.empty() ? "" : "<p class=\"error\">" + escape(message) + "</p>"));
}

// Recipients are collected one at a time into a hidden list; the send posts
// in the background and opens the confirmation pop-up, or shows the portal's
// refusal in a message box.
std::string chollianSmsPage(const std::string& idUpper, const std::string& phone, int freeCount) {
  // addRecv1 appends the typed number to recv_list with a comma separator and clears the input; an
  // empty input is ignored. For example, adding 010 and then 011 gives "010,011". sendMsg ignores
  // its three arguments and posts msg, recv and phone in the background. An answer beginning with
  // "OK" opens the confirmation pop-up; any other answer is shown in an alert.
  const std::string script =
      "<script>"
      "function addRecv1(){var f=document.smsForm;if(!f.recv_temp.value)return;"
      "f.recv_list.value+=(f.recv_list.value?',':'')+f.recv_temp.value;f.recv_temp.value='';}"
      "function sendMsg(a,b,c){var f=document.smsForm;var p=new URLSearchParams();"
      "p.append('msg',f.msg.value);p.append('recv',f.recv_list.value);p.append('phone',f.phone.value);"
      "fetch('/mjoy/sms/send.php',{method:'POST',body:p,credentials:'same-origin'})"
      ".then(function(r){return r.text();}).then(function(t){"
      "if(t.indexOf('OK')===0){window.open('/mjoy/sms/confirm.php','smsConfirm','width=320,height=240');}"
      "else{alert(t);}});}"
      "</script>";
  // onsubmit returns false, so pressing Enter in a field never posts the form; only sendMsg sends.
  return page("천리안 SMS", script,
              "<p><b>" + escape(idUpper) +
                  "</b>님 반갑습니다.</p><form name=\"smsForm\" onsubmit=\"return false;\">"
                  "<textarea name=\"msg\" rows=\"4\" cols=\"30\"></textarea>"
                  "<p>받는 번호 <input type=\"text\" name=\"recv_temp\"><input type=\"hidden\" name=\"recv_list\" "
                  "value=\"\"></p><p>보내는 번호 <input type=\"text\" name=\"phone\" value=\"" +
                  escape(phone) + "\"></p><p>무료 문자 <input type=\"text\" name=\"remainFree\" value=\"" +
                  std::to_string(freeCount) + "\" readonly></p></form>");
}

// closePop closes the pop-up whatever its argument, so "예" and "아니요" behave the same. The failure
// list appears only when `refused` is non-empty.
std::string chollianConfirm(const std::string& refused) {
  return page("문자 전송 확인", "<script>function closePop(a){window.close();}</script>",
              "<p id=\"result\">문자가 전송되었습니다.</p>" +
                  (refused.empty() ? std::string()
                                   : "<p>보내지 못한 번호: <span id=\"failList\">" + refused + "</span></p>") +
                  "<p>계속 보내시겠습니까?</p>"
              "<a href=\"#\" onclick=\"closePop('Y');return false;\">예</a> "
              "<a href=\"#\" onclick=\"closePop('N');return false;\">아니요</a>");
}


// The page keeps what was typed into the id and password fields (trusted
// input events only) and tells the server whether the fields still hold
// exactly that, so values set by script are refused.
std::string ktLogin(const std::string& urlcd, const std::string& captcha, const std::string& alert, bool person) {
  // The input listener runs in the capture phase and records the value only for trusted events on
  // the two fields. checkLogin sets keyed to '1' only when both fields still equal their last
  // recorded values. For example, if "abc" is typed and a script then sets "abd", keyed becomes
  // '0'. The empty logoutLink stub lets olleh.logoutLink() be called on this page without an
  // error.
  std::string script =
      "<script>var typed={userId:'',password1:''};"
      "document.addEventListener('input',function(e){var n=e.target&&e.target.name;"
      "if(e.isTrusted&&(n==='userId'||n==='password1'))typed[n]=e.target.value;},true);"
      "function checkLogin(){var f=document.authWebOlleh;"
      "if(!f.userId.value||!f.password1.value){alert('아이디와 비밀번호를 입력하세요.');return false;}"
      "if(!f.captcha.value){alert('보안문자를 입력하세요.');return false;}"
      "f.keyed.value=(f.userId.value===typed.userId&&f.password1.value===typed.password1)?'1':'0';return true;}"
      "var olleh={logoutLink:function(){}};</script>";
  // Every 200 ms the added script checks for a focused, still-empty captcha field after an id has
  // been typed; it stops polling once it finds one. It then waits 300 ms, copies the shown
  // characters in, and calls requestSubmit, which still runs checkLogin through onsubmit.
  if (person)
    script +=
        "<script>(function(){var t=setInterval(function(){var f=document.authWebOlleh;"
        "if(!f||document.activeElement!==f.captcha||!typed.userId||f.captcha.value)return;clearInterval(t);"
        "setTimeout(function(){f.captcha.value=document.getElementById('captchaText').textContent;"
        "f.requestSubmit();},300);},200);})();</script>";
  // `alert` is passed through jsString because it ends up inside script rather than markup.
  return page("로그인 | olleh", script,
              "<h1>olleh 로그인</h1><form name=\"authWebOlleh\" id=\"authWebOlleh\" method=\"post\" "
              "action=\"/wamui/AthWeb.do\" onsubmit=\"return checkLogin();\">"
              "<input type=\"hidden\" name=\"urlcd\" value=\"" +
                  escape(urlcd) +
                  "\"><input type=\"hidden\" name=\"keyed\" value=\"0\">"
                  "<p>아이디 <input type=\"text\" id=\"userId\" name=\"userId\" autocomplete=\"off\"></p>"
                  "<p>비밀번호 <input type=\"password\" id=\"password1\" name=\"password1\"></p>"
                  "<p>보안문자 <span id=\"captchaText\">" +
                  escape(captcha) +
                  "</span> <input type=\"text\" id=\"captcha\" name=\"captcha\" autocomplete=\"off\"></p>"
                  "<button type=\"submit\">로그인</button></form>" +
                  (alert.empty() ? "" : "<script>alert(" + jsString(alert) + ");</script>"));
}

// The portal's main page: a banner frame and the menu frame (frames[1]),
// which holds the single sign-on logout when someone is logged in.
std::string ktMain() {
  // Here logoutLink leaves through single sign-on and returns to this origin's root.
  return page("olleh",
              "<script>var olleh={logoutLink:function(){location.href='/wamui/ComSSOLogout.do?urlcd='+"
              "encodeURIComponent(location.origin+'/');}};</script>",
              "<iframe name=\"banner\" src=\"/main/banner.html\" width=\"600\" height=\"60\"></iframe>"
              "<iframe name=\"gnb\" src=\"/main/gnb.html\" width=\"600\" height=\"60\"></iframe>");
}

std::string ktMainMenu(bool signedIn, const std::string& logoutUrl) {
  // Without a session the menu offers only a login link, which targets _top so it replaces the
  // whole page rather than just the frame.
  if (!signedIn) return page("메뉴", "", "<a href=\"/wamui/AthWeb.do\" target=\"_top\">로그인</a>");
  // The URL is first made a JavaScript literal and then escaped, because it sits inside a
  // double-quoted onclick attribute. The HTML comment gives the logout link a fixed marker in the
  // frame's source.
  return page("메뉴",
              "<script>function ollehMainLinkStat(url,stat,x){top.location.href=url;}</script>",
              "<a href=\"#\" onclick=\"ollehMainLinkStat(" + escape(jsString(logoutUrl)) +
                  ",'^올레메인2.9^050_My올레^010_로그인^060_로그아웃버튼','');return false;\">로그아웃</a>"
                  "<!-- ComSSOLogout -->");
}

// Recipients are added one at a time into a list; the send button opens the
// portal's question pop-up, which posts the message with SendAction().
std::string ktSendForm(const std::string& phone, int freeCount, bool blocked, bool zone) {
  // The result is a fragment without a document shell, so one form can serve as both the mobile
  // page's body and the zone frame. sendsms takes the HTML of the editor frame's body and refuses
  // an empty message or an empty recipient list. It then stores the message and a copy of the list
  // on window.pendingMessage, where the question pop-up reads them through window.opener.
  // recvPhone_init empties both the array and the shown list.
  return std::string(
             "<script>var recv=[];"
             "function recvPhone_init(){recv=[];document.getElementById('recvList').innerHTML='';}"
             "function _directAddListBtn(){var e=document.getElementById('recvPhone');if(!e.value)return;"
             "recv.push(e.value);var li=document.createElement('li');li.textContent=e.value;"
             "document.getElementById('recvList').appendChild(li);e.value='';}"
             "function sendsms(){var html=document.getElementById('frmEdit').contentDocument.body.innerHTML;"
             "if(!html){alert('메시지를 입력하세요.');return;}if(!recv.length){alert('받는 번호를 입력하세요.');return;}"
             "window.pendingMessage={html:html,recv:recv.slice()};"
             "window.open('/MustOllehWeb/msgSend/MsgBeforeCheck.asp?zone=") +
         (zone ? "1" : "0") +
         "','msgCheck','width=400,height=300');}"
         "var olleh={logoutLink:function(){top.location.href='/wamui/ComSSOLogout.do?urlcd='+"
         "encodeURIComponent(location.origin+'/');}};</script>"
         "<div id=\"wrapS1\" style=\"display:" +
         (blocked ? "block" : "none") +
         "\">KT 휴대폰 인증을 받은 정회원만 이용할 수 있습니다.</div>"
         "<p>보내는 번호 <input type=\"text\" id=\"sendPhone\" value=\"" +
         escape(phone) + "\" readonly></p><p>무료 문자 <span id=\"_freeSMS\">" + std::to_string(freeCount) +
         "</span>건</p><div id=\"initmsg\">메시지를 입력하세요.</div>"
         "<iframe name=\"frmEdit\" id=\"frmEdit\" src=\"/MustOllehWeb/msgSend/editor.asp\" width=\"400\" "
         "height=\"120\"></iframe><p>받는 번호 <input type=\"text\" id=\"recvPhone\" name=\"recvPhone\">"
         "<a href=\"#\" onclick=\"_directAddListBtn();return false;\">추가</a></p><ul id=\"recvList\"></ul>"
         "<a href=\"#\" class=\"sendsms_btn_1 off\" onclick=\"return false;\">예약</a> "
         "<a href=\"#\" class=\"sendsms_btn_1\" onclick=\"sendsms();return false;\">보내기</a>";
}

std::string ktMobileSmsPage(const std::string& form) { return page("[폰서비스] 문자보내기 | olleh", "", form); }

// The zone page carries no form itself; the form arrives through the_iframe from
// /smsNbell/frame.zone.
std::string ktZoneSmsPage() {
  return page("[폰서비스] 문자보내기 | olleh 인터넷",
              "<script>var olleh={logoutLink:function(){location.href='/wamui/ComSSOLogout.do?urlcd='+"
              "encodeURIComponent(location.origin+'/');}};</script>",
              "<h1>문자보내기</h1><iframe name=\"the_iframe\" id=\"the_iframe\" src=\"/smsNbell/frame.zone\" "
              "width=\"800\" height=\"600\"></iframe>");
}

std::string ktZoneFrame(const std::string& form, bool guide) {
  // With `guide` set, the notice replaces the form entirely, so the frame contains no send
  // controls.
  return page("문자보내기", "",
              guide ? "<div class=\"guide\">KT 올레 인터넷 회선 이용 고객만 이용할 수 있습니다.</div>" : form);
}

// The editor is built without page(), so it has no title. Its body is the editable area whose
// innerHTML sendsms reads.
std::string ktEditor() { return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body contenteditable=\"true\"></body></html>"; }

std::string ktBeforeCheck(bool phoneCode, const std::string& afterSendPath) {
  // When a phone code is needed, the pop-up has no SendAction, so nothing can be sent from it.
  if (phoneCode)
    return page("문자 발송 확인", "",
                "<p>휴대폰 본인인증이 필요합니다.</p><button type=\"button\">인증번호 받기</button>");
  // SendAction posts the opener's pending message. On an "OK" answer it opens `afterSendPath` in
  // the opener and closes itself. Any "fail=…" part of the answer is appended as a query: "OK
  // fail=01011112222" becomes afterSendPath + "?fail=01011112222". Any other answer is shown in an
  // alert.
  return page("문자 발송 확인",
              "<script>function SendAction(){var m=window.opener.pendingMessage;var p=new URLSearchParams();"
              "p.append('msg',m.html);p.append('recv',m.recv.join(','));"
              "fetch('/MustOllehWeb/msgSend/send.asp',{method:'POST',body:p,credentials:'same-origin'})"
              ".then(function(r){return r.text();}).then(function(t){if(t.indexOf('OK')===0){"
              "var f=t.indexOf('fail=');"
              "window.opener.open(" +
                  jsString(afterSendPath) +
                  "+(f>0?'?'+t.substring(f):''),'sendAfter','width=300,height=200');window.close();}else{alert(t);}});}</script>",
              "<p>문자를 보내시겠습니까?</p><a href=\"#\" onclick=\"SendAction();return false;\">보내기</a>");
}

std::string ktAfterSend() { return page("문자 발송", "", "<p>문자가 전송되었습니다.</p>"); }

}  // namespace smsportals::pages

#include "pages.h"

namespace smsportals::pages {
namespace {

std::string page(const std::string& title, const std::string& head, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escape(title) + "</title>" + head +
         "</head><body>" + body + "</body></html>";
}

}  // namespace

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
  const std::string script =
      "<script>function chkMainValue(){var f=document.loginForm;"
      "if(!f.login_id.value||!f.login_pw.value){alert('아이디와 비밀번호를 입력하세요.');return false;}"
      "document.getElementById('captchaArea').style.display='block';"
      "document.getElementById('captcha').focus();return true;}</script>";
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
  std::string opens = "window.open(" + std::string("'") + messageBase +
                      "/html/savemsg/popup.html','savemsg','width=320,height=240');";
  if (noticePopup) opens += "window.open('/common/popup/popup_notice_pw.html','notice','width=320,height=240');";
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
  std::string numbers;
  for (int i = 1; i <= 10; ++i)
    numbers += "<input type=\"text\" name=\"trList_pnum_" + std::to_string(i) + "\" size=\"12\">";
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

std::string sktSendAnswer(bool sent, int freeCount) {
  return page("문자 보내기", "",
              sent ? "<p id=\"sendResult\" class=\"ok\">문자가 전송되었습니다.</p><p>남은 무료 문자 <span id=\"gFreeCnt\">" +
                         std::to_string(freeCount) + "</span>건</p>"
                   : "<p id=\"sendResult\" class=\"fail\">발송에 실패하였습니다. 잠시 후 다시 시도해 주세요.</p>");
}

std::string popup(const std::string& title, const std::string& text) {
  return page(title, "", "<p>" + escape(text) + "</p>");
}

std::string chollianLogin(const std::string& message) {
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
  return page("천리안 SMS", script,
              "<p><b>" + escape(idUpper) +
                  "</b>님 반갑습니다.</p><form name=\"smsForm\" onsubmit=\"return false;\">"
                  "<textarea name=\"msg\" rows=\"4\" cols=\"30\"></textarea>"
                  "<p>받는 번호 <input type=\"text\" name=\"recv_temp\"><input type=\"hidden\" name=\"recv_list\" "
                  "value=\"\"></p><p>보내는 번호 <input type=\"text\" name=\"phone\" value=\"" +
                  escape(phone) + "\"></p><p>무료 문자 <input type=\"text\" name=\"remainFree\" value=\"" +
                  std::to_string(freeCount) + "\" readonly></p></form>");
}

std::string chollianConfirm() {
  return page("문자 전송 확인", "<script>function closePop(a){window.close();}</script>",
              "<p id=\"result\">문자가 전송되었습니다.</p><p>계속 보내시겠습니까?</p>"
              "<a href=\"#\" onclick=\"closePop('Y');return false;\">예</a> "
              "<a href=\"#\" onclick=\"closePop('N');return false;\">아니요</a>");
}

}  // namespace smsportals::pages

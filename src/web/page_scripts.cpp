/*
 * Builds JavaScript source strings that the host evaluates in a page. Most public functions pass a
 * small body to withDocument or withDocumentFrom. These resolve the target document (the top one,
 * a frame path, or window.frames[index]) and bind it to d. They turn a missing document or body,
 * or any exception, into null. Every string value passes through literal before it is spliced into
 * a script. Bodies return '1' after acting, a string read from the page, or null when an element
 * is missing; htmlEscape and messageHtml produce HTML text rather than script.
 */
#include "web/page_scripts.h"

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace web::scripts {
namespace {

// The document of a frame path "outer/inner", each name looked up by name,
// then by id, in the document before it.
std::string documentOf(std::string_view frame) {
  if (frame.empty()) return "document";
  std::string names;
  // Splits on '/' and quotes each name, so "outer/inner" gives "outer","inner".
  for (std::size_t start = 0;;) {
    const std::size_t slash = frame.find('/', start);
    names += (names.empty() ? "" : ",") + literal(frame.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Each step searches the current document, so the names are nested; a frame without a reachable
  // contentDocument stops the walk with null.
  return "(function(){var d=document,n=[" + names +
         "];for(var i=0;i<n.length;i++){var f=d.getElementsByName(n[i])[0]||d.getElementById(n[i]);"
         "if(!f||!f.contentDocument)return null;d=f.contentDocument;}return d;})()";
}

// The document of the window at `index` of the top window's frames.
std::string documentOfFrameIndex(int index) {
  // An index past the last frame yields undefined and then null. Reading a cross-origin frame's
  // document throws, which withDocumentFrom turns into null.
  return "(function(){var w=window.frames[" + std::to_string(index) + "];return w?w.document:null;})()";
}

// Runs `body` with `d` bound to the document; exceptions give null.
std::string withDocumentFrom(const std::string& document, const std::string& body) {
  // The document expression runs inside the try, so a throw while finding the frame also gives
  // null. Checking d.body here lets every body use d.body without its own test.
  return "(function(){try{var d=" + document + ";if(!d||!d.body)return null;" + body + "}catch(e){return null;}})()";
}

std::string withDocument(std::string_view frame, const std::string& body) {
  return withDocumentFrom(documentOf(frame), body);
}

// Empty for no arguments, so callers add a leading comma only when there are some.
std::string argumentList(std::initializer_list<std::string_view> args) {
  std::string list;
  for (std::string_view a : args) list += (list.empty() ? "" : ",") + literal(a);
  return list;
}

}  // namespace

std::string literal(std::string_view text) {
  // Invalid UTF-8 is replaced instead of throwing. ensure_ascii is off, so other text stays raw
  // UTF-8 and U+2028/U+2029 need their own escapes below. Escaping <, > and & keeps sequences such
  // as "</script>" out of the literal. None of the replacements introduces a character that a
  // later one would change.
  std::string json = nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  json = base::replaceAll(std::move(json), "<", "\\u003c");
  json = base::replaceAll(std::move(json), ">", "\\u003e");
  json = base::replaceAll(std::move(json), "&", "\\u0026");
  json = base::replaceAll(std::move(json), "\xE2\x80\xA8", "\\u2028");
  return base::replaceAll(std::move(json), "\xE2\x80\xA9", "\\u2029");
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Works byte by byte; UTF-8 multibyte bytes never equal these ASCII characters, so such text
  // passes unchanged.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string messageHtml(std::string_view text) {
  // CRLF is folded first so it becomes one <br>. Escaping happens before the <br> tags are added,
  // so they survive; a lone "\r" is kept.
  std::string plain = base::replaceAll(std::string(text), "\r\n", "\n");
  return base::replaceAll(htmlEscape(plain), "\n", "<br>");
}

std::string bodyHtml(std::string_view frame) { return withDocument(frame, "return d.body.innerHTML;"); }

std::string setValueById(std::string_view frame, std::string_view id, std::string_view value) {
  // '1' when set, null when no element has the id.
  return withDocument(frame, "var e=d.getElementById(" + literal(id) + ");if(!e)return null;e.value=" +
                                 literal(value) + ";return '1';");
}

std::string valueById(std::string_view frame, std::string_view id) {
  return withDocument(frame, "var e=d.getElementById(" + literal(id) + ");return e?String(e.value):null;");
}

std::string innerHtmlById(std::string_view frame, std::string_view id) {
  return withDocument(frame, "var e=d.getElementById(" + literal(id) + ");return e?e.innerHTML:null;");
}

std::string setValueByName(std::string_view frame, std::string_view name, std::string_view value) {
  // getElementsByName searches all tags and takes the first match in document order.
  return withDocument(frame, "var e=d.getElementsByName(" + literal(name) + ")[0];if(!e)return null;e.value=" +
                                 literal(value) + ";return '1';");
}

namespace {
std::string findByName(std::string_view tags, std::string_view name) {
  // A body fragment, not a whole script: it leaves e bound or returns null. Tags are tried in the
  // order listed, matching the name property exactly. It reads d.body, so callers use the top
  // document.
  return "var n=" + literal(name) + ",t=" + literal(tags) +
         ".split(','),e=null;for(var i=0;i<t.length&&!e;i++){var l=d.body.getElementsByTagName(t[i]);"
         "for(var j=0;j<l.length;j++){if(l[j].name===n){e=l[j];break;}}}if(!e)return null;";
}
}  // namespace

std::string setInputByName(std::string_view name, std::string_view value) {
  return withDocument({}, findByName("INPUT", name) + "e.value=" + literal(value) + ";return '1';");
}

std::string inputByName(std::string_view name) {
  return withDocument({}, findByName("INPUT", name) + "return String(e.value);");
}

std::string setTextAreaByName(std::string_view name, std::string_view value) {
  return withDocument({}, findByName("TEXTAREA", name) + "e.value=" + literal(value) + ";return '1';");
}

std::string clickByClass(std::string_view frame, std::string_view className) {
  // Compares the whole class attribute, so "btn primary" does not match "btn". A match whose click
  // throws is passed over for the next one.
  return withDocument(frame, "var c=" + literal(className) +
                                 ",l=d.body.getElementsByTagName('*');for(var i=0;i<l.length;i++){"
                                 "if(l[i].getAttribute('class')===c){try{l[i].click();return '1';}catch(x){}}}"
                                 "return '0';");
}

std::string callFunction(std::string_view frame, std::string_view name,
                         std::initializer_list<std::string_view> args) {
  // Called with the frame's window as this. '1' means the call returned, whatever the function
  // returned; a throw inside it gives null.
  return withDocument(frame, "var w=d.defaultView,f=w[" + literal(name) +
                                 "];if(typeof f!=='function')return null;f.call(w" +
                                 (args.size() ? "," + argumentList(args) : std::string()) + ");return '1';");
}

std::string callNumbers(std::string_view name, std::initializer_list<int> args) {
  // Numbers are written with to_string, not literal, so they reach the function as numbers.
  std::string list;
  for (int a : args) list += (list.empty() ? "" : ",") + std::to_string(a);
  return withDocument({}, "var w=d.defaultView,f=w[" + literal(name) +
                              "];if(typeof f!=='function')return null;f.call(w" + (list.empty() ? "" : "," + list) +
                              ");return '1';");
}

std::string callDollar(std::string_view frame, std::string_view selector, std::string_view method,
                       std::initializer_list<std::string_view> args) {
  // The method is called on the $ result; a missing method throws and so gives null.
  return withDocument(frame, "var w=d.defaultView;if(typeof w.$!=='function')return null;var o=w.$(" +
                                 literal(selector) + ");o[" + literal(method) + "](" + argumentList(args) +
                                 ");return '1';");
}

std::string styleDisplayById(std::string_view frame, std::string_view id) {
  // String() turns an unset display into "", so only a missing element gives null.
  return withDocument(frame, "var e=d.getElementById(" + literal(id) + ");return e?String(e.style.display):null;");
}

std::string setStyleDisplayById(std::string_view frame, std::string_view id, std::string_view display) {
  return withDocument(frame, "var e=d.getElementById(" + literal(id) + ");if(!e)return null;e.style.display=" +
                                 literal(display) + ";return '1';");
}

std::string setBodyHtml(std::string_view frame, std::string_view html) {
  // The HTML travels as a string literal but is parsed as markup once assigned, so callers pass
  // escaped text such as messageHtml output.
  return withDocument(frame, "d.body.innerHTML=" + literal(html) + ";return '1';");
}

// Not wrapped in withDocument, so it needs no body.
std::string cookie() { return "(function(){try{return String(document.cookie);}catch(e){return null;}})()"; }

std::string bodyHtmlOfFrameIndex(int index) {
  return withDocumentFrom(documentOfFrameIndex(index), "return d.body.innerHTML;");
}

std::string callFunctionInFrameIndex(int index, std::string_view name, std::initializer_list<std::string_view> args) {
  return withDocumentFrom(documentOfFrameIndex(index), "var w=d.defaultView,f=w[" + literal(name) +
                                                           "];if(typeof f!=='function')return null;f.call(w" +
                                                           (args.size() ? "," + argumentList(args) : std::string()) +
                                                           ");return '1';");
}

namespace {
std::string formField(std::string_view form, std::string_view field) {
  // document.forms and elements look up by name or id; a missing form or field gives null.
  return "var f=d.forms[" + literal(form) + "],e=f?f.elements[" + literal(field) + "]:null;if(!e)return null;";
}
}  // namespace

std::string focusEmptyFormField(std::string_view form, std::string_view field) {
  // Emptied before focus, so typed keys replace the old value.
  return withDocument({}, formField(form, field) + "e.value='';e.focus();return '1';");
}

std::string focusFormField(std::string_view form, std::string_view field) {
  return withDocument({}, formField(form, field) + "e.focus();return '1';");
}

std::string formFieldValue(std::string_view form, std::string_view field) {
  return withDocument({}, formField(form, field) + "return String(e.value);");
}

std::string scrollHalfScreen() {
  // Scrolls by half the screen height, rounded down; needs no document.
  return "(function(){try{window.scrollBy(0,Math.floor(screen.height/2));return '1';}catch(e){return null;}})()";
}

}  // namespace web::scripts

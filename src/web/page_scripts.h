// Page scripts of the page-driving logic (carrier sessions, converter
// pages).  Every value (ids, passwords, numbers, a message) enters a script
// only as a JSON string literal, safe inside a script block, so that no value
// can become script text.  Each script is one expression whose value is a
// string, or null when an element is missing or the page threw.
#pragma once

#include <string>
#include <string_view>

namespace web::scripts {

// A JavaScript string literal of the UTF-8 text ("<", ">", "&", U+2028 and
// U+2029 escaped as well).
std::string literal(std::string_view text);
// The text as HTML text: &, <, >, " and ' escaped.
std::string htmlEscape(std::string_view text);
// HTML for a portal that takes its message as HTML: escaped, line breaks
// ("\r\n" or "\n") as "<br>".
std::string messageHtml(std::string_view text);

// `frame` names an iframe of the top document (by name, then by id), or a
// frame inside it as "outer/inner"; an empty name is the top document itself.
std::string bodyHtml(std::string_view frame = {});
std::string setValueById(std::string_view frame, std::string_view id, std::string_view value);
std::string valueById(std::string_view frame, std::string_view id);
std::string innerHtmlById(std::string_view frame, std::string_view id);
// The first element with that name (any tag) gets the value.
std::string setValueByName(std::string_view frame, std::string_view name, std::string_view value);
// The first INPUT (or TEXTAREA) whose name matches.
std::string setInputByName(std::string_view name, std::string_view value);
std::string inputByName(std::string_view name);
std::string setTextAreaByName(std::string_view name, std::string_view value);
// Clicks the first element whose whole class attribute equals `className`;
// "1" when one was clicked, "0" when none matched.
std::string clickByClass(std::string_view frame, std::string_view className);
// Calls the page's own function `name` (in the frame's window) with the
// string arguments; "1" when it ran.
std::string callFunction(std::string_view frame, std::string_view name,
                         std::initializer_list<std::string_view> args = {});
// Calls the top window's function `name` with number arguments.
std::string callNumbers(std::string_view name, std::initializer_list<int> args);
// Calls `$(selector).method(args...)` of the frame's own jQuery-style helper.
std::string callDollar(std::string_view frame, std::string_view selector, std::string_view method,
                       std::initializer_list<std::string_view> args);
std::string styleDisplayById(std::string_view frame, std::string_view id);
std::string setStyleDisplayById(std::string_view frame, std::string_view id, std::string_view display);
// Replaces the body of the frame's document by `html` (already HTML).
std::string setBodyHtml(std::string_view frame, std::string_view html);
// The top document's cookie as its scripts see it.
std::string cookie();
// The body HTML of, and a call of a function in, the window at `index` of
// the top window's frames.
std::string bodyHtmlOfFrameIndex(int index);
std::string callFunctionInFrameIndex(int index, std::string_view name,
                                     std::initializer_list<std::string_view> args = {});
// Field `field` of form `form` of the top document: emptied and focused (so
// that typed keys fill it), focused only, or its value.
std::string focusEmptyFormField(std::string_view form, std::string_view field);
std::string focusFormField(std::string_view form, std::string_view field);
std::string formFieldValue(std::string_view form, std::string_view field);
std::string scrollHalfScreen();

}  // namespace web::scripts

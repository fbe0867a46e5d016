/*
 * Checks that web::scripts::literal gives a valid JSON string for any input, with no '<', raw
 * newline or the raw three-byte sequence from kTricky, so it cannot close a script block or break
 * a line; that setValueById embeds values only through such literals; and that messageHtml escapes
 * markup before adding <br>.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "web/page_scripts.h"

namespace {

// Mixes quotes, a backslash, a closing script tag, markup, Hangul, a newline, a raw multi-byte
// sequence and an entity.
const std::string kTricky = "it's \"quoted\" \\ </script><b>굵게</b>\n둘째 줄 \xE2\x80\xA8 &amp;";

TEST(PageScripts, LiteralsReadBackByteIdenticalAndCannotCloseAScriptBlock) {
  for (const std::string& value : {kTricky, std::string(), std::string("');alert(1);//"), std::string("\x01\t")}) {
    const std::string literal = web::scripts::literal(value);
    EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), value) << literal;
    EXPECT_EQ(literal.find('<'), std::string::npos);
    EXPECT_EQ(literal.find('\n'), std::string::npos);
    EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos);
  }
}

TEST(PageScripts, ValuesEnterScriptsOnlyAsLiterals) {
  const std::string script = web::scripts::setValueById("ifr_body", "userMdn", kTricky);
  EXPECT_NE(script.find(web::scripts::literal(kTricky)), std::string::npos);
  EXPECT_EQ(script.find("</script>"), std::string::npos);
  EXPECT_EQ(script.find('\n'), std::string::npos);
}

TEST(PageScripts, MessageHtmlEscapesBeforeLineBreaks) {
  struct Case {
    std::string text, html;
  } cases[] = {
      {"a<b>&'\"", "a&lt;b&gt;&amp;&#39;&quot;"},
      {"줄1\r\n줄2\n줄3", "줄1<br>줄2<br>줄3"},
      {"<br>", "&lt;br&gt;"},
  };
  // "\r\n" yields a single <br>, and a literal "<br>" in the text comes out escaped, so escaping
  // runs first.
  for (const Case& c : cases) EXPECT_EQ(web::scripts::messageHtml(c.text), c.html) << c.text;
}

}  // namespace

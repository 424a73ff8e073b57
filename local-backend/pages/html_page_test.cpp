/*
 * Checks the escaping alone and then through the embedded templates, so the expected fragments
 * depend on the markup of message_page.html and consent_page.html and must change with it.
 */
#include "local-backend/pages/html_page.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kovra::localbackend {
namespace {

TEST(HtmlPage, EscapesEveryCharacterThatCouldEndTextOrAnAttribute) {
  EXPECT_EQ(escapeHtml(R"(<a href="x">Tom & 'Jo'</a>)"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jo&#39;&lt;/a&gt;");
  // In UTF-8 ñ takes two bytes, neither of them ASCII, and both must pass unchanged.
  EXPECT_EQ(escapeHtml("plain ñ text"), "plain ñ text");
}

TEST(HtmlPage, FillsEveryPlaceholderWithItsEscapedValue) {
  const std::string page =
      renderPage("message_page.html", {{"title", "<b>Gone</b>"}, {"text", "a & b"}});
  EXPECT_NE(page.find("<title>&lt;b&gt;Gone&lt;/b&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>&lt;b&gt;Gone&lt;/b&gt;</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p>a &amp; b</p>"), std::string::npos);
  // A mark left over would mean the template has a key this test does not pass.
  EXPECT_EQ(page.find("{{"), std::string::npos);
}

TEST(HtmlPage, AValueThatLooksLikeAPlaceholderIsNotFilledAgain) {
  // A second scan of the result would turn the flow value into /go as well.
  const std::string page =
      renderPage("consent_page.html", {{"flow", "{{action}}"}, {"action", "/go"}});
  EXPECT_NE(page.find("value=\"{{action}}\""), std::string::npos);
  EXPECT_NE(page.find("action=\"/go\""), std::string::npos);
}

TEST(HtmlPage, AnUnknownTemplateIsAProgrammingError) {
  EXPECT_THROW(renderPage("missing.html", {}), std::logic_error);
}

}  // namespace
}  // namespace kovra::localbackend

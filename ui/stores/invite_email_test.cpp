/*
 * Checks the address rule on a table of accepted and refused texts, then the trimming and
 * lower-casing of link invites.
 */
#include "ui/stores/invite_email.h"

#include <gtest/gtest.h>

namespace kovra::ui::stores {
namespace {

TEST(InviteEmailTest, AcceptsOnlyTheShapeOfAnAddress) {
  // Each refused text breaks a single part of the rule where it can, so a failure points to the
  // condition behind it. The long accepted address has 64 + 1 + 185 + 4 = 254 characters, exactly
  // the limit.
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"ann@example.com", true},
      {"Ann.Lee+fit@Sub.Example.co", true},
      {"a@b.c", true},
      {"ñandú@correo.es", true},
      {"", false},
      {"ann", false},
      {"ann@example", false},
      {"@example.com", false},
      {"ann@.com", false},
      {"ann@example.", false},
      {"ann@@example.com", false},
      {"ann@exa@mple.com", false},
      {"ann lee@example.com", false},
      {" ann@example.com", false},  // callers trim first
      {"ann@example.com\n", false},
      {"<b>ann</b>@example.com", true},  // markup is only text; it is escaped where shown
      {std::string(64, 'a') + "@" + std::string(185, 'b') + ".com", true},  // 254 characters
      {std::string(300, 'a') + "@example.com", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isEmailAddress(c.text), c.valid) << c.text;
}

TEST(InviteEmailTest, LinkInvitesSendTheAddressTrimmedAndLowerCased) {
  EXPECT_EQ(normalisedInviteEmail("  Ann.LEE@Example.COM \t"), "ann.lee@example.com");
  // Lower-casing only the ASCII letters would leave Ñ and Ú as they are.
  EXPECT_EQ(normalisedInviteEmail("ÑANDÚ@Correo.ES"), "ñandú@correo.es");
  EXPECT_EQ(normalisedInviteEmail("   "), "");
}

}  // namespace
}  // namespace kovra::ui::stores

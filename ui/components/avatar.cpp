/*
 * Renders a person as an image or, without a picture URL, as a span showing the initial.
 */
#include "ui/components/avatar.h"

#include <glib.h>

namespace kovra::ui::components {
namespace {

std::string_view sizeClass(AvatarSize size) {
  switch (size) {
    case AvatarSize::Small:
      return "avatar--sm";
    case AvatarSize::Medium:
      return "avatar--md";
    case AvatarSize::Large:
      return "avatar--lg";
  }
  return "";
}

}  // namespace

std::string initialOf(const std::string& name) {
  if (name.empty())
    return {};
  // g_utf8_get_char needs valid UTF-8, so a malformed name yields no initial.
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
    return {};
  const gunichar upper = g_unichar_toupper(g_utf8_get_char(name.c_str()));
  // g_unichar_to_utf8 writes up to six bytes and no terminator, so its return value sets the
  // length: "élan" gives the two bytes of "É".
  char encoded[6];
  return std::string(encoded, static_cast<std::size_t>(g_unichar_to_utf8(upper, encoded)));
}

Node avatar(const AvatarProps& props) {
  const std::string classes = "avatar " + std::string(sizeClass(props.size));
  if (!props.pictureUrl.empty())
    return h("img", {{"class", classes}, {"src", props.pictureUrl}, {"alt", props.name}});
  // Announced as one image under the full name; the letter itself is hidden from screen readers.
  return h("span",
           {{"class", classes + " avatar--initial"}, {"role", "img"}, {"aria-label", props.name}},
           {h("span", {{"aria-hidden", "true"}}, {text(initialOf(props.name))})});
}

}  // namespace kovra::ui::components

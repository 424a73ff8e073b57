/*
 * Renders a label as a span whose class carries the tone.
 */
#include "ui/components/badge.h"

namespace kovra::ui::components {
namespace {

std::string_view toneClass(BadgeTone tone) {
  switch (tone) {
    case BadgeTone::Success:
      return "badge--success";
    case BadgeTone::Warning:
      return "badge--warning";
    case BadgeTone::Danger:
      return "badge--danger";
    case BadgeTone::Neutral:
      return "badge--neutral";
  }
  // Reached only by a value outside the enum, which leaves the badge with its base class alone.
  return "";
}

}  // namespace

Node badge(std::string label, BadgeTone tone) {
  return h("span", {{"class", "badge " + std::string(toneClass(tone))}}, {text(std::move(label))});
}

}  // namespace kovra::ui::components

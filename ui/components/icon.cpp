/*
 * Turns an Icon value into an inline svg element holding a single path. icon() builds the class
 * list and the shared drawing attributes, while pathData() supplies the shape, so a new icon needs
 * an enumerator and a matching case there. One path string may hold several separate strokes, each
 * begun by its own move command, and nothing is filled, so closed shapes stay hollow.
 */
#include "ui/components/icon.h"

#include <string>

namespace kovra::ui::components {
namespace {

// Two half arcs of radius 10, from (22,12) across to (2,12) and back, since a single arc cannot
// end where it starts. The Z closes the subpath, so whatever is appended after it begins a new one
// with its own move.
constexpr std::string_view kCircle = "M22 12a10 10 0 1 1-20 0 10 10 0 0 1 20 0Z";

// Path data on a 24 x 24 grid, stroked.
std::string pathData(Icon which) {
  switch (which) {
    case Icon::AlertCircle:
      // The h.01 stroke is almost without length; the round line caps set in icon() make it show
      // as a dot.
      return std::string(kCircle) + "M12 8v4M12 16h.01";
    case Icon::AlertTriangle:
      return "M10.3 3.9 1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0Z"
             "M12 9v4M12 17h.01";
    case Icon::ArrowDown:
      return "M12 5v14M19 12l-7 7-7-7";
    case Icon::ArrowUp:
      return "M12 19V5M5 12l7-7 7 7";
    case Icon::Bell:
      return "M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9M10.3 21a1.9 1.9 0 0 0 3.4 0";
    case Icon::Calendar:
      return "M5 4h14a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2Z"
             "M16 2v4M8 2v4M3 10h18";
    case Icon::Check:
      return "M20 6 9 17l-5-5";
    case Icon::CheckCircle:
      return std::string(kCircle) + "m9 12 2 2 4-4";
    case Icon::ChevronDown:
      // A lower-case m that opens a path counts as absolute, and the pairs after it are relative
      // lines: (6,9), (12,15), (18,9).
      return "m6 9 6 6 6-6";
    case Icon::ChevronRight:
      return "m9 18 6-6-6-6";
    case Icon::Clipboard:
      return "M9 2h6a1 1 0 0 1 1 1v2H8V3a1 1 0 0 1 1-1Z"
             "M16 4h2a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h2";
    case Icon::Clock:
      return std::string(kCircle) + "M12 6v6l4 2";
    case Icon::Close:
      return "M18 6 6 18M6 6l12 12";
    case Icon::CloudOff:
      return "M2 2l20 20M5.8 8.1A5 5 0 0 0 7 18h10.5M21.5 15.7A4.5 4.5 0 0 0 18 9h-1.3"
             "A7 7 0 0 0 9.5 5.3";
    case Icon::Download:
      return "M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4M7 10l5 5 5-5M12 15V3";
    case Icon::Dashboard:
      return "M3 3h7v9H3ZM14 3h7v5h-7ZM14 12h7v9h-7ZM3 16h7v5H3Z";
    case Icon::Dumbbell:
      return "M6.5 6.5v11M17.5 6.5v11M3 9.5v5M21 9.5v5M6.5 12h11";
    case Icon::Edit:
      return "M17 3a2.8 2.8 0 1 1 4 4L7.5 20.5 2 22l1.5-5.5Z";
    case Icon::Eye:
      return "M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12ZM15 12a3 3 0 1 1-6 0 3 3 0 0 1 6 0Z";
    case Icon::EyeOff:
      return "M9.9 4.2A9.1 9.1 0 0 1 12 4c6.5 0 10 7 10 7a13 13 0 0 1-1.7 2.7"
             "M6.6 6.6A13.5 13.5 0 0 0 2 12s3.5 7 10 7a9.7 9.7 0 0 0 5.4-1.6"
             "M14.1 14.1a3 3 0 1 1-4.2-4.2M2 2l20 20";
    case Icon::Info:
      return std::string(kCircle) + "M12 16v-4M12 8h.01";
    case Icon::Lock:
      return "M5 11h14a2 2 0 0 1 2 2v7a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-7a2 2 0 0 1 2-2Z"
             "M7 11V7a5 5 0 0 1 10 0v4";
    case Icon::LogOut:
      return "M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4M16 17l5-5-5-5M21 12H9";
    case Icon::Link:
      return "M10 13a5 5 0 0 0 7.5.5l3-3a5 5 0 0 0-7-7l-1.7 1.7"
             "M14 11a5 5 0 0 0-7.5-.5l-3 3a5 5 0 0 0 7 7l1.7-1.7";
    case Icon::Mail:
      // The literals join into one string, so the space that ends this piece keeps the 2 and the 6
      // apart; without it the path would read 26.
      return "M4 4h16a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2ZM22 6l-10 7L2 "
             "6";
    case Icon::Monitor:
      return "M3 4h18v12H3zM8 20h8M12 16v4";
    case Icon::Moon:
      return "M12 3a6 6 0 0 0 9 9 9 9 0 1 1-9-9Z";
    case Icon::Note:
      return "M15.5 3H5a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h14a2 2 0 0 0 2-2V8.5ZM15 3v6h6M8 13h8M8 "
             "17h5";
    case Icon::Refresh:
      return "M21 12a9 9 0 1 1-2.6-6.4L21 8M21 3v5h-5";
    case Icon::Plus:
      return "M12 5v14M5 12h14";
    case Icon::Printer:
      return "M6 9V2h12v7M6 18H4a2 2 0 0 1-2-2v-5a2 2 0 0 1 2-2h16a2 2 0 0 1 2 2v5a2 2 0 0 1-2 2h-2"
             "M6 14h12v8H6Z";
    case Icon::Table:
      return "M3 3h18v18H3ZM3 9h18M3 15h18M9 3v18";
    case Icon::Search:
      return "M21 21l-4.3-4.3M19 11a8 8 0 1 1-16 0 8 8 0 0 1 16 0Z";
    case Icon::Send:
      return "M22 2 11 13M22 2l-7 20-4-9-9-4 20-7Z";
    case Icon::Globe:
      // Both meridians run from (12,2) to (12,22); only the sweep flag differs, 1 bulging right
      // and 0 bulging left.
      return "M22 12a10 10 0 1 1-20 0 10 10 0 0 1 20 0ZM2 12h20M12 2a15 15 0 0 1 0 20M12 2a15 15 0 "
             "0 0 0 20";
    case Icon::Keyboard:
      return "M2 6h20v12H2zM6 10h.01M10 10h.01M14 10h.01M18 10h.01M7 14h10";
    case Icon::Settings:
      return "M4 21v-7M4 10V3M12 21v-9M12 8V3M20 21v-5M20 12V3M1 14h6M9 8h6M17 16h6";
    case Icon::Sun:
      return "M16 12a4 4 0 1 1-8 0 4 4 0 0 1 8 0ZM12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4"
             "M2 12h2M20 12h2M6.3 17.7l-1.4 1.4M19.1 4.9l-1.4 1.4";
    case Icon::Syncing:
      return "M21 12a9 9 0 0 1-15.5 6.2M3 12a9 9 0 0 1 15.5-6.2M21 3v6h-6M3 21v-6h6";
    case Icon::Trash:
      return "M3 6h18M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 "
             "2v2";
    case Icon::User:
      return "M20 21v-2a4 4 0 0 0-4-4H8a4 4 0 0 0-4 4v2M16 7a4 4 0 1 1-8 0 4 4 0 0 1 8 0Z";
    case Icon::Users:
      return "M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2M13 7a4 4 0 1 1-8 0 4 4 0 0 1 8 0Z"
             "M22 21v-2a4 4 0 0 0-3-3.9M16 3.1a4 4 0 0 1 0 7.8";
    case Icon::Utensils:
      // After Z the current point is back at (21,15), so m0 0 starts a new stroke there and v7
      // draws the handle down to (21,22).
      return "M3 2v7a2 2 0 0 0 2 2h2a2 2 0 0 0 2-2V2M6 2v20M21 15V2a5 5 0 0 0-5 5v6a2 2 0 0 0 2 "
             "2h3Zm0 0v7";
    case Icon::WifiOff:
      return "M2 2l20 20M8.5 16.4a5 5 0 0 1 7 0M2 8.8a15 15 0 0 1 4.2-2.7M10.7 5.1A15 15 0 0 1 22 "
             "8.8M5 12.9a10 10 0 0 1 5.2-2.7M19 12.9a10 10 0 0 0-2.2-1.6M12 20h.01";
  }
  // Every enumerator has a case above, so only a value outside the enum gets here; its empty path
  // draws nothing.
  return {};
}

}  // namespace

Node icon(Icon which, std::string_view extraClass) {
  std::string classes = "icon";
  // The space goes in only with an extra class: "big" gives "icon big", none gives plain "icon".
  if (!extraClass.empty()) {
    classes += ' ';
    classes += extraClass;
  }
  // The path sets only its d, and takes fill, stroke, width, caps and joins from the svg by
  // inheritance.
  return h("svg",
           {{"class", classes},
            {"viewBox", "0 0 24 24"},
            {"fill", "none"},
            {"stroke", "currentColor"},
            {"stroke-width", "2"},
            {"stroke-linecap", "round"},
            {"stroke-linejoin", "round"},
            {"aria-hidden", "true"},
            {"focusable", "false"}},
           {h("path", {{"d", pathData(which)}})});
}

}  // namespace kovra::ui::components

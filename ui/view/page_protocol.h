#pragma once

// Names shared with the page client (web/src/protocol.js). Change both together.

#include <string_view>

namespace kovra::ui::protocol {

// Attributes rendered for the page client.
inline constexpr std::string_view kRegion = "data-region";
inline constexpr std::string_view kRegionFilled = "region";  // a region with its content
inline constexpr std::string_view kRegionSlot = "slot";      // a nested region's place only
inline constexpr std::string_view kOnClick = "data-on-click";
inline constexpr std::string_view kOnInput = "data-on-input";
inline constexpr std::string_view kOnChange = "data-on-change";
inline constexpr std::string_view kOnSubmit = "data-on-submit";
inline constexpr std::string_view kOnKeydown = "data-on-keydown";
inline constexpr std::string_view kOnWindowKeydown = "data-on-window-keydown";
inline constexpr std::string_view kOnClose = "data-on-close";
inline constexpr std::string_view kArgs = "data-args";
inline constexpr std::string_view kModal = "data-modal";
inline constexpr std::string_view kAutofocus = "data-autofocus";
inline constexpr std::string_view kClientOwned = "data-client-owned";
// Enter and Space on this element (focused itself) act as a click on it.
inline constexpr std::string_view kKeyActivate = "data-key-activate";
// A click empties the text field with this id as if typed, keeping the focus in it.
inline constexpr std::string_view kClears = "data-clears";
// On a data-on-keydown or data-on-window-keydown element: the key-downs to
// forward (JSON), each then kept from its default; without it every key-down goes.
inline constexpr std::string_view kKeys = "data-keys";
// The pointer entering this element sends the action (once per entry).
inline constexpr std::string_view kOnPointerEnter = "data-on-pointerenter";
// Scrolling this element near its end sends the action (once per length).
inline constexpr std::string_view kOnScrollEnd = "data-on-scroll-end";

// Commands of the interface channel (page to core).
inline constexpr std::string_view kConnect = "interface|connect";
inline constexpr std::string_view kEvent = "interface|event";
inline constexpr std::string_view kNavigate = "interface|navigate";
inline constexpr std::string_view kEnvironment = "interface|environment";
inline constexpr std::string_view kRendered = "interface|rendered";
inline constexpr std::string_view kResult = "interface|result";
inline constexpr std::string_view kResync = "interface|resync";

// Message types from the core to the page.
inline constexpr std::string_view kPatch = "patch";
inline constexpr std::string_view kHistory = "history";
inline constexpr std::string_view kNavigationHook = "navigationHook";
inline constexpr std::string_view kTheme = "theme";
inline constexpr std::string_view kFocus = "focus";
inline constexpr std::string_view kScrollIntoView = "scrollIntoView";
inline constexpr std::string_view kClipboard = "clipboard";
inline constexpr std::string_view kDownload = "download";
inline constexpr std::string_view kPrint = "print";
inline constexpr std::string_view kLeavePrompt = "leavePrompt";
inline constexpr std::string_view kOpenBlank = "openBlank";

// The id of the region that holds a whole window.
inline constexpr std::string_view kRootRegion = "kovra-root";

}  // namespace kovra::ui::protocol

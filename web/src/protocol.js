// Names shared with the C++ side (ui/view/page_protocol.h and
// native/platform/page_receiver.h). Change both together.

// Attributes the interface core renders.
export const ATTR_REGION = 'data-region';
export const REGION_SLOT = 'slot'; // a nested region's place, filled by its own patch
export const ATTR_ON_CLICK = 'data-on-click';
export const ATTR_ON_INPUT = 'data-on-input';
export const ATTR_ON_CHANGE = 'data-on-change';
export const ATTR_ON_SUBMIT = 'data-on-submit';
export const ATTR_ON_KEYDOWN = 'data-on-keydown';
export const ATTR_ON_WINDOW_KEYDOWN = 'data-on-window-keydown';
export const ATTR_ON_CLOSE = 'data-on-close';
export const ATTR_ARGS = 'data-args';
export const ATTR_MODAL = 'data-modal';
export const ATTR_AUTOFOCUS = 'data-autofocus';
export const ATTR_CLIENT_OWNED = 'data-client-owned';
export const ATTR_KEY_ACTIVATE = 'data-key-activate'; // Enter and Space act as a click on it
export const ATTR_CLEARS = 'data-clears'; // a click empties the text field with this id, as if typed
export const ATTR_KEYS = 'data-keys'; // the key-downs a keydown element forwards (JSON), each kept from its default
export const ATTR_ON_POINTER_ENTER = 'data-on-pointerenter';
export const ATTR_ON_SCROLL_END = 'data-on-scroll-end'; // scrolled near its end (once per length)

// The bridge's message handler, the page's channel to it (installed by
// injected/bridge_channel.js in frames of the app origin only), the key the
// shell puts in place of FRAME_KEY_PLACEHOLDER there, and the receiver of
// shell messages.
export const APP_ORIGIN = 'kovra://app'; // kAppOrigin in native/platform/window_shell.h
export const BRIDGE_HANDLER = 'kovra';
export const BRIDGE_CHANNEL = '__KOVRA_BRIDGE__';
export const FRAME_KEY_PLACEHOLDER = '__KOVRA_FRAME_KEY__';
export const RECEIVER_NAME = '__KOVRA_RECEIVE__';
export const NAVIGATION_HOOK = '__SHELL_NAVIGATE__';

// Commands of the interface channel (page to core).
export const CMD_CONNECT = 'interface|connect';
export const CMD_EVENT = 'interface|event';
export const CMD_NAVIGATE = 'interface|navigate';
export const CMD_ENVIRONMENT = 'interface|environment';
export const CMD_RENDERED = 'interface|rendered';
export const CMD_RESULT = 'interface|result';
export const CMD_RESYNC = 'interface|resync';

// Message types from the core to the page.
export const MSG_PATCH = 'patch';
export const MSG_HISTORY = 'history';
export const MSG_NAVIGATION_HOOK = 'navigationHook';
export const MSG_THEME = 'theme';
export const MSG_FOCUS = 'focus';
export const MSG_SCROLL_INTO_VIEW = 'scrollIntoView';
export const MSG_CLIPBOARD = 'clipboard';
export const MSG_DOWNLOAD = 'download';
export const MSG_PRINT = 'print';
export const MSG_LEAVE_PROMPT = 'leavePrompt';
export const MSG_OPEN_BLANK = 'openBlank';
export const MSG_EVENT = 'event';

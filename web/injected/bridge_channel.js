// The page's end of the bridge. The shell runs this at document start in the
// frames of the application's origin only, with the placeholder replaced by a
// key that no other frame can know; messages without the key are refused, so
// a foreign frame that finds the message handler still reaches nothing.
import {
  APP_ORIGIN,
  BRIDGE_CHANNEL,
  BRIDGE_HANDLER,
  FRAME_KEY_PLACEHOLDER,
} from '../src/protocol.js';

const handlers = window.webkit && window.webkit.messageHandlers;
const handler = handlers ? handlers[BRIDGE_HANDLER] : undefined;
// The shell injects by address; a sandboxed frame at one of our addresses
// still has an origin of its own, and gets no channel either.
if (handler && self.origin === APP_ORIGIN) {
  const key = FRAME_KEY_PLACEHOLDER;
  // Taken now, before any page script runs, so no later change reaches it.
  const post = handler.postMessage.bind(handler);
  Object.defineProperty(window, BRIDGE_CHANNEL, {
    value: Object.freeze((body) => post({ key, body: String(body) })),
    writable: false,
    configurable: false,
    enumerable: false,
  });
}

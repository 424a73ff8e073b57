// The page's side of the native bridge: one message handler with replies.
import { RECEIVER_NAME, MSG_EVENT } from './protocol.js';
import { invoke } from './invoke_only.js';

// invoke(cmd, args) resolves with the command's result and rejects with the shell's error text.
export { hasBridge, invoke } from './invoke_only.js';

const receivers = new Map();
const eventHandlers = new Map();
let nextHandlerId = 1;

// Subscribes to a native event ("deep-link://new-url"); returns the unsubscribe function.
export async function listen(event, callback) {
  const handlerId = nextHandlerId++;
  eventHandlers.set(handlerId, callback);
  const eventId = await invoke('plugin:event|listen', { event, handler: handlerId });
  return () => {
    eventHandlers.delete(handlerId);
    return invoke('plugin:event|unlisten', { event, eventId });
  };
}

export function onMessage(type, receive) {
  receivers.set(type, receive);
}

window[RECEIVER_NAME] = (text) => {
  let message;
  try {
    message = JSON.parse(text);
  } catch {
    return;
  }
  if (message.type === MSG_EVENT) {
    const callback = eventHandlers.get(message.handler);
    if (callback) callback({ event: message.event, payload: message.payload });
    return;
  }
  const receive = receivers.get(message.type);
  if (receive) receive(message);
};

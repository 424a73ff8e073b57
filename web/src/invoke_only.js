// The smallest bridge client, for scripts injected into every page.
import { BRIDGE_HANDLER } from './protocol.js';

function handler() {
  const handlers = window.webkit && window.webkit.messageHandlers;
  return handlers ? handlers[BRIDGE_HANDLER] : undefined;
}

export function hasBridge() {
  return handler() !== undefined;
}

export async function invoke(cmd, args = {}) {
  const channel = handler();
  if (!channel) throw new Error('no native bridge');
  const answer = await channel.postMessage(JSON.stringify({ cmd, args }));
  return answer === undefined || answer === '' ? null : JSON.parse(answer);
}

// The smallest bridge client, for scripts injected into every page.
import { BRIDGE_CHANNEL } from './protocol.js';

function channel() {
  const post = window[BRIDGE_CHANNEL];
  return typeof post === 'function' ? post : undefined;
}

export function hasBridge() {
  return channel() !== undefined;
}

export async function invoke(cmd, args = {}) {
  const post = channel();
  if (!post) throw new Error('no native bridge');
  const answer = await post(JSON.stringify({ cmd, args }));
  return answer === undefined || answer === '' ? null : JSON.parse(answer);
}

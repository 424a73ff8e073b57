// Opens links that target "_blank" with an http(s), mailto or tel address
// through the shell-open command. It sits on the body, so it runs before
// the window-level opener handler, which then sees the click as handled.
import { hasBridge, invoke } from '../src/invoke_only.js';

const PREFIXES = ['http://', 'https://', 'mailto:', 'tel:'];

function attach() {
  document.body.addEventListener('click', (event) => {
    if (!hasBridge() || event.defaultPrevented) return;
    const anchor = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!anchor || anchor.target !== '_blank') return;
    const address = anchor.href;
    if (!PREFIXES.some((prefix) => address.startsWith(prefix))) return;
    event.preventDefault();
    invoke('plugin:shell|open', { path: address }).catch(() => {});
  });
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', attach, { once: true });
} else {
  attach();
}

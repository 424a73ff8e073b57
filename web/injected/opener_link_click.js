// Opens external links with the desktop's default handler: a plain left
// click on an http(s), mailto or tel link that targets "_blank", or one made
// with Ctrl or Shift held. Clicks another handler already cancelled are left alone.
import { hasBridge, invoke } from '../src/invoke_only.js';

const SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];

window.addEventListener('click', (event) => {
  if (!hasBridge() || event.defaultPrevented || event.button !== 0) return;
  if (event.metaKey || event.altKey) return;
  const anchor = event.target instanceof Element ? event.target.closest('a[href]') : null;
  if (!anchor) return;
  let url;
  try {
    url = new URL(anchor.href);
  } catch {
    return;
  }
  if (!SCHEMES.includes(url.protocol)) return;
  if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
  event.preventDefault();
  invoke('plugin:opener|open_url', { url: anchor.href }).catch(() => {});
});

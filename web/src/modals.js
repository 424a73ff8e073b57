// Modal dialogs: focus moves in on opening, Tab stays inside the topmost one,
// Escape closes only the topmost, and focus returns where it was on closing.
import { ATTR_MODAL, ATTR_ON_CLOSE, ATTR_AUTOFOCUS } from './protocol.js';

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

const openOrder = new Map(); // modal element -> opening sequence
let sequence = 0;
const recentFocus = []; // the last five focused elements outside dialogs
const returnFocus = new Map(); // modal element -> element focused before it opened

export function rememberFocus(element) {
  if (!(element instanceof HTMLElement) || element.closest(`[${ATTR_MODAL}]`)) return;
  const index = recentFocus.indexOf(element);
  if (index >= 0) recentFocus.splice(index, 1);
  recentFocus.push(element);
  if (recentFocus.length > 5) recentFocus.shift();
}

function openModals() {
  return [...openOrder.keys()].sort((a, b) => openOrder.get(a) - openOrder.get(b));
}

function topmostModal() {
  const modals = openModals();
  return modals.length ? modals[modals.length - 1] : null;
}

function focusables(modal) {
  return [...modal.querySelectorAll(FOCUSABLE)].filter((el) => el.offsetParent !== null);
}

// Called after every patch: notices dialogs that opened or closed.
export function settleFocusAfterPatch(root) {
  const present = new Set(root.querySelectorAll(`[${ATTR_MODAL}]`));
  for (const modal of openModals()) {
    if (present.has(modal)) continue;
    openOrder.delete(modal);
    const previous = returnFocus.get(modal);
    returnFocus.delete(modal);
    const fallback = [...recentFocus].reverse().find((el) => el.isConnected);
    const target = previous && previous.isConnected ? previous : fallback;
    if (target && !topmostModal()) target.focus();
  }
  for (const modal of present) {
    if (openOrder.has(modal)) continue;
    openOrder.set(modal, ++sequence);
    returnFocus.set(modal, document.activeElement);
    const first = modal.querySelector(`[${ATTR_AUTOFOCUS}]`) || focusables(modal)[0] || modal;
    first.focus();
  }
}

// Keeps Tab inside the topmost dialog. Returns whether it handled the key.
export function trapTab(event) {
  const modal = topmostModal();
  if (!modal) return false;
  const items = focusables(modal);
  if (items.length === 0) {
    event.preventDefault();
    return true;
  }
  const first = items[0];
  const last = items[items.length - 1];
  if (event.shiftKey && (document.activeElement === first || !modal.contains(document.activeElement))) {
    event.preventDefault();
    last.focus();
    return true;
  }
  if (!event.shiftKey && (document.activeElement === last || !modal.contains(document.activeElement))) {
    event.preventDefault();
    first.focus();
    return true;
  }
  return false;
}

// The close action of the topmost dialog, or null when none is open.
export function closeTopmostModal() {
  const modal = topmostModal();
  return modal ? modal.getAttribute(ATTR_ON_CLOSE) : null;
}

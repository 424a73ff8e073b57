// Modal dialogs: focus moves in on opening, Tab stays inside the topmost one,
// Escape closes only the topmost, focus returns on closing, and the page
// behind does not scroll while one is open.
// ui/testing/page_focus.h mirrors this file for headless screen tests,
// function by function: change the two together.
import { ATTR_MODAL, ATTR_ON_CLOSE, ATTR_AUTOFOCUS, RECENT_FOCUS } from './protocol.js';

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';
export const MODAL_OPEN_CLASS = 'kovra-modal-open';

const openOrder = new Map(); // modal element -> opening sequence
let sequence = 0;
// Focused elements are remembered with their id: a morph may put a new element
// in the place of the old one, and the new one is "still present" too.
const recentFocus = []; // the last five focused elements outside dialogs, oldest first
const returnFocus = new Map(); // modal element -> the element focused before it opened

function remembered(element) {
  return { element, id: element.id || null };
}

function stillPresent(entry) {
  if (!entry) return null;
  if (entry.element.isConnected) return entry.element;
  return entry.id ? document.getElementById(entry.id) : null;
}

export function rememberFocus(element) {
  if (!(element instanceof HTMLElement) || element === document.body) return;
  if (element.closest(`[${ATTR_MODAL}]`)) return;
  const index = recentFocus.findIndex((entry) => entry.element === element);
  if (index >= 0) recentFocus.splice(index, 1);
  recentFocus.push(remembered(element));
  if (recentFocus.length > RECENT_FOCUS) recentFocus.shift();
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

// Where the focus goes when dialogs close: the element that had it before the
// last of them opened, else the most recent of the last five still present;
// while another dialog stays open, only an element inside it.
function focusAfterClosing(previous) {
  const topmost = topmostModal();
  const acceptable = (element) => element && (!topmost || topmost.contains(element));
  for (const entry of [previous, ...[...recentFocus].reverse()]) {
    const element = stillPresent(entry);
    if (acceptable(element)) return element;
  }
  return topmost ? focusables(topmost)[0] || topmost : null;
}

// Called after every patch: notices dialogs that opened or closed.
export function settleFocusAfterPatch(root) {
  const present = new Set(root.querySelectorAll(`[${ATTR_MODAL}]`));
  let closed = false;
  let previous = null;
  for (const modal of openModals()) {
    if (present.has(modal)) continue;
    openOrder.delete(modal);
    previous = returnFocus.get(modal) ?? null;
    returnFocus.delete(modal);
    closed = true;
  }
  if (closed) focusAfterClosing(previous)?.focus();
  for (const modal of present) {
    if (openOrder.has(modal)) continue;
    openOrder.set(modal, ++sequence);
    const active = document.activeElement;
    returnFocus.set(modal, active && active !== document.body ? remembered(active) : null);
    const first = modal.querySelector(`[${ATTR_AUTOFOCUS}]`) || focusables(modal)[0] || modal;
    first.focus();
  }
  // A patch that took the focused control away (replaced it, or disabled it
  // while it works) leaves the focus outside the topmost dialog: it waits on
  // the dialog itself and goes to the dialog's chosen control once there is one.
  const top = topmostModal();
  if (top) {
    const active = document.activeElement;
    const wanted = top.querySelector(`[${ATTR_AUTOFOCUS}]:not(:disabled)`);
    if (!top.contains(active)) (wanted || top).focus();
    else if (active === top && wanted) wanted.focus();
  }
  document.documentElement.classList.toggle(MODAL_OPEN_CLASS, openOrder.size > 0);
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

function canScroll(element, deltaY) {
  const overflow = getComputedStyle(element).overflowY;
  if ((overflow !== 'auto' && overflow !== 'scroll') || element.scrollHeight <= element.clientHeight) {
    return false;
  }
  return deltaY < 0
    ? element.scrollTop > 0
    : element.scrollTop + element.clientHeight < element.scrollHeight;
}

// While a dialog is open the wheel scrolls only what scrolls inside the topmost
// one; the page behind stays where it is.
export function containWheel(event) {
  const modal = topmostModal();
  if (!modal) return;
  if (event.target instanceof Element && modal.contains(event.target)) {
    for (let element = event.target; element && element !== modal.parentElement; element = element.parentElement) {
      if (canScroll(element, event.deltaY)) return;
    }
  }
  event.preventDefault();
}

// The page client. It holds no application logic: the window's interface
// core renders HTML regions, this client morphs them into the page, forwards
// the user's events, and carries out the few things only a page can do.
import { Idiomorph } from 'idiomorph';
import * as p from './protocol.js';
import { hasBridge, invoke, onMessage } from './bridge.js';
import {
  trapTab,
  closeTopmostModal,
  containWheel,
  rememberFocus,
  settleFocusAfterPatch,
} from './modals.js';
import { copyText, downloadFile } from './page_services.js';
import { printSheet } from './print_frame.js';
import { installDragReorder } from './drag_reorder.js';
import { keepingFocus, setChildren } from './child_order.js';
import { parseElement } from './parse_element.js';
import {
  applyWindowedRegion,
  copyWindowedSelection,
  elementById,
  redrawWindowedRows,
} from './windowed_rows.js';

const root = document.getElementById('app');
let firstPatchSeen = false;

function send(cmd, args) {
  return invoke(cmd, args).catch((error) => console.error('[page]', cmd, error));
}

function currentPath() {
  return window.location.pathname + window.location.search;
}

function prefersDark() {
  return window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)').matches : null;
}

// Morphing -----------------------------------------------------------------

function isRegionElement(node) {
  return node.nodeType === Node.ELEMENT_NODE && node.hasAttribute(p.ATTR_REGION);
}

function holdsTypedText(element) {
  return (
    element instanceof HTMLInputElement ||
    element instanceof HTMLTextAreaElement ||
    element instanceof HTMLSelectElement ||
    element.isContentEditable
  );
}

const morphOptions = {
  morphStyle: 'outerHTML',
  ignoreActiveValue: true,
  callbacks: {
    // A field rendered without a value (a password, the palette's query)
    // keeps what the user typed in it.
    beforeAttributeUpdated(attribute, element, mutation) {
      if (attribute === 'value' && mutation === 'remove' && element instanceof HTMLInputElement) {
        return false;
      }
      return true;
    },
    // The morph leaves the children of the focused element alone, which keeps
    // what is typed in a field but would leave a focused button's label or a
    // focused row's text stale: those are morphed here.
    afterNodeMorphed(oldNode, newNode) {
      if (oldNode !== document.activeElement || oldNode === document.body) return;
      if (!(oldNode instanceof Element) || holdsTypedText(oldNode)) return;
      Idiomorph.morph(oldNode, [...newNode.childNodes], { ...morphOptions, morphStyle: 'innerHTML' });
    },
    beforeNodeMorphed(oldNode, newNode) {
      if (oldNode.nodeType !== Node.ELEMENT_NODE) return true;
      // Subtrees the page owns are left alone.
      if (oldNode.hasAttribute(p.ATTR_CLIENT_OWNED)) return false;
      // A nested region arrives in its own patch; its parent only places it.
      if (isRegionElement(oldNode) && isRegionElement(newNode) && oldNode !== morphTarget) return false;
      return true;
    },
  },
};
let morphTarget = null;

// Runs `work` with `target` as the region being morphed, and returns its result.
function morphingRegion(target, work) {
  morphTarget = target;
  try {
    return work();
  } finally {
    morphTarget = null;
  }
}

// A re-sorted list costs the morph a forward search for every row out of
// place; moving the rows that keep their id into their new order first leaves
// it a walk in step (a 1,000-row table re-sorts in a fraction of the time).
function putKeyedChildrenInOrder(target, next) {
  const existing = new Map();
  for (const child of target.children) if (child.id) existing.set(child.id, child);
  if (existing.size < 2) return;
  keepingFocus(() => {
    let previous = null;
    for (const child of next.children) {
      const current = child.id ? existing.get(child.id) : null;
      if (!current) continue;
      const place = previous ? previous.nextElementSibling : target.firstElementChild;
      if (current !== place) target.insertBefore(current, place);
      previous = current;
    }
  });
}

// A keyed list's update: its children in their new order, with the HTML of
// those that are new or changed. The elements the page has are moved, not
// rebuilt. Returns false when the page lacks one it should have.
function applyKeyedRegion(target, { prefix, order, children }) {
  const existing = new Map();
  for (const child of target.children) if (child.id) existing.set(child.id, child);
  const nodes = [];
  const complete = morphingRegion(target, () => {
    for (const key of order) {
      const id = prefix + key;
      const current = existing.get(id);
      const html = children[id];
      if (html === undefined) {
        if (!current) return false;
        nodes.push(current);
        continue;
      }
      const next = parseElement(html);
      if (!next) return false;
      if (current) Idiomorph.morph(current, next, morphOptions);
      nodes.push(current || next);
    }
    return true;
  });
  if (!complete) return false;
  setChildren(target, nodes);
  return true;
}

function applyRegion(region) {
  const { id, html, order, prefix, children } = region;
  const target = document.getElementById(id);
  if (target && target.hasAttribute(p.ATTR_WINDOWED)) {
    const complete = morphingRegion(target, () => applyWindowedRegion(target, region, morphOptions));
    if (!complete) send(p.CMD_RESYNC, { regions: [id] });
    return;
  }
  if (target && order) {
    // A page that lost track of the list asks for all of it.
    if (!applyKeyedRegion(target, { prefix, order, children })) send(p.CMD_RESYNC, { regions: [id] });
    return;
  }
  if (!target) {
    // The first patch brings the root region; any other region lands in the
    // slot its parent placed earlier in the same patch.
    if (!root.firstElementChild) root.innerHTML = html;
    return;
  }
  const next = parseElement(html);
  if (!next) return;
  putKeyedChildrenInOrder(target, next);
  morphingRegion(target, () => Idiomorph.morph(target, next, morphOptions));
}

onMessage(p.MSG_PATCH, ({ regions }) => {
  for (const region of regions) applyRegion(region);
  // A slot still empty lost its content (its parent was rebuilt): ask for it again.
  const lost = [...root.querySelectorAll(`[${p.ATTR_REGION}="${p.REGION_SLOT}"]`)].map((el) => el.id);
  if (lost.length) send(p.CMD_RESYNC, { regions: lost });
  settleFocusAfterPatch(root);
  if (!firstPatchSeen) {
    firstPatchSeen = true;
    // Report once the first frame with content has been painted.
    requestAnimationFrame(() => requestAnimationFrame(() => send(p.CMD_RENDERED, {})));
  }
});

// Events -------------------------------------------------------------------

function closestWith(target, attribute) {
  return target instanceof Element ? target.closest(`[${attribute}]`) : null;
}

function argsOf(element) {
  const text = element.getAttribute(p.ATTR_ARGS);
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function forward(element, attribute, event, extra = {}) {
  const action = element.getAttribute(attribute);
  const target = event.target instanceof Element ? event.target : element;
  send(p.CMD_EVENT, {
    action,
    args: argsOf(element),
    targetId: element.id || null,
    value: 'value' in target ? String(target.value) : null,
    checked: 'checked' in target ? Boolean(target.checked) : null,
    key: event.key ?? null,
    modifiers: {
      ctrl: Boolean(event.ctrlKey),
      meta: Boolean(event.metaKey),
      shift: Boolean(event.shiftKey),
      alt: Boolean(event.altKey),
    },
    ...extra,
  });
}

// A text field's clear button: the field is emptied as if typed, and the
// focus stays in it (the press never takes it).
function clearField(button) {
  const field = document.getElementById(button.getAttribute(p.ATTR_CLEARS));
  if (!field) return;
  field.value = '';
  field.focus();
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

document.addEventListener('mousedown', (event) => {
  if (closestWith(event.target, p.ATTR_CLEARS)) event.preventDefault();
});

document.addEventListener('click', (event) => {
  const clears = closestWith(event.target, p.ATTR_CLEARS);
  if (clears) {
    clearField(clears);
    return;
  }
  const element = closestWith(event.target, p.ATTR_ON_CLICK);
  if (!element || element.disabled || element.getAttribute('aria-disabled') === 'true') return;
  if (element.tagName === 'A') event.preventDefault();
  forward(element, p.ATTR_ON_CLICK, event);
});

// A field whose text another element shows (a card's title) writes it there
// in the keystroke's own frame; the interface's patch then finds it in place.
function echoTypedText(field) {
  if (!(field instanceof HTMLInputElement)) return;
  const shownId = field.getAttribute(p.ATTR_ECHOED_IN);
  const shown = shownId && document.getElementById(shownId);
  if (!shown) return;
  const text = field.value === '' ? (field.getAttribute(p.ATTR_ECHO_WHEN_EMPTY) ?? '') : field.value;
  if (shown.textContent !== text) shown.textContent = text;
}

document.addEventListener('input', (event) => echoTypedText(event.target));

for (const [type, attribute] of [
  ['input', p.ATTR_ON_INPUT],
  ['change', p.ATTR_ON_CHANGE],
]) {
  document.addEventListener(type, (event) => {
    const element = closestWith(event.target, attribute);
    if (element) forward(element, attribute, event);
  });
}

document.addEventListener('submit', (event) => {
  const element = closestWith(event.target, p.ATTR_ON_SUBMIT);
  if (!element) return;
  event.preventDefault();
  const fields = {};
  for (const [name, value] of new FormData(element)) fields[name] = String(value);
  forward(element, p.ATTR_ON_SUBMIT, event, { fields });
});

// Whether a key-down is one the element asked for (its data-keys filter);
// without a filter every key-down is.
function keyWanted(element, event, editable) {
  const filter = element.getAttribute(p.ATTR_KEYS);
  if (filter === null) return true;
  let entries;
  try {
    entries = JSON.parse(filter);
  } catch {
    return false;
  }
  return entries.some(
    (entry) =>
      entry.key === event.key &&
      (!entry.modifier || Boolean(event[`${entry.modifier}Key`]) === Boolean(entry.held)) &&
      (!entry.shift || event.shiftKey) &&
      !(editable && entry.inTextFields === false),
  );
}

function forwardKeydown(element, attribute, event, editable) {
  if (!keyWanted(element, event, editable)) return false;
  if (element.hasAttribute(p.ATTR_KEYS)) event.preventDefault();
  forward(element, attribute, event, { editable });
  return true;
}

document.addEventListener('keydown', (event) => {
  if (event.key === 'Tab' && trapTab(event)) return;
  const editable =
    event.target instanceof Element &&
    event.target.matches('input, textarea, select, [contenteditable=""], [contenteditable="true"]');
  // The focused element's own handler first; the window's registrations
  // (shortcuts) see every key-down as well, each with its own filter.
  const own = closestWith(event.target, p.ATTR_ON_KEYDOWN);
  if (own) forwardKeydown(own, p.ATTR_ON_KEYDOWN, event, editable);
  for (const element of document.querySelectorAll(`[${p.ATTR_ON_WINDOW_KEYDOWN}]`)) {
    forwardKeydown(element, p.ATTR_ON_WINDOW_KEYDOWN, event, editable);
  }
  // Rows, cards and the like act on Enter and Space as buttons do.
  const target = event.target;
  if (
    (event.key === 'Enter' || event.key === ' ') &&
    !event.defaultPrevented &&
    target instanceof HTMLElement &&
    target.hasAttribute(p.ATTR_KEY_ACTIVATE)
  ) {
    event.preventDefault();
    target.click();
    return;
  }
  if (event.key === 'Escape' && !event.defaultPrevented) {
    const action = closeTopmostModal();
    if (action) {
      event.preventDefault();
      send(p.CMD_EVENT, { action, args: null, key: 'Escape' });
    }
  }
});

document.addEventListener('focusin', (event) => {
  rememberFocus(event.target);
  redrawWindowedRows();
});
document.addEventListener('scroll', redrawWindowedRows, { capture: true, passive: true });
window.addEventListener('resize', redrawWindowedRows);
document.addEventListener('copy', copyWindowedSelection);
installDragReorder(send);

// A long list asks for more when scrolled near its end, once per length.
const scrollEndSent = new WeakMap();
document.addEventListener(
  'scroll',
  (event) => {
    const element = event.target;
    if (!(element instanceof Element) || !element.hasAttribute(p.ATTR_ON_SCROLL_END)) return;
    if (element.scrollTop + element.clientHeight < element.scrollHeight - 200) return;
    if (scrollEndSent.get(element) === element.scrollHeight) return;
    scrollEndSent.set(element, element.scrollHeight);
    forward(element, p.ATTR_ON_SCROLL_END, event);
  },
  true,
);

// The entry under the pointer: sent once each time the pointer enters it.
let pointerOver = null;
document.addEventListener('mouseover', (event) => {
  const element = closestWith(event.target, p.ATTR_ON_POINTER_ENTER);
  if (element === pointerOver) return;
  pointerOver = element;
  if (element) forward(element, p.ATTR_ON_POINTER_ENTER, event);
});
document.addEventListener('wheel', containWheel, { passive: false });

// History, hook and environment ----------------------------------------------

onMessage(p.MSG_HISTORY, ({ mode, path }) => {
  if (mode === 'push') window.history.pushState(null, '', path);
  else if (mode === 'replace') window.history.replaceState(null, '', path);
  else if (mode === 'back') window.history.back();
});

window.addEventListener('popstate', () => send(p.CMD_NAVIGATE, { path: currentPath(), mode: 'pop' }));

onMessage(p.MSG_NAVIGATION_HOOK, ({ installed }) => {
  if (installed) {
    window[p.NAVIGATION_HOOK] = (path) => {
      send(p.CMD_NAVIGATE, { path: String(path), mode: 'push' });
    };
  } else {
    delete window[p.NAVIGATION_HOOK];
  }
});

onMessage(p.MSG_THEME, ({ dark }) => {
  document.documentElement.classList.toggle('dark', Boolean(dark));
});

onMessage(p.MSG_OPEN_BLANK, ({ url }) => {
  window.open(String(url), '_blank', 'noopener,noreferrer');
});

onMessage(p.MSG_FOCUS, ({ id }) => elementById(id)?.focus());
onMessage(p.MSG_SCROLL_INTO_VIEW, ({ id }) => elementById(id)?.scrollIntoView({ block: 'nearest' }));

let leavePrompt = false;
onMessage(p.MSG_LEAVE_PROMPT, ({ enabled }) => {
  leavePrompt = Boolean(enabled);
});
window.addEventListener('beforeunload', (event) => {
  if (leavePrompt) event.preventDefault();
});

onMessage(p.MSG_CLIPBOARD, async ({ request, text }) => {
  const ok = await copyText(text);
  send(p.CMD_RESULT, { request, ok });
});
onMessage(p.MSG_DOWNLOAD, ({ name, mime, base64 }) => downloadFile(name, mime, base64));
onMessage(p.MSG_PRINT, ({ html }) => printSheet(html));

function reportEnvironment() {
  send(p.CMD_ENVIRONMENT, {
    online: navigator.onLine,
    dark: prefersDark(),
    visible: document.visibilityState === 'visible',
  });
}
window.addEventListener('online', reportEnvironment);
window.addEventListener('offline', reportEnvironment);
document.addEventListener('visibilitychange', reportEnvironment);
window.matchMedia?.('(prefers-color-scheme: dark)').addEventListener('change', reportEnvironment);

// Start ----------------------------------------------------------------------

if (hasBridge()) {
  send(p.CMD_CONNECT, {
    path: currentPath(),
    online: navigator.onLine,
    dark: prefersDark(),
    visible: document.visibilityState === 'visible',
  });
}

// Drag to reorder. An item carries data-drag-action (the handler a drop is
// sent to), data-drag-group (items reorder only among their own group) and
// data-drag-key (its identity); a drag starts on an element inside it marked
// data-drag-handle. Dropping onto another item of the same group sends the
// item's action with { from, to } (the two keys); the core reorders and
// renders. Nothing moves on the page until the core's patch arrives.
import * as p from './protocol.js';

const ITEM = '[data-drag-key]';
const HANDLE = '[data-drag-handle]';
const DRAGGING = 'is-dragging';
const DROP_TARGET = 'is-drop-target';
// A press becomes a drag once the pointer has moved this far (px).
const THRESHOLD = 4;

function itemAt(x, y, group) {
  const element = document.elementFromPoint(x, y);
  const item = element instanceof Element ? element.closest(ITEM) : null;
  return item && item.dataset.dragGroup === group ? item : null;
}

export function installDragReorder(send) {
  let drag = null;

  function end(drop) {
    if (!drag) return;
    const { item, over, moved } = drag;
    drag = null;
    item.classList.remove(DRAGGING);
    if (over) over.classList.remove(DROP_TARGET);
    if (!drop || !moved || !over || over === item) return;
    send(p.CMD_EVENT, {
      action: item.dataset.dragAction,
      args: { from: item.dataset.dragKey, to: over.dataset.dragKey },
      targetId: item.id || null,
    });
  }

  document.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const handle = event.target.closest(HANDLE);
    const item = handle ? handle.closest(ITEM) : null;
    if (!item || !item.dataset.dragAction) return;
    // Keeps the press from selecting text or starting the browser's own drag.
    event.preventDefault();
    drag = {
      item,
      group: item.dataset.dragGroup,
      pointerId: event.pointerId,
      x: event.clientX,
      y: event.clientY,
      moved: false,
      over: null,
    };
  });

  document.addEventListener('pointermove', (event) => {
    if (!drag || event.pointerId !== drag.pointerId) return;
    if (!drag.moved) {
      if (Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < THRESHOLD) return;
      drag.moved = true;
      drag.item.classList.add(DRAGGING);
    }
    // A patch may have replaced the item while it was dragged.
    if (!drag.item.isConnected) {
      end(false);
      return;
    }
    const over = itemAt(event.clientX, event.clientY, drag.group);
    if (over === drag.over) return;
    if (drag.over) drag.over.classList.remove(DROP_TARGET);
    if (over && over !== drag.item) over.classList.add(DROP_TARGET);
    drag.over = over;
  });

  document.addEventListener('pointerup', (event) => {
    if (drag && event.pointerId === drag.pointerId) end(true);
  });
  document.addEventListener('pointercancel', (event) => {
    if (drag && event.pointerId === drag.pointerId) end(false);
  });
  document.addEventListener(
    'keydown',
    (event) => {
      if (drag && event.key === 'Escape') {
        event.preventDefault();
        end(false);
      }
    },
    true,
  );
}

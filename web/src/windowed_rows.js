// A long table body keeps every row the core sent, but only the rows near
// the viewport are in the document; spacer rows stand for the others at
// their height. Re-sorting or scrolling 10,000 rows then costs the engine the
// style and layout of a screenful, not of every row. The focused row and its
// neighbours always stay in, so Tab walks the rows as before, and a copy that
// spans rows left out copies them too.
import { Idiomorph } from 'idiomorph';
import { setChildren } from './child_order.js';
import { parseElement } from './parse_element.js';

// Up to this many rows are all in the document: about what windowing would
// draw anyway (a screenful and one more above and below).
const ALL_ROWS_UP_TO = 40;
// Rows drawn beyond each edge of the viewport, in viewport heights; a scroll
// that stays within half of it draws nothing.
const OVERSCAN = 1;
const FALLBACK_ROW_HEIGHT = 40;

const states = new WeakMap();
const live = new Set();

function copyAttributes(target, source) {
  for (const { name } of [...target.attributes]) {
    if (!source.hasAttribute(name)) target.removeAttribute(name);
  }
  for (const { name, value } of source.attributes) {
    if (target.getAttribute(name) !== value) target.setAttribute(name, value);
  }
}

function isSpacer(node) {
  return node instanceof HTMLElement && node.classList.contains('table__spacer');
}

class WindowedRows {
  constructor(body) {
    this.body = body;
    this.rows = [];
    this.byId = new Map();
    this.byKey = null; // { prefix, rows: id without the prefix -> row }, made when needed
    // Measured heights by row element: a re-sort keeps the elements, and
    // reading an element's id for each of many rows costs more than the sum.
    this.heights = new Map();
    this.measuredTotal = 0;
    this.drawn = { first: 0, last: 0 };
    this.drawnFocused = -1; // the focused row drawn with its neighbours, wherever it is
    this.spacers = [];
  }

  averageHeight() {
    return this.heights.size ? this.measuredTotal / this.heights.size : FALLBACK_ROW_HEIGHT;
  }

  heightOf(row, average) {
    return this.heights.get(row) ?? average;
  }

  columnCount() {
    const table = this.body.closest('table');
    const header = table?.tHead?.rows[0];
    return header ? header.cells.length : 1;
  }

  // Takes the rows `next` holds, keeping the elements of those that stay:
  // a drawn one is morphed in place, a row out of the document is replaced.
  replaceRows(nextRows, morphOptions) {
    const rows = [];
    for (const next of nextRows) {
      const current = next.id ? this.byId.get(next.id) : null;
      if (current && current.isConnected) {
        Idiomorph.morph(current, next, morphOptions);
        rows.push(current);
      } else {
        rows.push(next);
      }
    }
    this.setRows(rows);
  }

  // A keyed update: the rows in their new order, with the HTML of those that
  // are new or changed. Returns false when a row it should have is missing.
  applyKeyed({ prefix, order, children }, morphOptions) {
    const rows = new Array(order.length);
    const anyChanged = Object.keys(children).length > 0;
    const byKey = this.keyIndex(prefix);
    let kept = 0;
    for (let i = 0; i < order.length; ++i) {
      const current = byKey.get(order[i]);
      const html = anyChanged ? children[prefix + order[i]] : undefined;
      if (html === undefined) {
        if (!current) return false;
        rows[i] = current;
        ++kept;
        continue;
      }
      const next = parseElement(html);
      if (!next) return false;
      if (current && current.isConnected) {
        Idiomorph.morph(current, next, morphOptions);
        rows[i] = current;
      } else {
        rows[i] = next;
      }
    }
    // A re-sort keeps every element: the index by id still holds.
    if (kept === rows.length && rows.length === this.rows.length) {
      this.rows = rows;
      this.draw(true);
    } else {
      this.setRows(rows);
    }
    return true;
  }

  // The rows by id without `prefix`: an update names them so, and joining
  // the prefix back on for each of many rows costs more than keeping this.
  keyIndex(prefix) {
    if (this.byKey?.prefix !== prefix) {
      const rows = new Map();
      for (const [id, row] of this.byId) {
        if (id.startsWith(prefix)) rows.set(id.slice(prefix.length), row);
      }
      this.byKey = { prefix, rows };
    }
    return this.byKey.rows;
  }

  setRows(rows) {
    this.rows = rows;
    this.byKey = null;
    this.byId = new Map();
    for (const row of rows) if (row.id) this.byId.set(row.id, row);
    for (const row of this.heights.keys()) {
      if (this.byId.get(row.id) !== row) this.forgetHeight(row);
    }
    this.draw(true);
  }

  forgetHeight(row) {
    this.measuredTotal -= this.heights.get(row);
    this.heights.delete(row);
  }

  focusedIndex() {
    const active = document.activeElement;
    if (!active || !this.body.contains(active)) return -1;
    const row = active.closest('tr');
    return row && row.parentNode === this.body ? this.rows.indexOf(row) : -1;
  }

  // The rows that cover the viewport and `margin` viewport heights beyond it.
  rangeAround(margin) {
    const count = this.rows.length;
    if (count <= ALL_ROWS_UP_TO) return { first: 0, last: count };
    const viewport = window.innerHeight || document.documentElement.clientHeight;
    const top = -this.body.getBoundingClientRect().top - margin * viewport;
    const bottom = top + (1 + 2 * margin) * viewport;
    const average = this.averageHeight();
    let offset = 0;
    let first = count;
    let last = count;
    for (let i = 0; i < count; ++i) {
      const height = this.heightOf(this.rows[i], average);
      if (first === count && offset + height > top) first = i;
      offset += height;
      if (offset >= bottom) {
        last = i + 1;
        break;
      }
    }
    if (first > last) first = last;
    return { first, last };
  }

  // Puts the rows near the viewport (and the focused row with its
  // neighbours) in the document; `always` redraws even when the rows drawn
  // still cover the viewport.
  draw(always = false) {
    if (!this.body.isConnected) return;
    const needed = this.rangeAround(OVERSCAN / 2);
    const focused = this.focusedIndex();
    const covered =
      needed.first >= this.drawn.first &&
      needed.last <= this.drawn.last &&
      (focused < 0 ||
        focused === this.drawnFocused ||
        (focused > this.drawn.first && focused + 1 < this.drawn.last) ||
        this.drawn.last - this.drawn.first === this.rows.length);
    if (!always && covered) return;
    const range = this.rangeAround(OVERSCAN);
    const shown = new Set();
    for (let i = range.first; i < range.last; ++i) shown.add(i);
    if (focused >= 0) {
      for (const i of [focused - 1, focused, focused + 1]) {
        if (i >= 0 && i < this.rows.length) shown.add(i);
      }
    }
    this.drawn = range;
    this.drawnFocused = focused;
    this.place([...shown].sort((a, b) => a - b));
  }

  // Makes the body hold the rows at `indices`, a spacer standing for each
  // run of rows between them.
  place(indices) {
    const nodes = [];
    const gaps = [];
    let next = 0;
    const gap = (from, to) => {
      if (from >= to) return;
      const spacer = this.spacer(gaps.length);
      gaps.push({ spacer, from, to });
      nodes.push(spacer);
    };
    for (const index of indices) {
      gap(next, index);
      const row = this.rows[index];
      row.setAttribute('aria-rowindex', String(index + 2));
      nodes.push(row);
      next = index + 1;
    }
    gap(next, this.rows.length);
    this.sizeSpacers(gaps);

    setChildren(this.body, nodes);
    if (gaps.length && this.measure(indices)) this.sizeSpacers(gaps);
  }

  // Gives each spacer the height of the rows it stands for: those measured
  // at their height, the others at the average.
  sizeSpacers(gaps) {
    const average = this.averageHeight();
    for (const { spacer, from, to } of gaps) {
      let height = 0;
      for (let i = from; i < to; ++i) height += this.heightOf(this.rows[i], average);
      const css = `${Math.round(height)}px`;
      if (spacer.style.height !== css) spacer.style.height = css;
      spacer.dataset.from = String(from);
      spacer.dataset.to = String(to);
    }
  }

  spacer(index) {
    let row = this.spacers[index];
    if (!row) {
      row = document.createElement('tr');
      row.className = 'table__spacer';
      row.setAttribute('aria-hidden', 'true');
      row.append(document.createElement('td'));
      this.spacers[index] = row;
    }
    const cell = row.firstElementChild;
    const columns = String(this.columnCount());
    if (cell.getAttribute('colspan') !== columns) cell.setAttribute('colspan', columns);
    return row;
  }

  // Records the drawn rows' heights; returns whether any changed.
  measure(indices) {
    let changed = false;
    for (const index of indices) {
      const row = this.rows[index];
      const height = row.getBoundingClientRect().height;
      if (!(height > 0)) continue;
      const known = this.heights.get(row);
      if (known === height) continue;
      if (known !== undefined) this.measuredTotal -= known;
      this.heights.set(row, height);
      this.measuredTotal += height;
      changed = true;
    }
    return changed;
  }

  // Puts the row with `id` in the document, if this body holds it.
  reveal(id) {
    const row = this.byId.get(id);
    if (!row) return null;
    if (!row.isConnected) {
      const index = this.rows.indexOf(row);
      const shown = [];
      for (let i = this.drawn.first; i < this.drawn.last; ++i) shown.push(i);
      if (!shown.includes(index)) shown.push(index);
      this.place(shown.sort((a, b) => a - b));
    }
    return row;
  }

  // The text of the rows from `first` to `last`: cells apart by tabs, rows by line breaks.
  rowsText(first, last) {
    const lines = [];
    for (let i = first; i <= last; ++i) {
      const cells = [...this.rows[i].children].map((cell) =>
        cell.textContent.replace(/\s+/g, ' ').trim(),
      );
      lines.push(cells.join('\t'));
    }
    return lines.join('\n');
  }

  // The index of the row a selection boundary falls in or next to (`after`
  // picks the row after a boundary between rows).
  indexAt(container, offset, after) {
    let node = container;
    if (node === this.body) {
      const child = this.body.childNodes[after ? offset : offset - 1];
      node = child ?? null;
      if (!node) return after ? this.rows.length - 1 : 0;
    }
    while (node && node.parentNode !== this.body) node = node.parentNode;
    if (!node) return after ? 0 : this.rows.length - 1;
    if (isSpacer(node)) {
      return after ? Number(node.dataset.from) : Number(node.dataset.to) - 1;
    }
    return this.rows.indexOf(node);
  }

  // The selection's text with every row it spans, drawn or not; null when
  // it spans no row left out of the document.
  selectionText(range) {
    if (!this.spacers.some((spacer) => spacer.isConnected && range.intersectsNode(spacer))) {
      return null;
    }
    const starts = range.comparePoint(this.body, 0) >= 0 ? null : range.startContainer;
    const ends = range.comparePoint(this.body, this.body.childNodes.length) <= 0 ? null : range.endContainer;
    const first = starts ? this.indexAt(range.startContainer, range.startOffset, true) : 0;
    const last = ends ? this.indexAt(range.endContainer, range.endOffset, false) : this.rows.length - 1;
    const parts = [];
    if (!starts) {
      const before = document.createRange();
      before.setStart(range.startContainer, range.startOffset);
      before.setEndBefore(this.body);
      parts.push(before.toString());
    }
    parts.push(this.rowsText(first, last));
    if (!ends) {
      const after = document.createRange();
      after.setStartAfter(this.body);
      after.setEnd(range.endContainer, range.endOffset);
      parts.push(after.toString());
    }
    return parts.filter((part) => part.trim() !== '').join('\n');
  }
}

function stateOf(body) {
  let state = states.get(body);
  if (!state) {
    state = new WindowedRows(body);
    states.set(body, state);
    // Rows the body already holds (the first patch's, or a morph's) are its rows.
    state.rows = [...body.children].filter((row) => !isSpacer(row));
    for (const row of state.rows) if (row.id) state.byId.set(row.id, row);
  }
  live.add(state);
  return state;
}

// A windowed body's patch: its whole HTML, or a keyed update. Returns false
// when the page lacks a row the update needs.
export function applyWindowedRegion(target, region, morphOptions) {
  const state = stateOf(target);
  if (region.order) return state.applyKeyed(region, morphOptions);
  const next = parseElement(region.html);
  if (!next) return true;
  copyAttributes(target, next);
  state.replaceRows([...next.children], morphOptions);
  return true;
}

function liveStates() {
  for (const state of live) if (!state.body.isConnected) live.delete(state);
  return live;
}

// Redraws the rows near the viewport after a scroll, a resize or a focus move.
export function redrawWindowedRows() {
  for (const state of liveStates()) state.draw();
}

// The element with `id`, put in the document first if a windowed body left it out.
export function elementById(id) {
  const element = document.getElementById(id);
  if (element) return element;
  for (const state of liveStates()) {
    const row = state.reveal(id);
    if (row) return row;
  }
  return null;
}

// A copy whose selection spans rows left out of the document copies them too.
export function copyWindowedSelection(event) {
  const selection = document.getSelection();
  if (!selection || selection.rangeCount === 0 || !event.clipboardData) return;
  const range = selection.getRangeAt(0);
  for (const state of liveStates()) {
    const text = state.selectionText(range);
    if (text === null) continue;
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
    return;
  }
}

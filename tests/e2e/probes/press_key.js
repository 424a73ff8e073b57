// A key press on the focused element, as the keyboard would send it, with
// the modifiers named in `modifiers` ({ ctrlKey: true } and the like) held.
(key, modifiers) =>
  (document.activeElement || document.body).dispatchEvent(
    new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...(modifiers || {}) }),
  )

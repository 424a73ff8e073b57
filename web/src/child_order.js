// Rearranging children: the page moves the elements it has rather than
// rebuilding them, and a move must not cost the user the focus.

// Runs `move`; if moving an element took the focus from it, gives it back.
export function keepingFocus(move) {
  const active = document.activeElement;
  move();
  if (active && active !== document.activeElement && active.isConnected) {
    active.focus({ preventScroll: true });
  }
}

// Makes `nodes` the element children of `parent`, in that order, moving only
// those out of place and removing the rest.
export function setChildren(parent, nodes) {
  keepingFocus(() => {
    let place = parent.firstElementChild;
    for (const node of nodes) {
      if (node === place) place = place.nextElementSibling;
      else parent.insertBefore(node, place);
    }
    while (place) {
      const gone = place;
      place = place.nextElementSibling;
      gone.remove();
    }
  });
}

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
// those out of place and removing the rest. The rest go first: a child about
// to be removed would otherwise count as in the way, and every child after it
// would be moved, which costs the engine as much as building it anew.
export function setChildren(parent, nodes) {
  keepingFocus(() => {
    const staying = new Set(nodes);
    for (let child = parent.firstElementChild; child; ) {
      const next = child.nextElementSibling;
      if (!staying.has(child)) child.remove();
      child = next;
    }
    let place = parent.firstElementChild;
    for (const node of nodes) {
      if (node === place) place = place.nextElementSibling;
      else parent.insertBefore(node, place);
    }
  });
}

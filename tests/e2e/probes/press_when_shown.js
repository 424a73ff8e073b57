// Presses the element `id` with the mouse (press, then click) as soon as it is
// on screen, waiting for it from frame to frame.
(id) => {
  (function press() {
    const element = document.getElementById(id);
    if (!element) return requestAnimationFrame(press);
    element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    element.click();
  })();
}

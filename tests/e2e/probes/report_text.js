// Reports through the hidden #probe field the text of the element `id` and
// whether it has the focus.
(id) => {
  const element = document.getElementById(id);
  const probe = document.getElementById('probe');
  probe.value = JSON.stringify({
    text: element.textContent.trim(),
    focused: document.activeElement === element,
  });
  probe.dispatchEvent(new Event('input', { bubbles: true }));
}

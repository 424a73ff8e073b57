// Sets the text field `id` to `value` as typing would and reports through the
// hidden #probe field, in the same turn (before any patch can come back), the
// text of the element `shownId`.
(id, value, shownId) => {
  const field = document.getElementById(id);
  field.value = value;
  field.dispatchEvent(new Event('input', { bubbles: true }));
  const probe = document.getElementById('probe');
  probe.value = JSON.stringify({ shown: document.getElementById(shownId).textContent });
  probe.dispatchEvent(new Event('input', { bubbles: true }));
}

// Sets the text field `id` to `value` as typing would, first giving it the
// focus when `focus` is set.
(id, value, focus) => {
  const field = document.getElementById(id);
  if (focus) field.focus();
  field.value = value;
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

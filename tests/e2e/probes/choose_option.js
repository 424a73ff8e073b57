// Chooses `value` in the select `id` as a person would: the value changes,
// then input and change fire.
(id, value) => {
  const select = document.getElementById(id);
  select.value = value;
  select.dispatchEvent(new Event('input', { bubbles: true }));
  select.dispatchEvent(new Event('change', { bubbles: true }));
}

// Clicks the element `id`, first giving it the focus when `focus` is set.
(id, focus) => {
  const element = document.getElementById(id);
  if (focus) element.focus();
  element.click();
}

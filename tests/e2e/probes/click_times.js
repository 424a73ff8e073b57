// Clicks the element `id` `times` times in a row, as fast as a script can.
(id, times) => {
  for (let i = 0; i < times; ++i) document.getElementById(id).click();
}

// Selects everything in the element `id`, copies it as the page's Copy
// would, and reports through the hidden #probe field the text copied.
(id) => {
  const range = document.createRange();
  range.selectNodeContents(document.getElementById(id));
  const selection = document.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  const clipboardData = new DataTransfer();
  const copy = new ClipboardEvent('copy', { clipboardData, bubbles: true, cancelable: true });
  const handled = !document.dispatchEvent(copy);
  const probe = document.getElementById('probe');
  probe.value = JSON.stringify({ handled, text: clipboardData.getData('text/plain') });
  probe.dispatchEvent(new Event('input', { bubbles: true }));
}

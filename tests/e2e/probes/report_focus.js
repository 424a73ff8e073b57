// Reports through the hidden #probe field what has the focus and whether the
// page behind the dialogs is held still.
() => {
  const probe = document.getElementById('probe');
  probe.value = JSON.stringify({
    focus: document.activeElement ? document.activeElement.id : '',
    held: document.documentElement.classList.contains('kovra-modal-open'),
  });
  probe.dispatchEvent(new Event('input', { bubbles: true }));
}

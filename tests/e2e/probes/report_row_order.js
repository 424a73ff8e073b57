// Reports through the hidden #probe field the ids of the rows of the table
// body `bodyId`, in their order on screen.
(bodyId) => {
  const order = [...document.querySelectorAll(`#${bodyId} tr`)].map((row) => row.id).join(',');
  const probe = document.getElementById('probe');
  probe.value = JSON.stringify({ order });
  probe.dispatchEvent(new Event('input', { bubbles: true }));
}

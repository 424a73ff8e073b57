// Reports through the hidden #probe field what the table `tableId` holds in
// the document: the ids of its drawn rows in order, how many spacer rows
// stand for the others, its height and row count, the first drawn row's
// index and height, and what has the focus.
(tableId) => {
  const table = document.getElementById(tableId);
  const rows = [...table.tBodies[0].rows];
  const drawn = rows.filter((row) => !row.classList.contains('table__spacer'));
  const probe = document.getElementById('probe');
  probe.value = JSON.stringify({
    drawn: drawn.map((row) => row.id),
    spacers: rows.length - drawn.length,
    height: table.getBoundingClientRect().height,
    rowHeight: drawn.length ? drawn[0].getBoundingClientRect().height : 0,
    rowCount: table.getAttribute('aria-rowcount'),
    firstIndex: drawn.length ? drawn[0].getAttribute('aria-rowindex') : null,
    focus: document.activeElement ? document.activeElement.id : '',
  });
  probe.dispatchEvent(new Event('input', { bubbles: true }));
}

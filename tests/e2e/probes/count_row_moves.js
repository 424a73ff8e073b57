// Scrolls the document down by `viewports` viewport heights and reports
// through the hidden #probe field, once the table `tableId` has redrawn, how
// many of its rows were added, removed, and moved (taken out and put back).
(tableId, viewports) => {
  const body = document.getElementById(tableId).tBodies[0];
  const added = new Set();
  const removed = new Set();
  const note = (records) => {
    for (const record of records) {
      for (const node of record.addedNodes) added.add(node);
      for (const node of record.removedNodes) removed.add(node);
    }
  };
  const observer = new MutationObserver(note);
  observer.observe(body, { childList: true });
  window.scrollBy(0, viewports * window.innerHeight);
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      note(observer.takeRecords());
      observer.disconnect();
      const isRow = (node) => node instanceof HTMLTableRowElement && !node.classList.contains('table__spacer');
      const rows = (nodes) => [...nodes].filter(isRow);
      const moved = rows(added).filter((node) => removed.has(node) && node.isConnected);
      const probe = document.getElementById('probe');
      probe.value = JSON.stringify({
        added: rows(added).length - moved.length,
        removed: rows(removed).filter((node) => !node.isConnected).length,
        moved: moved.length,
      });
      probe.dispatchEvent(new Event('input', { bubbles: true }));
    }),
  );
}

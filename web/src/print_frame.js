// Prints a sheet the interface core rendered (already escaped markup) from a
// hidden frame of its own, laid out for paper whatever the window's theme.
// One frame at a time: a new print replaces the last one's frame.

export const PRINT_FRAME_ID = 'vantelo-print-frame';
const REMOVE_AFTER_MS = 60_000;

export const PRINT_SHEET_CSS = `
  @page { margin: 14mm; }
  html { color-scheme: light; }
  body {
    margin: 40px 56px;
    font-family: system-ui, -apple-system, 'Segoe UI', Roboto, 'Helvetica Neue', Arial, sans-serif;
    font-size: 12px;
    line-height: 1.4;
    color: #111827;
    background: #ffffff;
  }
  @media print { body { margin: 0; } }
  .print-sheet__title { font-size: 22px; margin: 0 0 4px; }
  .print-sheet__subtitle { margin: 0 0 20px; color: #6b7280; font-size: 13px; }
  .print-sheet__day { margin-top: 20px; break-inside: avoid-page; }
  .print-sheet__day-title { font-size: 15px; margin: 0 0 8px; color: #2563eb; }
  .print-sheet__table { width: 100%; border-collapse: collapse; }
  .print-sheet__table th, .print-sheet__table td {
    border: 1px solid #e5e7eb;
    padding: 5px 8px;
    text-align: left;
    vertical-align: top;
  }
  .print-sheet__table thead th { background: #f3f4f6; font-weight: 600; }
  .print-sheet__table tr { break-inside: avoid; }
  .print-sheet__exercise { font-weight: 600; background: #ffffff; }
  .print-sheet__notes { white-space: pre-wrap; color: #374151; }
`;

// The whole document of the frame around the sheet's markup.
export function printDocumentFor(sheetHtml) {
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<style>${PRINT_SHEET_CSS}</style></head><body>${sheetHtml}</body></html>`
  );
}

export function printSheet(sheetHtml) {
  document.getElementById(PRINT_FRAME_ID)?.remove();
  let frame;
  try {
    frame = document.createElement('iframe');
    frame.id = PRINT_FRAME_ID;
    frame.setAttribute('aria-hidden', 'true');
    frame.tabIndex = -1;
    Object.assign(frame.style, {
      position: 'fixed',
      width: '0',
      height: '0',
      border: '0',
      visibility: 'hidden',
    });
    frame.srcdoc = printDocumentFor(sheetHtml);
    document.body.appendChild(frame);
  } catch {
    // A frame that cannot be made is dropped without a word.
    frame?.remove();
    return;
  }
  const remove = () => frame.remove();
  const timer = setTimeout(remove, REMOVE_AFTER_MS);
  frame.addEventListener(
    'load',
    () => {
      const view = frame.contentWindow;
      if (!view) return;
      view.addEventListener('afterprint', () => {
        clearTimeout(timer);
        remove();
      });
      view.focus();
      view.print();
    },
    { once: true },
  );
}

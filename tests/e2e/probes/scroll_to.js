// Scrolls the document to `y`, or to its end when `y` is null.
(y) => window.scrollTo(0, y === null ? document.documentElement.scrollHeight : y)

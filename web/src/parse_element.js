// The first element of an HTML fragment the core sent, or null when it has none.
export function parseElement(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  return template.content.firstElementChild;
}

// Runs inside a sandboxed frame of another origin: tries the bridge's message
// handler three ways and the parent's channel, and posts a code for each to
// the parent: A accepted, R refused by the bridge, E another error, N no
// handler; B when the parent's channel is out of reach, X when it is not.
const handler = window.webkit && window.webkit.messageHandlers.kovra;
const message = JSON.stringify({
  cmd: 'interface|navigate',
  args: { path: '/clients', mode: 'push' },
});
const load = JSON.stringify({ cmd: 'plugin:sql|load', args: { db: 'sqlite:vantelo.db' } });
const outcome = (p) =>
  p.then(
    () => 'A',
    (e) => (String((e && e.message) || e).includes('no native bridge for this page') ? 'R' : 'E'),
  );
let parentChannel = 'X';
try {
  parent.__KOVRA_BRIDGE__(message);
} catch (e) {
  parentChannel = 'B';
}
(handler
  ? Promise.all([
      outcome(handler.postMessage(message)),
      outcome(handler.postMessage(load)),
      outcome(handler.postMessage({ key: 'guess', body: message })),
    ])
  : Promise.resolve(['N'])
).then((codes) => parent.postMessage(codes.join('') + parentChannel, '*'));

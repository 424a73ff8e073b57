// Asks the bridge for what only the core may do, then opens a sandboxed frame
// of another origin running `frameScript`, and reports both outcomes as the
// route "/report/<codes>": P when the page's own request was refused as not
// available to pages (A accepted, E another error), then the frame's codes.
(frameScript) => {
  const report = (code) =>
    window.__KOVRA_BRIDGE__(
      JSON.stringify({
        cmd: 'interface|navigate',
        args: { path: '/report/' + code, mode: 'push' },
      }),
    );
  window
    .__KOVRA_BRIDGE__(JSON.stringify({ cmd: 'plugin:sql|load', args: { db: 'sqlite:vantelo.db' } }))
    .then(
      () => 'A',
      (e) => (String((e && e.message) || e).includes('not available to pages') ? 'P' : 'E'),
    )
    .then((own) => {
      window.addEventListener('message', (event) => report(own + event.data));
      const frame = document.createElement('iframe');
      frame.sandbox = 'allow-scripts';
      frame.srcdoc = '<script>' + frameScript + '</script>';
      document.body.appendChild(frame);
    });
}

// A frame and then the page itself try to go to another origin
// (`frameAddress`, `pageAddress`), and to another host of the application's
// own scheme.
(frameAddress, pageAddress) => {
  const frame = document.createElement('iframe');
  frame.src = frameAddress;
  document.body.appendChild(frame);
  setTimeout(() => {
    location.href = pageAddress;
  }, 200);
  setTimeout(() => {
    location.href = 'kovra://elsewhere/clients';
  }, 400);
}

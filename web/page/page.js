// The page's part of the run: it starts the show's program, says what is
// happening around it and, once the program has ended, how it ended and what
// to do next. Everything the show itself shows (the start dialog, the canvas,
// full screen) is the program's, through platform/web.
'use strict';

(function () {
  var status = document.getElementById('status');
  var notice = document.getElementById('notice');
  var noticeText = document.getElementById('notice-text');
  var noticeButton = document.getElementById('notice-button');

  // How the show ended, by the program's name for its exit code (the
  // program gives both: driver/main_web.cpp).
  var endings = {
    'ok': ['The show has ended.', 'Watch it again'],
    'cancelled': ['The start dialog was cancelled.', 'Show the dialog again'],
    'display-failed': ['The show could not open its display.', 'Try again'],
  };

  function ended(code, name) {
    if (document.body.dataset.ended !== undefined) return;  // said once
    var ending = endings[name] || ['The show stopped (exit code ' + code + ').', 'Start again'];
    document.body.dataset.ended = String(code);
    status.hidden = true;
    noticeText.textContent = ending[0];
    noticeButton.textContent = ending[1];
    notice.hidden = false;
    // A fresh page: the run starts afresh, from the dialog.
    noticeButton.onclick = function () { location.reload(); };
    noticeButton.focus();
  }

  // The site as an app that plays offline: the worker (service-worker.js)
  // keeps every file of the site once the page has loaded. A browser without
  // workers, a page opened from a file, or a worker that is missing or
  // broken leave the page as it is: it plays from the network.
  window.addEventListener('load', function () {
    try {
      if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
      navigator.serviceWorker.register('service-worker.js').then(function (registration) {
        // A worker that cannot keep the site (a file not of its build) goes.
        var worker = registration.installing;
        if (!worker) return;
        worker.addEventListener('statechange', function () {
          if (worker.state === 'redundant' && !registration.active) {
            console.info('show: played from the network only (the site could not be kept)');
          }
        });
      }, function (error) {
        console.info('show: played from the network only (' + error.message + ')');
      });
    } catch (error) {}
  });

  window.Module = {
    canvas: document.getElementById('screen'),
    noExitRuntime: false,
    onShowEnded: ended,
    // What the system's media controls show while the show plays.
    mediaMetadata: {title: 'Line field', artwork: [
      {src: 'icon-192.png', sizes: '192x192', type: 'image/png'},
      {src: 'icon-512.png', sizes: '512x512', type: 'image/png'},
    ]},
    // The runtime's own word, should the program end without the show's.
    onExit: function (code) { ended(code, null); },
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onAbort: function (what) {
      status.hidden = false;
      status.textContent = 'The show stopped: ' + what;
    },
  };

  // The program for this browser (engine.js): with WebAssembly SIMD, or the
  // plain build; without WebAssembly, one line says what is missing.
  window.loadProgram('show', function (what) {
    status.textContent = 'This browser cannot play the show: it has no ' + what + '.';
  }, function (script) {
    status.hidden = false;
    status.textContent = 'The show could not be loaded: ' + script + ' did not arrive.';
  });
})();

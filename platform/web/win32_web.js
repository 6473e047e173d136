// The page's side of the browser back end: the canvas, the keys, the
// Fullscreen API and the start dialog's elements. The C++ side
// (win32_web.cpp, ddraw_web.cpp, dialog_web.cpp) calls these functions; they
// touch only the elements the page gives them:
//   #stage   what goes full screen: a black box that letterboxes the canvas
//   #screen  the 640x480 canvas inside it
//   #dialogs where the start dialog is put
// Two of them wait (Asyncify): web_WaitForFrame for the next animation frame
// and web_WaitForDialogCommand for the user.

mergeInto(LibraryManager.library, {
  $WebShow__postset: 'WebShow.install();',
  $WebShow: {
    keys: {},            // key name -> {down, pressed}
    activation: [],      // pending active (1) / inactive (0) changes
    context: null,       // the canvas's 2D context
    fullscreen: false,   // the show asked for full screen
    leavingFullscreen: false,
    dialog: null,        // the open dialog's elements
    commands: [],        // dialog commands not yet taken
    commandWaiter: null,
    framesShown: 0,
    presentMs: [],       // time of the last presentations, for the benchmark

    install: function() {
      if (typeof window === 'undefined') return;
      var s = WebShow;
      // For the page's tests and benchmarks only, read-only: frames shown
      // and the time each of the last 600 took to reach the canvas.
      var hook = Module['showDebug'] = Module['showDebug'] || {};
      hook.frames = function() { return s.framesShown; };
      hook.presentTimes = function() { return s.presentMs.slice(); };
      var latch = function(name) {
        return s.keys[name] || (s.keys[name] = {down: false, pressed: false});
      };
      window.addEventListener('keydown', function(e) {
        var name = e.key === 'Esc' ? 'Escape' : e.key;
        if (name !== 'Escape' && name !== 'Enter') return;
        if (s.dialog) {
          // The dialog manager's keys: Enter starts, Escape cancels.
          e.preventDefault();
          if (!e.repeat) s.command(name === 'Enter' ? 1 : 2);
          return;
        }
        var k = latch(name);
        if (!e.repeat) k.pressed = true;
        k.down = true;
        if (s.fullscreen) e.preventDefault();
      }, true);
      window.addEventListener('keyup', function(e) {
        var name = e.key === 'Esc' ? 'Escape' : e.key;
        if (s.keys[name]) s.keys[name].down = false;
      }, true);
      window.addEventListener('blur', function() {
        for (var name in s.keys) s.keys[name].down = false;
        s.activation.push(0);
      });
      window.addEventListener('focus', function() { s.activation.push(1); });
      document.addEventListener('fullscreenchange', function() {
        // Where the browser keeps Escape for itself, it leaves full screen
        // with it: that is the show's Escape.
        if (s.fullscreen && !document.fullscreenElement && !s.leavingFullscreen) {
          latch('Escape').pressed = true;
        }
      });
    },

    command: function(id) {
      var s = WebShow;
      if (s.commandWaiter) {
        var wake = s.commandWaiter;
        s.commandWaiter = null;
        wake(id);
      } else {
        s.commands.push(id);
      }
    },

    element: function(id) { return document.getElementById(id); },

    // Leaves the browser's full screen, if the show is in it; that is not the
    // user's Escape.
    leaveFullscreen: function() {
      var s = WebShow;
      var stage = s.element('stage');
      if (stage) stage.classList.remove('fullscreen');
      if (s.fullscreen && document.fullscreenElement) {
        s.leavingFullscreen = true;
        document.exitFullscreen().catch(function() {});
      }
      if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
      s.fullscreen = false;
    },
  },

  web_WindowCreate__deps: ['$WebShow'],
  web_WindowCreate: function() {
    var canvas = WebShow.element('screen');
    var stage = WebShow.element('stage');
    if (!canvas || !stage) return 0;
    WebShow.context = canvas.getContext('2d', {alpha: false});
    if (!WebShow.context) return 0;
    stage.hidden = false;
    document.body.classList.add('show-running');
    return 1;
  },

  web_WindowDestroy__deps: ['$WebShow'],
  web_WindowDestroy: function() {
    var s = WebShow;
    var stage = s.element('stage');
    if (stage) stage.hidden = true;
    document.body.classList.remove('show-running');
    document.body.classList.remove('show-cursorless');
    s.leaveFullscreen();
    s.context = null;
  },

  // Full screen on the stage, which letterboxes the 4:3 canvas. The request
  // is made while the start dialog's key press or click still counts as the
  // user's gesture. Keyboard Lock, where there is one, keeps Escape for the
  // show instead of the browser.
  web_SetFullscreen__deps: ['$WebShow'],
  web_SetFullscreen: function(on) {
    var s = WebShow;
    var stage = s.element('stage');
    if (!on) {
      s.leaveFullscreen();
      return 1;
    }
    s.fullscreen = true;
    if (!stage) return 0;
    stage.classList.add('fullscreen');
    if (stage.requestFullscreen && !document.fullscreenElement) {
      s.leavingFullscreen = false;
      try {
        stage.requestFullscreen({navigationUI: 'hide'}).then(function() {
          if (navigator.keyboard && navigator.keyboard.lock) {
            navigator.keyboard.lock(['Escape']).catch(function() {});
          }
        }).catch(function() {});
      } catch (e) {}
    }
    return 1;
  },

  // The canvas's place and size in CSS pixels: left, top, width, height.
  web_CanvasRect__deps: ['$WebShow'],
  web_CanvasRect: function(out) {
    var canvas = WebShow.element('screen');
    var r = canvas ? canvas.getBoundingClientRect() : {left: 0, top: 0, width: 0, height: 0};
    HEAP32[(out >> 2) + 0] = Math.round(r.left);
    HEAP32[(out >> 2) + 1] = Math.round(r.top);
    HEAP32[(out >> 2) + 2] = Math.round(r.width);
    HEAP32[(out >> 2) + 3] = Math.round(r.height);
  },

  // Puts width x height RGBA pixels on the canvas (its backing store takes
  // that size; CSS scales it, with crisp pixels).
  web_Present__deps: ['$WebShow'],
  web_Present: function(pixels, width, height) {
    var s = WebShow;
    if (!s.context) return 0;
    var t0 = performance.now();
    var canvas = s.context.canvas;
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                              width, height);
    s.context.putImageData(image, 0, 0);
    s.framesShown++;
    s.presentMs.push(performance.now() - t0);
    if (s.presentMs.length > 600) s.presentMs.shift();
    return 1;
  },

  web_WaitForFrame__deps: ['$Asyncify'],
  web_WaitForFrame: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      requestAnimationFrame(function() { wakeUp(0); });
    });
  },

  // 0x8000 while the key is down, 1 when it was pressed since the last call.
  web_TakeKey__deps: ['$WebShow'],
  web_TakeKey: function(which) {
    var k = WebShow.keys[which === 0 ? 'Escape' : 'Enter'];
    if (!k) return 0;
    var result = (k.down ? 0x8000 : 0) | (k.pressed ? 1 : 0);
    k.pressed = false;
    return result;
  },

  // The next change of the page's focus: 1 active, 0 inactive, -1 none.
  web_TakeActivation__deps: ['$WebShow'],
  web_TakeActivation: function() {
    return WebShow.activation.length ? WebShow.activation.shift() : -1;
  },

  web_ShowCursor__deps: ['$WebShow'],
  web_ShowCursor: function(show) {
    document.body.classList.toggle('show-cursorless', !show);
  },

  web_Now: function() { return performance.now(); },

  // ---- The start dialog ----------------------------------------------------------
  // Base units of the dialog font, measured on a canvas: the width and height
  // of the 52 letters in one line.
  web_MeasureLetters: function(typeface, points, out) {
    var family = UTF8ToString(typeface);
    var ctx = document.createElement('canvas').getContext('2d');
    ctx.font = points + 'pt "' + family + '", sans-serif';
    var m = ctx.measureText('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz');
    var height = (m.fontBoundingBoxAscent || 0) + (m.fontBoundingBoxDescent || 0);
    if (!height) height = points * 96 / 72 * 1.2;
    HEAP32[(out >> 2) + 0] = Math.round(m.width);
    HEAP32[(out >> 2) + 1] = Math.round(height);
  },

  web_DialogCreate__deps: ['$WebShow'],
  web_DialogCreate: function(title, width, height, typeface, points, centred) {
    var s = WebShow;
    var host = s.element('dialogs') || document.body;
    var box = document.createElement('div');
    box.className = 'win32-dialog' + (centred ? ' centred' : '');
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    var caption = document.createElement('div');
    caption.className = 'caption';
    caption.textContent = UTF8ToString(title);
    var client = document.createElement('div');
    client.className = 'client';
    client.style.width = width + 'px';
    client.style.height = height + 'px';
    client.style.fontFamily = '"' + UTF8ToString(typeface) + '", sans-serif';
    client.style.fontSize = points + 'pt';
    box.appendChild(caption);
    box.appendChild(client);
    box.hidden = true;
    host.appendChild(box);
    s.dialog = {box: box, client: client, controls: {}};
    s.commands = [];
  },

  // kind 0: push button, 1: automatic check box. Rectangles in pixels.
  web_DialogAddControl__deps: ['$WebShow'],
  web_DialogAddControl: function(id, kind, text, x, y, w, h, visible) {
    var d = WebShow.dialog;
    if (!d) return;
    var label = UTF8ToString(text).replace(/&&/g, '\u0000').replace(/&/g, '').replace(/\u0000/g, '&');
    var element, input;
    if (kind === 1) {
      element = document.createElement('label');
      element.className = 'check';
      input = document.createElement('input');
      input.type = 'checkbox';
      element.appendChild(input);
      element.appendChild(document.createTextNode(label));
      input.addEventListener('change', function() {
        input.indeterminate = false;
        WebShow.command(id);
      });
    } else {
      element = document.createElement('button');
      element.type = 'button';
      element.textContent = label;
      input = element;
      element.addEventListener('click', function() { WebShow.command(id); });
    }
    element.dataset.id = id;
    element.style.left = x + 'px';
    element.style.top = y + 'px';
    element.style.width = w + 'px';
    element.style.height = h + 'px';
    element.hidden = !visible;
    d.client.appendChild(element);
    d.controls[id] = input;
  },

  web_DialogShow__deps: ['$WebShow'],
  web_DialogShow: function(focusId) {
    var d = WebShow.dialog;
    if (!d) return;
    d.box.hidden = false;
    document.body.classList.add('dialog-open');
    var focus = focusId ? d.controls[focusId] : null;
    if (focus) focus.focus();
  },

  web_DialogDestroy__deps: ['$WebShow'],
  web_DialogDestroy: function() {
    var s = WebShow;
    if (s.dialog) s.dialog.box.remove();
    document.body.classList.remove('dialog-open');
    s.dialog = null;
    s.commands = [];
    s.commandWaiter = null;
  },

  // BST_UNCHECKED 0, BST_CHECKED 1, BST_INDETERMINATE 2.
  web_DialogSetCheck__deps: ['$WebShow'],
  web_DialogSetCheck: function(id, state) {
    var d = WebShow.dialog;
    var input = d && d.controls[id];
    if (!input || input.type !== 'checkbox') return 0;
    input.indeterminate = state === 2;
    input.checked = state === 1;
    return 1;
  },

  web_DialogGetCheck__deps: ['$WebShow'],
  web_DialogGetCheck: function(id) {
    var d = WebShow.dialog;
    var input = d && d.controls[id];
    if (!input || input.type !== 'checkbox') return 0;
    if (input.indeterminate) return 2;
    return input.checked ? 1 : 0;
  },

  // The id of the next command: a click, a toggled box, Enter (1), Escape (2).
  web_WaitForDialogCommand__deps: ['$WebShow', '$Asyncify'],
  web_WaitForDialogCommand: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var s = WebShow;
      if (s.commands.length) {
        var id = s.commands.shift();
        setTimeout(function() { wakeUp(id); }, 0);
      } else {
        s.commandWaiter = wakeUp;
      }
    });
  },

  // The run is over: the page says how it ended (the desktop's exit codes).
  web_ProgramEnded: function(code) {
    if (Module['onExit']) Module['onExit'](code);
  },

  web_MessageBox: function(text, caption) {
    window.alert(UTF8ToString(caption) + '\n\n' + UTF8ToString(text));
  },
});

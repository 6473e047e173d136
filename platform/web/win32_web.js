// The page's side of the browser back end: the canvas, the keys, the
// Fullscreen API and the start dialog's elements. The C++ side
// (win32_web.cpp, dialog_web.cpp and the presenter,
// platform/web_presenter/page_presenter.cpp) calls these functions; they
// touch only the elements the page gives them:
//   #stage    what goes full screen: a black box that letterboxes the canvas
//   #screen   the 640x480 canvas inside it
//   #end-show the button over the show that ends it, as Escape does
//   #turn-hint the hint to turn an upright phone
//   #dialogs  where the start dialog is put
// Two of them wait (Asyncify): web_WaitForFrame for the next animation frame
// and web_WaitForDialogCommand for the user.
//
// By touch or pointer: a tap or a movement over the show brings up the end
// button, which fades after a few seconds without input and stays once the
// music has ended; a tap where the faded button sits only brings it up, a
// tap on the shown button ends the show. The browser's Back ends the show
// too, and so does the stop of the system's media controls (Media Session,
// with the title and artwork the page gives as Module.mediaMetadata). The
// screen is kept awake (Screen Wake Lock, where the browser has it) while
// the show runs. On an upright phone that the browser does not turn to
// landscape, a hint (#turn-hint) says to turn it, and fades by itself.
mergeInto(LibraryManager.library, {
  $WebShow__postset: 'WebShow.install();',
  $WebShow: {
    keys: {},            // key name -> {down, pressed}
    activation: [],      // pending active (1) / inactive (0) changes
    context: null,       // the canvas's 2D context
    running: false,      // the show's window exists
    fullscreen: false,   // the show asked for full screen
    leavingFullscreen: false,
    hiddenInFullscreen: false,  // the page was hidden since full screen was last seen
    awayCount: 0,        // times the page was hidden or lost the focus
    wakeLock: null,      // the screen wake lock held, or a request under way
    historyEntry: false, // the show's own entry in the session history
    endTimer: null,
    endArmed: null,      // the end button was shown when the pointer pressed it
    hintTimer: null,
    dialog: null,        // the open dialog's elements
    commands: [],        // dialog commands not yet taken
    commandWaiter: null,
    framesShown: 0,
    presentMs: [],       // time of the last presentations, for the benchmark
    presentedAt: [],     // when they reached the canvas (performance.now())

    install: function() {
      if (typeof window === 'undefined') return;
      var s = WebShow;
      // For the page's tests and benchmarks only, read-only: frames shown,
      // the time each of the last 600 took to reach the canvas and the
      // moment (performance.now()) each did; with the timeline's zero
      // (showDebug.audio().zeroHeardAt) these place each frame on the
      // show's timeline.
      var hook = Module['showDebug'] = Module['showDebug'] || {};
      hook.frames = function() { return s.framesShown; };
      hook.presentTimes = function() { return s.presentMs.slice(); };
      hook.presentedAt = function() { return s.presentedAt.slice(); };
      window.addEventListener('keydown', function(e) {
        var name = e.key === 'Esc' ? 'Escape' : e.key;
        if (name !== 'Escape' && name !== 'Enter') return;
        if (s.dialog) {
          // The dialog manager's keys: Enter starts, Escape cancels.
          e.preventDefault();
          if (!e.repeat) s.command(name === 'Enter' ? 1 : 2);
          return;
        }
        // Enter on the focused end button is that button's.
        if (name === 'Enter' && document.activeElement === s.element('end-show')) return;
        var k = s.latch(name);
        if (!e.repeat) k.pressed = true;
        k.down = true;
        if (s.fullscreen) e.preventDefault();
      }, true);
      window.addEventListener('keyup', function(e) {
        var name = e.key === 'Esc' ? 'Escape' : e.key;
        if (s.keys[name]) s.keys[name].down = false;
      }, true);
      window.addEventListener('blur', function() {
        s.awayCount++;
        for (var name in s.keys) s.keys[name].down = false;
        s.activation.push(0);
      });
      window.addEventListener('focus', function() { s.activation.push(1); });
      document.addEventListener('visibilitychange', function() {
        if (document.visibilityState === 'hidden') {
          s.awayCount++;
          if (s.fullscreen) s.hiddenInFullscreen = true;
          return;
        }
        // The browser may take full screen from a page it hid only once the
        // page is shown again. Still in full screen two seconds after being
        // shown, the page kept it: a later leaving is the user's.
        if (s.hiddenInFullscreen && document.fullscreenElement) {
          setTimeout(function() {
            if (document.fullscreenElement && document.visibilityState === 'visible') {
              s.hiddenInFullscreen = false;
            }
          }, 2000);
        }
        // The browser lets a wake lock go when the page is hidden.
        if (s.running) s.holdScreenAwake();
      });
      document.addEventListener('fullscreenchange', function() {
        if (document.fullscreenElement || !s.fullscreen || s.leavingFullscreen) return;
        // Where the browser keeps Escape for itself, it leaves full screen
        // with it (or with its own control): that is the show's Escape. A
        // page that was hidden (another tab or app, the screen off) lost
        // full screen to the browser, which may tell it before, while or
        // after it is hidden: a page hidden or unfocused around the leaving
        // (up to half a second after it) goes on windowed.
        if (s.hiddenInFullscreen || document.visibilityState === 'hidden') {
          s.hiddenInFullscreen = false;
          return;
        }
        var away = s.awayCount;
        setTimeout(function() {
          if (!s.running) return;
          if (s.awayCount !== away || document.visibilityState === 'hidden') {
            s.hiddenInFullscreen = false;
            return;
          }
          s.endShow();
        }, 500);
      });
      // Back during the show ends it, as Escape does.
      window.addEventListener('popstate', function() {
        if (!s.historyEntry) return;
        s.historyEntry = false;
        if (s.running) s.endShow();
      });
      var end = s.element('end-show');
      if (end) {
        end.addEventListener('pointerdown', function() {
          s.endArmed = end.classList.contains('shown');
        }, true);
        end.addEventListener('click', function(e) {
          e.stopPropagation();
          var armed = s.endArmed;
          s.endArmed = null;
          // Pressed while faded: a blind tap, which only brings it up (and
          // leaves it no focus, which would keep it shown).
          if (armed === false) {
            end.blur();
            s.revealEnd();
            return;
          }
          s.endShow();
        });
        end.addEventListener('focus', function() { s.revealEnd(); });
      }
      var stage = s.element('stage');
      if (stage) {
        var reveal = function() { if (s.running) s.revealEnd(); };
        stage.addEventListener('pointerdown', reveal);
        stage.addEventListener('pointermove', reveal);
        // A touch that slides over the show is no gesture of the browser's
        // (touch-action in page.css stops panning and zoom where honoured).
        stage.addEventListener('touchmove', function(e) {
          if (e.cancelable) e.preventDefault();
        }, {passive: false});
      }
      // The audio library says when the music has ended (bass_web.js).
      window.addEventListener('show-music-ended', function() {
        if (!s.running || !end) return;
        end.classList.add('stays');
        s.revealEnd();
      });
      // The start dialog follows the page's size (a phone turned).
      window.addEventListener('resize', function() { s.fitDialog(); });
    },

    latch: function(name) {
      var s = WebShow;
      return s.keys[name] || (s.keys[name] = {down: false, pressed: false});
    },

    // What the end button, Back and the user's leaving full screen do: the
    // show's Escape, seen by its next poll.
    endShow: function() {
      WebShow.latch('Escape').pressed = true;
    },

    // The end button, shown for a few seconds after the last input.
    revealEnd: function() {
      var s = WebShow;
      var end = s.element('end-show');
      if (!end) return;
      end.classList.add('shown');
      if (s.endTimer !== null) clearTimeout(s.endTimer);
      s.endTimer = setTimeout(function() {
        s.endTimer = null;
        if (!end.classList.contains('stays') && document.activeElement !== end) {
          end.classList.remove('shown');
        }
      }, 3000);
    },

    // The system's media controls while the show runs: what plays, and a
    // stop that ends the show as Escape does.
    mediaSession: function(on) {
      var s = WebShow;
      var session = navigator.mediaSession;
      if (!session) return;
      try {
        if (on) {
          var metadata = Module['mediaMetadata'];
          if (metadata && typeof MediaMetadata === 'function') {
            session.metadata = new MediaMetadata(metadata);
          }
          session.playbackState = 'playing';
          session.setActionHandler('stop', function() { if (s.running) s.endShow(); });
        } else {
          session.setActionHandler('stop', null);
          session.playbackState = 'none';
          session.metadata = null;
        }
      } catch (e) {}
    },

    // An upright phone's picture is small: unless the browser turned the
    // screen (full screen's orientation lock), a hint to turn it, for a
    // few seconds.
    hintTurning: function() {
      var s = WebShow;
      var hint = s.element('turn-hint');
      if (!hint || !s.running || window.innerHeight <= window.innerWidth) return;
      if (!window.matchMedia || !window.matchMedia('(pointer: coarse)').matches) return;
      hint.classList.add('shown');
      s.hintTimer = setTimeout(function() {
        s.hintTimer = null;
        hint.classList.remove('shown');
      }, 4000);
    },

    // The Screen Wake Lock while the show runs, where the browser has one; a
    // refusal or a browser without it changes nothing else.
    holdScreenAwake: function() {
      var s = WebShow;
      if (s.wakeLock || !navigator.wakeLock || !navigator.wakeLock.request) return;
      var request;
      try {
        request = navigator.wakeLock.request('screen');
      } catch (e) {
        return;
      }
      s.wakeLock = request;
      Promise.resolve(request).then(function(sentinel) {
        if (s.wakeLock !== request) {
          // The show ended while the lock was being granted.
          if (sentinel && sentinel.release) sentinel.release().catch(function() {});
          return;
        }
        s.wakeLock = sentinel;
        if (sentinel && sentinel.addEventListener) {
          sentinel.addEventListener('release', function() {
            if (s.wakeLock === sentinel) s.wakeLock = null;
          });
        }
      }, function() {
        if (s.wakeLock === request) s.wakeLock = null;
      });
    },

    letScreenSleep: function() {
      var s = WebShow;
      var held = s.wakeLock;
      s.wakeLock = null;
      if (held && typeof held.release === 'function') {
        try {
          Promise.resolve(held.release()).catch(function() {});
        } catch (e) {}
      }
    },

    // A dialog command from the user. IDOK (1: Enter, or the button of
    // that id) is the go-ahead: the page hears of it first, as the event
    // "show-starting" on its window, while the key press, click or tap is
    // still being handled, so that what a browser allows only in the user's
    // gesture (the audio layer's output, bass_web.js) is made there.
    command: function(id) {
      var s = WebShow;
      if (id === 1) {
        try {
          window.dispatchEvent(new Event('show-starting'));
        } catch (e) {}
      }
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
      try {
        if (screen.orientation && screen.orientation.unlock) screen.orientation.unlock();
      } catch (e) {}
      s.fullscreen = false;
      s.hiddenInFullscreen = false;
    },

    // The start dialog at its template's size on a desktop, in the pixels
    // the dialog units round to there. Where fingers tap (a coarse pointer)
    // or the screen is narrow, it fills most of the width, each control at
    // least 48 pixels in its smaller dimension and the text at least 16
    // pixels: the layout stretched, not the template changed, each edge
    // stretched from its unrounded place and rounded once.
    fitDialog: function() {
      var d = WebShow.dialog;
      if (!d) return;
      var touch = window.matchMedia &&
                  window.matchMedia('(pointer: coarse), (max-width: 480px)').matches;
      var sx = 1, sy = 1;
      if (touch && d.exactWidth > 0) {
        sx = Math.min(window.innerWidth * 0.92, 560) / d.exactWidth;
        var smallest = Infinity;
        for (var id in d.rects) {
          var r = d.rects[id];
          var tall = r.exact[3] - r.exact[1];
          if (!r.element.hidden && tall > 0) smallest = Math.min(smallest, tall);
        }
        sy = Math.max(sx, isFinite(smallest) ? 48 / smallest : 1);
      }
      d.box.classList.toggle('touch', touch);
      var px = function(v) { return v + 'px'; };
      d.client.style.width = px(touch ? Math.round(d.exactWidth * sx) : d.width);
      d.client.style.height = px(touch ? Math.round(d.exactHeight * sy) : d.height);
      d.client.style.fontSize = touch ? Math.max(16, d.points * 4 / 3 * Math.min(sx, sy)) + 'px'
                                      : d.points + 'pt';
      for (var key in d.rects) {
        var c = d.rects[key];
        var left = c.x, top = c.y, width = c.w, height = c.h;
        if (touch) {
          left = Math.round(c.exact[0] * sx);
          top = Math.round(c.exact[1] * sy);
          width = Math.round(c.exact[2] * sx) - left;
          height = Math.round(c.exact[3] * sy) - top;
        }
        c.element.style.left = px(left);
        c.element.style.top = px(top);
        c.element.style.width = px(width);
        c.element.style.height = px(height);
      }
    },
  },

  web_WindowCreate__deps: ['$WebShow'],
  web_WindowCreate: function() {
    var canvas = WebShow.element('screen');
    var stage = WebShow.element('stage');
    if (!canvas || !stage) return 0;
    WebShow.context = canvas.getContext('2d', {alpha: false});
    if (!WebShow.context) return 0;
    var s = WebShow;
    stage.hidden = false;
    document.body.classList.add('show-running');
    s.running = true;
    s.holdScreenAwake();
    s.mediaSession(true);
    // Once full screen and its orientation lock have had their moment.
    if (s.hintTimer === null) s.hintTimer = setTimeout(function() {
      s.hintTimer = null;
      s.hintTurning();
    }, 1500);
    // An entry of the show's own, so that Back ends the show on this page.
    if (!s.historyEntry && window.history && history.pushState) {
      try {
        history.pushState({show: 'running'}, '');
        s.historyEntry = true;
      } catch (e) {}
    }
    return 1;
  },

  web_WindowDestroy__deps: ['$WebShow'],
  web_WindowDestroy: function() {
    var s = WebShow;
    var stage = s.element('stage');
    if (stage) stage.hidden = true;
    var end = s.element('end-show');
    if (end) end.classList.remove('shown', 'stays');
    if (s.endTimer !== null) clearTimeout(s.endTimer);
    s.endTimer = null;
    if (s.hintTimer !== null) clearTimeout(s.hintTimer);
    s.hintTimer = null;
    var hint = s.element('turn-hint');
    if (hint) hint.classList.remove('shown');
    s.mediaSession(false);
    document.body.classList.remove('show-running');
    document.body.classList.remove('show-cursorless');
    s.leaveFullscreen();
    s.letScreenSleep();
    s.running = false;
    // The show's history entry goes with the show (unless Back took it).
    if (s.historyEntry) {
      s.historyEntry = false;
      try { history.back(); } catch (e) {}
    }
    s.context = null;
  },

  // Full screen on the stage, which letterboxes the 4:3 canvas. The request
  // is made while the start dialog's key press, click or tap still counts
  // as the user's gesture. Keyboard Lock, where there is one, keeps Escape
  // for the show instead of the browser; a phone is asked to turn to
  // landscape where the browser allows it.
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
          if (screen.orientation && screen.orientation.lock) {
            screen.orientation.lock('landscape').catch(function() {});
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
    var t1 = performance.now();
    s.presentMs.push(t1 - t0);
    s.presentedAt.push(t1);
    if (s.presentMs.length > 600) s.presentMs.shift();
    if (s.presentedAt.length > 600) s.presentedAt.shift();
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
  web_DialogCreate: function(title, width, height, typeface, points, centred, exactWidth,
                             exactHeight) {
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
    client.style.fontFamily = '"' + UTF8ToString(typeface) + '", sans-serif';
    box.appendChild(caption);
    box.appendChild(client);
    box.hidden = true;
    host.appendChild(box);
    // Sizes and places in pixels, set by fitDialog.
    s.dialog = {box: box, client: client, controls: {}, rects: {}, width: width, height: height,
                exactWidth: exactWidth, exactHeight: exactHeight, points: points};
    s.fitDialog();
    s.commands = [];
  },

  // kind 0: push button, 1: automatic check box. The rectangle in pixels as
  // the desktop rounds it, and `exact` (4 doubles: left, top, right, bottom)
  // unrounded.
  web_DialogAddControl__deps: ['$WebShow'],
  web_DialogAddControl: function(id, kind, text, x, y, w, h, exact, visible) {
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
    element.hidden = !visible;
    d.client.appendChild(element);
    d.controls[id] = input;
    var unrounded = Array.prototype.slice.call(HEAPF64.subarray(exact >> 3, (exact >> 3) + 4));
    d.rects[id] = {element: element, x: x, y: y, w: w, h: h, exact: unrounded};
    WebShow.fitDialog();
  },

  web_DialogShow__deps: ['$WebShow'],
  web_DialogShow: function(focusId) {
    var d = WebShow.dialog;
    if (!d) return;
    WebShow.fitDialog();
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

  // The run is over: the page says how it ended, from the exit code (the
  // desktop's) and the program's name for it ("ok", "cancelled", ...).
  web_ProgramEnded: function(code, ending) {
    if (Module['onShowEnded']) Module['onShowEnded'](code, UTF8ToString(ending));
  },

  web_MessageBox: function(text, caption) {
    window.alert(UTF8ToString(caption) + '\n\n' + UTF8ToString(text));
  },
});

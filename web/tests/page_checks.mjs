// Checks of the page that hold in every browser engine, for the page tests
// of each engine (page_test.mjs and the others): they use only what a page
// and puppeteer's page give in all of them.

function fail(message) {
  throw new Error(message);
}

function check(condition, message) {
  if (!condition) fail(message);
}

// An init script (page.evaluateOnNewDocument) that watches the page's audio
// output: each context made, and each resume() asked of it, is logged in
// window.audioLog with the user's event being handled at that moment, if
// any (its type, its key, the dialog control it hit), as the browser
// dispatched it: from its first listener, on the window as it is captured,
// until its last, on the window as it bubbles (or the next task).
export function audioWatch() {
  const log = window.audioLog = [];
  let during = null;
  const kinds = ['keydown', 'keyup', 'click', 'pointerdown', 'pointerup', 'mousedown', 'mouseup',
                 'touchstart', 'touchend'];
  for (const kind of kinds) {
    window.addEventListener(kind, (e) => {
      if (!e.isTrusted) return;
      const control = e.target && e.target.closest ? e.target.closest('[data-id]') : null;
      during = {type: e.type, key: e.key || null, id: control ? control.dataset.id : null};
      const current = during;
      setTimeout(() => { if (during === current) during = null; }, 0);
    }, true);
    window.addEventListener(kind, () => { during = null; }, false);
  }
  const entry = (what, context) => {
    log.push({what, during, state: context ? context.state : null, at: performance.now()});
  };
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Real = window[name];
    if (typeof Real !== 'function') continue;
    const realResume = Real.prototype.resume;
    Real.prototype.resume = function (...args) {
      entry('resumed', this);
      return realResume.apply(this, args);
    };
    const Watched = function (...args) {
      const context = new Real(...args);
      entry('made', context);
      return context;
    };
    Watched.prototype = Real.prototype;
    window[name] = Watched;
  }
}

// The page's audio output was made, and first resumed, while the user's
// event that started the show (`starting`: its type, and its key or the
// dialog control it hit) was handled, and no other context was made.
export async function checkAudioStartedBy(page, starting) {
  const log = await page.evaluate(() => window.audioLog);
  console.log(`audio output: ${JSON.stringify(log)}`);
  const same = (during) => during && during.type === starting.type &&
    (starting.key === undefined || during.key === starting.key) &&
    (starting.id === undefined || during.id === starting.id);
  const made = log.filter((e) => e.what === 'made');
  check(made.length === 1, `${made.length} audio contexts were made, not 1`);
  check(same(made[0].during),
        `the audio context was made ${made[0].during ? `in a ${JSON.stringify(made[0].during)}` : 'outside any event'}, ` +
        `not in the ${JSON.stringify(starting)} that started the show`);
  const resumed = log.find((e) => e.what === 'resumed');
  check(!resumed || same(resumed.during),
        `the audio context was first resumed ${resumed && resumed.during ? `in a ${JSON.stringify(resumed.during)}` : 'outside any event'}, ` +
        `not in the ${JSON.stringify(starting)} that started the show`);
}

// ---- The end button -------------------------------------------------------------------
// Shown (fully opaque) or not, and its place.
export const endButton = (page) => page.$eval('#end-show', (e) => {
  const b = e.getBoundingClientRect();
  const c = document.getElementById('screen').getBoundingClientRect();
  return {shown: e.classList.contains('shown'), opacity: Number(getComputedStyle(e).opacity),
          label: e.getAttribute('aria-label'), text: e.textContent, w: b.width, h: b.height,
          left: b.left, top: b.top, right: b.right, bottom: b.bottom,
          inside: b.left >= 0 && b.top >= 0 && b.right <= innerWidth && b.bottom <= innerHeight,
          viewport: {w: innerWidth, h: innerHeight},
          canvas: {left: c.left, top: c.top, right: c.right, bottom: c.bottom}};
});

export async function waitForEndButton(page, shown, timeout) {
  await page.waitForFunction((want) => {
    const e = document.getElementById('end-show');
    const opacity = Number(getComputedStyle(e).opacity);
    return want ? e.classList.contains('shown') && opacity === 1 : opacity === 0;
  }, {timeout}, shown);
}

// Where a thumb reaches it: at least 48 px each way, on the screen, in its
// lower half and right half; off the picture when the letterbox's band
// beside or below it (`band`: true) has room for it.
export async function checkEndButtonPlace(page, what, {band}) {
  const e = await endButton(page);
  console.log(`${what}: the end button is ${JSON.stringify(e)}`);
  check(e.label === 'End show' && e.text === 'End show', `${what}: the end button is labelled "${e.label}"`);
  check(e.inside && Math.min(e.w, e.h) >= 48, `${what}: the end button is ${e.w} x ${e.h} px or off the screen`);
  check(e.top >= e.viewport.h / 2 && e.left >= e.viewport.w / 2,
        `${what}: the end button is not in the lower right, in a thumb's reach`);
  const overlaps = e.left < e.canvas.right && e.right > e.canvas.left &&
                   e.top < e.canvas.bottom && e.bottom > e.canvas.top;
  if (band) check(!overlaps, `${what}: the end button covers the picture where the letterbox has room`);
}

// A tap where the faded end button sits only brings it up: the show goes
// on. `tapEnd` taps it.
export async function checkBlindTap(page, tapEnd) {
  await waitForEndButton(page, false, 10000).catch(() => fail('the end button did not fade'));
  await tapEnd();
  await waitForEndButton(page, true, 3000).catch(() => fail('a tap on the faded end button did not bring it up'));
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const state = await page.evaluate(() => ({ended: document.body.dataset.ended,
                                            stage: !document.getElementById('stage').hidden}));
  check(state.ended === undefined && state.stage, 'a tap on the faded end button ended the show');
}

// ---- The system's media controls --------------------------------------------------
// An init script that keeps the Media Session's action handlers the page
// sets in window.mediaActions (no test can press the system's controls).
export function mediaActionsWatch() {
  window.mediaActions = {};
  if (typeof MediaSession !== 'function') return;
  const real = MediaSession.prototype.setActionHandler;
  MediaSession.prototype.setActionHandler = function (action, handler) {
    window.mediaActions[action] = handler;
    return real.call(this, action, handler);
  };
}

// While the show plays: the title "Line field", our icon as artwork (it
// loads), playing, and a stop action. Returns false where the browser has
// no Media Session.
export async function checkMediaSession(page) {
  const m = await page.evaluate(async () => {
    const session = navigator.mediaSession;
    if (!session) return null;
    const metadata = session.metadata;
    const artwork = [];
    for (const a of (metadata && metadata.artwork) || []) {
      const image = new Image();
      image.src = a.src;
      const loaded = await image.decode().then(() => true, () => false);
      artwork.push({src: a.src, sizes: a.sizes, loaded, width: image.naturalWidth});
    }
    return {title: metadata && metadata.title, artwork, state: session.playbackState,
            stop: typeof window.mediaActions.stop === 'function'};
  });
  console.log(`media session: ${JSON.stringify(m)}`);
  if (!m) return false;
  check(m.title === 'Line field', `the media session's title is "${m.title}"`);
  check(m.artwork.length > 0 && m.artwork.every((a) => a.loaded && /icon-\d+\.png$/.test(a.src)),
        `the media session's artwork is not our icon: ${JSON.stringify(m.artwork)}`);
  check(m.state === 'playing' && m.stop, `the media session is ${m.state}, with a stop action: ${m.stop}`);
  return true;
}

// ---- The start dialog -------------------------------------------------------------
// The start dialog as the page shows it: the client area's size and each
// control's place, text, state and font size in CSS pixels.
export async function dialogLayout(page) {
  return page.evaluate(() => {
    const box = document.querySelector('.win32-dialog').getBoundingClientRect();
    const client = document.querySelector('.win32-dialog .client').getBoundingClientRect();
    const warning = document.getElementById('flash-warning').getBoundingClientRect();
    const controls = {};
    for (const e of document.querySelectorAll('.win32-dialog .client > [data-id]')) {
      const r = e.getBoundingClientRect();
      const input = e.querySelector('input');
      controls[e.dataset.id] = {
        text: e.textContent, x: r.left - client.left, y: r.top - client.top,
        w: r.width, h: r.height, checked: input ? input.checked : null,
        font: parseFloat(getComputedStyle(e).fontSize),
        caption: document.querySelector('.win32-dialog .caption').textContent,
      };
    }
    return {w: client.width, h: client.height, left: box.left, right: box.right,
            bottom: box.bottom, controls, focus: document.activeElement.type,
            warning: {top: warning.top, bottom: warning.bottom, height: warning.height},
            viewport: {w: innerWidth, h: innerHeight}};
  });
}

// The dialog from the template: the button over the two boxes, both
// checked; every control where its dialog units put it (the page may
// stretch the units, each direction on its own).
export function checkTemplateLayout(dialog) {
  const button = dialog.controls['1'], music = dialog.controls['1000'];
  const full = dialog.controls['1001'];
  check(button && button.text === 'who cares', 'no "who cares" button');
  check(music && music.text === 'music' && music.checked, 'no checked "music" box');
  check(full && full.text === 'full screen' && full.checked, 'no checked "full screen" box');
  check(button.caption === '', 'the caption bar has a text');
  // Pixels per unit from the dialog's own size (140 x 31 units), itself
  // rounded to a pixel. Each edge is rounded once from its place in units:
  // within half a pixel of it, give or take what the size's rounding does
  // to the unit at that distance.
  const ux = dialog.w / 140, uy = dialog.h / 31;
  const edge = (px, units, unit, size) => Math.abs(px - units * unit) <= 0.5 + 0.5 * units / size + 0.01;
  const placed = (c, x, y, w, h) =>
    edge(c.x, x, ux, 140) && edge(c.x + c.w, x + w, ux, 140) &&
    edge(c.y, y, uy, 31) && edge(c.y + c.h, y + h, uy, 31);
  check(placed(button, 0, 0, 140, 15), `the button is at ${JSON.stringify(button)}`);
  check(placed(music, 6, 18, 52, 10), `the music box is at ${JSON.stringify(music)}`);
  check(placed(full, 66, 18, 70, 10), `the full screen box is at ${JSON.stringify(full)}`);
  check(ux > 1 && uy > 1, `dialog units of ${ux} x ${uy} pixels`);
  // The flashing-lights line under the dialog, on the screen.
  check(dialog.warning.height > 0 && dialog.warning.top >= dialog.bottom &&
        dialog.warning.bottom <= dialog.viewport.h,
        `the flashing-lights line is not under the dialog: ${JSON.stringify(dialog.warning)}`);
  return {ux, uy};
}

// ---- WebAssembly --------------------------------------------------------------------
// A browser without WebAssembly SIMD, as the page sees it: the feature
// test's module does not validate.
export function withoutSimd() {
  WebAssembly.validate = () => false;
}

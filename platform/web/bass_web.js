// The page's side of the audio library: Web Audio output. The C++ side
// (bass_web.cpp) decodes the track and hands over blocks of stereo samples
// at the analysis's rate (which it passes to web_AudioPrepare,
// web_AudioOpen and web_AudioStart), each scheduled at its exact place in
// the stream; it asks here which sample is heard now to analyse it, and
// BASS_ChannelPlay waits here until the stream's first sample is heard.
//
// The context is made, or resumed, inside the key press, click or tap that
// starts the show (the page's event "show-starting", which the start
// dialog sends while that gesture is handled): some browsers start a
// context only there. It asks for playback latency: larger output buffers,
// so that a busy page does not starve the output.
//
// The sample heard now comes from the context's output timestamp where that
// is plausible (not from the page's future, not further behind the
// context's time than its output latency allows, never going back), else
// from the context's time minus its output latency; it never goes back.
// Without a context (the browser refused audio, or the silent device was
// asked for) the stream is paced by the page's clock instead, so the
// spectrum still follows the music; an output that stalls, or music that
// runs dry while the show goes on, turns to that clock too, with one line
// in the console. When the music has been heard to its end, the page gets
// the event "show-music-ended" on its window; a show without a track gets
// it after the time the C++ side gives (web_AudioEndsAfter) on the page's
// clock.

mergeInto(LibraryManager.library, {
  $WebAudio__postset: 'WebAudio.install();',
  $WebAudio: {
    context: null,
    gain: null,
    volume: 1,
    wanted: 0,            // the output's rate once BASS_Init asked for sound (0: none)
    failed: false,        // the browser gave no context
    rate: 0,              // the stream's sample rate (frames per second)
    startContextTime: 0,  // context time of stream sample 0
    startClock: 0,        // page clock (ms) of stream sample 0
    playing: false,
    silenced: false,      // the output stalled or ran dry: the page's clock paces
    streamEnded: false,   // the C++ side has scheduled the stream's last block
    reported: false,
    spectrum: 0,          // address of the last spectrum handed out
    sources: [],
    scheduledEnd: 0,      // stream frame where the scheduled blocks end
    lastHeard: -Infinity, // the last heard context time given out
    lastStamp: 0,         // the context time of the last output timestamp taken
    progress: null,       // {contextTime, at}: when the context's time last moved on
    zeroHeardAt: null,    // page clock (ms) when BASS_ChannelPlay saw sample 0 heard
    timer: null,          // keeps decoding while the show's loop waits
    endTimer: null,       // the end of a show without a track

    // Latitude of the output timestamp behind the context's time beyond
    // the output latency the context reports (one output buffer or so).
    stampSlackSeconds: 0.1,
    // The context's time standing still this long while the page's clock
    // runs is a stalled output; the music heard this far past what was
    // scheduled has run dry.
    stallMs: 2000,
    resuming: false,      // a resume() asked of the context has not settled
    resumeWaitMs: 5000,   // how long a show waits for that resume
    startedAt: 0,         // page clock (ms) of web_AudioStart
    leadMs: 0,            // from there to stream sample 0 on the page's clock
    drySeconds: 2,

    install: function() {
      if (typeof window === 'undefined') return;
      var a = WebAudio;
      // The gesture that starts the show (win32_web.js sends it while the
      // key press, click or tap is being handled).
      window.addEventListener('show-starting', function() { a.unlock(); });
      var hook = Module['showDebug'] = Module['showDebug'] || {};
      // For the page's tests and benchmarks only, read-only: the last
      // spectrum fetched by the show, and the output's state.
      hook.spectrum = function() {
        var out = new Float32Array(1024);
        if (a.spectrum) out.set(HEAPF32.subarray(a.spectrum >> 2, (a.spectrum >> 2) + 1024));
        return out;
      };
      hook.audio = function() {
        var on = a.running();
        var heard = on ? (a.context.currentTime - a.startContextTime) * a.rate : 0;
        return {playing: a.playing, gain: a.volume, silent: !on, silenced: a.silenced,
                state: a.context ? a.context.state : null,
                aheadSeconds: on ? (a.scheduledEnd - heard) / a.rate : 0,
                latencySeconds: on ? a.context.currentTime - a.heardTime() : 0,
                baseLatency: a.context ? a.context.baseLatency : 0,
                // The page's clock (performance.now()) when the stream's first
                // sample was heard: the timeline's zero.
                zeroHeardAt: a.zeroHeardAt};
      };
    },

    // The one line a silent show writes to the console.
    report: function(text) {
      if (WebAudio.reported) return;
      WebAudio.reported = true;
      console.warn('show: ' + text + '; the show runs silently');
    },

    running: function() {
      var a = WebAudio;
      return a.context !== null && !a.silenced && a.context.state === 'running';
    },

    // The context, made once; null where the browser gives none.
    make: function() {
      var a = WebAudio;
      if (a.context || a.failed || !a.wanted) return a.context;
      try {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) throw new Error('this browser has no Web Audio');
        a.context = new Context({sampleRate: a.wanted, latencyHint: 'playback'});
        a.gain = a.context.createGain();
        a.gain.gain.value = a.volume;
        a.gain.connect(a.context.destination);
      } catch (e) {
        a.context = null;
        a.gain = null;
        a.failed = true;
        a.report('no audio output (' + (e && e.message ? e.message : e) + ')');
      }
      return a.context;
    },

    resume: function() {
      var a = WebAudio;
      if (!a.context || a.context.state === 'running') return;
      try {
        a.resuming = true;
        a.context.resume().then(function() { a.resuming = false; }, function(e) {
          a.resuming = false;
          a.report('audio refused (' + e.message + ')');
        });
      } catch (e) {
        a.resuming = false;
        a.report('audio refused (' + e.message + ')');
      }
    },

    // In the user's gesture: the context made and resumed while it counts.
    unlock: function() {
      if (WebAudio.make()) WebAudio.resume();
    },

    // The context time of what the output device plays now.
    heardTime: function() {
      var a = WebAudio;
      var c = a.context;
      var now = c.currentTime;
      var latency = Math.max(c.outputLatency || 0, c.baseLatency || 0);
      var heard = now - latency;
      if (c.getOutputTimestamp) {
        var t = c.getOutputTimestamp();
        var clock = performance.now();
        if (t && t.performanceTime > 0 && t.contextTime > 0 && t.performanceTime <= clock &&
            t.contextTime >= a.lastStamp) {
          var stamped = t.contextTime + (clock - t.performanceTime) / 1000;
          if (stamped <= now && now - stamped <= latency + a.stampSlackSeconds) {
            heard = stamped;
            a.lastStamp = t.contextTime;
          }
        }
      }
      heard = Math.max(heard, a.lastHeard);
      a.lastHeard = heard;
      return heard;
    },

    // The output stalled or ran dry: the page's clock goes on from the
    // sample heard now, silently, and the console says why once.
    silence: function(why, frame) {
      var a = WebAudio;
      a.silenced = true;
      a.startClock = performance.now() - frame / a.rate * 1000;
      for (var i = 0; i < a.sources.length; ++i) {
        try { a.sources[i].stop(); } catch (e) {}
      }
      a.sources = [];
      a.report(why);
    },

    // Watches a running output: its time moves on, and what is heard was
    // scheduled.
    watch: function(frame) {
      var a = WebAudio;
      var c = a.context, clock = performance.now();
      if (!a.progress || c.currentTime !== a.progress.contextTime) {
        a.progress = {contextTime: c.currentTime, at: clock};
      } else if (clock - a.progress.at > a.stallMs && document.visibilityState === 'visible') {
        a.silence('the audio output stalled', frame);
        return;
      }
      var played = (c.currentTime - a.startContextTime) * a.rate;
      if (!a.streamEnded && played > a.scheduledEnd + a.drySeconds * a.rate) {
        a.silence('the music ran dry', frame);
      }
    },

    // The stream frame heard now (fractional; negative before the start).
    heardFrame: function() {
      var a = WebAudio;
      if (a.running()) {
        var frame = (a.heardTime() - a.startContextTime) * a.rate;
        if (a.playing) a.watch(frame);
        if (!a.silenced) return frame;
      }
      var clock = performance.now();
      if (a.context && a.playing && !a.silenced && !a.reported) {
        if (a.resuming && clock - a.startedAt <= a.resumeWaitMs) {
          // The output is still starting (Firefox opening its device on a
          // busy machine takes a second): nothing is heard yet, so the
          // page's clock holds the stream before its first sample.
          a.startClock = Math.max(a.startClock, clock + a.leadMs);
        } else if (clock - a.startClock > 1000) {
          a.report('the browser did not start the audio');
        }
      }
      return (clock - a.startClock) / 1000 * a.rate;
    },
  },

  web_AudioPrepare__deps: ['$WebAudio'],
  web_AudioPrepare: function(rate) { WebAudio.wanted = rate; },

  // The context, if the starting gesture did not make it already.
  web_AudioOpen__deps: ['$WebAudio'],
  web_AudioOpen: function(rate) {
    var a = WebAudio;
    if (!a.wanted) a.wanted = rate;
    return a.make() ? 1 : 0;
  },

  web_AudioSetGain__deps: ['$WebAudio'],
  web_AudioSetGain: function(gain) {
    WebAudio.volume = gain;
    if (WebAudio.gain) WebAudio.gain.gain.value = gain;
  },

  // Stream sample 0 is heard `lead` seconds from now; the stream plays `rate`
  // frames a second. A context that the starting gesture could not resume
  // is asked once more.
  web_AudioStart__deps: ['$WebAudio'],
  web_AudioStart: function(lead, rate) {
    var a = WebAudio;
    a.rate = rate;
    a.startedAt = performance.now();
    a.leadMs = lead * 1000;
    a.startClock = a.startedAt + a.leadMs;
    a.playing = true;
    a.progress = null;
    if (a.timer === null) {
      a.timer = setInterval(function() { Module['_web_AudioPump'](); }, 250);
    }
    if (!a.context) return 0;
    a.resume();
    a.startContextTime = a.context.currentTime + lead;
    return 1;
  },

  // Schedules `frames` frames (planar left and right) from stream frame
  // `first` on. A block whose time has passed plays its rest at once.
  web_AudioQueue__deps: ['$WebAudio'],
  web_AudioQueue: function(left, right, frames, first) {
    var a = WebAudio;
    if (!a.context || a.silenced || !a.playing || frames <= 0) return;
    var buffer = a.context.createBuffer(2, frames, a.rate);
    buffer.copyToChannel(HEAPF32.subarray(left >> 2, (left >> 2) + frames), 0);
    buffer.copyToChannel(HEAPF32.subarray(right >> 2, (right >> 2) + frames), 1);
    var source = a.context.createBufferSource();
    source.buffer = buffer;
    source.connect(a.gain);
    var when = a.startContextTime + first / a.rate;
    var now = a.context.currentTime;
    if (when >= now) {
      source.start(when);
    } else if (now - when < frames / a.rate) {
      source.start(now, now - when);
    } else {
      return;
    }
    a.scheduledEnd = first + frames;
    a.sources.push(source);
    source.onended = function() {
      var i = a.sources.indexOf(source);
      if (i >= 0) a.sources.splice(i, 1);
    };
  },

  // Whether the stream's last block has been scheduled: what is heard after
  // it is its end, not music run dry.
  web_AudioStreamEnded__deps: ['$WebAudio'],
  web_AudioStreamEnded: function(ended) { WebAudio.streamEnded = ended !== 0; },

  // The stream frame heard now (fractional; negative before the start).
  web_AudioHeardFrame__deps: ['$WebAudio'],
  web_AudioHeardFrame: function() { return WebAudio.heardFrame(); },

  // Returns once stream frame `frame` is heard, or after `limitSeconds`,
  // whichever comes first; looks again every few milliseconds as the
  // moment nears. While the context's resume is under way heardFrame holds
  // the stream before its first sample, so it is the context that says so.
  web_AudioWaitUntilHeard__deps: ['$WebAudio', '$Asyncify'],
  web_AudioWaitUntilHeard: function(frame, limitSeconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      var a = WebAudio;
      var deadline = performance.now() + limitSeconds * 1000;
      var look = function() {
        var heard = a.heardFrame();
        var clock = performance.now();
        if (heard >= frame || clock >= deadline) {
          if (a.zeroHeardAt === null) a.zeroHeardAt = clock;
          wakeUp(heard >= frame ? 1 : 0);
          return;
        }
        var ms = (frame - heard) / a.rate * 1000;
        setTimeout(look, Math.max(0, Math.min(ms - 4, deadline - clock, 50)));
      };
      look();
    });
  },

  web_AudioStop__deps: ['$WebAudio'],
  web_AudioStop: function() {
    var a = WebAudio;
    a.playing = false;
    if (a.timer !== null) clearInterval(a.timer);
    a.timer = null;
    for (var i = 0; i < a.sources.length; ++i) {
      try { a.sources[i].stop(); } catch (e) {}
    }
    a.sources = [];
    if (a.endTimer !== null) clearTimeout(a.endTimer);
    a.endTimer = null;
  },

  web_AudioClose__deps: ['$WebAudio'],
  web_AudioClose: function() {
    var a = WebAudio;
    if (a.context) a.context.close().catch(function() {});
    a.context = null;
    a.gain = null;
    a.playing = false;
  },

  web_AudioSetDebugSpectrum__deps: ['$WebAudio'],
  web_AudioSetDebugSpectrum: function(address) { WebAudio.spectrum = address; },

  // The stream has been heard to its end.
  web_AudioEnded: function() {
    try {
      window.dispatchEvent(new Event('show-music-ended'));
    } catch (e) {}
  },

  // No track plays: the music counts as ended `seconds` from now, unless the
  // show stops first.
  web_AudioEndsAfter__deps: ['$WebAudio', 'web_AudioEnded'],
  web_AudioEndsAfter: function(seconds) {
    var a = WebAudio;
    if (a.endTimer !== null) clearTimeout(a.endTimer);
    a.endTimer = setTimeout(function() {
      a.endTimer = null;
      _web_AudioEnded();
    }, seconds * 1000);
  },

  web_AudioReport__deps: ['$WebAudio'],
  web_AudioReport: function(text) { WebAudio.report(UTF8ToString(text)); },
});

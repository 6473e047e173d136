// The page's side of the audio library: Web Audio output. The C++ side
// (bass_web.cpp) decodes the track and hands over blocks of stereo samples
// at the analysis's rate (which it passes to web_AudioOpen and
// web_AudioStart), each scheduled at its exact place in the stream; it asks here
// which sample is heard now (the context time the output device plays,
// from the context's output timestamp, or its playback time minus its
// output latency) to analyse it. The context asks for playback latency:
// larger output buffers, so that a busy page does not starve the output.
// Without a context (the browser refused audio, or the silent device was
// asked for) the stream is paced by the page's clock instead, so the
// spectrum still follows the music. When the music has been heard to its
// end, the page gets the event "show-music-ended" on its window; a show
// without a track gets it after the time the C++ side gives
// (web_AudioEndsAfter) on the page's clock.

mergeInto(LibraryManager.library, {
  $WebAudio__postset: 'WebAudio.install();',
  $WebAudio: {
    context: null,
    gain: null,
    volume: 1,
    rate: 0,              // the stream's sample rate (frames per second)
    startContextTime: 0,  // context time of stream sample 0
    startClock: 0,        // page clock (ms) of stream sample 0
    playing: false,
    reported: false,
    spectrum: 0,          // address of the last spectrum handed out
    sources: [],
    scheduledEnd: 0,      // stream frame where the scheduled blocks end
    timer: null,          // keeps decoding while the show's loop waits
    endTimer: null,       // the end of a show without a track

    install: function() {
      if (typeof window === 'undefined') return;
      var hook = Module['showDebug'] = Module['showDebug'] || {};
      // For the page's tests only, read-only: the last spectrum fetched by the
      // show, and the output's state.
      hook.spectrum = function() {
        var out = new Float32Array(1024);
        if (WebAudio.spectrum) out.set(HEAPF32.subarray(WebAudio.spectrum >> 2, (WebAudio.spectrum >> 2) + 1024));
        return out;
      };
      hook.audio = function() {
        var a = WebAudio;
        var heard = a.running() ? (a.context.currentTime - a.startContextTime) * a.rate : 0;
        return {playing: a.playing, gain: a.volume, silent: !a.running(),
                aheadSeconds: a.running() ? (a.scheduledEnd - heard) / a.rate : 0,
                latencySeconds: a.running() ? a.context.currentTime - a.heardTime() : 0,
                baseLatency: a.context ? a.context.baseLatency : 0};
      };
    },

    // The one line a silent show writes to the console.
    report: function(text) {
      if (WebAudio.reported) return;
      WebAudio.reported = true;
      console.warn('show: ' + text + '; the show runs silently');
    },

    running: function() {
      return WebAudio.context !== null && WebAudio.context.state === 'running';
    },

    // The context time of what the output device plays now: its output
    // timestamp carried forward by the page's clock, never later than the
    // context's own time; else that time minus the output latency.
    heardTime: function() {
      var c = WebAudio.context;
      var now = c.currentTime;
      if (c.getOutputTimestamp) {
        var t = c.getOutputTimestamp();
        if (t && t.performanceTime > 0 && t.contextTime > 0) {
          return Math.min(now, t.contextTime + (performance.now() - t.performanceTime) / 1000);
        }
      }
      return now - (c.outputLatency || c.baseLatency || 0);
    },
  },

  web_AudioOpen__deps: ['$WebAudio'],
  web_AudioOpen: function(rate) {
    var a = WebAudio;
    if (a.context) return 1;
    try {
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) throw new Error('this browser has no Web Audio');
      a.context = new Context({sampleRate: rate, latencyHint: 'playback'});
      a.gain = a.context.createGain();
      a.gain.gain.value = a.volume;
      a.gain.connect(a.context.destination);
    } catch (e) {
      a.context = null;
      a.report('no audio output (' + (e && e.message ? e.message : e) + ')');
      return 0;
    }
    return 1;
  },

  web_AudioSetGain__deps: ['$WebAudio'],
  web_AudioSetGain: function(gain) {
    WebAudio.volume = gain;
    if (WebAudio.gain) WebAudio.gain.gain.value = gain;
  },

  // Stream sample 0 is heard `lead` seconds from now; the stream plays `rate`
  // frames a second. The press or click that started the show lets the
  // browser resume a context it made suspended.
  web_AudioStart__deps: ['$WebAudio'],
  web_AudioStart: function(lead, rate) {
    var a = WebAudio;
    a.rate = rate;
    a.startClock = performance.now() + lead * 1000;
    a.playing = true;
    if (a.timer === null) {
      a.timer = setInterval(function() { Module['_web_AudioPump'](); }, 250);
    }
    if (!a.context) return 0;
    if (a.context.state !== 'running') {
      a.context.resume().catch(function(e) { a.report('audio refused (' + e.message + ')'); });
    }
    a.startContextTime = a.context.currentTime + lead;
    return 1;
  },

  // Schedules `frames` frames (planar left and right) from stream frame
  // `first` on. A block whose time has passed plays its rest at once.
  web_AudioQueue__deps: ['$WebAudio'],
  web_AudioQueue: function(left, right, frames, first) {
    var a = WebAudio;
    if (!a.context || !a.playing || frames <= 0) return;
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

  // The stream frame heard now (fractional; negative before the start).
  web_AudioHeardFrame__deps: ['$WebAudio'],
  web_AudioHeardFrame: function() {
    var a = WebAudio;
    if (a.running()) return (a.heardTime() - a.startContextTime) * a.rate;
    if (a.context && a.playing && !a.reported && performance.now() - a.startClock > 1000) {
      a.report('the browser did not start the audio');
    }
    return (performance.now() - a.startClock) / 1000 * a.rate;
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

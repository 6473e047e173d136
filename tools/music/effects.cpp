// The mixdown's chorus, echo and reverb (see effects.h).

#include "effects.h"

#include <cstddef>

#include "dsp.h"
#include "tempo.h"

namespace music {

// Runs three effects frame by frame with delay lines, filters and sweeps held in locals, so a call
// starts from silence. The chorus rewrites its input, while the echo and reverb add to buses that
// must be at least as long as `send`. The echo also adds to the reverb's send, so it has to run
// before AddBandReverb reads that.
void ChorusInPlace(Stereo& pad) {
  DelayLine dl(2048), dr(2048);
  SineOsc lfoL, lfoR{0.25};
  for (size_t i = 0; i < pad.Frames(); ++i) {
    double l = pad.left[i], r = pad.right[i];
    // Both dry samples are already held in l and r, because the outputs below overwrite the pad
    // they came from.
    dl.Write(l);
    dr.Write(r);
    double wl = dl.Read(0.011 * kSampleRate + 0.0025 * kSampleRate * lfoL.Next(0.31));
    double wr = dr.Read(0.013 * kSampleRate + 0.0025 * kSampleRate * lfoR.Next(0.37));
    pad.left[i] = static_cast<float>(0.7 * l + 0.5 * wr);
    pad.right[i] = static_cast<float>(0.7 * r + 0.5 * wl);
  }
}

void AddPingPongEcho(const Stereo& send, Stereo& out, Stereo& reverbSend) {
  const double delay = 0.75 * kFramesPerBeat;
  DelayLine dl(static_cast<size_t>(delay) + 4), dr(static_cast<size_t>(delay) + 4);
  Svf lpL, lpR, hpL, hpR;
  double fbL = 0.0, fbR = 0.0;
  for (size_t i = 0; i < send.Frames(); ++i) {
    double inL = send.left[i], inR = send.right[i];
    // Before filter losses, a left input of 1 is heard first on the right at 0.5, then on the left
    // at 0.5 * 0.42 = 0.21.
    dl.Write(inR + 0.42 * fbR);  // cross-fed: echoes alternate sides
    dr.Write(inL + 0.42 * fbL);
    double l = dl.Read(delay), r = dr.Read(delay);
    fbL = hpL.High(lpL.Low(l, 4500.0), 450.0);
    fbR = hpR.High(lpR.Low(r, 4500.0), 450.0);
    out.left[i] += static_cast<float>(0.5 * fbL);
    out.right[i] += static_cast<float>(0.5 * fbR);
    reverbSend.left[i] += static_cast<float>(0.2 * fbL);
    reverbSend.right[i] += static_cast<float>(0.2 * fbR);
  }
}

namespace {

// Fourth-order high-pass at 400 Hz and low-pass at 7 kHz, for one channel.
struct ReverbBand {
  // The two Q values multiply to about 0.707, so each cascaded pair is 3 dB down at its cutoff.
  Biquad h1 = Biquad::HighPass(400.0, 0.54), h2 = Biquad::HighPass(400.0, 1.31);
  Biquad l1 = Biquad::LowPass(7000.0, 0.54), l2 = Biquad::LowPass(7000.0, 1.31);
  double Process(double x) { return l2.Process(l1.Process(h2.Process(h1.Process(x)))); }
};

}  // namespace

void AddBandReverb(const Stereo& send, Stereo& out) {
  Reverb reverb(2.4, 6000.0);
  ReverbBand bandL, bandR;
  for (size_t i = 0; i < send.Frames(); ++i) {
    double inL = bandL.Process(send.left[i]);
    double inR = bandR.Process(send.right[i]);
    double wl, wr;
    reverb.Process(inL, inR, &wl, &wr);
    out.left[i] += static_cast<float>(0.55 * wl);
    out.right[i] += static_cast<float>(0.55 * wr);
  }
}

}  // namespace music

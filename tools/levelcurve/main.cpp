// level_curve: the show's music level over a track, as a table per scene and
// as a plot.
//
//   level_curve [--in st_t1.ogg] [--png docs/level-curve.png]
//
// Prints, for each scene of the show, the share of time the level spends
// below 0.2 (the picture glows through) and above 0.8 (the lines dominate),
// its mean and maximum, the accents (runs at or above 0.8) and, for the
// JitterWalk scenes, the bursts a 60 fps run would start. With --png it
// draws the curve with the scenes marked, through gnuplot.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "level_curve.h"

namespace {

// Shades the JitterWalk scenes and marks and numbers every scene that
// overlaps [from, to] seconds.
void Decorate(std::FILE* gp, double from, double to, double end) {
  std::fprintf(gp, "unset object\nunset arrow\nunset label\n");
  std::fprintf(gp, "set xrange [%g:%g]\n", from, to);
  double start = 0.0;
  int object = 1;
  for (const SceneSpan& s : levelcurve::Scenes()) {
    const bool jitter = s.mode == JitterWalk;
    double stop = s.lastMs == INT32_MAX ? end : (s.lastMs + 1.0) / 1000.0;
    double a = std::max(start, from), b = std::min(stop, to);
    if (a < b) {
      if (jitter)
        std::fprintf(gp, "set object %d rectangle from %g,0 to %g,1.12 fillcolor rgb '#fde3c0' "
                         "fillstyle solid noborder behind\n", object++, a, b);
      if (start > from)
        std::fprintf(gp, "set arrow from %g,0 to %g,1.12 nohead lc rgb '#707070' dt 2\n", start, start);
      std::fprintf(gp, "set label \"%d%s\" at %g,1.07 center font 'DejaVu Sans,%d'\n", s.picture,
                   jitter ? " J" : "", 0.5 * (a + b), (b - a) < 0.05 * (to - from) ? 8 : 11);
    }
    start = stop;
  }
  std::fprintf(gp, "set arrow from %g,0.2 to %g,0.2 nohead lc rgb '#3070c0' dt 3\n", from, to);
  std::fprintf(gp, "set arrow from %g,0.8 to %g,0.8 nohead lc rgb '#c03030' dt 3\n", from, to);
}

bool Plot(const std::vector<float>& curve, const std::string& png) {
  std::FILE* gp = popen("gnuplot", "w");
  if (!gp) return false;
  const double end = static_cast<double>(curve.size()) / levelcurve::kReadingsPerSecond;
  std::fprintf(gp, "set terminal pngcairo size 1600,900 font 'DejaVu Sans,11'\n");
  std::fprintf(gp, "set output '%s'\n", png.c_str());
  std::fprintf(gp, "$level << EOD\n");
  for (size_t n = 0; n < curve.size(); ++n)
    std::fprintf(gp, "%.5f %.5f\n", static_cast<double>(n) / levelcurve::kReadingsPerSecond, curve[n]);
  std::fprintf(gp, "EOD\n");
  std::fprintf(gp, "set multiplot\nset yrange [0:1.12]\nset ytics (0, 0.2, 0.4, 0.6, 0.8, 1)\n");
  std::fprintf(gp, "set grid ytics\nset key off\nset ylabel 'level'\n");

  // The whole track.
  std::fprintf(gp, "set origin 0,0.4\nset size 1,0.6\nset xtics 4\nset mxtics 4\n");
  std::fprintf(gp, "set title \"Music level of st\\\\_t1.ogg: min(1, 3 S[500] + 4 S[12]) every 1/60 s\"\n");
  std::fprintf(gp, "set xlabel 'time since the music started (s)'\n");
  Decorate(gp, 0.0, end, end);
  std::fprintf(gp, "set label 'below 0.2: the picture glows through' at %g,0.25 right textcolor rgb '#3070c0'\n", end - 1.0);
  std::fprintf(gp, "set label 'above 0.8: the lines dominate' at %g,0.85 right textcolor rgb '#c03030'\n", end - 1.0);
  std::fprintf(gp, "set label 'top: picture of each scene; J = JitterWalk (shaded)' at %g,0.55 right\n", end - 1.0);
  std::fprintf(gp, "plot $level with lines lw 1 lc rgb '#202020'\n");

  // A close look at the end of the build, the first jitter scene and the
  // loud scene after it: the accents, one reading per frame.
  std::fprintf(gp, "set origin 0,0\nset size 1,0.4\nset xtics 1\nset mxtics 3\n");
  std::fprintf(gp, "set title 'Close-up, 19 to 29 s: accents of scene 5 (each dot one 1/60 s reading)'\n");
  std::fprintf(gp, "set xlabel 'time (s)'\n");
  Decorate(gp, 19.0, 29.0, end);
  std::fprintf(gp, "plot $level with linespoints lw 1 pt 7 ps 0.35 lc rgb '#202020'\n");
  std::fprintf(gp, "unset multiplot\n");
  return pclose(gp) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string in = "st_t1.ogg", png;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--in") == 0 && i + 1 < argc) in = argv[++i];
    else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) png = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--in file.ogg] [--png plot.png]\n", argv[0]);
      return 2;
    }
  }
  levelcurve::Track track;
  std::string error;
  if (!levelcurve::DecodeTrack(in, &track, &error)) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  std::vector<float> curve = levelcurve::LevelCurve(track.mono);
  std::printf("%s: %.2f s, %d Hz, %d channels, sample peak %.4f\n", in.c_str(), track.lengthSeconds,
              track.sourceRate, track.sourceChannels, track.samplePeak);
  std::printf("scene  mode         from     to   <0.2   >0.8   mean    max  accents  bursts\n");
  for (const levelcurve::SceneStats& s : levelcurve::Summarise(curve)) {
    std::printf("%5d  %-11s %5.2f  %5.2f  %4.0f%%  %4.0f%%  %5.2f  %5.2f  %7d", s.picture,
                s.jitter ? "JitterWalk" : "RespawnWalk", s.startSeconds, s.endSeconds,
                100.0 * s.shareBelow02, 100.0 * s.shareAbove08, s.mean, s.max, s.accents);
    if (s.jitter) std::printf("  %6d", s.bursts);
    std::printf("\n");
  }
  if (!png.empty()) {
    if (!Plot(curve, png)) {
      std::fprintf(stderr, "gnuplot failed to write %s\n", png.c_str());
      return 1;
    }
    std::printf("wrote %s\n", png.c_str());
  }
  return 0;
}

// level_curve: the show's music level over a track, as a table per scene and
// as a plot; with --activity, the show captured and its visual activity
// beside the level.
//
//   level_curve [--in st_t1.ogg] [--png docs/level-curve.png] [--activity docs/activity.png]
//
// Prints, for each scene of the show, the share of time the level spends
// below 0.2 (the picture glows through) and above 0.8 (the lines dominate),
// its mean and maximum, the accents (runs at or above 0.8) and, for the
// JitterWalk scenes, the bursts a 60 fps run would start. With --png it
// draws the curve with the scenes marked, through gnuplot. A plot replaces
// its file only when it is complete; exit code 1 when a track or a plot
// fails, 2 for a bad argument.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "activity.h"
#include "level_curve.h"
#include "tools/capture/atomic_output.h"
#include "tools/capture/frame_output.h"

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

// Has gnuplot draw `script` into the PNG `png`, 1600x900: under a temporary
// name beside it, renamed into place only when gnuplot succeeded, so that a
// failed plot leaves the old picture as it was. False, with one line on
// standard error, when the path cannot be given to gnuplot (a quote or a
// line break in it), gnuplot is missing, or the plot fails.
bool PlotTo(const std::string& png, const std::function<void(std::FILE*)>& script) {
  auto quotable = [](const std::string& path) { return path.find_first_of("'\n\r") == std::string::npos; };
  if (!quotable(png)) {
    std::fprintf(stderr, "level_curve: cannot plot to '%s': the path holds a quote or a line break\n", png.c_str());
    return false;
  }
  if (FindOnPath("gnuplot").empty()) {
    std::fprintf(stderr, "level_curve: cannot plot to '%s': gnuplot is not installed (not found on PATH)\n",
                 png.c_str());
    return false;
  }
  OutputError error;
  const bool written = WriteFileAtomically(
      png,
      [&](const std::string& partial, std::string* why) {
        if (!quotable(partial)) {
          *why = "the file it names has a quote or a line break in its path";
          return false;
        }
        std::FILE* gp = popen("gnuplot", "w");
        if (!gp) {
          *why = std::string("cannot start gnuplot: ") + std::strerror(errno);
          return false;
        }
        std::fprintf(gp, "set terminal pngcairo size 1600,900 font 'DejaVu Sans,11'\n");
        std::fprintf(gp, "set output '%s'\n", partial.c_str());
        script(gp);
        const int status = pclose(gp);
        if (status != 0) {
          *why = "gnuplot failed";
          return false;
        }
        return true;
      },
      &error);
  if (!written) std::fprintf(stderr, "level_curve: %s\n", error.message.c_str());
  return written;
}

void PlotLevel(std::FILE* gp, const std::vector<float>& curve) {
  const double end = static_cast<double>(curve.size()) / levelcurve::kReadingsPerSecond;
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
  // The notes go over the quiet intro, where the curve leaves room.
  std::fprintf(gp, "set label 'below 0.2: the picture glows through' at 0.3,0.25 left textcolor rgb '#3070c0'\n");
  std::fprintf(gp, "set label 'above 0.8: the lines dominate' at 0.3,0.85 left textcolor rgb '#c03030'\n");
  std::fprintf(gp, "set label 'top: picture of each scene;' at 0.3,0.62 left\n");
  std::fprintf(gp, "set label 'J = JitterWalk (shaded)' at 0.3,0.55 left\n");
  std::fprintf(gp, "plot $level with lines lw 1 lc rgb '#202020'\n");

  // A close look at the end of the build, the first jitter scene and the
  // loud scene after it: the accents, one reading per frame.
  std::fprintf(gp, "set origin 0,0\nset size 1,0.4\nset xtics 1\nset mxtics 3\n");
  std::fprintf(gp, "set title 'Close-up, 19 to 29 s: accents of scene 5 (each dot one 1/60 s reading)'\n");
  std::fprintf(gp, "set xlabel 'time (s)'\n");
  Decorate(gp, 19.0, 29.0, end);
  std::fprintf(gp, "plot $level with linespoints lw 1 pt 7 ps 0.35 lc rgb '#202020'\n");
  std::fprintf(gp, "unset multiplot\n");
}

// The goals the activity plot is read against: the first frame of picture 2
// (the drop) and the two seconds after it against the intro's last four.
struct ActivitySummary {
  std::vector<activity::SceneActivity> scenes;
  double correlation = 0.0;
  double dropSeconds = 0.0, drop = 0.0, intro = 0.0;
};

ActivitySummary Summarise(const std::vector<activity::Reading>& readings) {
  ActivitySummary a;
  a.scenes = activity::PerScene(readings);
  std::vector<double> levels, changes;
  for (const activity::SceneActivity& s : a.scenes) {
    levels.push_back(s.level);
    changes.push_back(s.activity);
  }
  a.correlation = activity::RankCorrelation(levels, changes);
  for (const activity::Reading& r : readings) {
    if (r.picture == 2) {
      a.dropSeconds = r.seconds;
      break;
    }
  }
  a.drop = activity::MeanChange(readings, a.dropSeconds, a.dropSeconds + 2.0);
  a.intro = activity::MeanChange(readings, a.dropSeconds - 4.0, a.dropSeconds);
  return a;
}

// The level and the visual activity over time, and per scene side by side.
void PlotActivity(std::FILE* gp, const std::vector<activity::Reading>& readings, const ActivitySummary& a) {
  const double end = readings.empty() ? 1.0 : readings.back().seconds + 1.0 / activity::kFps;
  double top = 1.0;
  for (const activity::Reading& r : readings) top = std::max(top, r.change);
  std::fprintf(gp, "$frames << EOD\n");
  for (const activity::Reading& r : readings)
    std::fprintf(gp, "%.5f %.5f %.4f\n", r.seconds, static_cast<double>(r.level), r.change);
  std::fprintf(gp, "EOD\n$scenes << EOD\n");
  for (size_t i = 0; i < a.scenes.size(); ++i)
    std::fprintf(gp, "%zu %d %.4f %.4f\n", i, a.scenes[i].picture, a.scenes[i].level, a.scenes[i].activity);
  std::fprintf(gp, "EOD\n");
  // The keys sit over the quiet intro, where neither plot draws anything.
  std::fprintf(gp, "set multiplot\nset grid ytics\n");

  // Over time: the level of every frame, and how much of the picture changed.
  std::fprintf(gp, "set origin 0,0.42\nset size 1,0.58\nset xtics 4\nset mxtics 4\n");
  std::fprintf(gp, "set yrange [0:1.12]\nset ytics (0, 0.2, 0.4, 0.6, 0.8, 1) nomirror\nset ylabel 'music level'\n");
  std::fprintf(gp, "set y2range [0:%g]\nset y2tics\nset y2label 'mean |change of grey| per frame'\n", top * 1.12);
  std::fprintf(gp, "set title \"Music level and visual activity of the captured show, 60 fps, until 2 s after the music\"\n");
  std::fprintf(gp, "set xlabel 'time since the music started (s)'\n");
  Decorate(gp, 0.0, end, end);
  std::fprintf(gp, "set key at graph 0.01, graph 0.8 left top opaque\n");
  std::fprintf(gp, "plot $frames using 1:3 axes x1y2 with lines lw 1 lc rgb '#d04040' title 'activity', "
                   "$frames using 1:2 with lines lw 1 lc rgb '#202020' title 'level'\n");

  // Per scene, the first half second left out.
  std::fprintf(gp, "unset object\nunset arrow\nunset label\n");
  std::fprintf(gp, "set origin 0,0\nset size 1,0.42\nset xrange [-0.6:%zu.6]\nset xtics (", a.scenes.size() - 1);
  for (size_t i = 0; i < a.scenes.size(); ++i)
    std::fprintf(gp, "%s\"%d\" %zu", i ? ", " : "", a.scenes[i].picture, i);
  std::fprintf(gp, ")\nunset mxtics\nset xlabel 'scene (picture)'\nset yrange [0:1.05]\n");
  double topScene = 1.0;
  for (const activity::SceneActivity& s : a.scenes) topScene = std::max(topScene, s.activity);
  std::fprintf(gp, "set y2range [0:%g]\n", topScene * 1.05);
  std::fprintf(gp, "set title \"Per scene (first 0.5 s left out): rank correlation %.2f; "
                   "the 2 s after the drop change %.1fx as much as the intro's last 4 s\"\n",
               a.correlation, a.intro > 0 ? a.drop / a.intro : 0.0);
  std::fprintf(gp, "set style fill solid 0.8 noborder\nset boxwidth 0.36\n");
  std::fprintf(gp, "set key at graph 0.01, graph 0.98 left top opaque\n");
  std::fprintf(gp, "plot $scenes using ($1-0.19):3 with boxes lc rgb '#404040' title 'mean level', "
                   "$scenes using ($1+0.19):4 axes x1y2 with boxes lc rgb '#d04040' title 'mean activity'\n");
  std::fprintf(gp, "unset multiplot\n");
}

}  // namespace

int main(int argc, char** argv) {
  // A gnuplot that ends early makes our writes to it fail (and the plot
  // fail), not end this program.
  std::signal(SIGPIPE, SIG_IGN);
  std::string in = "st_t1.ogg", png, activityPng;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--in") == 0 && i + 1 < argc) in = argv[++i];
    else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) png = argv[++i];
    else if (std::strcmp(argv[i], "--activity") == 0 && i + 1 < argc) activityPng = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--in file.ogg] [--png plot.png] [--activity plot.png]\n", argv[0]);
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
  size_t below = 0, above = 0;
  for (float level : curve) below += level < 0.2f, above += level > 0.8f;
  std::printf("level below 0.2 for %.0f%% of the readings, above 0.8 for %.0f%%\n",
              100.0 * below / curve.size(), 100.0 * above / curve.size());
  std::printf("scene  mode         from     to   <0.2   >0.8   mean    max  accents  bursts\n");
  for (const levelcurve::SceneStats& s : levelcurve::Summarise(curve)) {
    std::printf("%5d  %-11s %5.2f  %5.2f  %4.0f%%  %4.0f%%  %5.2f  %5.2f  %7d", s.picture,
                s.jitter ? "JitterWalk" : "RespawnWalk", s.startSeconds, s.endSeconds,
                100.0 * s.shareBelow02, 100.0 * s.shareAbove08, s.mean, s.max, s.accents);
    if (s.jitter) std::printf("  %6d", s.bursts);
    std::printf("\n");
  }
  if (!png.empty()) {
    if (!PlotTo(png, [&](std::FILE* gp) { PlotLevel(gp, curve); })) return 1;
    std::printf("wrote %s\n", png.c_str());
  }
  if (!activityPng.empty()) {
    std::vector<activity::Reading> readings;
    if (!activity::CaptureReadings(in, &readings, &error)) {
      std::fprintf(stderr, "%s: %s\n", in.c_str(), error.c_str());
      return 1;
    }
    const ActivitySummary a = Summarise(readings);
    std::printf("\nthe show captured at %d fps for %.2f s; per scene, the first %.1f s left out:\n", activity::kFps,
                readings.size() / double(activity::kFps), activity::kSceneLeadIn);
    std::printf("scene  level  activity\n");
    for (const activity::SceneActivity& s : a.scenes)
      std::printf("%5d  %5.2f  %8.2f\n", s.picture, s.level, s.activity);
    std::printf("rank correlation of level and activity over the scenes: %.2f\n", a.correlation);
    std::printf("activity in the 2 s after the drop (%.2f s): %.2f, in the 4 s before: %.2f (%.2fx)\n",
                a.dropSeconds, a.drop, a.intro, a.intro > 0 ? a.drop / a.intro : 0.0);
    if (!PlotTo(activityPng, [&](std::FILE* gp) { PlotActivity(gp, readings, a); })) return 1;
    std::printf("wrote %s\n", activityPng.c_str());
  }
  return 0;
}

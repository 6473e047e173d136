// The option table and --help (see capture_option_table.h).

#include "tools/capture/capture_option_table.h"

#include <cstdio>

#include "canvas/canvas.h"

namespace {

// Turns one constant table of options into text. The parser walks the same rows through
// CaptureOptionRows and quotes OptionCalled and OptionRange when it rejects a value, so a range
// changed in a row changes the check, the error message and --help together. CaptureUsage goes
// down the table and has HelpLines lay out each row from its help text, its range and its default,
// which DefaultText reads from a default-built CaptureOptions.
const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                "medium",    "slow",      "slower",   "veryslow", "placebo",
                                nullptr};

// The options in the order --help lists them.
const OptionRow kOptions[] = {
    {.name = "output", .letter = 'o', .form = Form::kName, .value = "PATH",
     .needs = "a file or folder name", .field = &CaptureOptions::output,
     .help = "NAME.mp4: H.264 video with the track's audio, made by the ffmpeg program; a "
             "folder (or --png): PNG frames PATH/frame_000000.png ..."},
    {.name = "png", .field = &CaptureOptions::png,
     .help = "write PNG frames into the folder PATH"},
    {.name = "fps", .form = Form::kWhole, .value = "N", .lo = 1, .hi = kMaxFps,
     .field = &CaptureOptions::fps, .help = "frames per second"},
    {.name = "length", .form = Form::kSeconds, .value = "SECONDS", .lo = 1, .hi = kMaxLengthMs,
     .field = &CaptureOptions::lengthMs,
     .fallback = "until 2 s after the music is last heard; 60 s when there is no track",
     .help = "how long"},
    {.name = "frames", .form = Form::kWhole, .value = "N", .lo = 1, .hi = kMaxLengthMs,
     .field = &CaptureOptions::frames, .help = "exactly N frames (instead of --length)"},
    {.name = "size", .form = Form::kSize, .value = "WxH", .lo = 1, .hi = kMaxScale,
     .field = &CaptureOptions::scale, .help = "the frame size, larger ones scaled up pixel by pixel"},
    {.name = "music", .form = Form::kName, .value = "FILE", .needs = "a file name",
     .field = &CaptureOptions::music, .help = "the Ogg Vorbis track"},
    {.name = "silent-if-no-music", .field = &CaptureOptions::silentIfNoMusic,
     .help = "render silently, at music level 0, when the music file is unusable, instead of "
             "failing"},
    {.name = "contact-sheet", .form = Form::kName, .value = "FILE.png", .needs = "a file name",
     .field = &CaptureOptions::contactSheet,
     .help = "a PNG with a thumbnail from the middle of each of the 13 scenes, labelled with "
             "scene number and time"},
    {.name = "hashes", .field = &CaptureOptions::hashes,
     .help = "print 'frame elapsed_ms hash' per frame on standard output (FNV-1a 64 of the "
             "frame's 32-bit words)"},
    {.name = "preset", .form = Form::kChoice, .value = "NAME", .words = kPresets,
     .field = &CaptureOptions::preset, .help = "libx264 preset"},
    {.name = "crf", .form = Form::kWhole, .value = "N", .lo = 0, .hi = 51,
     .field = &CaptureOptions::crf, .help = "libx264 quality, lower is better"},
    {.name = "quiet", .letter = 'q', .field = &CaptureOptions::quiet,
     .help = "no progress bar and no summary"},
    {.name = "help", .letter = 'h', .outcome = ParseOutcome::kHelp, .help = "this text"},
    {.name = "version", .outcome = ParseOutcome::kVersion,
     .help = "the version of the show this program belongs to"},
};

// Milliseconds as seconds: 1 -> "0.001", 86400000 -> "86400".
std::string SecondsText(int64_t ms) {
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    char part[8];
    // Leading zeros keep the place value: 50 ms must become ".050".
    std::snprintf(part, sizeof part, ".%03d", int(ms % 1000));
    // The remainder is not zero here, so trimming zeros stops at a digit before it can reach the
    // point: 2500 gives "2.500", then "2.5".
    text += part;
    while (text.back() == '0') text.pop_back();
  }
  return text;
}

std::string SizeText(int64_t scale) {
  return std::to_string(kFrameWidth * scale) + "x" + std::to_string(kFrameHeight * scale);
}

}  // namespace

// The parser numbers options without a letter by their index in this span, so codes must be made
// and looked up over the same whole span.
std::span<const OptionRow> CaptureOptionRows() { return kOptions; }

std::string OptionCalled(const OptionRow& option) {
  std::string called = std::string("--") + option.name;
  if (option.letter) called = std::string("-") + option.letter + "/" + called;
  return called;
}

std::string OptionRange(const OptionRow& option) {
  switch (option.form) {
    case Form::kWhole:
      return std::to_string(option.lo) + ".." + std::to_string(option.hi);
    case Form::kSeconds:
      return SecondsText(option.lo) + ".." + SecondsText(option.hi);
    case Form::kSize: {
      std::string text = SizeText(option.lo) + " or a whole multiple of it (";
      // Names at most two multiples after the smallest and leaves the largest to the closing
      // words: for 1..6 the list is 1280x960, 1920x1440, then "... up to 3840x2880".
      for (int64_t k = option.lo + 1; k <= option.lo + 2 && k < option.hi; ++k) text += SizeText(k) + ", ";
      return text + "... up to " + SizeText(option.hi) + ")";
    }
    case Form::kChoice: {
      std::string text;
      // Looks one word ahead: the null that ends the list marks the last word, which gets " or "
      // before it instead of a comma. A list without that null would be read past its end.
      for (const char* const* w = option.words; *w; ++w)
        text += (w == option.words ? "" : w[1] ? ", " : " or ") + std::string(*w);
      return text;
    }
    case Form::kFlag:
    case Form::kName:
      break;
  }
  // Flags and names end here; HelpLines takes the empty text to mean that there is no range to
  // print.
  return "";
}

namespace {

// The default --help tells, or "" when the option has none.
std::string DefaultText(const OptionRow& option) {
  // The lead-in belongs to the result because HelpLines puts it straight after "(default": a
  // fallback reads "(default: until ...", a plain value "(default 60)".
  if (option.fallback) return std::string(": ") + option.fallback;
  // Reading the defaults from the struct's own initializers keeps --help in step with them.
  static const CaptureOptions defaults;
  std::string text;
  if (const auto* number = std::get_if<int CaptureOptions::*>(&option.field)) {
    // get_if yields a pointer to the stored member pointer, hence two stars: one to reach it, one
    // to apply it to defaults.
    const int v = defaults.**number;
    // A negative number means not set and prints no default. The scale is stored as a factor but
    // told in pixels, so 1 reads 640x480.
    if (v >= 0) text = option.form == Form::kSize ? SizeText(v) : std::to_string(v);
  } else if (const auto* count = std::get_if<int64_t CaptureOptions::*>(&option.field)) {
    if (defaults.**count >= 0) text = std::to_string(defaults.**count);
  } else if (const auto* word = std::get_if<std::string CaptureOptions::*>(&option.field)) {
    text = defaults.**word;
  }
  return text.empty() ? "" : " " + text;
}

// `text` broken into lines of at most `width` columns at spaces, each line
// after the first indented by `indent` columns.
std::string Wrap(const std::string& text, size_t indent, size_t width, size_t column) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The 1 is the space before the word: at column 75 of 80 a four-letter word still fits, a
    // five-letter one wraps. A word already at the indent is never wrapped, so one too long for
    // any line overruns the width instead of leaving a blank line.
    if (column > indent && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (at > 0) {
      // The first word gets no space, since the caller's head already ends in the gap.
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    at = end + 1;
  }
  return out;
}

// One option's lines of --help.
std::string HelpLines(const OptionRow& option) {
  constexpr size_t kIndent = 26, kWidth = 80;
  // Both beginnings are eight columns wide, so long names line up with or without a letter.
  std::string head = option.letter ? std::string("  -") + option.letter + ", --" : "      --";
  head += option.name;
  if (option.form != Form::kFlag) head += std::string(" ") + option.value;
  std::string text = option.help;
  const std::string range = OptionRange(option);
  if (!range.empty())
    text += (option.form == Form::kWhole || option.form == Form::kSeconds ? ", " : ": ") + range;
  const std::string fallback = DefaultText(option);
  if (!fallback.empty()) text += " (default" + fallback + ")";
  // At least two spaces part head and help. "--silent-if-no-music" makes a head of 26 columns, too
  // long to pad, so its help starts at column 28 and only the following lines return to 26.
  if (head.size() + 2 <= kIndent) {
    head.resize(kIndent, ' ');
  } else {
    head += "  ";
  }
  // Wrap must be told the real width of the head, which may be past the indent, or the first line
  // would run too long.
  return head + Wrap(text, kIndent, kWidth, head.size()) + "\n";
}

}  // namespace

std::string CaptureUsage(const std::string& program) {
  std::string options;
  // Each entry brings its own newline, so they are joined with nothing between.
  for (const OptionRow& option : kOptions) options += HelpLines(option);
  return "usage: " + program + " -o OUTPUT [options]\n"
         "Renders the show offline on a virtual clock, frame n at n*1000/fps ms, with the\n"
         "music's spectrum at that moment: the same frames on every run.\n"
         "\n" +
         options +
         "\n"
         "At least one of -o, --contact-sheet and --hashes is needed. Files appear only\n"
         "when complete: they are written under a temporary name and renamed at the end.\n"
         "\n"
         "Exit codes: 0 done; 2 bad arguments; 3 music file unusable; 4 output cannot be\n"
         "written (no such folder, no permission, disk full); 5 ffmpeg not on PATH or it\n"
         "failed; 130 interrupted; 1 anything else.\n";
}


#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora into fuzz/corpus/<target>/.

Run from the top of the tree: fuzz/make_seeds.py. It needs ffmpeg (with its
Vorbis, Opus and FLAC encoders) for the Ogg seeds. The seeds are committed; run
this again only to change them.

The fuzzers read their choices from the END of an input (FuzzedDataProvider
takes integers from the back) and the data from the front, so every seed is a
real file followed by a short tail that asks for a plain run.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def tail(*values):
    """Integers as FuzzedDataProvider reads them: (value, bytes) pairs, each
    consumed from the end, most significant byte last in the file; the first
    pair is consumed first, so it is written last."""
    out = b""
    for value, width in values:
        chunk = bytes((value >> (8 * (width - 1 - i))) & 0xFF for i in range(width))
        out = chunk[::-1] + out
    return out


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def damaged(data, start_fraction, length, seed):
    rng = random.Random(seed)
    data = bytearray(data)
    start = int(len(data) * start_fraction)
    for i in range(start, min(len(data), start + length)):
        data[i] = rng.randrange(256)
    return bytes(data)


def pcx_seeds():
    with open(os.path.join(ROOT, "pictures", "picture07.pcx"), "rb") as f:
        picture = f.read()
    # Size choice 0 (640x480) is the last byte; no stream moves before it.
    plain = tail((0, 1), (0, 1))
    write("pcx", "picture07", picture + plain)
    write("pcx", "picture07-cut", picture[:5000] + plain)
    write("pcx", "picture07-damaged", damaged(picture, 0.4, 600, 7) + plain)
    write("pcx", "picture07-no-trailer", picture[: len(picture) - 769] + plain)
    # A hand-made file of 16x4 pixels with every kind of code: literals,
    # runs, an empty run, a run past the end, and a run missing its value.
    header = bytes([10, 5, 1, 8]) + bytes(124)
    codes = bytes([0x7F, 0xC5, 0x80, 0xC0, 0x12, 0xC1, 0xC8, 0x00, 0xFF, 0x00, 0xC3])
    size_16x4 = tail((12, 1), (15, 2), (3, 2))  # choice 12: width 1 + 15, height 1 + 3
    write("pcx", "codes-16x4", header + codes + tail((0, 1)) + size_16x4)
    # The same with stream moves first: seek (origin 2, offset -5), then a
    # read of 3 items of 2 bytes, then a seek beyond the end.
    moves = tail(
        (3, 1),
        (1, 1), (1, 1), (295, 2), (1, 1), (2, 1),   # seek, small offset -5, small origin 2
        (0, 1), (0, 1), (2, 1), (3, 2),             # read, not huge, item size 2, count 3
        (1, 1), (1, 1), (600, 2), (1, 1), (0, 1),   # seek, offset +300 from the start
    )
    write("pcx", "codes-16x4-moves", header + codes + moves + size_16x4)
    # Sizes whose product is 0, negative, 1, or does not fit 32 bits.
    for choice, name in [(1, "width0"), (3, "minus1"), (6, "wraps"), (9, "huge")]:
        write("pcx", "picture07-cut-" + name, picture[:2000] + tail((choice, 1), (0, 1)))


def ffmpeg(args, out):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y"] + args + [out], check=True)
    with open(out, "rb") as f:
        return f.read()


def ogg_seeds():
    # Flags (the last byte): bit 0 through a file, bit 1 rewind and read
    # again, bits 2-3 the block size (1024, 1, 37, 4096).
    with tempfile.TemporaryDirectory() as tmp:
        def tone(name, rate, channels, seconds, codec="libvorbis", extra=()):
            layout = {1: "mono", 2: "stereo", 6: "5.1"}[channels]
            src = "sine=frequency=660:sample_rate=%d:duration=%s" % (rate, seconds)
            return ffmpeg(["-f", "lavfi", "-i", src, "-af", "aformat=channel_layouts=" + layout,
                           "-c:a", codec] + list(extra), os.path.join(tmp, name))

        stereo = tone("stereo.ogg", 44100, 2, "0.3", extra=["-q:a", "0"])
        mono = tone("mono.ogg", 22050, 1, "0.2", extra=["-q:a", "0"])
        low = tone("low.ogg", 8000, 1, "0.2", extra=["-q:a", "0"])
        surround = tone("surround.ogg", 48000, 6, "0.1", extra=["-q:a", "0"])
        opus = tone("opus.ogg", 48000, 2, "0.1", codec="libopus")
        flac = tone("flac.ogg", 44100, 1, "0.1", codec="flac")
        write("ogg", "stereo-44100", stereo + bytes([0x00]))
        write("ogg", "mono-22050-file", mono + bytes([0x01]))
        write("ogg", "mono-8000-rewind", low + bytes([0x02]))
        write("ogg", "surround-48000-block1", surround + bytes([0x04]))
        write("ogg", "chained-file-rewind-block37", stereo + mono + bytes([0x0B]))
        write("ogg", "stereo-truncated", stereo[: len(stereo) // 2] + bytes([0x00]))
        write("ogg", "stereo-damaged", damaged(stereo, 0.6, 300, 11) + bytes([0x0C]))
        write("ogg", "opus", opus + bytes([0x00]))
        write("ogg", "flac", flac + bytes([0x01]))
        write("ogg", "not-ogg", b"RIFF\x00\x00\x00\x00WAVEfmt " + bytes(64) + bytes([0x00]))


def capture_seeds():
    def argv(*words, seconds=-1.0):
        return b"\x00".join(w.encode() for w in words) + b"\x00" + struct.pack("<d", seconds)

    write("capture_options", "mp4", argv("-o", "out.mp4", "--fps", "30", seconds=63.5))
    write("capture_options", "png-size", argv("--png", "-o", "frames/", "--size", "1280x960",
                                              "--frames", "10"))
    write("capture_options", "sheet-length", argv("--contact-sheet", "s.png", "--length", "2.5",
                                                  "--music", "x.ogg", "--silent-if-no-music",
                                                  "-q", seconds=float("nan")))
    write("capture_options", "hashes-crf", argv("--hashes", "--crf=20", "--preset", "veryfast",
                                                seconds=1e300))
    write("capture_options", "bad", argv("-o", "--fps", "0", "--size=641x480", "stray"))
    write("capture_options", "help", argv("--help"))


def main():
    os.chdir(ROOT)
    pcx_seeds()
    ogg_seeds()
    capture_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())

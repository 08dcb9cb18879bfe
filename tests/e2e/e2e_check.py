#!/usr/bin/env python3
"""Checks for the end-to-end run: what a screenshot shows, and where a rendering of a
tune starts inside the sound the audio device wrote.

  e2e_check.py screen SHOT.xwd          the presentation fills the screen
  e2e_check.py tune RAW.pcm A.wav ...   index of the first WAV whose opening is in RAW
  e2e_check.py after RAW.pcm A.wav OFF  A's opening appears in RAW after byte OFF
"""
import struct
import sys

BACKGROUND = (0x00, 0x65, 0x9C)  # 0x006699 after the 16-bit back buffer


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    ncolors = fields[19]
    if bits_per_pixel != 32 or depth != 24:
        sys.exit(f"unexpected screenshot format: depth {depth}, {bits_per_pixel} bpp")
    pixels = data[header_size + 12 * ncolors:]

    def pixel(x, y):
        o = y * bytes_per_line + 4 * x
        b = pixels[o:o + 4]
        if byte_order == 0:  # LSBFirst: B, G, R, X
            return (b[2], b[1], b[0])
        return (b[1], b[2], b[3])

    return width, height, pixel


def near(c, ref, tol=12):
    return all(abs(a - b) <= tol for a, b in zip(c, ref))


def check_screen(path):
    width, height, pixel = read_xwd(path)
    # The 640x480 picture, scaled to the screen's height and centred.
    scale = min(width / 640, height / 480)
    ox, oy = (width - 640 * scale) / 2, (height - 480 * scale) / 2

    def at(x, y):
        return pixel(int(ox + x * scale), int(oy + y * scale))

    problems = []
    for x, y in ((636, 3), (636, 470), (3, 3)):
        if not near(at(x, y), BACKGROUND):
            problems.append(f"picture corner ({x},{y}) is {at(x, y)}, expected about {BACKGROUND}")
    band = at(620, 440)
    if not (band[2] < BACKGROUND[2] - 20 and band[1] < BACKGROUND[1] - 10):
        problems.append(f"band at (620,440) is {band}: not darker than the background")
    logo = [at(x, y) for y in range(410, 470, 4) for x in range(18, 194, 4)]
    distinct = {p for p in logo if not near(p, band, 8)}
    if len(distinct) < 20:
        problems.append(f"logo area shows only {len(distinct)} colours besides the band")
    if problems:
        print("\n".join(problems))
        return 1
    print(f"screen ok: {width}x{height}, corners {at(3, 3)}, band {band}, {len(distinct)} logo colours")
    return 0


def opening(wav_path, skip_silence=True, length=16384):
    data = open(wav_path, "rb").read()
    pcm = data[44:]
    start = 0
    if skip_silence:
        while start + 4 <= len(pcm) and pcm[start:start + 4] == b"\0\0\0\0":
            start += 4
    return pcm[start:start + length], start


def find_tune(raw_path, wavs):
    raw = open(raw_path, "rb").read()
    for i, w in enumerate(wavs):
        head, lead = opening(w)
        pos = raw.find(head)
        if head and pos >= 0:
            print(i, pos - lead)
            return 0
    print("none")
    return 1


def after(raw_path, wav, offset):
    raw = open(raw_path, "rb").read()
    head, lead = opening(wav)
    pos = raw.find(head, int(offset))
    if not head or pos < 0:
        print("not found")
        return 1
    print(pos - lead)
    return 0


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "screen":
        sys.exit(check_screen(sys.argv[2]))
    if cmd == "tune":
        sys.exit(find_tune(sys.argv[2], sys.argv[3:]))
    if cmd == "after":
        sys.exit(after(sys.argv[2], sys.argv[3], sys.argv[4]))
    sys.exit("usage: e2e_check.py screen|tune|after ...")

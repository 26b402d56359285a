#!/usr/bin/python3
"""Compares the Windows program's pictures with the Linux program's.

  pictures.py same A.png B.png [X,Y,W,H ...]
      Counts the pixels that differ inside the given rectangles (texts that
      differ by system: paths, fallback faces) and outside them; prints both
      and fails when any pixel outside differs or the sizes differ.
  pictures.py window SCREEN.pnm X Y REF.png SCALE
      Cuts the window's client area at (X, Y) out of a screenshot of the
      whole screen, writes it beside the screenshot as a PNG, and compares it
      with REF at fixed points (corners of the header, buttons, text); fails
      on a differing point.
Rectangles are in logical pixels; the pictures may be at any scale.
"""
import sys

from PIL import Image, ImageChops


def rect(text, scale):
    x, y, w, h = (float(v) for v in text.split(","))
    return tuple(round(v * scale) for v in (x, y, x + w, y + h))


def inside(px, py, rects):
    return any(x0 <= px < x1 and y0 <= py < y1 for x0, y0, x1, y1 in rects)


def same(a_path, b_path, rect_texts):
    a, b = Image.open(a_path).convert("RGB"), Image.open(b_path).convert("RGB")
    if a.size != b.size:
        print(f"{a_path}: {a.size} against {b.size}")
        return 1
    scale = a.size[0] / 900
    rects = [rect(t, scale) for t in rect_texts]
    diff = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v else 0)
    box = diff.getbbox()
    counts = [0, 0]
    if box:
        data = diff.load()
        for y in range(box[1], box[3]):
            for x in range(box[0], box[2]):
                if data[x, y]:
                    counts[0 if inside(x, y, rects) else 1] += 1
    print(f"{a_path}: {counts[0]} pixels differ inside the system's texts, {counts[1]} outside")
    return 1 if counts[1] else 0


# Points of the start screen (logical pixels) that any fault of scale,
# placement or colour moves: the header, the card, the primary button, text.
POINTS = [(5, 5), (450, 30), (895, 50), (60, 120), (450, 300), (120, 530), (700, 530), (880, 570)]


def window(screen_path, x, y, ref_path, scale):
    ref = Image.open(ref_path).convert("RGB")
    width, height = ref.size
    shot = Image.open(screen_path).convert("RGB").crop((x, y, x + width, y + height))
    shot.save(screen_path.rsplit(".", 1)[0] + "-window.png")
    bad = 0
    for lx, ly in POINTS:
        p = (round(lx * scale), round(ly * scale))
        if shot.getpixel(p) != ref.getpixel(p):
            print(f"at {lx},{ly}: window {shot.getpixel(p)}, picture {ref.getpixel(p)}")
            bad += 1
    print(f"{screen_path}: {len(POINTS) - bad} of {len(POINTS)} points match {ref_path}")
    return 1 if bad else 0


def main(args):
    if args[:1] == ["same"] and len(args) >= 3:
        return same(args[1], args[2], args[3:])
    if args[:1] == ["window"] and len(args) == 6:
        return window(args[1], int(args[2]), int(args[3]), args[4], float(args[5]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

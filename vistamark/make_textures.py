"""Makes the graphics test's three texture pictures: 128 x 128 pixels, 3 bytes a pixel
(red, green, blue), no header. Each picture has colours of its own, none of which the
scene uses elsewhere, so that a textured frame shows which picture lies where.

    python3 make_textures.py FOLDER
"""
import os
import sys

SIZE = 128


def picture(colour_at):
    return bytes(channel for y in range(SIZE) for x in range(SIZE) for channel in colour_at(x, y))


def opengl(x, y):
    """A blue and white board of 16-pixel squares in a red frame."""
    if min(x, y, SIZE - 1 - x, SIZE - 1 - y) < 6:
        return (224, 32, 40)
    return (24, 48, 200) if (x // 16 + y // 16) % 2 == 0 else (248, 244, 232)


def benchmk(x, y):
    """Concentric squares, yellow and purple, round a black middle."""
    ring = max(abs(2 * x - SIZE + 1), abs(2 * y - SIZE + 1)) // 20
    if ring == 0:
        return (8, 8, 8)
    return (252, 196, 8) if ring % 2 == 1 else (112, 8, 152)


def raspi(x, y):
    """A raspberry: a ring of round red drupelets on a dark leaf-green ground."""
    cx, cy = x - 63.5, y - 63.5
    if cx * cx + cy * cy > 56 * 56:
        return (16, 88, 40)
    gx, gy = (x % 16) - 7.5, (y % 16) - 7.5
    return (244, 96, 140) if gx * gx + gy * gy < 30 else (176, 12, 72)


PICTURES = {"opengl.raw": opengl, "benchmk.raw": benchmk, "raspi.raw": raspi}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    for name, colour_at in PICTURES.items():
        with open(os.path.join(folder, name), "wb") as handle:
            handle.write(picture(colour_at))


if __name__ == "__main__":
    main()

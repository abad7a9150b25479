#!/usr/bin/python3
"""Reads an exported file with outside tools and writes it as a PNG.

PNG, JPEG, TIFF and GIF are read by Pillow, EPS by Ghostscript, PDF by
poppler's pdftoppm. Prints the picture's size; exits 1 when the file
cannot be read.

usage: read_export.py FILE OUT.png DPI
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image


def main():
    path, out, dpi = sys.argv[1], sys.argv[2], sys.argv[3]
    ext = os.path.splitext(path)[1].lower()
    if ext == ".pdf":
        with tempfile.TemporaryDirectory() as d:
            subprocess.run(["pdftoppm", "-r", dpi, "-png", "-singlefile", path, os.path.join(d, "p")], check=True)
            image = Image.open(os.path.join(d, "p.png"))
            image.load()
    elif ext == ".eps":
        with tempfile.TemporaryDirectory() as d:
            target = os.path.join(d, "p.png")
            subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m",
                            "-r" + dpi, "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                            "-sOutputFile=" + target, path], check=True)
            image = Image.open(target)
            image.load()
    else:
        image = Image.open(path)
        image.load()
    rgba = image.convert("RGBA")
    page = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
    page.alpha_composite(rgba)
    page.convert("RGB").save(out)
    print(image.format, image.size[0], image.size[1])


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # noqa: BLE001 - any failure to read is the answer
        print("unreadable:", error)
        sys.exit(1)

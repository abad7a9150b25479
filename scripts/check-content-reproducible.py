#!/usr/bin/env python3
"""Runs the content generator twice into fresh folders and requires the same
files with the same bytes (SHA-256) both times, and the files the program
names by path among them.

usage: check-content-reproducible.py <content_generator>
"""
import hashlib
import os
import subprocess
import sys
import tempfile

# Files the program opens by name; the generator must always write them.
REQUIRED = [
    "Content/3DMaterials/Simple/Simple_02",
    "Content/Styles/Gradients/018.plist",
    "Content/Textures/Vector_tile/abstract_10.pdf",
    "Content/Textures/Masks/Mask14.jpg",
    "Content/Textures/WhiteTexture.jpg",
    "Content/Textures/reflect_color.png",
    "Content/Textures/3DEnvironment/reflect_color.png",
    "Content/Textures/3DEnvironment/env_studio.jpg",
    "Content/Textures/3DPanoramas/pano_studio.jpg",
    "Content/Styles/3D/Gold Bevel.vlstyle/layer",
    "DefaultBall.xml",
    "a.pdf",
    "en.lproj/LocalizableIcons.strings",
    "en.lproj/LocalizableNames.strings",
    "en.lproj/LocalizableShaders.strings",
]


def digests(root):
    out = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return out


def generate(generator, folder):
    result = subprocess.run([generator, folder], capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout + result.stderr)
        sys.exit("the generator failed with exit code %d" % result.returncode)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    generator = sys.argv[1]
    with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
        generate(generator, first)
        generate(generator, second)
        a, b = digests(first), digests(second)
    missing = [name for name in REQUIRED if name not in a]
    if missing:
        sys.exit("not generated: " + ", ".join(missing))
    if len(a) < 100:
        sys.exit("only %d files were generated" % len(a))
    differing = sorted(name for name in set(a) | set(b) if a.get(name) != b.get(name))
    if differing:
        sys.exit("%d files differ between two runs, for example: %s" % (len(differing), ", ".join(differing[:10])))
    print("%d files, identical in two runs" % len(a))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Refuses an #include against the layer order of Sources/.

Each source file belongs to the layer of the longest folder prefix that names
it below; a file may include its own layer and any layer listed before it,
never one listed after it. Exit status 1 lists every include against the order.
"""
import os
import re
import sys

# Bottom to top. The order is the one the build links in (CMakeLists.txt).
LAYERS = [
    ("platform", ["Platform/Foundation/", "Platform/Graphics/", "Platform/Text/",
                  "Platform/ImageFilter/", "Platform/Compositor/", "Platform/AppKit/Core/"]),
    ("foundation", ["", "Base64/"]),
    ("procedural", ["Ogre/Procedural/", "Ogre/Core/VL3CoreUtils."]),
    ("geometry", ["Geometry/", "SVG/"]),
    ("filters", ["Filters/"]),
    ("engine", ["Ogre/"]),
    ("model", ["Core3/"]),
    ("ui", ["Platform/AppKit/", "Canvas/", "Controls/", "Window/", "Browsers/", "main.cpp"]),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(relative):
    best, best_len = None, -1
    for index, (_, prefixes) in enumerate(LAYERS):
        for prefix in prefixes:
            if relative.startswith(prefix) and len(prefix) > best_len:
                best, best_len = index, len(prefix)
    return best


def main():
    sources = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else
                               os.path.join(os.path.dirname(__file__), "..", "Sources"))
    faults = []
    for folder, _, files in os.walk(sources):
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cpp", ".c", ".inc")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, sources)
            own = layer_of(relative)
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    resolved = os.path.normpath(os.path.join(sources, target))
                    if not os.path.exists(resolved):
                        resolved = os.path.normpath(os.path.join(folder, target))
                    if not os.path.exists(resolved):
                        continue
                    other = layer_of(os.path.relpath(resolved, sources))
                    if other > own:
                        faults.append(f"{relative}:{number}: includes {target} "
                                      f"({LAYERS[own][0]} must not include {LAYERS[other][0]})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} includes against the layer order "
              f"({' < '.join(name for name, _ in LAYERS)})")
        return 1
    print(f"layer order kept ({' < '.join(name for name, _ in LAYERS)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())

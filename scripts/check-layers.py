#!/usr/bin/env python3
"""Refuses an #include or a forward declaration against the layer order of Sources/.

Each source file belongs to the layer of the longest folder prefix that names
it below; a file may include its own layer and any layer listed before it,
never one listed after it. Nor may it declare a class ahead (`class X;`) that
only a later layer's headers define: that reaches up as an include does.
Exit status 1 lists every reference against the order.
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
# A class or struct defined (its body opens) and one declared ahead, at
# namespace level: nested declarations are indented.
DEFINITION = re.compile(r'^(?:template\s*<[^;{]*>\s*)?(?:class|struct)\s+(?:\w+_EXPORT\s+)?(\w+)'
                        r'(?:\s+final)?\s*(?::[^;{]*)?\{', re.M)
FORWARD = re.compile(r'^\s{0,2}(?:class|struct)\s+(\w+)\s*;', re.M)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inc")


def layer_of(relative):
    best, best_len = None, -1
    for index, (_, prefixes) in enumerate(LAYERS):
        for prefix in prefixes:
            if relative.startswith(prefix) and len(prefix) > best_len:
                best, best_len = index, len(prefix)
    return best


def sources_below(sources):
    for folder, _, files in os.walk(sources):
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as text:
                    yield path, os.path.relpath(path, sources), text.read()


def main():
    sources = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else
                               os.path.join(os.path.dirname(__file__), "..", "Sources"))
    files = list(sources_below(sources))
    # The lowest layer whose headers define each class.
    defined = {}
    for _, relative, text in files:
        if relative.endswith((".h", ".hpp")):
            for match in DEFINITION.finditer(text):
                layer = layer_of(relative)
                defined[match.group(1)] = min(layer, defined.get(match.group(1), layer))
    faults = []
    for path, relative, text in files:
        own = layer_of(relative)
        folder = os.path.dirname(path)
        for number, line in enumerate(text.splitlines(), 1):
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
        for match in FORWARD.finditer(text):
            other = defined.get(match.group(1))
            if other is not None and other > own:
                number = text.count("\n", 0, match.start()) + 1
                faults.append(f"{relative}:{number}: declares {match.group(1)} ahead "
                              f"({LAYERS[own][0]} must not name a class of {LAYERS[other][0]})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} references against the layer order "
              f"({' < '.join(name for name, _ in LAYERS)})")
        return 1
    print(f"layer order kept ({' < '.join(name for name, _ in LAYERS)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())

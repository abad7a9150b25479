"""Keyed archives checked and made with Python's plistlib.

  archives.py check FILE KIND   checks our archive of a colour; prints "VERDICT OK" or "VERDICT FAIL: ..."
  archives.py make DIR          writes archives in other writers' forms as DIR/<name>.archive
"""
import datetime
import os
import plistlib
import sys
from plistlib import UID


def check(path, kind):
    problems = []
    with open(path, "rb") as f:
        raw = f.read()
    if not raw.startswith(b"bplist00"):
        problems.append("not a binary property list")
    top = plistlib.loads(raw, fmt=plistlib.FMT_BINARY)
    objects = top.get("$objects")

    def expect(cond, what):
        if not cond:
            problems.append(what)
        return cond

    expect(top.get("$archiver") == "NSKeyedArchiver", "$archiver")
    expect(top.get("$version") == 100000, "$version")
    expect(isinstance(objects, list) and objects and objects[0] == "$null", "$objects[0] is $null")
    root = top.get("$top", {}).get("root")
    if not expect(isinstance(root, UID) and 0 < root.data < len(objects), "$top root is a UID into $objects"):
        return problems

    def instance(ref, classname):
        if not expect(isinstance(ref, UID) and ref.data < len(objects), "reference is a UID"):
            return {}
        obj = objects[ref.data]
        cls_ref = obj.get("$class")
        if expect(isinstance(cls_ref, UID), "$class is a UID"):
            cls = objects[cls_ref.data]
            expect(cls.get("$classname") == classname, "$classname %r" % cls.get("$classname"))
            expect(cls.get("$classes") == [classname, "NSObject"], "$classes %r" % cls.get("$classes"))
        return obj

    color = instance(root, "NSColor")
    if kind == "device-rgb":
        expect(color.get("NSColorSpace") == 2, "NSColorSpace 2")
        expect(color.get("NSRGB") == b"1 0.5 0 0.25\x00", "NSRGB %r" % color.get("NSRGB"))
    elif kind == "calibrated-white":
        expect(color.get("NSColorSpace") == 3, "NSColorSpace 3")
        expect(color.get("NSWhite") == b"0.75\x00", "NSWhite %r" % color.get("NSWhite"))
    elif kind == "named":
        expect(color.get("NSColorSpace") == 6, "NSColorSpace 6")
        catalog, name = color.get("NSCatalogName"), color.get("NSColorName")
        expect(isinstance(catalog, UID) and objects[catalog.data] == "System", "NSCatalogName")
        expect(isinstance(name, UID) and objects[name.data] == "controlColor", "NSColorName")
        fallback = instance(color.get("NSColor"), "NSColor")
        expect(fallback.get("NSColorSpace") == 4, "fallback NSColorSpace 4")
        expect(fallback.get("NSWhite") == b"0.5\x00", "fallback NSWhite %r" % fallback.get("NSWhite"))
    else:
        problems.append("unknown kind " + kind)
    return problems


def archive(objects, root=1):
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000,
                           "$top": {"root": UID(root)}, "$objects": objects}, fmt=plistlib.FMT_BINARY)


def make(folder):
    color_class = {"$classname": "NSColor", "$classes": ["NSColor", "NSObject"]}
    cases = {
        # RGB without alpha (opaque), calibrated.
        "rgb_no_alpha": archive(["$null", {"$class": UID(2), "NSColorSpace": 1, "NSRGB": b"0.2 0.4 0.6"}, color_class]),
        # Device white with alpha, NUL-terminated.
        "white_alpha": archive(["$null", {"$class": UID(2), "NSColorSpace": 4, "NSWhite": b"0.5 0.25\x00"}, color_class]),
        "cmyk": archive(["$null", {"$class": UID(2), "NSColorSpace": 5, "NSCMYK": b"0.1 0.2 0.3 0.4\x00"}, color_class]),
        # A colour subclass the reader does not know by name.
        "subclass": archive(["$null", {"$class": UID(2), "NSColorSpace": 2, "NSRGB": b"1 0 0\x00"},
                             {"$classname": "NSCalibratedRGBColor", "$classes": ["NSCalibratedRGBColor", "NSColor", "NSObject"]}]),
        # A mutable dictionary holding an array, a date, a string, a number and data.
        "collections": archive([
            "$null",
            {"$class": UID(7), "NS.keys": [UID(2), UID(3), UID(4)], "NS.objects": [UID(5), UID(8), UID(10)]},
            "list", "when", "size",
            {"$class": UID(6), "NS.objects": [UID(11), UID(12), UID(13), UID(14)]},
            {"$classname": "NSMutableArray", "$classes": ["NSMutableArray", "NSArray", "NSObject"]},
            {"$classname": "NSMutableDictionary", "$classes": ["NSMutableDictionary", "NSDictionary", "NSObject"]},
            {"$class": UID(9), "NS.time": 86400.5},
            {"$classname": "NSDate", "$classes": ["NSDate", "NSObject"]},
            42,
            "text \u00e9", 1.5, b"\x00\x01", True,
        ]),
        "url": archive(["$null", {"$class": UID(3), "NS.base": UID(0), "NS.relative": UID(2)},
                        "file:///tmp/My%20Style.vstyle", {"$classname": "NSURL", "$classes": ["NSURL", "NSObject"]}]),
    }
    for name, raw in cases.items():
        with open(os.path.join(folder, name + ".archive"), "wb") as f:
            f.write(raw)
    print("MADE %d" % len(cases))


if __name__ == "__main__":
    if sys.argv[1] == "check":
        problems = check(sys.argv[2], sys.argv[3])
        print("VERDICT OK" if not problems else "VERDICT FAIL: " + "; ".join(problems))
    else:
        make(sys.argv[2])

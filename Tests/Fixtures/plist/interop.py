"""Property-list interchange checks against Python's plistlib.

  interop.py write DIR   writes every case as DIR/<name>.py.xml and DIR/<name>.py.bin
  interop.py check DIR   reads DIR/<name>.ours.xml and DIR/<name>.ours.bin and prints
                         "OK <name> <ext>" or "MISMATCH ..." / "ERROR ..." per file

The table must hold the same values as the C++ side's interchange table.
"""
import datetime
import math
import os
import plistlib
import sys


def cases():
    return {
        "true": True,
        "false": False,
        "integers": [0, 1, -1, 14, 15, 16, 255, 256, 65535, 65536, 2**31, 2**32, -2**31,
                     2**63 - 1, -2**63, 2**63, 2**64 - 1],
        "unsigned_max": 2**64 - 1,
        "int64_min": -2**63,
        "negative_zero": -0.0,
        "reals": [0.0, 0.1, 1e300, -1e300, 1e-300, 5e-324, -2.5, 3.141592653589793, 1.0],
        "strings": ["", "plain", "<&>\"'", "Gr\u00fc\u00dfe \u2013 \u65e5\u672c\u8a9e \U0001F3A8",
                    "tab\tline\nend", "a" * 40],
        "data": [b"", b"\x00", bytes(range(256)), b"\xff" * 100],
        "dates": [datetime.datetime(2001, 1, 1), datetime.datetime(2024, 2, 29, 12, 30, 45),
                  datetime.datetime(1970, 1, 1), datetime.datetime(1900, 6, 1, 23, 59, 59)],
        "nested": {"a": [1, {"b": [True, "x", []]}], "\u00fc": {"empty": {}, "arr": [[], [[0.5]]]},
                   "zz": b"\x01\x02"},
        "wide_dict": {"key%02d" % i: i * 1.5 for i in range(40)},
        "long_array": list(range(300)),
    }


def same(a, b):
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return a == b and math.copysign(1, a) == math.copysign(1, b) or (math.isnan(a) and math.isnan(b))
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    table = cases()
    if mode == "write":
        for name, value in table.items():
            for fmt, ext in ((plistlib.FMT_XML, "xml"), (plistlib.FMT_BINARY, "bin")):
                with open(os.path.join(folder, "%s.py.%s" % (name, ext)), "wb") as f:
                    plistlib.dump(value, f, fmt=fmt)
        print("WROTE %d" % len(table))
    elif mode == "check":
        for name, value in table.items():
            for fmt, ext, magic in ((plistlib.FMT_XML, "xml", b"<?xml"), (plistlib.FMT_BINARY, "bin", b"bplist00")):
                path = os.path.join(folder, "%s.ours.%s" % (name, ext))
                try:
                    with open(path, "rb") as f:
                        raw = f.read()
                    got = plistlib.loads(raw, fmt=fmt)
                except Exception as e:  # noqa: BLE001
                    print("ERROR %s %s %r" % (name, ext, e))
                    continue
                if not raw.startswith(magic):
                    print("MISMATCH %s %s wrong format" % (name, ext))
                elif same(got, value):
                    print("OK %s %s" % (name, ext))
                else:
                    print("MISMATCH %s %s %r" % (name, ext, got))


if __name__ == "__main__":
    main()

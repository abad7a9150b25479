"""Describes an archived attributed string as Python's plistlib reads it.

  attributed_text.py FILE   prints one line per finding, the last "END"

Every reference is followed through "$objects" by UID; any structural
problem prints "PROBLEM: ..." instead.
"""
import plistlib
import sys
from plistlib import UID


def main(path):
    with open(path, "rb") as f:
        top = plistlib.loads(f.read(), fmt=plistlib.FMT_BINARY)
    objects = top["$objects"]
    out = []

    def deref(u):
        if not isinstance(u, UID):
            raise ValueError("expected a UID, found %r" % (u,))
        return objects[u.data]

    def classname(obj):
        return deref(obj["$class"])["$classname"]

    def chain(obj):
        return deref(obj["$class"])["$classes"]

    if top.get("$archiver") != "NSKeyedArchiver" or objects[0] != "$null":
        print("PROBLEM: not a keyed archive")
        return
    root = deref(top["$top"]["root"])
    out.append("root %s %s" % (classname(root), "/".join(chain(root))))
    text = deref(root["NSString"])
    out.append("string %r" % text)
    attrs = deref(root["NSAttributes"])
    sets = [attrs] if classname(attrs) == "NSDictionary" else [deref(u) for u in attrs["NS.objects"]]
    if "NSAttributeInfo" in root:
        info = deref(root["NSAttributeInfo"])
        values, v, shift = [], 0, 0
        for b in info:
            v |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                values.append(v)
                v, shift = 0, 0
        runs = list(zip(values[0::2], values[1::2]))
        out.append("runs " + " ".join("%d:%d" % r for r in runs))
        utf16 = len(text.encode("utf-16-le")) // 2
        out.append("runs cover the text: %s" % (sum(r[0] for r in runs) == utf16))
    for i, s in enumerate(sets):
        keys = [deref(k) for k in s["NS.keys"]]
        values = [deref(v) for v in s["NS.objects"]]
        for k, v in sorted(zip(keys, values), key=lambda kv: kv[0]):
            if isinstance(v, dict):
                cls = classname(v)
                if cls == "NSFont":
                    desc = "NSFont %s %g flags %d" % (deref(v["NSName"]), v["NSSize"], v["NSfFlags"])
                elif cls == "NSColor":
                    desc = "NSColor space %d %s" % (v["NSColorSpace"], v["NSRGB"].rstrip(b"\0").decode())
                elif cls == "NSParagraphStyle":
                    tabs = [deref(t) for t in deref(v["NSTabStops"])["NS.objects"]] if "NSTabStops" in v else []
                    desc = "NSParagraphStyle alignment %d tabs %s" % (
                        v["NSAlignment"],
                        ",".join("%g/%s/%d" % (t["NSLocation"], classname(t), t.get("NSTextAlignment", 0)) for t in tabs))
                    for key in ("NSLineSpacing", "NSHeadIndent", "NSMinLineHeight"):
                        if key in v:
                            desc += " %s %g" % (key, v[key])
                else:
                    desc = cls
            else:
                desc = "%r" % (v,)
            out.append("set %d %s = %s" % (i, k, desc))
    out.append("END")
    print("\n".join(out))


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except Exception as e:  # a structural problem is a finding, not a crash
        print("PROBLEM: %s" % e)

#!/usr/bin/env python3
"""Reference envelope warps, written from the warp formulas independently of
the C++ code. Reads one JSON case on stdin and prints the warped bound path
and paths as JSON.

Input: {"type", "f1", "f2", "bounds": [x, y, w, h] (union of the path bounds),
        "pathBounds": [[x, y, w, h], ...], "paths": [[element, ...], ...],
        "envelope": null | {"middle": [[x, y], ...]} |
                    {"up": [...], "down": [...], "segments": n},
        "seed": integer (Free-Points)}
An element is ["M", [x, y]], ["L", [x, y]], ["C", c1, c2, end] or ["Z"].
"""
import json
import math
import sys


def lerp(a, b, t):
    return ((1 - t) * a[0] + t * b[0], (1 - t) * a[1] + t * b[1])


class Lcg:
    """The test's random source: a 31-bit linear congruential generator."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) % 2147483648
        return (self.state >> 16) & 0x7FFF


def cubic(c, u):
    a, b, d = lerp(c[0], c[1], u), lerp(c[1], c[2], u), lerp(c[2], c[3], u)
    return lerp(lerp(a, b, u), lerp(b, d, u), u)


def curved_point(p, bounds, up, down):
    x0, y0, w, h = bounds
    u = (p[0] - x0) / w
    v = (p[1] - y0) / h
    c = [(v * up[i][0] + (1 - v) * down[i][0], v * up[i][1] + (1 - v) * down[i][1]) for i in range(4)]
    return cubic(c, u)


def frame_point(p, bounds, up, down):
    x0, y0, w, h = bounds
    u = (p[0] - x0) / w
    v = (p[1] - y0) / h
    left = (v * up[0][0] + (1 - v) * down[0][0], v * up[0][1] + (1 - v) * down[0][1])
    right = (v * up[1][0] + (1 - v) * down[1][0], v * up[1][1] + (1 - v) * down[1][1])
    return ((1 - u) * left[0] + u * right[0], (1 - u) * left[1] + u * right[1])


def preset(bounds, up_y, down_y):
    x0, _, w, _ = bounds
    xs = [x0, x0 + w / 3, x0 + 2 * w / 3, x0 + w]
    return [(xs[i], up_y[i]) for i in range(4)], [(xs[i], down_y[i]) for i in range(4)]


def segment(chain, k):
    if k == 0:
        return chain[0:4]
    a = chain[2 * k + 1]
    h = chain[2 * k]
    return [a, (2 * a[0] - h[0], 2 * a[1] - h[1]), chain[2 * k + 2], chain[2 * k + 3]]


def warp_point(t, env, bounds, p, f1, f2, rng):
    x0, y0, w, h = bounds
    if w == 0 or h == 0:
        return (0.0, 0.0)
    if t > 24:
        return p
    px, py = p
    T = y0 + h
    dx, dy = px - x0, py - y0
    u, v = dx / w, dy / h
    if t == 0:
        return (px, py + f1 * (h * u - dy)) if f1 >= 0 else (px, py + f1 * (h * u + dy - h))
    if t == 1:
        g = f1 / 2
        return (px - g * (dx + w + w * v), py) if g >= 0 else (px + g * dx - g * w * v, py)
    if t == 2:
        s = 1 - v * f1 if f1 >= 0 else 1 + (1 - v) * f1
        return ((dx - w / 2) * s, py)
    if t == 3:
        A = 0.75 * (f1 + 1) * h
        up, down = preset(bounds, [T + A / 4, T - A / 2, T - A / 2, T + A / 4],
                          [y0 - A / 4, y0 + A / 2, y0 + A / 2, y0 - A / 4])
        return curved_point(p, bounds, up, down)
    if t == 4:
        A = 0.75 * (f1 + 1) * h
        up, down = preset(bounds, [T, T + A, T + A, T], [y0, y0 - A, y0 - A, y0])
        return curved_point(p, bounds, up, down)
    if t == 5:
        up, down = preset(bounds, [T] * 4, [y0, y0 - f1 * h, y0 - f1 * h, y0])
        return curved_point(p, bounds, up, down)
    if t == 6:
        up, down = preset(bounds, [T, T + f1 * h, T + f1 * h, T], [y0] * 4)
        return curved_point(p, bounds, up, down)
    if t == 7:
        A = 2 * f1 * h
        up, down = preset(bounds, [T, T + A, T + A, T], [y0, y0 + A, y0 + A, y0])
        return curved_point(p, bounds, up, down)
    if t == 8:
        b = f1 * (py - T)
        return (px, py - u * b) if f1 >= 0 else (px, py + (1 - u) * b)
    if t == 9:
        b = f1 * dy
        return (px, py - u * b) if f1 > 0 else (px, py + (1 - u) * b)
    if t == 10:
        right = px >= x0 + w / 2
        if f1 >= 0:
            a = f1 * dy
            return (px, py - u * a) if right else (px, py - (1 - u) * a)
        a = 2 * f1 * dy
        return (px, py + (1 - u) * a) if right else (px, py + u * a)
    if t == 11:
        d = 2 * f1 * (py - T)
        if f1 >= 0:
            return (px, py - d * abs(u - 0.5))
        return (px, py + u * d) if px < x0 + w / 2 else (px, py + (1 - u) * d)
    if t == 12:
        b = f1 * dx
        return (px, py - b) if px < x0 + w / 2 else (px, py - f1 * w + b)
    if t == 13:
        b = f1 * (dy - h / 2)
        return (px, py - u * b) if f1 >= 0 else (px, py + (1 - u) * b)
    if t in (14, 23):
        s = (max(f1, -0.99) + 1) / 2
        ang = math.pi / 2 + 2 * math.pi * s * u - math.pi * s
        if t == 14:
            r = (f2 + 1) * w + dy
            return (-r * math.cos(ang), r * math.sin(ang))
        q = (f2 + 1) * w + (h - dy)
        return (-q * math.cos(ang), -q * math.sin(ang))
    if t == 15:
        ang = math.pi * u
        r = 100 * (f1 + 1) + dy
        return (-r * math.cos(ang), r * math.sin(ang))
    if t == 24:
        ang = math.pi * u
        q = 100 * (f1 + 1) + (h - dy)
        return (-q * math.cos(ang), -q * math.sin(ang))
    if t == 16:
        return (px, py + (f1 * w / 4) * math.sin(dx * 5 * (f2 + 1) / w))
    if t == 17:
        a = f1 * (dy - h / 2)
        if px < x0 + w / 3:
            return (px, py - a * (w / 3 - dx) / (w / 3))
        if px > x0 + 2 * w / 3:
            return (px, py - a * (px - (x0 + 2 * w / 3)) / (w / 3))
        return p
    if t in (18, 21):
        m = env["middle"]
        return frame_point(p, bounds, [m[2], m[3]], [m[0], m[1]])
    if t == 19:
        n = env["segments"]
        sw = w / n
        k = min(max(int(dx / sw), 0), n - 1)
        return curved_point(p, (x0 + k * sw, y0, sw, h), segment(env["up"], k), segment(env["down"], k))
    if t == 20:
        P = env["middle"]
        L = (P[3][0] - P[1][0], P[3][1] - P[1][1])
        Rh = (P[4][0] - P[6][0], P[4][1] - P[6][1])
        add = lambda a, b: (a[0] + b[0], a[1] + b[1])
        up = [P[2], add(P[2], L), add(P[7], Rh), P[7]]
        down = [P[0], add(P[0], L), add(P[5], Rh), P[5]]
        return curved_point(p, bounds, up, down)
    if t == 22:
        rx = rng.next() % 3 - 1
        ry = rng.next() % 3 - 1
        return (px + rx / 5 * (f1 + 1) / 2, py + ry / 5 * (f1 + 1) / 2)
    raise ValueError(t)


def bound_path(rect, t):
    x, y, w, h = rect
    top, r = y + h, x + w
    if t in (10, 11, 12):
        pts = [(x, y), (x, top), (x + w / 2, top), (r, top), (r, y), (x + w / 2, y), (x, y)]
        return [["M", pts[0]]] + [["L", q] for q in pts[1:]] + [["Z"]]
    if t in (3, 4, 5, 6, 7, 14, 15, 16, 23, 24):
        pts = [(x, y), (x, top)] + [(x + i * w / 50, top) for i in range(1, 50)] + [(r, top), (r, y)]
        pts += [(r - i * w / 50, y) for i in range(1, 50)] + [(x, y)]
        return [["M", pts[0]]] + [["L", q] for q in pts[1:]]
    if t == 17:
        pts = [(x, y), (x, top), (x + w / 3, top), (x + 2 * w / 3, top), (r, top), (r, y),
               (x + 2 * w / 3, y), (x + w / 3, y), (x, y)]
        return [["M", pts[0]]] + [["L", q] for q in pts[1:]] + [["Z"]]
    # the platform's rectangle path: lower left, lower right, upper right, upper left
    return [["M", (x, y)], ["L", (r, y)], ["L", (r, top)], ["L", (x, top)], ["Z"]]


def sample_cubic(P, n=200000):
    pts = [cubic(P, i / n) for i in range(n + 1)]
    cum = [0.0]
    for i in range(1, len(pts)):
        cum.append(cum[-1] + math.dist(pts[i - 1], pts[i]))
    return pts, cum


def at_fraction(pts, cum, f):
    target = f * cum[-1]
    if target <= 0:
        return pts[0]
    lo, hi = 0, len(cum) - 1
    if target >= cum[-1]:
        return pts[-1]
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if cum[mid] < target:
            lo = mid
        else:
            hi = mid
    seg = cum[hi] - cum[lo]
    return lerp(pts[lo], pts[hi], (target - cum[lo]) / seg if seg else 0)


def along_line_quad(env, full, g):
    P = env["middle"][:4]
    pts, cum = sample_cubic(P)
    L = cum[-1]
    k = L / full[2]
    gw, gh = g[2] * k, g[3] * k
    t0 = (g[0] - full[0]) / full[2]
    t1 = (g[0] + g[2] - full[0]) / full[2]
    A, B = at_fraction(pts, cum, t0), at_fraction(pts, cum, t1)
    M = ((A[0] + B[0]) / 2, (A[1] + B[1]) / 2)
    d = math.dist(A, B) or 0.001
    A2 = (M[0] + (A[0] - M[0]) * gw / d, M[1] + (A[1] - M[1]) * gw / d)
    B2 = (M[0] + (B[0] - M[0]) * gw / d, M[1] + (B[1] - M[1]) * gw / d)
    c = math.dist(A2, B2)
    N = (gh * -(B2[1] - A2[1]) / c, gh * (B2[0] - A2[0]) / c)
    quad = [A2, B2, (A2[0] + N[0], A2[1] + N[1]), (B2[0] + N[0], B2[1] + N[1])]
    o = k * (g[1] - full[1])
    if o != 0:
        nl = math.hypot(*N)
        quad = [(q[0] + o * N[0] / nl, q[1] + o * N[1] / nl) for q in quad]
    return {"middle": quad}


def warp_path(path, t, env, bounds, f1, f2, rng):
    out = []
    for el in path:
        if el[0] == "Z":
            out.append(["Z"])
        else:
            out.append([el[0]] + [warp_point(t, env, bounds, tuple(q), f1, f2, rng) for q in el[1:]])
    return out


def main():
    case = json.load(sys.stdin)
    t, f1, f2 = case["type"], case["f1"], case["f2"]
    full = case["bounds"]
    env = case.get("envelope")
    rng = Lcg(case.get("seed", 1))
    bound = warp_path(bound_path(full, t), t, env, full, f1, f2, rng)
    paths = []
    last_env = env
    for i, path in enumerate(case["paths"]):
        if t == 21:
            g = case["pathBounds"][i]
            last_env = along_line_quad(env, full, g)
            paths.append(warp_path(path, t, last_env, g, f1, f2, rng))
        else:
            paths.append(warp_path(path, t, env, full, f1, f2, rng))
    if not (last_env and t in (18, 19, 20, 21)):
        pts = [q for el in bound for q in el[1:]]
        ox, oy = min(q[0] for q in pts), min(q[1] for q in pts)
        shift = lambda p: [el if el[0] == "Z" else [el[0]] + [(q[0] - ox, q[1] - oy) for q in el[1:]] for el in p]
        bound = shift(bound)
        paths = [shift(p) for p in paths]
    json.dump({"bound": bound, "paths": paths}, sys.stdout)


if __name__ == "__main__":
    main()

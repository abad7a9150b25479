#!/usr/bin/env python3
"""HTTPS server on 127.0.0.1 for the network tests.

usage: https_test_server.py CERT KEY REQUEST_LOG

Prints the port on the first line of standard output, then serves until
killed. The first path segment picks the answer; every request line is
appended to REQUEST_LOG.
"""
import http.server
import json
import ssl
import sys
import time
import urllib.parse

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def catalogue(base):
    """The catalogue; font files are served by this server under base."""
    return {
        "kind": "webfonts#webfontList",
        "items": [
            {"family": "Abel", "category": "sans-serif", "variants": ["regular"],
             "files": {"regular": base + "/fonts/abel.ttf"}},
            {"family": "Bitter", "category": "serif", "variants": ["100", "regular", "700italic"],
             "files": {"100": base + "/fonts/bitter-thin.ttf",
                       "regular": base.replace("https:", "http:") + "/fonts/bitter.ttf",
                       "700italic": base + "/fonts/bitter-bold-italic.ttf"}},
            {"family": "Caveat", "category": "handwriting", "variants": ["regular", "700"],
             "files": {"regular": base + "/fonts/caveat.ttf"}},
            {"family": "Domine", "category": "serif", "variants": ["regular"],
             "files": {"regular": base + "/fonts/domine.ttf"}, "subsets": ["latin"]},
        ],
    }


# Image downloads: a small PNG, and how many times each flaky path was asked for.
def tiny_png():
    import struct
    import zlib

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    rows = b"".join(b"\0" + b"\xff\x00\x00" * 3 for _ in range(2))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 3, 2, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


FLAKY_COUNTS = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="application/json"):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        with open(sys.argv[3], "a") as log:
            log.write(self.path + " referer=" + str(self.headers.get("Referer")) + "\n")
        url = urllib.parse.urlsplit(self.path)
        mode = url.path.strip("/").split("/")[0]
        key = urllib.parse.parse_qs(url.query).get("key", [""])[0]
        base = "https://127.0.0.1:%d" % self.server.server_address[1]
        if mode == "items":
            time.sleep(0.2)
            self.answer(200, json.dumps(catalogue(base)))
        elif mode == "announce":
            self.answer(200, base + "/announcepage/news.html", "text/plain")
        elif mode == "announceelsewhere":
            self.answer(200, "https://elsewhere.invalid/news.html", "text/plain")
        elif mode == "announcepage":
            self.answer(200, "<html><body><h1>News</h1><a href=\"https://vellora.example/more\">More</a></body></html>",
                        "text/html")
        elif mode == "emptybody":
            self.answer(200, "", "text/plain")
        elif mode == "fonts":
            with open(FONT_FILE, "rb") as font:
                self.answer(200, font.read(), "font/ttf")
        elif mode == "fonts403":
            self.answer(403, "forbidden", "text/plain")
        elif mode == "fontsjunk":
            self.answer(200, b"\0\1\0\0" + b"x" * 5000, "font/ttf")
        elif mode == "redirectin":
            self.send_response(302)
            self.send_header("Location", base + "/fonts/" + url.path.split("/")[-1])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif mode == "redirectout":
            self.send_response(302)
            self.send_header("Location", "https://elsewhere.invalid/fonts/x.ttf")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif mode == "error403":
            self.answer(403, json.dumps({"error": {"code": 403, "message": "API key not valid: " + key}}))
        elif mode == "errornomessage":
            self.answer(400, json.dumps({"error": {"code": 400}}))
        elif mode == "junk":
            self.answer(200, "<html>not json")
        elif mode == "truncated":
            self.answer(200, '{"items": [{"family": "Abel", "cat')
        elif mode == "neither":
            self.answer(200, '{"kind": "webfonts#webfontList"}')
        elif mode in ("huge", "fontshuge"):
            chunk = b" " * (1 << 20)
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(45 * len(chunk)))
            self.end_headers()
            try:
                for _ in range(45):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
        elif mode in ("stall", "fontsstall"):
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b'{"items": [')
            self.wfile.flush()
            time.sleep(20)
        elif mode == "picture":
            self.answer(200, tiny_png(), "image/png")
        elif mode == "slowpicture":
            data = tiny_png()
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for i in range(0, len(data), 16):
                self.wfile.write(data[i:i + 16])
                self.wfile.flush()
                time.sleep(0.05)
        elif mode == "failingpicture":
            self.answer(503, "unavailable", "text/plain")
        elif mode == "missingpicture":
            self.answer(404, "not found", "text/plain")
        elif mode == "flakypicture":
            # flakypicture/N/name: fails the first N requests of this path.
            count = FLAKY_COUNTS.get(url.path, 0)
            FLAKY_COUNTS[url.path] = count + 1
            if count < int(url.path.strip("/").split("/")[1]):
                self.answer(500, "try again", "text/plain")
            else:
                self.answer(200, tiny_png(), "image/png")
        elif mode == "junkpicture":
            self.answer(200, b"\x89PNG not really" + b"z" * 3000, "image/png")
        else:
            self.answer(404, "{}")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Serves the converter's page on this computer only: 127.0.0.1, never another address.

Every response carries a Content-Security-Policy under which the page's files load from here and
nothing connects anywhere else; the page adds connect-src 'none' for itself, so only the worker
fetches (its own qhzarn.wasm). Prints the address once it listens, then serves until stopped.
"""
import argparse
import functools
import http.server
import os
import sys

LOOPBACK = "127.0.0.1"
DEFAULT_PORT = 8315
POLICY = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; style-src 'self'; "
          "img-src 'self'; connect-src 'self'; form-action 'none'; base-uri 'none'")


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".mjs": "text/javascript",
        ".wasm": "application/wasm",
        ".svg": "image/svg+xml",
    }

    def end_headers(self):
        self.send_header("Content-Security-Policy", POLICY)
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", help="the folder to serve (build/wasm/web)")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT, help=f"0 takes a free one; default {DEFAULT_PORT}")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.folder, "index.html")):
        sys.exit(f"serve.py: {args.folder} holds no index.html; build it first (cmake --build --preset wasm)")
    handler = functools.partial(PageHandler, directory=args.folder)
    try:
        server = http.server.ThreadingHTTPServer((LOOPBACK, args.port), handler)
    except OSError as error:
        sys.exit(f"serve.py: cannot listen on {LOOPBACK}:{args.port}: {error.strerror}")
    with server:
        print(f"Serving {args.folder} on http://{LOOPBACK}:{server.server_port}/ (Ctrl-C stops)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()

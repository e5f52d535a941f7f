"""Serves the browser build's site on this machine only: python3 web/serve.py SITE [PORT].

The page needs nothing from the network; this only hands the site folder's files (build-web/site,
nothing else of the build) to a browser on 127.0.0.1, with the types the browser needs (the
WebAssembly type lets it compile the module as it loads), the precompressed copy of a file when
the browser takes gzip, and the headers that make the page cross-origin isolated, without which a
browser shares no memory between threads and the module runs on the page's one thread.
"""
import email.utils
import errno
import functools
import http.server
import os
import sys

TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".webmanifest": "application/manifest+json",
         ".json": "application/json", ".svg": "image/svg+xml"}


def isolation_headers():
    """Cross-origin isolation: the page opens no window of another origin and loads nothing from
    one that has not agreed to it, which lets it share memory with its worker threads."""
    return {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp",
            "Cross-Origin-Resource-Policy": "same-origin"}


def response_headers(path, isolated=True):
    """The headers every response of the site carries besides its type and length; path is the
    file's path within the site. isolated=False leaves the isolation out (for the tests of a page
    without it)."""
    headers = {"X-Content-Type-Options": "nosniff", **(isolation_headers() if isolated else {})}
    # The service worker and the page itself are checked on every visit, so that an update arrives
    # at once; the rest is named in the worker's list and refreshed through it.
    headers["Cache-Control"] = "no-cache"
    return headers


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}
    extra = {}  # path -> (content type, bytes): pages the tests add
    sent = [0]  # the bytes of the bodies sent, which the tests read to measure a visit
    isolated = True

    def copyfile(self, source, outputfile):
        start = source.tell()
        super().copyfile(source, outputfile)
        self.sent[0] += source.tell() - start

    def end_headers(self):
        for key, value in response_headers(self.path.split("?")[0], self.isolated).items():
            self.send_header(key, value)
        super().end_headers()

    def send_body(self, kind, body, encoding=None, modified=None):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        if encoding:
            self.send_header("Content-Encoding", encoding)
            self.send_header("Vary", "Accept-Encoding")
        if modified:
            self.send_header("Last-Modified", modified)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
            self.sent[0] += len(body)

    # A file with a gzip copy beside it is sent compressed to a browser that takes gzip. It carries
    # its time, as the plain files do, so that a browser that has it asks again only whether it
    # changed (the page's worker threads each load the module's script again).
    def send_precompressed(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if not accepts or not os.path.isfile(path + ".gz"):
            return False
        modified = int(os.stat(path + ".gz").st_mtime)
        if self.unchanged_since(modified):
            self.send_response(304)
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return True
        with open(path + ".gz", "rb") as f:
            self.send_body(self.guess_type(path), f.read(), "gzip", self.date_time_string(modified))
        return True

    def unchanged_since(self, modified):
        asked = self.headers.get("If-Modified-Since")
        try:
            return asked is not None and email.utils.parsedate_to_datetime(asked).timestamp() >= modified
        except (TypeError, ValueError, IndexError, OverflowError):
            return False

    def do_GET(self):
        if self.path in self.extra:
            self.send_body(*self.extra[self.path])
        elif not self.send_precompressed():
            super().do_GET()

    def log_message(self, *args):
        pass


def make_server(folder, port=0, extra=None, isolated=True):
    handler = type("PageHandler", (Handler,), {"extra": dict(extra or {}), "sent": [0], "isolated": isolated})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(handler, directory=folder))
    server.sent = handler.sent
    return server


def main(arguments):
    if len(arguments) not in (1, 2) or not os.path.isdir(arguments[0]):
        sys.exit("usage: serve.py SITE [PORT]   (SITE: the folder ./build.sh web lays out, build-web/site)")
    port = int(arguments[1]) if len(arguments) == 2 else 8000
    try:
        server = make_server(arguments[0], port)
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            sys.exit("serve.py: port %d is in use; set RAVLO_WEB_PORT to another port, "
                     "e.g. RAVLO_WEB_PORT=8001 ./build.sh web" % port)
        sys.exit("serve.py: cannot listen on 127.0.0.1:%d: %s" % (port, error.strerror))
    print("Ravlo in the browser: open http://127.0.0.1:%d/ (Ctrl-C stops)" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main(sys.argv[1:])

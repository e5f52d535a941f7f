"""Serves a browser build of Ravlo on this machine only: python3 web/serve.py FOLDER [PORT].

The page needs nothing from the network; this only hands the build folder's files to a browser
on 127.0.0.1, with the WebAssembly type that lets the browser compile the module as it loads, and
with the headers that make the page cross-origin isolated, without which a browser shares no
memory between threads and the module runs on the page's one thread.
"""
import functools
import http.server
import sys


def send_isolation_headers(handler):
    """Cross-origin isolation: the page opens no window of another origin and loads nothing from
    one that has not agreed to it, which lets it share memory with its worker threads."""
    handler.send_header("Cross-Origin-Opener-Policy", "same-origin")
    handler.send_header("Cross-Origin-Embedder-Policy", "require-corp")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}
    extra = {}  # path -> (content type, bytes): pages the tests add
    isolated = True

    def end_headers(self):
        if self.isolated:
            send_isolation_headers(self)
        super().end_headers()

    def do_GET(self):
        if self.path in self.extra:
            kind, body = self.extra[self.path]
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def log_message(self, *args):
        pass


def make_server(folder, port=0, extra=None, isolated=True):
    """isolated=False leaves the isolation headers out, for the tests of a page without them."""
    handler = type("PageHandler", (Handler,), {"extra": dict(extra or {}), "isolated": isolated})
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(handler, directory=folder))


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: serve.py FOLDER [PORT]")
    server = make_server(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 8000)
    print("Ravlo in the browser: open http://127.0.0.1:%d/ (Ctrl-C stops)" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass

"""Serves a browser build of Ravlo on this machine only: python3 web/serve.py FOLDER [PORT].

The page needs nothing from the network; this only hands the build folder's files to a browser
on 127.0.0.1, with the WebAssembly type that lets the browser compile the module as it loads.
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}
    extra = {}  # path -> (content type, bytes): pages the tests add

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


def make_server(folder, port=0, extra=None):
    handler = type("PageHandler", (Handler,), {"extra": dict(extra or {})})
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

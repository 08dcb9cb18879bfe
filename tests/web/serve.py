#!/usr/bin/env python3
"""Serves the page's folder on 127.0.0.1 only, for a quick look and for the browser test.

    tests/web/serve.py DIR [--port N]

Port 0 picks a free one; the chosen address is printed as the first line of output.
"""
import argparse
import functools
import http.server
import sys


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript'}

    def end_headers(self):
        # Every reload gets the page just built.
        self.send_header('Cache-Control', 'no-store')
        super().end_headers()

    def log_message(self, *args):
        pass


def make_server(directory, port=0):
    handler = functools.partial(PageHandler, directory=directory)
    return http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('directory')
    parser.add_argument('--port', type=int, default=8640)
    args = parser.parse_args()
    server = make_server(args.directory, args.port)
    print(f'http://127.0.0.1:{server.server_address[1]}/', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())

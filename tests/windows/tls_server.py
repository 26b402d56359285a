#!/usr/bin/python3
"""A local HTTPS stand-in for the releases API: answers every GET with a
release list whose newest tag is v9.9.9, and writes one line per request
("GET <path>"), finished handshake ("handshake") or refused handshake
("refused <reason>") to LOG. Prints its
port on standard output.

  tls_server.py CERT KEY LOG
"""
import http.server
import json
import ssl
import sys

cert, key, log_path = sys.argv[1:4]
log = open(log_path, "a", buffering=1)
RELEASES = json.dumps([{"tag_name": "v9.9.9", "html_url": "https://github.com/trelkin-examples/harbor-lights/releases/tag/v9.9.9", "draft": False}]).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        log.write(f"GET {self.path}\n")
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(RELEASES)))
        self.end_headers()
        self.wfile.write(RELEASES)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    def get_request(self):
        sock, addr = self.socket.accept()
        try:
            tls = context.wrap_socket(sock, server_side=True)
            log.write("handshake\n")
            return tls, addr
        except (ssl.SSLError, OSError) as e:
            log.write(f"refused {e}\n")
            sock.close()
            raise


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()

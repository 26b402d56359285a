#!/usr/bin/env python3
"""A forwarding HTTP proxy for tests: prints its port, then appends the
address of every request it is asked for to the file named as its first
argument. With a second argument "user:password" it answers 407 to requests
without those credentials."""
import base64
import http.server
import sys
import urllib.error
import urllib.request

record, password = sys.argv[1], (sys.argv[2] if len(sys.argv) > 2 else None)
direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class Proxy(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(record, "a") as f:
            f.write(self.path + "\n")
        if password:
            expected = "Basic " + base64.b64encode(password.encode()).decode()
            if self.headers.get("Proxy-Authorization") != expected:
                self.send_response(407)
                self.send_header("Proxy-Authenticate", 'Basic realm="test"')
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        headers = {k: v for k, v in self.headers.items() if k.lower().startswith(("range", "user-agent"))}
        try:
            answer = direct.open(urllib.request.Request(self.path, headers=headers))
        except urllib.error.HTTPError as e:
            answer = e
        body = answer.read()
        self.send_response(answer.status if hasattr(answer, "status") else answer.code)
        for k, v in answer.headers.items():
            if k.lower() not in ("transfer-encoding", "connection", "content-length"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
print(server.server_address[1], flush=True)
server.serve_forever()

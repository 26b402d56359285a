#!/usr/bin/python3
"""A local stand-in for the GitHub hosts, over HTTP or, with --tls, HTTPS.

  github_standin.py LOG [--tls CERT KEY] [--release TAG]
                        [--archive OWNER/NAME REF FOLDER ...]

Serves "/OWNER/NAME/archive/REF.zip" as a zip of FOLDER made at each
request (so a test may re-point a symbolic link between runs), with every
entry under "NAME-REF/" as GitHub makes them, and
"/repos/OWNER/NAME/releases" as a release list whose newest tag is TAG.
Writes one line per request ("GET <path>"), finished TLS handshake
("handshake") or refused one ("refused <reason>") to LOG, and prints its
port on standard output.
"""
import argparse
import http.server
import io
import json
import os
import ssl
import zipfile

options = argparse.ArgumentParser()
options.add_argument("log")
options.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
options.add_argument("--release", default="v9.9.9")
options.add_argument("--archive", nargs=3, action="append", default=[], metavar=("REPO", "REF", "FOLDER"))
args = options.parse_args()
log = open(args.log, "a", buffering=1)
archives = {f"/{repo}/archive/{ref}.zip": (repo.split("/")[1] + "-" + ref, folder) for repo, ref, folder in args.archive}


def zip_of(folder, top):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        for here, folders, files in os.walk(folder, followlinks=True):
            folders.sort()
            for name in sorted(files):
                path = os.path.join(here, name)
                archive.write(path, top + "/" + os.path.relpath(path, folder).replace(os.sep, "/"))
    return data.getvalue()


def releases(repo):
    url = f"https://github.com/{repo}/releases/tag/{args.release}"
    return json.dumps([{"tag_name": args.release, "html_url": url, "draft": False}]).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        log.write(f"GET {self.path}\n")
        path = self.path.split("?")[0]
        if path in archives:
            top, folder = archives[path]
            self.answer(zip_of(os.path.realpath(folder), top), "application/zip")
        elif path.startswith("/repos/") and path.endswith("/releases"):
            self.answer(releases(path[len("/repos/"):-len("/releases")]), "application/json")
        else:
            self.send_error(404)

    def answer(self, body, kind):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *_):
        pass


class Server(http.server.ThreadingHTTPServer):
    def get_request(self):
        sock, addr = self.socket.accept()
        if not args.tls:
            return sock, addr
        try:
            tls = context.wrap_socket(sock, server_side=True)
            log.write("handshake\n")
            return tls, addr
        except (ssl.SSLError, OSError) as e:
            log.write(f"refused {e}\n")
            sock.close()
            raise


if args.tls:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*args.tls)
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()

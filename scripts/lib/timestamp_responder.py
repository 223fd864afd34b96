"""A time-stamp authority for tests: answers RFC 3161 requests (HTTP POST) on a loopback port with `openssl ts -reply`.

Usage: timestamp_responder.py FOLDER. FOLDER holds tsa.cnf, tsa.crt, tsa.key and authority.crt; the port is printed on
the first line of standard output. It serves until it is ended.
"""
import http.server
import os
import subprocess
import sys
import tempfile

FOLDER = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        query = self.rfile.read(length)
        with tempfile.NamedTemporaryFile(dir=FOLDER, delete=False) as request:
            request.write(query)
        try:
            reply = subprocess.run(
                ["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", request.name,
                 "-signer", "tsa.crt", "-inkey", "tsa.key", "-chain", "authority.crt"],
                cwd=FOLDER, capture_output=True, check=False)
        finally:
            os.unlink(request.name)
        if reply.returncode != 0:
            sys.stderr.write(reply.stderr.decode(errors="replace"))
            self.send_error(500)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)

    def log_message(self, *arguments):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()

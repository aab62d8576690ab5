#!/usr/bin/env python3
"""Program and file methods of the server on 127.0.0.1:20003, called with
Python's own XML-RPC client from the address 127.0.0.2.

Usage: xmlrpc_files_check.py [blocked]
A file is uploaded and downloaded through the file ports (only the
requester's address is served), the uploaded file and a program of the
program folder are loaded and a path of 256 characters refused. With
"blocked" the upload folder cannot be made: the upload is closed without an
answer. Prints one line per failure and "done" at the end; exits 1 on any
failure.
"""
import hashlib
import os
import socket
import sys
import xmlrpc.client

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "taskmodules", "porttests"))
import fileportclient  # noqa: E402

SOURCE = "127.0.0.2"
URL = "http://127.0.0.1:20003/RPC2"
UPLOAD_PORT = 20010
DOWNLOAD_PORT = 20011
FILE_HEAD = 46
DEMO = b"-- demo program\nWaitMs(10)\n"


class BoundTransport(xmlrpc.client.Transport):
    """Sends every call from the source address."""

    def make_connection(self, host):
        conn = super().make_connection(host)
        conn.source_address = (SOURCE, 0)
        return conn


def upload(data):
    s = fileportclient.connect(UPLOAD_PORT, SOURCE)
    digest = hashlib.md5(data).hexdigest().encode()
    try:
        s.sendall(fileportclient.frame(data, FILE_HEAD, digest))
        answer = s.recv(64)
    except ConnectionResetError:
        answer = b""  # closed before the frame was read
    s.close()
    return answer.rstrip(b"\0").decode()


def download():
    s = fileportclient.connect(DOWNLOAD_PORT, SOURCE)
    got = b""
    while not (got.endswith(b"/b/f") and len(got) >= 50 and len(got) == int(got[4:14])):
        chunk = s.recv(65536)
        if not chunk:
            break
        got += chunk
    s.sendall(b"ok")
    s.close()
    digest, data = got[14:46], got[46:-4]
    return data, hashlib.md5(data).hexdigest().encode() == digest


def main():
    socket.setdefaulttimeout(20)
    proxy = xmlrpc.client.ServerProxy(URL, transport=BoundTransport())
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append("%s: %r, wanted %r" % (what, got, wanted))

    expect("FileUpload", proxy.FileUpload(0, "demo.lua"), 0)
    if sys.argv[1:] == ["blocked"]:
        expect("upload answer", upload(DEMO), "")
        for line in failures:
            print(line)
        print("done")
        return 1 if failures else 0
    expect("upload answer", upload(DEMO), "SUCCESS")
    expect("FileDownload", proxy.FileDownload(0, "demo.lua"), 0)
    data, digest_ok = download()
    expect("downloaded bytes", data, DEMO)
    expect("downloaded digest", digest_ok, True)
    expect("FileDownload of a missing file", proxy.FileDownload(0, "missing.lua"), -1)

    expect("ProgramLoad of the upload", proxy.ProgramLoad("/usr/local/etc/web/file/user/demo.lua"), 0)
    expect("GetLoadedProgram of the upload", proxy.GetLoadedProgram(),
           [0, "/usr/local/etc/web/file/user/demo.lua"])
    expect("ProgramLoad", proxy.ProgramLoad("/usr/local/etc/controller/lua/demo.lua"), 0)
    expect("GetLoadedProgram", proxy.GetLoadedProgram(),
           [0, "/usr/local/etc/controller/lua/demo.lua"])
    expect("ProgramLoad 256", proxy.ProgramLoad("/usr/local/etc/controller/lua/" + "a" * 226), -1)
    expect("GetLoadedProgram after", proxy.GetLoadedProgram()[1],
           "/usr/local/etc/controller/lua/demo.lua")
    for line in failures:
        print(line)
    print("done")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

"""Client of the controller's file ports for the port tests.

fileportclient.py upload <port> <source ip> <head 44|46> <case> <file>
fileportclient.py download <port> <source ip>
Prints "ready" once started, then one line: the upload's answer ("NONE" when the controller closed or
sent nothing), or the download's length field, frame size and digest check.
"""
import hashlib
import socket
import sys
import time


def connect(port, source):
    deadline = time.time() + 30.0
    while True:
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind((source, 0))
        try:
            s.connect(("127.0.0.1", port))
            s.settimeout(5.0)
            return s
        except OSError:
            s.close()
            if time.time() > deadline:
                raise
            time.sleep(0.02)


def frame(data, head, digest):
    if head == 44:
        return b"/f/b" + b"%08d" % (len(data) + 48) + digest + data + b"/b/f"
    return b"/f/b" + b"%10d" % (len(data) + 50) + digest + data + b"/b/f"


def upload(port, source, head, case, path):
    data = open(path, "rb").read()
    digest = hashlib.md5(data).hexdigest().encode()
    if case == "upper":
        digest = digest.upper()
    f = frame(data, head, digest)
    width = 8 if head == 44 else 10
    if case == "abc":
        f = f[:4] + b"abc".rjust(width) + f[4 + width:]
    elif case == "len20":
        f = f[:4] + (b"%08d" % 20 if head == 44 else b"%10d" % 20) + f[4 + width:]
    s = connect(port, source)
    if case == "splithead":
        s.sendall(f[:6])
        time.sleep(0.1)
        s.sendall(f[6:])
    elif case == "splittail":
        s.sendall(f[:-2])
        time.sleep(0.1)
        s.sendall(f[-2:])
    elif case == "surplus":
        s.sendall(f + b"xx")
    elif case == "drop":
        s.sendall(f[: len(f) // 2])
        s.close()
        print("NONE")
        return
    else:
        s.sendall(f)
    try:
        answer = s.recv(64)
    except socket.timeout:
        answer = b""
    s.close()
    print(answer.rstrip(b"\0").decode() + ("/%d" % len(answer)) if answer else "NONE")


def download(port, source):
    s = connect(port, source)
    got = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        got += chunk
        if got.endswith(b"/b/f") and len(got) >= 48:
            length = int(got[4:12]) if got[4:12].isdigit() else int(got[4:14])
            if len(got) == length:
                break
    s.sendall(b"ok")
    s.close()
    head = 44 if got[4:12].isdigit() else 46
    field = got[4:head - 32]
    digest = got[head - 32:head]
    data = got[head:-4]
    ok = hashlib.md5(data).hexdigest().encode() == digest
    print("%s %d %s" % (field.decode(), len(got), "md5ok" if ok else "md5bad"))


if __name__ == "__main__":
    # Started and about to connect: the test opens the port only now, so that
    # a slow start on a loaded machine does not use up the port's wait.
    print("ready", flush=True)
    if sys.argv[1] == "upload":
        upload(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5], sys.argv[6])
    else:
        download(int(sys.argv[2]), sys.argv[3])

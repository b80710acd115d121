#!/usr/bin/python3
# The program inside a test terminal: puts its tty into raw mode, so every byte the terminal sends
# arrives unchanged (no echo, no line editing, no signals from ^C or ^Z), and appends each byte to
# the file named on the command line. A second argument is printed on the first line first
# (something to highlight). "<file>.ready" says "ready <pid> <window>" once it listens, and only
# once the terminal has taken that text onto its screen: it answers a cursor position request
# after everything written before it.
import os
import sys
import tty

path = sys.argv[1]
fd = sys.stdin.fileno()
tty.setraw(fd)
if len(sys.argv) > 2:
    os.write(sys.stdout.fileno(), sys.argv[2].encode() + b"\033[6n")
    answer = b""
    while not answer.endswith(b"R"):
        byte = os.read(fd, 1)
        if not byte:
            sys.exit(1)
        answer += byte
out = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_APPEND, 0o600)
with open(path + ".ready.part", "w") as ready:
    ready.write("ready %d %s\n" % (os.getppid(), os.environ.get("WINDOWID", "0")))
os.rename(path + ".ready.part", path + ".ready")
while True:
    try:
        data = os.read(fd, 4096)
    except OSError:
        break
    if not data:
        break
    os.write(out, data)

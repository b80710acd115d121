#!/usr/bin/python3
# The program inside a test terminal: puts its tty into raw mode, so every byte the terminal sends
# arrives unchanged (no echo, no line editing, no signals from ^C or ^Z), and appends each byte to
# the file named on the command line. A second argument is printed on the first line first
# (something to highlight). "<file>.ready" says "ready <pid> <window>" once it listens.
import os
import sys
import tty

path = sys.argv[1]
fd = sys.stdin.fileno()
if len(sys.argv) > 2:
    sys.stdout.write(sys.argv[2])
    sys.stdout.flush()
tty.setraw(fd)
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

#!/usr/bin/env python3
"""Runs a command while a TCP listener on 127.0.0.1 accepts connections, so the game's connectivity
probe finds a network on a machine that has none. Every "{port}" in the arguments becomes the
listener's port; the command's output passes through and its exit status is this script's.

Usage: withListener.py COMMAND [ARG...]
"""
import socket
import subprocess
import sys
import threading


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    port = str(listener.getsockname()[1])

    def accept():
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            connection.close()

    threading.Thread(target=accept, daemon=True).start()
    command = [arg.replace("{port}", port) for arg in sys.argv[1:]]
    return subprocess.call(command)


if __name__ == "__main__":
    sys.exit(main())

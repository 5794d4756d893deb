#!/usr/bin/python3
"""A gateway gone wrong: every connection gets an endless stream of bytes that are no
frame of any kind, as fast as the client takes them. Prints its port, serves until killed."""
import socket

BLOCK = bytes((i * 37 + 11) & 0xFF for i in range(4096))

server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(4)
print(server.getsockname()[1], flush=True)
while True:
    conn, _ = server.accept()
    try:
        while True:
            conn.sendall(BLOCK)
    except OSError:
        pass
    finally:
        conn.close()

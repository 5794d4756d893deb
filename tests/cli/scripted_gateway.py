#!/usr/bin/python3
"""A Modbus TCP gateway with one module behind it: unit 3 reads 4.0 on every input,
every other unit gets exception 0x0B (no response from the target device), as a real
gateway answers for an empty address. Prints its port, then serves until killed."""
import socket
import struct
import sys

ANSWERS = int(sys.argv[1]) if len(sys.argv) > 1 else 3


def reply(request):
    tid, _, _, unit = struct.unpack(">HHHB", request[:7])
    pdu = request[7:]
    if unit == ANSWERS and pdu[0] == 0x04:
        body = bytes([0x04, 32]) + struct.pack(">f", 4.0) * 8
    else:
        body = bytes([pdu[0] | 0x80, 0x0B])
    return struct.pack(">HHHB", tid, 0, len(body) + 1, unit) + body


def serve(conn):
    buffer = b""
    while True:
        data = conn.recv(4096)
        if not data:
            return
        buffer += data
        while len(buffer) >= 7:
            length = struct.unpack(">H", buffer[4:6])[0]
            if len(buffer) < 6 + length:
                break
            frame, buffer = buffer[: 6 + length], buffer[6 + length :]
            conn.sendall(reply(frame))


def main():
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        with conn:
            try:
                serve(conn)
            except OSError:
                pass


main()

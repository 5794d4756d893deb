#!/usr/bin/python3
"""A standard Modbus server (pymodbus) on TCP, serving 16 input registers that hold eight
floats, high word first: Modbus TCP, or the RTU framer over TCP (a serial device server).

usage: pymodbus_tcp_slave.py HOST:PORT:FRAMER UNIT v0,v1,...,v7    (FRAMER: socket or rtu)
Prints "ready" once the data are set up; serves until killed.
"""
import logging
import struct
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server import StartTcpServer


def main():
    host, port, framer = sys.argv[1].rsplit(":", 2)
    unit, values = int(sys.argv[2]), sys.argv[3].split(",")
    registers = []
    for text in values:
        high, low = struct.unpack(">HH", struct.pack(">f", float(text)))
        registers += [high, low]
    store = ModbusSlaveContext(ir=ModbusSequentialDataBlock(0, registers), zero_mode=True)
    context = ModbusServerContext(slaves={unit: store}, single=False)
    logging.basicConfig(level=logging.ERROR)
    print("ready", flush=True)
    StartTcpServer(context=context, address=(host, int(port)),
                   framer=ModbusRtuFramer if framer == "rtu" else ModbusSocketFramer)


if __name__ == "__main__":
    main()

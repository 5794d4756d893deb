#!/usr/bin/python3
"""A standard Modbus RTU slave (pymodbus) on a given serial path, serving 16 input registers
that hold eight floats, high word first.

usage: pymodbus_slave.py PORT UNIT v0,v1,...,v7
Prints "ready" once the data are set up; serves until killed.
"""
import logging
import struct
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server import StartSerialServer


def main():
    port, unit, values = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(",")
    registers = []
    for text in values:
        high, low = struct.unpack(">HH", struct.pack(">f", float(text)))
        registers += [high, low]
    # zero_mode: register 0 of a request is element 0 of the block.
    store = ModbusSlaveContext(ir=ModbusSequentialDataBlock(0, registers), zero_mode=True)
    context = ModbusServerContext(slaves={unit: store}, single=False)
    logging.basicConfig(level=logging.ERROR)
    print("ready", flush=True)
    # A pseudo-terminal may refuse parity, so the line runs without it.
    StartSerialServer(context=context, framer=ModbusRtuFramer, port=port, baudrate=9600,
                      bytesize=8, parity="N", stopbits=2, timeout=0.05)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A standard Modbus RTU master (pymodbus) that reads the first two input registers once.

usage: pymodbus_master.py PORT BAUD PARITY(N|E|O) STOPBITS UNIT
Prints the registers and exits 0 on a good reply; exits 1 on none or a bad one, 2 when the
port cannot be opened. On a pseudo-terminal only parity N can be set.
"""
import logging
import sys

from pymodbus.client import ModbusSerialClient


def main():
    port, baud, parity, stopbits, unit = sys.argv[1:6]
    logging.basicConfig(level=logging.CRITICAL)
    # This pymodbus takes the timeout in whole seconds.
    client = ModbusSerialClient(port=port, baudrate=int(baud), parity=parity, bytesize=8,
                                stopbits=int(stopbits), timeout=1, retries=0)
    if not client.connect():
        print("cannot open", port)
        return 2
    reply = client.read_input_registers(0, 2, slave=int(unit))
    client.close()
    if reply.isError():
        print("no answer:", reply)
        return 1
    print("registers", *reply.registers)
    return 0


if __name__ == "__main__":
    sys.exit(main())

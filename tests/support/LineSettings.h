#pragma once
// The module's factory line settings, as the worker takes them.

#include "CThreadCom.h"

inline DCB EvenParity9600()
{
    DCB dcb;
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fParity = 1;
    return dcb;
}

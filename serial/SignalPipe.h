#pragma once
// SIGINT and SIGTERM as a descriptor: after Install, the first of them makes Fd()
// readable (and stays so), so every wait of the program can end on it; the program
// then stops cleanly and exits 128 + the signal's number.

class SignalPipe {
public:
    static bool Install();
    static int Fd();      // -1 before Install
    static int Caught();  // the first signal caught, or 0
};

#pragma once
// Why a TLS connection to the broker fails, found by a handshake of its own: libmosquitto
// tells every TLS failure alike ("A TLS error occurred."), while the technician needs to
// know whether to fix ca_file, the URL's host name or the port. Blocking, each step
// bounded by `wait`; run only after a failed attempt, on the link's thread.

#include <chrono>
#include <string>

class TlsProbe {
public:
    enum class Cause {
        Good,         // the handshake passes and the certificate is good for the host
        NotReachable, // no TCP connection (the library's own text says why)
        NotTrusted,   // the certificate's chain does not lead to ca_file's authority
        HostMismatch, // a trusted certificate for another name or address
        NotTls,       // the port closed or answered something other than TLS
        Silent,       // connected, and no TLS answer within the wait
        Other,        // another TLS failure: `detail` says which
    };
    struct Result {
        Cause cause = Cause::Other;
        std::string detail; // OpenSSL's words, for NotTrusted and Other
    };

    static Result Run(const std::string& host, int port, const std::string& caFile, std::chrono::milliseconds wait);
};

/*
 * Makes a TCP connection of its own, runs a single TLS handshake over it and sorts the outcome
 * into a Cause; no MQTT is spoken. Connect supplies a non-blocking socket, and Run drives
 * SSL_connect on it, polling between steps until the handshake ends or its deadline passes. A bad
 * certificate does not break the handshake off: the verdict is read afterwards. Nothing is kept
 * between calls, and the socket and the OpenSSL objects are released before Run returns.
 */
#include "bridge/TlsProbe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Held at 0 once the time is past, since poll takes a negative timeout as waiting for ever.
int Remaining(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A connected non-blocking socket to one of the host's addresses, or -1.
int Connect(const std::string& host, int port, std::chrono::milliseconds wait)
{
    addrinfo hints{};
    // The family stays unspecified, so IPv4 and IPv6 addresses are both tried; the socket type
    // keeps an address from being listed once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    // Stops at the first address that connects, as a failure sets fd back to -1. Each address gets
    // the full `wait`: two silent ones at 5 s take about 10 s.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            pollfd p{fd, POLLOUT, 0};
            // Kept at once, before poll can overwrite errno.
            int error = errno;
            if (error == EINPROGRESS && ::poll(&p, 1, static_cast<int>(wait.count())) == 1) {
                // POLLOUT comes for a refused connection as well as a made one; SO_ERROR tells
                // them apart, 0 meaning connected.
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            } else if (error == EINPROGRESS) {
                error = ETIMEDOUT;
            }
            if (error != 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

} // namespace

TlsProbe::Result TlsProbe::Run(const std::string& host, int port, const std::string& caFile,
                               std::chrono::milliseconds wait)
{
    Result result;
    const int fd = Connect(host, port, wait);
    if (fd < 0) {
        result.cause = Cause::NotReachable;
        return result;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = ctx ? SSL_new(ctx) : nullptr;
    // The CA file goes into the context after ssl was made from it; ssl still uses it, because the
    // context's store is consulted when the chain is verified.
    if (!ssl || SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1) {
        result.detail = "cannot set up TLS with ca_file";
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        ::close(fd);
        return result;
    }
    // Verified after the handshake, so that the chain and the name are told apart.
    SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
    in6_addr address{};
    const bool literal = ::inet_pton(AF_INET, host.c_str(), &address) == 1 ||
                         ::inet_pton(AF_INET6, host.c_str(), &address) == 1;
    if (literal) {
        // An address is matched against the certificate's IP entries, and no SNI is sent, since
        // SNI carries host names only.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
        SSL_set1_host(ssl, host.c_str());
        SSL_set_tlsext_host_name(ssl, host.c_str());
    }
    SSL_set_fd(ssl, fd);
    ERR_clear_error();
    // One deadline for the whole handshake, however many rounds it takes; the time spent in
    // Connect is not counted.
    const auto until = Clock::now() + wait;
    for (;;) {
        const int rc = SSL_connect(ssl);
        if (rc == 1) {
            const long verified = SSL_get_verify_result(ssl);
            if (verified == X509_V_OK)
                result.cause = Cause::Good;
            else if (verified == X509_V_ERR_HOSTNAME_MISMATCH || verified == X509_V_ERR_IP_ADDRESS_MISMATCH)
                result.cause = Cause::HostMismatch;
            else {
                // Takes in the other verification errors too, an expired certificate for one;
                // `detail` tells which.
                result.cause = Cause::NotTrusted;
                result.detail = X509_verify_cert_error_string(verified);
            }
            break;
        }
        const int error = SSL_get_error(ssl, rc);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            pollfd p{fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            if (Remaining(until) > 0 && ::poll(&p, 1, Remaining(until)) == 1)
                continue;
            result.cause = Cause::Silent;
            break;
        }
        // The queue was cleared before the handshake, so the oldest entry belongs to it.
        const unsigned long e = ERR_peek_error();
        const int reason = ERR_GET_REASON(e);
        // Closed, or bytes that are no TLS record: a plain port (a plain MQTT broker
        // hangs up on a ClientHello it takes for a bad CONNECT).
        if (error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN || reason == SSL_R_WRONG_VERSION_NUMBER ||
            reason == SSL_R_UNEXPECTED_EOF_WHILE_READING || reason == SSL_R_PACKET_LENGTH_TOO_LONG ||
            reason == SSL_R_HTTP_REQUEST) {
            result.cause = Cause::NotTls;
        } else {
            result.cause = Cause::Other;
            const char* text = ERR_reason_error_string(e);
            result.detail = text ? text : "TLS handshake failed";
        }
        break;
    }
    // Leaves no stale error on this thread for the next user of OpenSSL.
    ERR_clear_error();
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
    return result;
}

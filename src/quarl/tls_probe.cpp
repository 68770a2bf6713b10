/*
 * Runs one time-limited exchange on an already connected socket, either a TLS handshake or a plain
 * HTTP request. The handshake itself verifies nothing: probeTls drives it without blocking and
 * judges the certificate only after it succeeds, so a bad certificate ends up in the returned
 * facts and not as an error. Failure texts come from OpenSSL's error queue, which belongs to the
 * thread and has to be emptied before a call whose outcome is read from it.
 */
#include "quarl/tls_probe.h"
#include "quarl/openssl_ptr.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "quarl/key_pair.h"

namespace quarl {
namespace {

using Clock = std::chrono::steady_clock;

// inet_pton accepts no brackets around an IPv6 address, so the host has to be passed bare. The 16
// bytes hold the larger of the two address forms.
bool isIpAddress(const std::string& host) {
    unsigned char buf[16];
    return ::inet_pton(AF_INET, host.c_str(), buf) == 1 || ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Empties the queue as it reads, so call it once per failure: a second call would find nothing and
// report a closed connection.
std::string lastTlsError() {
    const unsigned long e = ERR_peek_last_error();
    ERR_clear_error();
    if (e == 0) return "the connection was closed during the handshake";
    const char* reason = ERR_reason_error_string(e);
    return reason ? reason : "TLS error " + std::to_string(e);
}

// A peer that closes the connection makes the TLS library's next write raise
// SIGPIPE, which would end the program: while it lives, the signal is held
// back in this thread, and one that came is taken away before it is let through.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was pending before is not ours to swallow, so the destructor then leaves
        // the signal alone.
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeHeld() {
        if (!alreadyPending_) {
            const timespec none{0, 0};
            // The zero timeout makes this a poll that ends once no SIGPIPE is pending. It must
            // come before the old mask is restored, which would deliver the signal.
            while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_{}, old_{};
    bool alreadyPending_ = false;
};

}  // namespace

Result<TlsFacts> probeTls(Socket socket, const std::string& host, const std::string& caPem,
                          const ClientIdentity* identity, std::chrono::milliseconds timeout) {
    // Declared before ssl and so destroyed after it; the write made by SSL_shutdown is covered
    // too.
    SigpipeHeld held;
    const auto start = Clock::now();
    const auto deadline = start + timeout;
    ossl::SslCtx ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx) return fail("TLS could not be set up: " + lastTlsError());
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    if (identity && !identity->presentIn(ctx.get())) return fail("the client certificate could not be used: " + lastTlsError());
    ossl::Ssl ssl(SSL_new(ctx.get()));
    if (!ssl || SSL_set_fd(ssl.get(), socket.fd()) != 1) return fail("TLS could not be set up: " + lastTlsError());
    const std::string name = bareHost(host);
    if (!isIpAddress(name)) SSL_set_tlsext_host_name(ssl.get(), name.c_str());
    ::fcntl(socket.fd(), F_SETFL, ::fcntl(socket.fd(), F_GETFL) | O_NONBLOCK);
    for (;;) {
        // SSL_get_error looks at the queue as well as at rc, so a leftover entry could turn a mere
        // wait into a failure.
        ERR_clear_error();
        const int rc = SSL_connect(ssl.get());
        if (rc == 1) break;
        const int why = SSL_get_error(ssl.get(), rc);
        // Only the two WANT results mean that the handshake is waiting for the socket; 0 marks
        // everything else as final.
        short events = why == SSL_ERROR_WANT_READ ? POLLIN : why == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (events == 0) {
            // With an empty queue OpenSSL has no reason of its own to give, so errno words the
            // message, and 0 there is taken as an orderly close by the server.
            if (why == SSL_ERROR_SYSCALL && ERR_peek_last_error() == 0)
                return fail(errno ? std::string("the connection failed during the handshake: ") + std::strerror(errno)
                                  : std::string("the server closed the connection during the handshake"));
            return fail(lastTlsError());
        }
        // The deadline is fixed once, so all rounds share it: with 3000 ms, a first wait of 2000
        // leaves 1000 for the rest.
        if (!waitReady(socket.fd(), events, deadline))
            return fail("no TLS answer within " + std::to_string(timeout.count()) + " ms");
    }
    TlsFacts facts;
    facts.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    facts.protocol = SSL_get_version(ssl.get());
    if (const SSL_CIPHER* c = SSL_get_current_cipher(ssl.get())) facts.cipher = SSL_CIPHER_get_name(c);
    // This call hands over a reference that has to be released, while the chain used below still
    // belongs to ssl.
    ossl::Cert peer(SSL_get1_peer_certificate(ssl.get()));
    if (peer) {
        facts.server = factsOf(peer.get());
        facts.verifyProblem = verifyAgainst(peer.get(), SSL_get_peer_cert_chain(ssl.get()), caPem, false);
        // Both checks return 1 for a match, 0 for none and a negative number on error, so
        // comparing with 1 counts an error as no match.
        facts.hostMatches = isIpAddress(name) ? X509_check_ip_asc(peer.get(), name.c_str(), 0) == 1
                                              : X509_check_host(peer.get(), name.data(), name.size(), 0, nullptr) == 1;
    }
    // The second getter is asked only when the first gives null. Both lists belong to ssl, hence
    // the names are stored as strings.
    if (const STACK_OF(X509_NAME)* names = SSL_get0_peer_CA_list(ssl.get())) {
        for (int i = 0; i < sk_X509_NAME_num(names); ++i) facts.acceptedIssuers.push_back(oneLineName(sk_X509_NAME_value(names, i)));
    } else if (const STACK_OF(X509_NAME)* legacy = SSL_get_client_CA_list(ssl.get())) {
        for (int i = 0; i < sk_X509_NAME_num(legacy); ++i) facts.acceptedIssuers.push_back(oneLineName(sk_X509_NAME_value(legacy, i)));
    }
    ERR_clear_error();
    // The facts are complete by now, so the result is ignored, and the queue is cleared afterwards
    // to keep a failure here from showing up in a later call.
    SSL_shutdown(ssl.get());
    ERR_clear_error();
    return facts;
}

bool answersPlainHttp(Socket socket, const std::string& host, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const std::string request = "HEAD / HTTP/1.0\r\nHost: " + bareHost(host) + "\r\n\r\n";
    // MSG_NOSIGNAL does here what SigpipeHeld does for the handshake. A partial send counts as no
    // answer.
    if (::send(socket.fd(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;
    std::string got;
    char buf[64];
    // Five bytes are enough for "HTTP/", which may arrive in pieces: "HT" alone makes the loop
    // wait again.
    while (got.size() < 5 && waitReady(socket.fd(), POLLIN, deadline)) {
        ssize_t n = ::recv(socket.fd(), buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // On a close or an error, what has arrived is still judged, so "HTT" gives false.
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got.starts_with("HTTP/");
}

}  // namespace quarl

/*
 * Resolves a host name and opens a TCP connection, both under a time limit. The addresses
 * resolveHost returns carry raw socket address bytes, into which connectTcp writes the port before
 * trying them in order. Both turn their timeout into one fixed deadline and measure each wait
 * against it, so repeated waits cannot add up to more. A failure comes back as text, and a
 * successful connection owns its socket.
 */
#include "quarl/net_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace quarl {
namespace {

using Clock = std::chrono::steady_clock;

std::string addressText(const sockaddr* sa) {
    char buf[INET6_ADDRSTRLEN] = {};
    const void* raw = sa->sa_family == AF_INET ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(sa)->sin_addr)
                                               : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
    return ::inet_ntop(sa->sa_family, raw, buf, sizeof buf) ? buf : "?";
}

// An asynchronous look-up and what it points at; frees its answer.
struct LookUp {
    gaicb request{};
    addrinfo hints{};
    std::string name;
    ~LookUp() {
        if (request.ar_result) freeaddrinfo(request.ar_result);
    }
};

// Cut to whole milliseconds and never negative, since poll would take a negative time-out as no
// limit; 0.4 ms left counts as 0.
long remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? left : 0;
}

}  // namespace

std::string bareHost(const std::string& host) {
    // The size test runs first because front() and back() need a non-empty string.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Socket::~Socket() {
    if (fd_ >= 0) ::close(fd_);
}

bool waitReady(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{.fd = fd, .events = events, .revents = 0};
        int rc = ::poll(&p, 1, static_cast<int>(remainingMs(deadline)));
        // An error or hang-up also counts as ready, so the caller has to ask the socket how it
        // went.
        if (rc > 0) return true;
        if (rc == 0) return false;
        // After a signal the loop polls again with only the time still left.
        if (errno != EINTR) return false;
    }
}

Result<std::vector<HostAddress>> resolveHost(const std::string& host, std::chrono::milliseconds timeout) {
    // On the heap, with the name and hints beside the request that points at them, so all of it
    // can outlive this call.
    auto look = std::make_unique<LookUp>();
    look->name = bareHost(host);
    look->hints.ai_family = AF_UNSPEC;
    look->hints.ai_socktype = SOCK_STREAM;
    look->request.ar_name = look->name.c_str();
    look->request.ar_request = &look->hints;
    gaicb* list[] = {&look->request};
    if (int rc = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr); rc != 0) return fail(gai_strerror(rc));
    const auto deadline = Clock::now() + timeout;
    while (gai_error(&look->request) == EAI_INPROGRESS) {
        long left = remainingMs(deadline);
        if (left == 0) {
            // A look-up the resolver cannot cancel still writes into the request when it ends: it
            // is left to the resolver (a few hundred bytes) rather than waited for without bound.
            if (gai_cancel(&look->request) != EAI_CANCELED) (void)look.release();
            return fail("no answer from the resolver within " + std::to_string(timeout.count()) + " ms");
        }
        // 1500 ms becomes 1 s and 500000000 ns. The result of the wait is not needed: the loop
        // asks for the state again.
        timespec wait{.tv_sec = left / 1000, .tv_nsec = (left % 1000) * 1000000};
        const gaicb* waiting[] = {&look->request};
        gai_suspend(waiting, 1, &wait);
    }
    if (int rc = gai_error(&look->request); rc != 0)
        return fail(rc == EAI_NONAME ? std::string("no such host") : std::string(gai_strerror(rc)));
    std::vector<HostAddress> found;
    for (const addrinfo* ai = look->request.ar_result; ai; ai = ai->ai_next) {
        // Other families are dropped here because addressText and connectTcp treat whatever is not
        // AF_INET as IPv6.
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
        HostAddress a{.text = addressText(ai->ai_addr), .family = ai->ai_family, .sockaddr = {}};
        a.sockaddr.assign(reinterpret_cast<const char*>(ai->ai_addr),
                          reinterpret_cast<const char*>(ai->ai_addr) + ai->ai_addrlen);
        bool seen = false;
        // The first of equal addresses stays, which keeps the resolver's order.
        for (const auto& f : found) seen = seen || f.text == a.text;
        if (!seen) found.push_back(std::move(a));
    }
    if (found.empty()) return fail("no IPv4 or IPv6 address");
    return found;
}

Result<Connection> connectTcp(const std::vector<HostAddress>& addresses, int port, std::chrono::milliseconds timeout) {
    const auto start = Clock::now();
    const auto deadline = start + timeout;
    std::string reasons;
    for (const auto& a : addresses) {
        // A copy, as the port is written into it and the caller's list is const.
        std::vector<char> sa = a.sockaddr;
        const auto p = htons(static_cast<uint16_t>(port));
        if (a.family == AF_INET) reinterpret_cast<sockaddr_in*>(sa.data())->sin_port = p;
        else reinterpret_cast<sockaddr_in6*>(sa.data())->sin6_port = p;
        // Non-blocking, so that connect returns at once with EINPROGRESS and waitReady bounds the
        // wait.
        Socket s(::socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        std::string why;
        if (!s.open()) {
            why = std::strerror(errno);
        } else if (::connect(s.fd(), reinterpret_cast<sockaddr*>(sa.data()), static_cast<socklen_t>(sa.size())) != 0 &&
                   errno != EINPROGRESS) {
            why = std::strerror(errno);
        } else if (!waitReady(s.fd(), POLLOUT, deadline)) {
            why = "no answer within " + std::to_string(timeout.count()) + " ms";
        } else {
            // Writable only means the attempt has ended; SO_ERROR tells whether it succeeded.
            int soErr = 0;
            socklen_t len = sizeof soErr;
            ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &soErr, &len);
            if (soErr == 0) {
                ::fcntl(s.fd(), F_SETFL, ::fcntl(s.fd(), F_GETFL) & ~O_NONBLOCK);
                // Counted from the first attempt, so time spent on addresses that failed earlier
                // is included.
                auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
                return Connection{std::move(s), a.text, took};
            }
            why = std::strerror(soErr);
        }
        reasons += (reasons.empty() ? "" : "; ") + a.text + ": " + why;
        // The addresses share one deadline: of 5000 ms, a refusal after 20 leaves 4980 for the
        // next, while a silent first address uses up everything.
        if (remainingMs(deadline) == 0) break;
    }
    return fail(reasons);
}

}  // namespace quarl

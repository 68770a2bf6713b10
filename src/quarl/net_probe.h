#pragma once
// The first two steps of reaching a server, each bounded in time and told
// apart: looking up the host's addresses, and opening a TCP connection to
// one of them.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "quarl/error.h"

namespace quarl {

/// An open socket, closed by the destructor.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    int fd() const { return fd_; }
    bool open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

/// An address as the resolver gave it, ready to connect to.
struct HostAddress {
    std::string text;          ///< "127.0.0.1", "::1"
    int family = 0;            ///< AF_INET or AF_INET6
    std::vector<char> sockaddr;  ///< the socket address bytes, without the port
};

/// The host without the brackets an IPv6 address is written in ("[::1]" gives "::1").
std::string bareHost(const std::string& host);

/// The host's addresses (an IP literal, with or without brackets, is its
/// own). Gives up after `timeout`; a failure says why ("no such host", the
/// resolver's text, or that it took too long).
Result<std::vector<HostAddress>> resolveHost(const std::string& host, std::chrono::milliseconds timeout);

struct Connection {
    Socket socket;
    std::string address;  ///< the address that answered
    std::chrono::milliseconds took{};
};

/// Opens a TCP connection to `port` on the first of `addresses` that
/// accepts one, within `timeout` in all. The socket is left in blocking
/// mode. A failure names each address's reason ("connection refused", "no
/// answer within 5000 ms").
Result<Connection> connectTcp(const std::vector<HostAddress>& addresses, int port, std::chrono::milliseconds timeout);

/// Waits until `fd` is ready for `events` (poll flags) or the deadline
/// passes; false on time-out or a poll failure.
bool waitReady(int fd, short events, std::chrono::steady_clock::time_point deadline);

}  // namespace quarl

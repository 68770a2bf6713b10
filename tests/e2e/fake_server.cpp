/*
 * Runs a small TCP server on one background thread, started by the constructor and joined by the
 * destructor. The thread accepts a connection, waits for the end of the request's headers, sends
 * the reply chosen by the connection's number, then closes, stalls or streams on. Connections are
 * served one after another, so a stalled or endless one keeps later clients waiting in the listen
 * queue. Waits go through one poll helper that watches the shared stop flag, which is how the
 * destructor gets the thread to end.
 */
#include "e2e/fake_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace e2e {
namespace {

constexpr int kPollMs = 50;

/// Waits until `fd` is ready for `events` or the server stops.
bool waitFor(int fd, short events, const std::atomic<bool>& stop) {
    // A quiet poll lasts at most kPollMs, after which the stop flag is looked at again. An
    // interrupted poll is simply repeated.
    pollfd p{fd, events, 0};
    while (!stop.load()) {
        int n = ::poll(&p, 1, kPollMs);
        // Errors and hang-ups also count as ready; the caller's next socket call then reports
        // them.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
    return false;
}

/// Reads the request up to the end of its headers (the body, if any, is
/// left unread: no answer here depends on it).
bool readHeaders(int fd, const std::atomic<bool>& stop) {
    std::string got;
    char buf[4096];
    // Searches all bytes so far, because the blank line may be split between two reads.
    while (got.find("\r\n\r\n") == std::string::npos) {
        if (!waitFor(fd, POLLIN, stop)) return false;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

bool sendAll(int fd, const std::string& bytes, const std::atomic<bool>& stop) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd, POLLOUT, stop)) return false;
        // MSG_NOSIGNAL turns a client's early close into an error return instead of a SIGPIPE that
        // would end the test process.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

FakeServer::FakeServer(std::string ip, std::vector<FakeReply> replies)
    : ip_(std::move(ip)), replies_(std::move(replies)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, ip_.c_str(), &addr.sin_addr) != 1) throw std::runtime_error("bad address " + ip_);
    // The port in addr is still zero, so bind picks a free one and getsockname reads it back.
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listener_);
        throw std::runtime_error("cannot listen on " + ip_);
    }
    port_ = ntohs(addr.sin_port);
    // Started last, since serve() uses the listener and replies at once.
    thread_ = std::thread([this] { serve(); });
}

FakeServer::~FakeServer() {
    // The flag must be set before the join, and the listener closed only after it, while no thread
    // polls it.
    stop_.store(true);
    thread_.join();
    ::close(listener_);
}

std::string FakeServer::address() const { return ip_ + ":" + std::to_string(port_); }

void FakeServer::serve() {
    while (waitFor(listener_, POLLIN, stop_)) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Counted before the answer, so connections() includes clients that never finish their
        // headers.
        const int n = accepted_.fetch_add(1);
        // With two replies, connections 0, 1 and 5 get replies 0, 1 and 1.
        const FakeReply& reply = replies_[std::min<std::size_t>(static_cast<std::size_t>(n), replies_.size() - 1)];
        answer(fd, reply);
        ::close(fd);
    }
}

void FakeServer::answer(int fd, const FakeReply& reply) {
    if (!readHeaders(fd, stop_) || !sendAll(fd, reply.bytes, stop_)) return;
    switch (reply.then) {
    case FakeReply::Then::Close: return;
    case FakeReply::Then::Stall: {
        // Holds the connection open without a byte more until the client
        // gives up (it closes: the socket reads as ended) or the test ends.
        char c;
        while (waitFor(fd, POLLIN, stop_) && ::recv(fd, &c, 1, 0) > 0) {
        }
        return;
    }
    case FakeReply::Then::Endless: {
        // Sends blocks of at least 64 KiB; the default single space gives exactly 65536 bytes.
        std::string block;
        while (block.size() < (64u << 10)) block += reply.endless;
        while (sendAll(fd, block, stop_)) {
        }
        return;
    }
    }
}

}  // namespace e2e

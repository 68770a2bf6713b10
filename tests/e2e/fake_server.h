#pragma once
// A raw-socket server that answers every connection with fixed bytes, not
// HTTP: it can cut an answer anywhere, stall, or stream without end, as a
// broken server or network would.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

struct FakeReply {
    enum class Then { Close, Stall, Endless };
    std::string bytes;         ///< sent once the request's headers have arrived
    Then then = Then::Close;   ///< what follows the bytes
    std::string endless = " "; ///< repeated for ever after `bytes` with Then::Endless
};

class FakeServer {
public:
    /// Listens on `ip` with a free port. Connection N gets replies[N], the
    /// last reply repeating. Throws when it cannot listen.
    FakeServer(std::string ip, std::vector<FakeReply> replies);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    /// "ip:port"
    std::string address() const;
    /// The number of connections accepted so far.
    int connections() const { return accepted_.load(); }

private:
    void serve();
    void answer(int fd, const FakeReply& reply);

    std::string ip_;
    std::vector<FakeReply> replies_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

}  // namespace e2e

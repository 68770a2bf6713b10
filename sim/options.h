#pragma once
// The simulator's command line.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace sim {

struct Endpoint {
    std::string host;
    int port = 0;  ///< 0 lets the system pick a free port
};

struct TlsListener {
    Endpoint at;
    std::string cert, key;
    std::string clientCa;  ///< empty: no client certificate is asked for
};

struct Options {
    Endpoint listen{"127.0.0.1", 5000};
    std::optional<TlsListener> tls;
    std::string portFile;  ///< written once every listener accepts connections
    bool seed = false;
    std::string logFile;  ///< empty: one line per request to stderr
    std::int64_t nodes = 0;
    std::int64_t envs = 0;
    std::int64_t jobMs = 1500;
    std::uint64_t tarballSize = 64 * 1024;
    bool help = false;
};

std::expected<Options, std::string> parseOptions(int argc, char** argv);

/// "HOST:PORT", "[V6]:PORT" or ":PORT" (any address).
std::expected<Endpoint, std::string> parseEndpoint(const std::string& text);

/// The usage text, also printed for --help.
extern const char* const usage;

}  // namespace sim

/*
 * Turns the command line into Options, stopping at the first error and returning it as a message.
 * Each flag that takes a value goes through a small pipeline: fetch the next argument, convert it,
 * store it. The TLS flags are gathered in locals and checked together after the loop, so they may
 * come in any order. When a flag is repeated, the last value wins.
 */
#include "options.h"

#include <charconv>
#include <string_view>

namespace sim {

const char* const usage =
    "usage: vesk-sim [--listen HOST:PORT] [--tls-listen HOST:PORT --cert F --key F\n"
    "                (--client-ca F | --no-client-cert)]\n"
    "                [--port-file F] [--seed] [--log FILE] [--nodes N] [--envs N] [--job-ms MS]\n"
    "                [--tarball-size BYTES]\n";

namespace {

// The whole text must be one number that fits T: an empty string, "12x" and an overflowing value
// all fail. The sign test matters for signed T, as from_chars already refuses a minus for unsigned
// types.
template <class T>
std::expected<T, std::string> number(std::string_view name, std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::unexpected(std::string(name) + ": not a non-negative number: " + std::string(text));
    }
    return value;
}

}  // namespace

std::expected<Endpoint, std::string> parseEndpoint(const std::string& text) {
    // The last colon splits host from port, so [::1]:80 gives host ::1 and port 80 once the
    // brackets are dropped.
    auto colon = text.rfind(':');
    if (colon == std::string::npos) return std::unexpected("expected HOST:PORT, got " + text);
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) host = "0.0.0.0";
    // "host:" fails here, because an empty port is not a number.
    auto port = number<int>("port", std::string_view(text).substr(colon + 1));
    if (!port) return std::unexpected(port.error());
    if (*port > 65535) return std::unexpected("port out of range: " + text);
    return Endpoint{host, *port};
}

std::expected<Options, std::string> parseOptions(int argc, char** argv) {
    Options o;
    std::optional<Endpoint> tlsAt;
    std::string cert, key, clientCa;
    bool noClientCert = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Advances i past the value, so the loop does not see it as a flag. The next argument is
        // taken as it stands, even if it starts with "--".
        auto value = [&]() -> std::expected<std::string, std::string> {
            if (i + 1 >= argc) return std::unexpected(std::string(arg) + " needs a value");
            return std::string(argv[++i]);
        };
        std::expected<void, std::string> ok;
        // Leaves `out` untouched on failure and records the error in `ok`, which is checked once
        // after the chain of flags.
        auto take = [&](auto& out, auto convert) {
            auto v = value();
            if (!v) {
                ok = std::unexpected(v.error());
                return;
            }
            auto c = convert(*v);
            if (!c) {
                ok = std::unexpected(c.error());
                return;
            }
            out = *c;
        };
        auto text = [](const std::string& s) -> std::expected<std::string, std::string> { return s; };
        auto count = [&](const std::string& s) { return number<std::int64_t>(arg, s); };
        auto bytes = [&](const std::string& s) { return number<std::uint64_t>(arg, s); };
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a later unknown argument is still an error.
            o.help = true;
        } else if (arg == "--listen") {
            take(o.listen, parseEndpoint);
        } else if (arg == "--tls-listen") {
            Endpoint e;
            take(e, parseEndpoint);
            // Set even when take() failed, which does no harm: the check of `ok` returns before
            // tlsAt is used.
            tlsAt = e;
        } else if (arg == "--cert") {
            take(cert, text);
        } else if (arg == "--key") {
            take(key, text);
        } else if (arg == "--client-ca") {
            take(clientCa, text);
        } else if (arg == "--no-client-cert") {
            noClientCert = true;
        } else if (arg == "--port-file") {
            take(o.portFile, text);
        } else if (arg == "--seed") {
            o.seed = true;
        } else if (arg == "--log") {
            take(o.logFile, text);
        } else if (arg == "--nodes") {
            take(o.nodes, count);
        } else if (arg == "--envs") {
            take(o.envs, count);
        } else if (arg == "--job-ms") {
            take(o.jobMs, count);
        } else if (arg == "--tarball-size") {
            take(o.tarballSize, bytes);
        } else {
            return std::unexpected("unknown argument: " + std::string(arg));
        }
        if (!ok) return std::unexpected(ok.error());
    }
    // Without --tls-listen the other TLS flags have no effect. If both --client-ca and
    // --no-client-cert are given, the latter wins and the CA is dropped.
    if (tlsAt) {
        if (cert.empty() || key.empty() || (clientCa.empty() && !noClientCert)) {
            return std::unexpected("--tls-listen needs --cert, --key and --client-ca (or --no-client-cert)");
        }
        // A server that asks for no client certificate, for testing clients against one.
        o.tls = TlsListener{*tlsAt, cert, key, noClientCert ? std::string() : clientCa};
    }
    return o;
}

}  // namespace sim

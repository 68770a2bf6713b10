#pragma once
#include <iosfwd>
#include <stop_token>
#include <string>

namespace quarl {

/// Where the head node is and which certificate files authenticate us.
/// An empty PemPath means plain HTTP without certificates.
struct Server {
    std::string PemPath;   ///< client certificate and key, PEM, one file
    std::string CertPath;  ///< CA certificates, PEM
    std::string BaseURL;   ///< "https://host" or "http://host:port", no trailing "/"
    std::string Address;   ///< host without port; the remote host of scp copies
    std::string Context{};  ///< the context these settings come from; empty: none

    // Opt-in settings; by default requests have no time limit and no trace.
    long RequestTimeoutMs = 0;      ///< 0: no limit; else bounds connecting and each request
    std::ostream* Trace = nullptr;  ///< when set, one line per request (never bodies or keys)
    std::stop_token Stop = {};      ///< once a stop is requested, a request under way ends as failed
};

}  // namespace quarl

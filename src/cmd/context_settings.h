#pragma once
// What a context resolves to: the head node's host and port, the scheme and
// the certificate files, each with where it came from.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cmd/context_store.h"
#include "quarl/error.h"
#include "quarl/server.h"

namespace vesk::cmd {

/// A value and where it came from: "option", "environment", "file" or "default".
struct Setting {
    std::string value;
    std::string source;
};

struct ContextSettings {
    ContextChoice choice;
    std::string dir;
    Setting host{};
    Setting port{};
    /// The port was written in an address (the option's or the file's): it
    /// is used in both modes, so a head node on a non-standard TLS port can
    /// be reached.
    bool portInAddress = false;
    bool clientPresent = false;
    bool caPresent = false;

    std::string clientPath() const { return dir + "/" + kClientFileName; }
    std::string caPath() const { return dir + "/" + kCaFileName; }
    bool mutualTls() const { return clientPresent && caPresent; }
    /// "https://host[:port]" with both files, else "http://host:port".
    std::string baseURL() const;
};

/// Where the head node's address and the certificate files of a run come
/// from: what a command reports when asked why it talks to that server.
struct ServerOrigin {
    Setting host{};  ///< source "option", "environment", "context" (its address file) or "default"
    Setting port{};  ///< the port the requests go to (443, "default", for HTTPS without a port)
    std::optional<ContextChoice> context{};
    /// The directories searched for the certificate files, in order.
    std::vector<std::string> searched{};
};

/// A resolved server and its origin.
struct ResolvedServer {
    quarl::Server server{};
    ServerOrigin origin{};
};

/// The origin of a context's settings.
ServerOrigin contextOrigin(const ContextSettings& settings);

/// The address is --address (`addrFlag`, when given), else the context's
/// address file, else QUARL_ADDRESS and QUARL_PORT in `env`, else the
/// defaults. The certificate files are looked for in the context's directory only.
quarl::Result<ContextSettings> contextSettings(const ContextChoice& choice, const std::string& addrFlag,
                                               const Account& usr, const Environment& env);

/// The Server for a context. With neither certificate file it is plain HTTP
/// and the warning line, naming the context's directory, goes to `out`; with
/// only one it is an error naming the missing file, unless `addressOnly`
/// (a command that fetches the files needs the address alone).
quarl::Result<quarl::Server> contextServer(const ContextSettings& settings, std::ostream& out,
                                           bool addressOnly = false);

}  // namespace vesk::cmd

/*
 * Resolves a context into host, port and certificate files, then derives from that the base URL,
 * the reported origin and the server to talk to. contextSettings runs first and records a source
 * beside each value; the other functions only read its result. The presence of both certificate
 * files is what switches from HTTP to HTTPS.
 */
#include "cmd/context_settings.h"

#include <ostream>

#include "cmd/environment.h"
#include "cmd/run_context.h"

namespace vesk::cmd {
std::string ContextSettings::baseURL() const {
    if (!mutualTls()) return "http://" + host.value + ":" + port.value;
    return "https://" + host.value + (portInAddress ? ":" + port.value : "");
}

quarl::Result<ContextSettings> contextSettings(const ContextChoice& choice, const std::string& addrFlag,
                                               const Account& usr, const Environment& env) {
    ContextSettings s{.choice = choice, .dir = contextDir(usr, choice.name)};
    std::optional<HostPort> address;
    std::string addressSource;
    // The option's default text counts as not given, as without a context.
    if (!addrFlag.empty() && addrFlag != GlobalOptions{}.address) {
        auto given = parseHostPort(addrFlag);
        if (!given) return quarl::fail("--address: " + given.error().text());
        address = *given;
        addressSource = "option";
    } else {
        auto written = readContextAddress(s.dir);
        if (!written) return std::unexpected(written.error());
        address = *written;
        addressSource = "file";
    }
    if (address) {
        s.host = {address->host, addressSource};
    } else if (auto value = envValue(env, "QUARL_ADDRESS"); !value.empty()) {
        s.host = {value, "environment"};
    } else {
        s.host = {"localhost", "default"};
    }
    // Host and port are settled separately: an address of "node1" fixes the host, while the port
    // still comes from QUARL_PORT or the default, each with its own source.
    if (address && address->port) {
        s.port = {*address->port, addressSource};
        s.portInAddress = true;
    } else if (auto value = envValue(env, "QUARL_PORT"); !value.empty()) {
        s.port = {value, "environment"};
    } else {
        s.port = {"5000", "default"};
    }
    s.clientPresent = !pathAbsent(s.clientPath());
    s.caPresent = !pathAbsent(s.caPath());
    return s;
}

ServerOrigin contextOrigin(const ContextSettings& s) {
    auto named = [](Setting setting) {
        if (setting.source == "file") setting.source = "context";
        return setting;
    };
    ServerOrigin origin{.host = named(s.host), .port = named(s.port), .context = s.choice, .searched = {s.dir}};
    // Mirrors baseURL, which omits the port in this case, so the report names the port that HTTPS
    // then uses.
    if (s.mutualTls() && !s.portInAddress) origin.port = {"443", "default"};
    return origin;
}

quarl::Result<quarl::Server> contextServer(const ContextSettings& s, std::ostream& out, bool addressOnly) {
    if (s.clientPresent != s.caPresent && !addressOnly)
        return quarl::fail("context " + s.choice.name + ": missing " + (s.clientPresent ? s.caPath() : s.clientPath()) +
                           " (both certificate files are needed, or neither for plain HTTP)");
    quarl::Server server;
    // With one file and addressOnly set, neither branch runs: the paths stay unset, no warning is
    // printed and the URL is plain HTTP.
    if (s.mutualTls()) {
        server.PemPath = s.clientPath();
        server.CertPath = s.caPath();
    } else if (!s.clientPresent && !s.caPresent) {
        out << "Warning, no pem file found in " << s.dir << "/. Defaulting to http\n";
    }
    server.BaseURL = s.baseURL();
    server.Address = s.host.value;
    server.Context = s.choice.name;
    return server;
}

}  // namespace vesk::cmd

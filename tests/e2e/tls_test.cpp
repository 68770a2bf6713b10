// Mutual TLS refusals end to end: server certificates that must not be
// trusted, a client certificate the server does not trust, a plain HTTP
// server on the TLS port, and proxy settings that must not divert requests
// in certificate mode. Each refusal is one clear line, status 1, and no
// request over plain HTTP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::Sim;

/// The simulator with mutual TLS on `ip`:443 and the given extra options.
Sim tlsSim(const std::string& ip, std::vector<std::string> extra = {}) {
    return Sim::start({.tls_ip = ip, .extra_args = std::move(extra)});
}

/// A home whose .vesk holds `clientPem` and the test CA, from the PKI directory.
std::unique_ptr<e2e::Home> homeWith(const std::string& clientPem) {
    auto home = std::make_unique<e2e::Home>();
    home->installCerts(e2e::pkiDir() + "/" + clientPem, e2e::pkiDir() + "/ca.crt");
    return home;
}

e2e::Outcome envGet(const e2e::Home& home, const std::string& ip, std::map<std::string, std::string> env = {}) {
    env["QUARL_ADDRESS"] = ip;
    return e2e::vesk({.args = {"env", "get"}, .env = std::move(env), .home = &home});
}

std::string refused(const std::string& ip, const std::string& reason) {
    return "Failed to get environments: GET https://" + ip + "/v1/envs: " + reason + "\n";
}

struct ServerCertCase {
    std::string name;
    std::string ip;
    std::string cert;  ///< file name in the PKI directory, with its .key beside it
    std::string reason;
};

void PrintTo(const ServerCertCase& c, std::ostream* os) { *os << c.name; }

class UntrustedServer : public testing::TestWithParam<ServerCertCase> {};

TEST_P(UntrustedServer, IsRefusedBeforeAnyRequest) {
    const auto& c = GetParam();
    const std::string pki = e2e::pkiDir();
    Sim sim = tlsSim(c.ip, {"--cert", pki + "/" + c.cert + ".crt", "--key", pki + "/" + c.cert + ".key"});
    auto home = homeWith("client.pem");
    auto r = envGet(*home, c.ip);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, refused(c.ip, c.reason));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(sim.requests().empty()) << "no request, over TLS or plain HTTP";
}

INSTANTIATE_TEST_SUITE_P(
    Tls, UntrustedServer,
    testing::Values(
        ServerCertCase{"FromAnotherCA", "127.0.0.24", "other-server",
                       "SSL certificate problem: unable to get local issuer certificate"},
        ServerCertCase{"ForAnotherHost", "127.0.0.25", "wronghost-server",
                       "SSL: no alternative certificate subject name matches target host name '127.0.0.25'"},
        ServerCertCase{"Expired", "127.0.0.26", "expired-server", "SSL certificate problem: certificate has expired"}),
    [](const auto& info) { return info.param.name; });

TEST(Tls, ClientCertificateFromAnotherCAIsRefusedByTheServer) {
    Sim sim = tlsSim("127.0.0.27");
    auto home = homeWith("other-client.pem");
    auto r = envGet(*home, "127.0.0.27");
    EXPECT_EQ(r.status, 1);
    // Under TLS 1.3 the server's refusal arrives after the client has sent
    // its request, and the transfer may trip over the closed connection
    // first; the error still names the server's alert.
    EXPECT_EQ(r.out,
              "Failed to get environments: GET https://127.0.0.27/v1/envs: "
              "the server refused the TLS connection with the alert \"unknown CA\"\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_TRUE(sim.requests().empty());
}

TEST(Tls, ServerThatAsksForNoClientCertificateIsStillVerifiedAndServes) {
    // The client cannot make a server check it; it still checks the server.
    Sim sim = tlsSim("127.0.0.28", {"--no-client-cert"});
    auto home = homeWith("client.pem");
    auto r = envGet(*home, "127.0.0.28");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with("{\n\t\"Environments\": [")) << r.out;
    auto got = sim.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].target, "/v1/envs");

    const std::string pki = e2e::pkiDir();
    Sim other = tlsSim("127.0.0.24", {"--no-client-cert", "--cert", pki + "/other-server.crt", "--key",
                                      pki + "/other-server.key"});
    r = envGet(*home, "127.0.0.24");
    EXPECT_EQ(r.out, refused("127.0.0.24", "SSL certificate problem: unable to get local issuer certificate"));
    EXPECT_TRUE(other.requests().empty());
}

TEST(Tls, PlainHttpServerOnTheTlsPortIsRefusedWithoutFallingBack) {
    httplib::Server plain;
    std::atomic<int> served{0};
    plain.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content(R"({"Environments":[]})", "application/json");
    });
    // The address may still hold connections of an earlier test in TIME_WAIT.
    plain.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    ASSERT_TRUE(plain.bind_to_port("127.0.0.28", 443));
    std::thread listener([&] { plain.listen_after_bind(); });
    while (!plain.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    auto home = homeWith("client.pem");
    auto r = envGet(*home, "127.0.0.28");
    plain.stop();
    listener.join();

    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.starts_with("Failed to get environments: GET https://127.0.0.28/v1/envs: ")) << r.out;
    EXPECT_NE(r.out.find("wrong version number"), std::string::npos) << r.out;
    EXPECT_EQ(served, 0) << "the request must not be repeated over plain HTTP";
}

TEST(Tls, ProxyVariablesDoNotDivertCertificateMode) {
    Sim sim = tlsSim("127.0.0.27");
    auto home = homeWith("client.pem");
    const std::string closed = "http://127.0.0.1:1";  // nothing listens there
    auto r = envGet(*home, "127.0.0.27",
                    {{"https_proxy", closed},
                     {"HTTPS_PROXY", closed},
                     {"http_proxy", closed},
                     {"ALL_PROXY", closed},
                     {"all_proxy", closed},
                     {"NO_PROXY", ""}});
    EXPECT_EQ(r.status, 0) << r.out;
    auto got = sim.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].target, "/v1/envs");
}

}  // namespace

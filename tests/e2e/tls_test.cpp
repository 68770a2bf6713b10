// Mutual TLS refusals end to end: server certificates that must not be
// trusted, a client certificate the server does not trust, a plain HTTP
// server on the TLS port, and proxy settings that must not divert requests
// in certificate mode. Each refusal is one clear line, status 1, and no
// request over plain HTTP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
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

// Certificate files that are no files, or no certificates, are refused at
// once and by their path; files that others may read or change are named
// on standard error in one line each, and the command goes on.
struct CredentialCase {
    std::string name;
    std::function<void(const e2e::Home&)> spoil;
    int status;
    std::string out;  ///< "{vesk}" stands for the home's .vesk directory
    std::string err;
};

void PrintTo(const CredentialCase& c, std::ostream* os) { *os << c.name; }

std::string filled(std::string text, const e2e::Home& home) {
    for (auto at = text.find("{vesk}"); at != std::string::npos; at = text.find("{vesk}"))
        text.replace(at, 6, home.veskDir());
    return text;
}

void fifoAt(const std::string& path) {
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

class CredentialFiles : public testing::TestWithParam<CredentialCase> {};

TEST_P(CredentialFiles, AreCheckedBeforeAnyRequest) {
    const auto& c = GetParam();
    Sim sim = tlsSim("127.0.0.29");
    auto home = homeWith("client.pem");
    c.spoil(*home);
    auto r = e2e::vesk({.args = {"env", "get", "--request-timeout", "5s"},
                        .env = {{"QUARL_ADDRESS", "127.0.0.29"}},
                        .home = home.get()});
    EXPECT_EQ(r.status, c.status);
    if (c.status == 0) {
        EXPECT_TRUE(r.out.starts_with("{\n\t\"Environments\": [")) << r.out;
    } else {
        EXPECT_EQ(r.out, filled(c.out, *home));
        EXPECT_TRUE(sim.requests().empty());
    }
    EXPECT_EQ(r.err, filled(c.err, *home));
}

const std::string kEnvs = "Failed to get environments: ";

INSTANTIATE_TEST_SUITE_P(
    Tls, CredentialFiles,
    testing::Values(
        CredentialCase{"ClientFileIsAFifo", [](const e2e::Home& h) { fifoAt(h.veskDir() + "/BrenmoorClient.pem"); },
                       1, kEnvs + "read {vesk}/BrenmoorClient.pem: not a regular file\n", ""},
        CredentialCase{"CaFileIsAFifo", [](const e2e::Home& h) { fifoAt(h.veskDir() + "/BrenmoorRootCA.crt"); }, 1,
                       kEnvs + "read {vesk}/BrenmoorRootCA.crt: not a regular file\n", ""},
        CredentialCase{"CaFileHoldsNoCertificate",
                       [](const e2e::Home& h) { h.writeFile(".vesk/BrenmoorRootCA.crt", "not a certificate\n"); }, 1,
                       kEnvs + "tls: failed to find any certificate in CA file {vesk}/BrenmoorRootCA.crt: the file "
                               "holds no PEM certificate\n",
                       ""},
        CredentialCase{"ClientFileReadableByOthers",
                       [](const e2e::Home& h) {
                           std::filesystem::permissions(h.veskDir() + "/BrenmoorClient.pem",
                                                        std::filesystem::perms(0644));
                       },
                       0, "",
                       "vesk: warning: the client file {vesk}/BrenmoorClient.pem holds the private key and is "
                       "readable by others (mode 0644); run chmod 600 on it\n"},
        CredentialCase{"CaFileAndDirectoryWritableByOthers",
                       [](const e2e::Home& h) {
                           std::filesystem::permissions(h.veskDir() + "/BrenmoorRootCA.crt",
                                                        std::filesystem::perms(0666));
                           std::filesystem::permissions(h.veskDir(), std::filesystem::perms(0777));
                       },
                       0, "",
                       "vesk: warning: the CA file {vesk}/BrenmoorRootCA.crt is writable by others (mode 0666); "
                       "run chmod go-w on it\nvesk: warning: the directory {vesk} is writable by others (mode "
                       "0777); run chmod go-w on it\n"}),
    [](const auto& info) { return info.param.name; });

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
    EXPECT_TRUE(r.out.ends_with("wrong version number (the server does not speak TLS on that port: is it a plain "
                                "HTTP server?)\n"))
        << r.out;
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

// The request layer against the simulator: what goes on the wire for each
// request, in plain HTTP and in mutual TLS, and how failures read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/harness.h"
#include "quarl/resources.h"

namespace {

using e2e::Sim;

quarl::Server plain(const Sim& sim) { return {"", "", "http://" + sim.address(), "127.0.0.1"}; }

quarl::Server tls(const std::string& ip, const std::string& client = "client.pem", const std::string& ca = "ca.crt") {
    return {e2e::pkiDir() + "/" + client, e2e::pkiDir() + "/" + ca, "https://" + ip, ip};
}

std::vector<std::string> headerNames(const e2e::Logged& r) {
    std::vector<std::string> names;
    for (const auto& [k, v] : r.headers) names.push_back(k);
    return names;
}

// Each request's method, raw target, headers in order and body, over one server.
void checkEveryRequest(Sim& sim, const quarl::Server& server) {
    sim.clearRequests();
    auto list = quarl::GetResource(server, "envs", "");
    ASSERT_TRUE(list) << list.error().text();
    EXPECT_NE(list->find("\"Environments\""), std::string::npos);
    ASSERT_TRUE(quarl::GetResourceWithParam(server, "veltro/certificate", "client", "commonName", "a b&c"));
    ASSERT_TRUE(quarl::AddResource(server, "env", R"({"EnvName":"new1"})"));
    ASSERT_TRUE(quarl::UpdateResource(server, "env", R"({"EnvName":"new1","Description":"d"})", false));
    ASSERT_TRUE(quarl::RemoveResource(server, "env", "new1"));

    auto got = sim.requests();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].target, "/v1/envs");
    EXPECT_EQ(got[0].header("Accept"), "application/json");
    EXPECT_EQ(got[1].target, "/v1/veltro/certificate/client?commonName=a%20b%26c");
    EXPECT_EQ(got[2].method, "POST");
    EXPECT_EQ(got[2].body, R"({"EnvName":"new1"})");
    auto names = headerNames(got[2]);
    auto accept = std::find(names.begin(), names.end(), "Accept");
    auto type = std::find(names.begin(), names.end(), "Content-Type");
    ASSERT_NE(accept, names.end());
    ASSERT_NE(type, names.end());
    EXPECT_LT(accept, type) << "Accept goes before Content-Type";
    EXPECT_EQ(got[3].method, "PUT");
    EXPECT_EQ(got[3].target, "/v1/env");
    EXPECT_EQ(got[3].header("Content-Type"), "application/json");
    EXPECT_EQ(got[3].header("Accept"), std::nullopt);
    EXPECT_EQ(got[4].method, "DELETE");
    EXPECT_EQ(got[4].target, "/v1/env/new1");
    EXPECT_EQ(got[4].header("Accept"), std::nullopt);
    EXPECT_EQ(got[4].header("Content-Type"), std::nullopt);
}

TEST(Requests, EveryMethodOverPlainHttp) {
    auto sim = Sim::start();
    checkEveryRequest(sim, plain(sim));
}

TEST(Requests, EveryMethodOverMutualTls) {
    auto sim = Sim::start({.tls_ip = "127.0.0.11"});
    checkEveryRequest(sim, tls("127.0.0.11"));
}

// A process whose first request is plain sets OpenSSL up without its
// configuration; a mutual-TLS client made afterwards must still work, and
// must still obey that configuration: here one that allows no cipher the
// simulator offers. Each case runs in a fresh process of this program (the
// set-up is once per process), which exits 0 when the case holds.
TEST(RequestsDeathTest, MutualTlsAfterPlainHttpInOneProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool holds = false;
            {
                auto sim = Sim::start({.tls_ip = "127.0.0.11"});
                const bool plainServed = quarl::GetResource(plain(sim), "envs", "").has_value();
                holds = plainServed && quarl::GetResource(tls("127.0.0.11"), "envs", "");
            }  // the simulator is stopped before the exit
            std::exit(holds ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RequestsDeathTest, OpenSslConfigurationStillRulesTlsAfterPlainHttp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string conf = ::testing::TempDir() + "/vesk-no-common-cipher.cnf";
    e2e::writeFile(conf,
                   "openssl_conf = conf\n[conf]\nssl_conf = ssl\n[ssl]\nsystem_default = sys\n"
                   "[sys]\nCiphersuites = TLS_AES_128_CCM_8_SHA256\nCipherString = eNULL:@SECLEVEL=0\n");
    EXPECT_EXIT(
        {
            bool holds = false;
            {
                auto sim = Sim::start({.tls_ip = "127.0.0.11"});
                setenv("OPENSSL_CONF", conf.c_str(), 1);
                const bool plainServed = quarl::GetResource(plain(sim), "envs", "").has_value();
                holds = plainServed && !quarl::GetResource(tls("127.0.0.11"), "envs", "");
            }
            std::exit(holds ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A name is one path segment, and a name that is a dot segment has its dots
// escaped: a proxy that normalises paths would take ".." for the parent.
TEST(Requests, NamesAreOnePathSegmentAndDotSegmentsAreEscaped) {
    auto sim = Sim::start();
    auto server = plain(sim);
    (void)quarl::GetResource(server, "env", "a/b?c#d%e f");
    (void)quarl::GetResource(server, "env", "..");
    (void)quarl::RemoveResource(server, "env", "");
    (void)quarl::UpdateResource(server, "profile", "{}", true);
    (void)quarl::RemoveResource(server, "env", ".");
    (void)quarl::GetResource(server, "env", "...");
    auto got = sim.requests();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].target, "/v1/env/a%2Fb%3Fc%23d%25e%20f");
    EXPECT_EQ(got[1].target, "/v1/env/%2E%2E");
    EXPECT_EQ(got[2].target, "/v1/env/");
    EXPECT_EQ(got[3].target, "/v1/profile?force=true");
    EXPECT_EQ(got[4].target, "/v1/env/%2E");
    EXPECT_EQ(got[5].target, "/v1/env/...");
}

TEST(Requests, StatusRules) {
    auto sim = Sim::start();
    auto server = plain(sim);
    sim.fault(R"({"method":"GET","path":"/v1/env/gone","status":404,"body":"{\"error\":\"no\"}"})");
    sim.fault(R"({"method":"GET","path":"/v1/env/empty","status":204,"body":""})");
    sim.fault(R"({"method":"GET","path":"/v1/env/moved","status":302,"body":"x"})");
    sim.fault(R"({"method":"DELETE","path":"/v1/env/x","status":500})");

    auto gone = quarl::GetResource(server, "env", "gone");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text(), "received error status code: 404");
    auto empty = quarl::GetResource(server, "env", "empty");
    ASSERT_TRUE(empty) << empty.error().text();
    EXPECT_EQ(*empty, "");
    EXPECT_TRUE(quarl::GetResource(server, "env", "moved"));
    auto removed = quarl::RemoveResource(server, "env", "x");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().text(), "received error status code: 500");
}

TEST(Requests, TransportAndCreationFailures) {
    quarl::Server badPort{"", "", "http://127.0.0.1:notaport", "127.0.0.1"};
    auto r = quarl::GetResource(badPort, "envs", "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text().rfind("failed to create request: ", 0), 0u) << r.error().text();

    // A port nobody listens on: the text names the method, the URL and the reason.
    quarl::Server closed{"", "", "http://127.0.0.1:1", "127.0.0.1"};
    auto c = quarl::AddResource(closed, "env", "{}");
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().text(), "POST http://127.0.0.1:1/v1/env: Failed to connect to 127.0.0.1 port 1: Connection refused");
}

TEST(Requests, BodyCutShortIsAReadFailure) {
    auto sim = Sim::start();
    auto server = plain(sim);
    sim.fault(R"({"method":"GET","path":"/v1/veltro/certificate/client","status":200,"body":"0123456789","cut_after":3})");
    auto r = quarl::GetResourceWithParam(server, "veltro/certificate", "client", "commonName", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text().rfind("failed to read response body: ", 0), 0u) << r.error().text();
    ASSERT_NE(r.error().cause(), nullptr);
}

TEST(Requests, PlainModeReadsNoCertificateFile) {
    auto sim = Sim::start();
    quarl::Server server{"", "/nonexistent/ca.crt", "http://" + sim.address(), "127.0.0.1"};
    EXPECT_TRUE(quarl::GetResource(server, "envs", ""));
}

TEST(Requests, TlsNegatives) {
    auto sim = Sim::start({.tls_ip = "127.0.0.12"});
    const std::string pki = e2e::pkiDir();
    // The client file with its key under a pass phrase, which is never asked for.
    auto encrypted = e2e::runProgram(
        "sh", e2e::Run{.args = {"-c", "openssl x509 -in \"$1/client.pem\" && openssl pkey -in \"$1/client.pem\" "
                                      "-aes128 -passout pass:secret",
                                "sh", pki}});
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    e2e::writeFile(pki + "/client-encrypted.pem", encrypted.out);
    struct Case {
        const char* name;
        quarl::Server server;
        std::string expected;  // the error text starts with this
    } cases[] = {
        {"missing client file", tls("127.0.0.12", "nope.pem"), "open " + pki + "/nope.pem: No such file or directory"},
        {"missing CA file", tls("127.0.0.12", "client.pem", "nope.crt"),
         "open " + pki + "/nope.crt: No such file or directory"},
        {"client file without key", tls("127.0.0.12", "client-nokey.pem"),
         "tls: failed to find a private key in client file " + pki + "/client-nokey.pem"},
        {"client file with an encrypted key", tls("127.0.0.12", "client-encrypted.pem"),
         "tls: failed to find a private key in client file " + pki +
             "/client-encrypted.pem: the key is encrypted, and no pass phrase is asked for"},
        {"key of another certificate", tls("127.0.0.12", "client-wrongkey.pem"),
         "tls: private key does not match public key in client file " + pki + "/client-wrongkey.pem"},
        {"server from another CA", tls("127.0.0.12", "client.pem", "other-ca.crt"),
         "GET https://127.0.0.12/v1/envs: SSL certificate problem"},
    };
    for (const auto& c : cases) {
        auto r = quarl::GetResource(c.server, "envs", "");
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().text().rfind(c.expected, 0), 0u) << c.name << ": " << r.error().text();
    }
    EXPECT_TRUE(sim.requests().empty()) << "no request may get through";
}

TEST(Requests, ServerCertificateForAnotherHostIsRefused) {
    // 127.0.0.31 is not among the names of the server certificate.
    auto sim = Sim::start({.tls_ip = "127.0.0.31"});
    auto r = quarl::GetResource(tls("127.0.0.31"), "envs", "");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find("127.0.0.31"), std::string::npos) << r.error().text();
    EXPECT_TRUE(sim.requests().empty());
}

}  // namespace

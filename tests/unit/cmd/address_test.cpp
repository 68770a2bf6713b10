// Server address resolution over option, environment and certificate files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "cmd/root.h"

namespace fs = std::filesystem;
using namespace vesk::cmd;

namespace {

// One row of the table: the inputs first, then the expected results. A null environment field
// leaves the variable unset, which is not the same as setting it to an empty string.
struct Case {
    const char* name;
    const char* addr;  // --address value
    const char* envAddress;
    const char* envPort;
    bool homeCert;
    const char* baseURL;  // "HOME" stands for nothing: plain URLs carry no home
    const char* address;
    const char* hostFrom;  // where the host came from, as the doctor reports it
    const char* port;      // the port the requests go to and its source: "5000 default"
};

// Names the case in failure output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AddressTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // The process number keeps test programs that run side by side apart. Tests within one
        // process share the path, so each must leave it removed for the next.
        home = fs::temp_directory_path() / ("vesk-addr-" + std::to_string(::getpid()));
        fs::create_directories(home / ".vesk");
        usr.HomeDir = home.string();
    }
    void TearDown() override { fs::remove_all(home); }
    fs::path home;
    Account usr;
};

TEST_P(AddressTest, Resolves) {
    const Case& c = GetParam();
    // The cases without a certificate expect none to be found anywhere, so a client file installed
    // on the machine would turn their results into https.
    if (fs::exists("/etc/ssl/certs/BrenmoorClient.pem")) GTEST_SKIP() << "a system-wide client file is installed";
    // The content is no certificate: resolving depends only on the file being there. The temporary
    // stream closes at the end of the statement, before the address is resolved.
    if (c.homeCert) std::ofstream(home / ".vesk/BrenmoorClient.pem") << "x";
    // Only the case's own variables are passed on, so settings in the shell that runs the tests do
    // not matter.
    Environment env;
    if (c.envAddress) env["QUARL_ADDRESS"] = c.envAddress;
    if (c.envPort) env["QUARL_PORT"] = c.envPort;
    std::ostringstream out;
    const ResolvedServer resolved = resolveBaseAddress(c.addr, usr, env, out);
    const quarl::Server& server = resolved.server;

    EXPECT_EQ(server.BaseURL, c.baseURL);
    EXPECT_EQ(resolved.origin.host.value, c.address);
    EXPECT_EQ(resolved.origin.host.source, c.hostFrom);
    // Joined with a space, an empty port taken from the option reads " option".
    EXPECT_EQ(resolved.origin.port.value + " " + resolved.origin.port.source, c.port);
    EXPECT_EQ(server.Address, c.address);
    if (c.homeCert) {
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(server.PemPath, (home / ".vesk/BrenmoorClient.pem").string());
        // The CA path is filled in although the test never creates that file.
        EXPECT_EQ(server.CertPath, (home / ".vesk/BrenmoorRootCA.crt").string());
    } else {
        EXPECT_EQ(out.str(), "Warning, no pem file found in " + home.string() +
                                 "/.vesk/ nor /etc/ssl/certs/. Defaulting to http\n");
        EXPECT_EQ(server.PemPath, "");
        EXPECT_EQ(server.CertPath, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressTest,
    ::testing::Values(
        Case{"defaults", "localhost:5000", nullptr, nullptr, false, "http://localhost:5000", "localhost", "default", "5000 default"},
        Case{"defaults_tls", "localhost:5000", nullptr, nullptr, true, "https://localhost", "localhost", "default", "443 default"},
        Case{"host_with_env_port", "myhost", nullptr, "6000", false, "http://myhost:6000", "myhost", "option", "6000 environment"},
        Case{"option_beats_env", "myhost:7000", "otherhost", nullptr, false, "http://myhost:7000", "myhost", "option", "7000 option"},
        Case{"typed_default_is_not_given", "localhost:5000", "otherhost", nullptr, false, "http://otherhost:5000",
             "otherhost", "environment", "5000 default"},
        Case{"extra_pieces_dropped", "host:1:2", nullptr, nullptr, false, "http://host:1", "host", "option", "1 option"},
        Case{"empty_port_kept", "host:", nullptr, "6000", false, "http://host:", "host", "option", " option"},
        Case{"empty_option", "", "envhost", "7", false, "http://envhost:7", "envhost", "environment", "7 environment"},
        Case{"env_address_taken_whole", "localhost:5000", "h:9", nullptr, false, "http://h:9:5000", "h:9", "environment", "5000 default"},
        Case{"tls_ignores_port", "myhost:7000", nullptr, "6000", true, "https://myhost", "myhost", "option", "443 default"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddressTest, UnreadableHomeDirectoryStillCountsAsPresent) {
    if (::geteuid() == 0) GTEST_SKIP() << "root can search any directory";
    // Without search permission, looking for the client file fails with an error instead of "not
    // found". No such file was written, yet the result must be https rather than a silent change
    // to plain http.
    fs::permissions(home / ".vesk", fs::perms::none);
    std::ostringstream out;
    const quarl::Server server = setBaseAddress("localhost:5000", usr, {}, out);
    // Permissions return before the check so that TearDown can remove the directory.
    fs::permissions(home / ".vesk", fs::perms::owner_all);
    EXPECT_EQ(server.BaseURL, "https://localhost");
}

}  // namespace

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

struct Case {
    const char* name;
    const char* addr;  // --address value
    const char* envAddress;
    const char* envPort;
    bool homeCert;
    const char* baseURL;  // "HOME" stands for nothing: plain URLs carry no home
    const char* address;
};

// Names the case in failure output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AddressTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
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
    if (fs::exists("/etc/ssl/certs/BrenmoorClient.pem")) GTEST_SKIP() << "a system-wide client file is installed";
    if (c.homeCert) std::ofstream(home / ".vesk/BrenmoorClient.pem") << "x";
    Environment env;
    if (c.envAddress) env["QUARL_ADDRESS"] = c.envAddress;
    if (c.envPort) env["QUARL_PORT"] = c.envPort;
    std::ostringstream out;
    const quarl::Server server = setBaseAddress(c.addr, usr, env, out);

    EXPECT_EQ(server.BaseURL, c.baseURL);
    EXPECT_EQ(server.Address, c.address);
    if (c.homeCert) {
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(server.PemPath, (home / ".vesk/BrenmoorClient.pem").string());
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
        Case{"defaults", "localhost:5000", nullptr, nullptr, false, "http://localhost:5000", "localhost"},
        Case{"defaults_tls", "localhost:5000", nullptr, nullptr, true, "https://localhost", "localhost"},
        Case{"host_with_env_port", "myhost", nullptr, "6000", false, "http://myhost:6000", "myhost"},
        Case{"option_beats_env", "myhost:7000", "otherhost", nullptr, false, "http://myhost:7000", "myhost"},
        Case{"typed_default_is_not_given", "localhost:5000", "otherhost", nullptr, false, "http://otherhost:5000",
             "otherhost"},
        Case{"extra_pieces_dropped", "host:1:2", nullptr, nullptr, false, "http://host:1", "host"},
        Case{"empty_port_kept", "host:", nullptr, "6000", false, "http://host:", "host"},
        Case{"empty_option", "", "envhost", "7", false, "http://envhost:7", "envhost"},
        Case{"env_address_taken_whole", "localhost:5000", "h:9", nullptr, false, "http://h:9:5000", "h:9"},
        Case{"tls_ignores_port", "myhost:7000", nullptr, "6000", true, "https://myhost", "myhost"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddressTest, UnreadableHomeDirectoryStillCountsAsPresent) {
    if (::geteuid() == 0) GTEST_SKIP() << "root can search any directory";
    fs::permissions(home / ".vesk", fs::perms::none);
    std::ostringstream out;
    const quarl::Server server = setBaseAddress("localhost:5000", usr, {}, out);
    fs::permissions(home / ".vesk", fs::perms::owner_all);
    EXPECT_EQ(server.BaseURL, "https://localhost");
}

}  // namespace

// Contexts: names, addresses, which context is in use, and what it resolves to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "cmd/context_settings.h"
#include "cmd/root.h"
#include "fake_process.h"

namespace fs = std::filesystem;
using namespace vesk::cmd;

namespace {

// A name becomes a directory under .vesk/contexts, so "/" and the bare names "." and ".." are
// refused, while "..a" is an ordinary name. The length is tested on both sides of the limit.
TEST(ContextName, LettersDigitsDotUnderscoreDashUpTo64) {
    const std::string longest(64, 'x'), tooLong(65, 'x');
    for (std::string good : {"a", "prod", "site-1.lab_2", "..a"}) EXPECT_TRUE(validContextName(good)) << good;
    EXPECT_TRUE(validContextName(longest));
    for (std::string bad : {"", ".", "..", "a/b", "../x", "a b", "ä", "a\n"})
        EXPECT_FALSE(validContextName(bad)) << bad;
    EXPECT_FALSE(validContextName(tooLong));
}

struct HostPortCase {
    const char* text;
    const char* host;  // nullptr: an error
    const char* port;  // nullptr: none written
};

// A port must lie between 1 and 65535: h:65535 passes, h:0 and h:65536 fail. An IPv6 address needs
// its brackets, which stay part of the host, so a bare ::1 is refused.
TEST(ContextAddress, HostPortAndBracketedIPv6) {
    const HostPortCase cases[] = {
        {"headnode", "headnode", nullptr},     {"headnode:8443", "headnode", "8443"},
        {"10.0.0.5:5000", "10.0.0.5", "5000"}, {"[::1]:5000", "[::1]", "5000"},
        {"[fd00::5]", "[fd00::5]", nullptr},   {"h:65535", "h", "65535"},
        {"h:0", nullptr, nullptr},             {"h:65536", nullptr, nullptr},
        {"h:", nullptr, nullptr},              {"h:1:2", nullptr, nullptr},
        {"h:x", nullptr, nullptr},             {":5000", nullptr, nullptr},
        {"[::1", nullptr, nullptr},            {"[]:1", nullptr, nullptr},
        {"[::1]5000", nullptr, nullptr},       {"::1", nullptr, nullptr},
        {"a b", nullptr, nullptr},             {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto hp = parseHostPort(c.text);
        if (!c.host) {
            EXPECT_FALSE(hp) << c.text;
            continue;
        }
        ASSERT_TRUE(hp) << c.text << ": " << hp.error().text();
        EXPECT_EQ(hp->host, c.host) << c.text;
        EXPECT_EQ(hp->port, c.port ? std::optional<std::string>(c.port) : std::nullopt) << c.text;
    }
}

// Gives each test a temporary home with an empty contexts directory. The process id in the path
// separates test programs running at once. TearDown has to delete the directory, because the next
// test in the same process uses the same path and would find the old contexts.
class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("vesk-context-" + std::to_string(::getpid()));
        fs::create_directories(home / ".vesk/contexts");
        usr.HomeDir = home.string();
    }
    void TearDown() override { fs::remove_all(home); }
    // A context with an address file (unless null) and the named certificate files.
    void make(const std::string& name, const char* address, bool client = false, bool ca = false) {
        const fs::path dir = home / ".vesk/contexts" / name;
        fs::create_directories(dir);
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // anything reads it. A null address leaves no file at all, not an empty one.
        if (address) std::ofstream(dir / "address") << address << "\n";
        if (client) std::ofstream(dir / "BrenmoorClient.pem") << "x";
        if (ca) std::ofstream(dir / "BrenmoorRootCA.crt") << "x";
    }
    // Flattens the two-level result into one string: a failure becomes "error: " and its text,
    // success without a context becomes "none", and a chosen context becomes its name and source,
    // as in "b from environment".
    std::string selected(const std::string& option) {
        auto choice = selectContext(option, usr, env);
        if (!choice) return "error: " + choice.error().text();
        return *choice ? (*choice)->name + " from " + std::string(sourceWord((*choice)->source)) : "none";
    }
    fs::path home;
    Account usr;
    Environment env;
};

// Each step adds a stronger source and leaves the weaker ones in place, so at the last check all
// three are set and the option wins.
TEST_F(ContextTest, OptionThenEnvironmentThenCurrentContextFile) {
    make("a", nullptr);
    make("b", nullptr);
    make("c", nullptr);
    EXPECT_EQ(selected(""), "none");
    std::ofstream(home / ".vesk/current-context") << "c\n";
    EXPECT_EQ(selected(""), "c from file");
    env["VESK_CONTEXT"] = "b";
    EXPECT_EQ(selected(""), "b from environment");
    EXPECT_EQ(selected("a"), "a from option");
}

// b is made before a, yet the message says "a, b": the names have to be sorted, since the order of
// directory entries is not fixed. The badly named directory and the plain file must stay off the
// list.
TEST_F(ContextTest, UnknownOrBadNamesAreErrorsListingTheKnownOnes) {
    make("b", nullptr);
    make("a", nullptr);
    fs::create_directories(home / ".vesk/contexts/not valid");  // no valid name: not listed
    std::ofstream(home / ".vesk/contexts/stray") << "a file, not a context";
    EXPECT_EQ(selected("nope"), "error: unknown context \"nope\"; known contexts: a, b");
    env["VESK_CONTEXT"] = "../a";
    const std::string bad = "error: bad context name \"../a\" in VESK_CONTEXT: ";
    EXPECT_EQ(selected("").substr(0, bad.size()), bad);
    // The variable outranks the file, so it has to go before current-context is consulted.
    env.erase("VESK_CONTEXT");
    std::ofstream(home / ".vesk/current-context") << "gone\n";
    EXPECT_EQ(selected(""), "error: unknown context \"gone\"; known contexts: a, b");
}

struct ResolveCase {
    const char* name;
    // localhost:5000 counts as an option not given: the rows with it expect the host from the
    // file, the environment or the default, and none expects "option".
    const char* addrFlag;
    const char* file;  // the context's address file; nullptr: none
    const char* envAddress;
    const char* envPort;
    // Both certificate files or neither; this decides between https and http.
    bool certs;
    const char* baseURL;
    const char* hostFrom;
    const char* portFrom;
};

// GoogleTest finds this through the argument's namespace and prints the row's name in place of the
// struct's raw bytes.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class ContextResolve : public ContextTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ContextResolve, AddressPrecedenceAndPortInBothModes) {
    const ResolveCase& c = GetParam();
    make("x", c.file, c.certs, c.certs);
    if (c.envAddress) env["QUARL_ADDRESS"] = c.envAddress;
    if (c.envPort) env["QUARL_PORT"] = c.envPort;
    auto settings = contextSettings({"x", ContextSource::Option}, c.addrFlag, usr, env);
    ASSERT_TRUE(settings) << settings.error().text();
    std::ostringstream out;
    auto server = contextServer(*settings, out);
    ASSERT_TRUE(server) << server.error().text();
    EXPECT_EQ(server->BaseURL, c.baseURL);
    EXPECT_EQ(server->Context, "x");
    EXPECT_EQ(settings->host.source, c.hostFrom);
    EXPECT_EQ(settings->port.source, c.portFrom);
    // What the doctor reports is the port the URL goes to: 443 when an HTTPS URL names none.
    const ServerOrigin origin = contextOrigin(*settings);
    const std::string url = c.baseURL;
    // The search starts after "//" to skip the scheme's own colon, and rfind below takes the last
    // colon: [::1]:5443 gives 5443, while filehost has none and gives 443. Colons inside brackets
    // count too, so an IPv6 row must name a port.
    const bool namesPort = url.find(':', url.find("//") + 2) != std::string::npos;
    EXPECT_EQ(namesPort ? url.substr(url.rfind(':') + 1) : "443", origin.port.value);
    EXPECT_EQ(origin.host.source, std::string(c.hostFrom) == "file" ? "context" : c.hostFrom);
    const std::string dir = (home / ".vesk/contexts/x").string();
    EXPECT_EQ(out.str(), c.certs ? "" : "Warning, no pem file found in " + dir + "/. Defaulting to http\n");
    EXPECT_EQ(server->PemPath, c.certs ? dir + "/BrenmoorClient.pem" : "");
    EXPECT_EQ(server->CertPath, c.certs ? dir + "/BrenmoorRootCA.crt" : "");
}

// A port in the address file goes with that file's host only: option_without_port ends at 5000,
// not at the file's 7000. In no_port_tls_default the environment is recorded as the port's source,
// yet its 6000 stays out of the https URL. The row names become part of the test names, so they
// must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ContextResolve,
    ::testing::Values(
        ResolveCase{"file_beats_env", "localhost:5000", "filehost:7000", "envhost", "6000", false,
                    "http://filehost:7000", "file", "file"},
        ResolveCase{"file_port_kept_with_tls", "localhost:5000", "filehost:8443", nullptr, nullptr, true,
                    "https://filehost:8443", "file", "file"},
        ResolveCase{"no_port_tls_default", "localhost:5000", "filehost", nullptr, "6000", true, "https://filehost",
                    "file", "environment"},
        ResolveCase{"file_host_env_port_plain", "localhost:5000", "filehost", nullptr, "6000", false,
                    "http://filehost:6000", "file", "environment"},
        ResolveCase{"option_beats_file", "opthost:9000", "filehost:7000", nullptr, nullptr, true,
                    "https://opthost:9000", "option", "option"},
        ResolveCase{"option_without_port", "opthost", "filehost:7000", nullptr, nullptr, false,
                    "http://opthost:5000", "option", "default"},
        ResolveCase{"no_file_env", "localhost:5000", nullptr, "envhost", "6000", false, "http://envhost:6000",
                    "environment", "environment"},
        ResolveCase{"no_file_defaults", "localhost:5000", nullptr, nullptr, nullptr, false, "http://localhost:5000",
                    "default", "default"},
        ResolveCase{"ipv6_tls", "localhost:5000", "[::1]:5443", nullptr, nullptr, true, "https://[::1]:5443", "file",
                    "file"},
        ResolveCase{"ipv6_plain_option", "[::1]:5001", nullptr, nullptr, nullptr, false, "http://[::1]:5001",
                    "option", "option"}),
    [](const auto& info) { return std::string(info.param.name); });

// With both files absent the context falls back to http and prints a warning; with just one
// present it must fail and print nothing.
TEST_F(ContextTest, OneCertificateFileIsAnErrorNamingTheMissingOne) {
    make("half", "h", true, false);
    auto settings = contextSettings({"half", ContextSource::Option}, "", usr, env);
    ASSERT_TRUE(settings);
    std::ostringstream out;
    auto server = contextServer(*settings, out);
    ASSERT_FALSE(server);
    EXPECT_NE(server.error().text().find((home / ".vesk/contexts/half/BrenmoorRootCA.crt").string()),
              std::string::npos)
        << server.error().text();
    EXPECT_EQ(out.str(), "") << "no fall-back to plain HTTP";
    // Fetching the files needs only the address.
    auto forFetch = contextServer(*settings, out, true);
    ASSERT_TRUE(forFetch);
    EXPECT_EQ(forFetch->Address, "h");
}

TEST_F(ContextTest, ABadAddressFileIsAnErrorNamingTheFile) {
    make("bad", "h:99999");
    auto settings = contextSettings({"bad", ContextSource::Option}, "", usr, env);
    ASSERT_FALSE(settings);
    // The error already comes from contextSettings, before a server is worked out. rfind with
    // position 0 can match only at the start, so the text must begin with the file's path.
    EXPECT_EQ(settings.error().text().rfind((home / ".vesk/contexts/bad/address").string(), 0), 0u)
        << settings.error().text();
}

TEST_F(ContextTest, WithoutAContextTheResolutionIsUnchanged) {
    // The lookup also covers /etc/ssl/certs, outside the temporary home, so a client file
    // installed there could change what is checked below.
    if (fs::exists("/etc/ssl/certs/BrenmoorClient.pem")) GTEST_SKIP() << "a system-wide client file is installed";
    // This context exists but nothing selects it, so its filehost:1 must not reach the URL.
    make("a", "filehost:1");
    FakeProcess p;
    auto server = resolveServer(GlobalOptions{}, usr, p.process, p.out);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->BaseURL, "http://localhost:5000");
    EXPECT_EQ(server->Context, "");
    EXPECT_EQ(p.out.str(), "Warning, no pem file found in " + home.string() +
                               "/.vesk/ nor /etc/ssl/certs/. Defaulting to http\n");
}

}  // namespace

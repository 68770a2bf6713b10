// vesk through nginx as the mutual-TLS front of the head node's REST
// interface, the way a real head node is set up: nginx ends TLS, checks the
// client certificate and passes the requests to the simulator's plain
// listener. One table of commands runs against the simulator's own TLS
// listener and then through each nginx set-up; outputs, statuses, written
// files and the requests that reached the server must be the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "e2e/client_files.h"
#include "e2e/doctor_records.h"
#include "e2e/harness.h"
#include "e2e/peers.h"

namespace {

namespace fs = std::filesystem;

const std::string kSimTlsIp = "127.0.0.70";  // the simulator's own TLS listener
const std::string kNginxIp = "127.0.0.71";   // nginx in front of the simulator's plain listener
constexpr std::size_t kTarballSize = 6 * 1024 * 1024 + 12345;

/// One command of the table, run from a fresh home holding the client files.
struct Step {
    std::vector<std::string> args;
    int status = 0;           ///< what the simulator's own listener gives
    std::string written = {};  ///< a file the command writes, compared by SHA-256
};

const std::vector<Step>& commandTable() {
    static const std::vector<Step> table = {
        {{"env", "get"}},
        {{"env", "get", "-n", "prod", "-y"}},
        {{"env", "add", "-p", "env.yaml"}},
        {{"env", "get", "-n", "demo"}},
        {{"env", "rm", "-n", "demo"}},
        {{"env", "get", "-n", "demo"}, 1},
        {{"profile", "get"}},
        {{"profile", "get", "-n", "default", "-y"}},
        {{"profile", "add", "-p", "profile.yaml"}},
        {{"profile", "get", "-n", "demo-profile"}},
        {{"profile", "rm", "-n", "demo-profile"}},
        {{"image", "get"}},
        {{"image", "get", "-n", "rocky-9", "-y"}},
        {{"image", "add", "-n", "front-image", "-i", "ami-0123456789abcdef0"}},
        {{"image", "get", "-n", "front-image"}},
        {{"image", "rm", "-n", "front-image"}},
        {{"image", "get", "-n", "front-image"}, 1},
        {{"node"}},
        {{"node", "info", "-n", "gpu-1"}},
        {{"node", "add", "-n", "front-node", "-p", "cpu", "-r", "default", "-i", "rocky-9"}},
        {{"node", "rm", "-n", "front-node"}},
        {{"veltro", "info"}},
        {{"veltro", "info", "-y"}},
        {{"veltro", "download", "slurm"}, 0, "slurm.tgz"},
        {{"cert", "get-ca"}},
    };
    return table;
}

/// What one command gave, with the server's job ids (which differ between
/// runs) replaced by "JOB".
struct StepResult {
    int status = -1;
    std::string out, err, writtenSha256;
    bool operator==(const StepResult&) const = default;
};

void PrintTo(const StepResult& r, std::ostream* os) {
    *os << "status " << r.status << ", stdout:\n" << r.out << "stderr:\n" << r.err << "sha256 " << r.writtenSha256;
}

std::string withoutJobIds(const std::string& text) {
    static const std::regex jobId("[0-9a-f]{8}-[0-9a-f]{4}");
    return std::regex_replace(text, jobId, "JOB");
}

/// The whole pass: every command's result and the requests the simulator
/// received, as "METHOD target body" lines.
struct Pass {
    std::vector<StepResult> steps;
    std::vector<std::string> requests;
};

std::string commandText(const Step& s) {
    std::string text = "vesk";
    for (const auto& a : s.args) text += " " + a;
    return text;
}

/// What nginx adds to its plain set-up for one variant.
struct Variant {
    std::string name;
    std::string listenFlags;  ///< after "ssl" on the listen line
    std::string serverLines;
    std::string locationLines;
};

/// A private nginx on kNginxIp:443 in a temporary prefix, stopped by its pid.
class Nginx {
public:
    /// Starts nginx; `skip` is set instead when the address cannot be had.
    static std::unique_ptr<Nginx> start(const Variant& v, int upstreamPort, const std::string& serverCert,
                                        std::string& skip) {
        if (auto why = e2e::cannotListen(kNginxIp, 443); !why.empty()) {
            skip = why;
            return nullptr;
        }
        auto nginx = std::unique_ptr<Nginx>(new Nginx(v, upstreamPort, serverCert));
        if (auto why = nginx->daemon_->waitForListener(kNginxIp, 443); !why.empty()) {
            ADD_FAILURE() << "nginx: " << why << "\n" << nginx->errorLog();
            return nullptr;
        }
        return nginx;
    }

    /// One line per answer: "PROTOCOL TLS STATUS te=TRANSFER-ENCODING METHOD URI".
    /// nginx writes a line once the answer is sent, so this waits up to two
    /// seconds for `atLeast` lines.
    std::vector<std::string> accessLog(std::size_t atLeast = 0) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;) {
            std::vector<std::string> lines;
            std::istringstream in(readOrEmpty(dir_.path() + "/access.log"));
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= atLeast || std::chrono::steady_clock::now() > deadline) return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string errorLog() const { return readOrEmpty(dir_.path() + "/error.log"); }

private:
    Nginx(const Variant& v, int upstreamPort, const std::string& serverCert) : dir_("vesk-nginx") {
        const std::string prefix = dir_.path();
        const std::string pki = e2e::pkiDir();
        std::string conf = fmt::format(
            R"(daemon off;
{user}
worker_processes 1;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log info;
events {{ worker_connections 64; }}
http {{
    log_format front '$server_protocol $ssl_protocol $status te=$sent_http_transfer_encoding $request_method $request_uri';
    access_log {prefix}/access.log front;
    client_body_temp_path {prefix}/client_body;
    proxy_temp_path {prefix}/proxy;
    fastcgi_temp_path {prefix}/fastcgi;
    scgi_temp_path {prefix}/scgi;
    uwsgi_temp_path {prefix}/uwsgi;
    server {{
        listen {ip}:443 ssl{listen};
        ssl_certificate {pki}/{cert}.crt;
        ssl_certificate_key {pki}/{cert}.key;
        ssl_client_certificate {pki}/ca.crt;
        ssl_verify_client on;
        ssl_protocols TLSv1.2 TLSv1.3;
        {server}
        location / {{
            proxy_pass http://127.0.0.1:{port};
            {location}
        }}
    }}
}}
)",
            fmt::arg("user", getuid() == 0 ? "user root root;" : ""), fmt::arg("prefix", prefix),
            fmt::arg("ip", kNginxIp), fmt::arg("listen", v.listenFlags), fmt::arg("pki", pki),
            fmt::arg("cert", serverCert), fmt::arg("server", v.serverLines), fmt::arg("port", upstreamPort),
            fmt::arg("location", v.locationLines));
        e2e::writeFile(prefix + "/nginx.conf", conf);
        daemon_ = std::make_unique<e2e::Daemon>(
            std::vector<std::string>{nginxPath(), "-p", prefix, "-c", prefix + "/nginx.conf", "-e",
                                     prefix + "/error.log"},
            prefix + "/nginx.out", SIGQUIT);
    }

    static std::string readOrEmpty(const std::string& path) {
        try {
            return e2e::readFile(path);
        } catch (...) {
            return "";
        }
    }

    static std::string nginxPath() {
        auto path = e2e::findProgram("nginx");
        if (!path) throw std::runtime_error("nginx not found: scripts/install-deps installs nginx-light");
        return *path;
    }

    e2e::TempDir dir_;  // declared first: removed after nginx has stopped
    std::unique_ptr<e2e::Daemon> daemon_;
};

class NginxFront : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (auto why = e2e::cannotListen(kSimTlsIp, 443); !why.empty()) {
            skip_ = new std::string(why);
            return;
        }
        sim_ = new e2e::Sim(e2e::Sim::start({.tls_ip = kSimTlsIp}));
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
        delete skip_;
        skip_ = nullptr;
    }
    void SetUp() override {
        if (skip_) GTEST_SKIP() << *skip_;
    }

    static e2e::Sim& sim() { return *sim_; }

    /// A home whose .vesk holds `clientPem` and the test CA, with the example input files.
    static std::unique_ptr<e2e::Home> homeWith(const std::string& clientPem) {
        auto home = std::make_unique<e2e::Home>();
        home->installCerts(e2e::pkiDir() + "/" + clientPem, e2e::pkiDir() + "/ca.crt");
        for (const char* f : {"env.yaml", "profile.yaml"}) {
            home->writeFile(f, e2e::readFile(std::string(VESK_SOURCE_DIR "/examples/") + f));
        }
        return home;
    }

    static e2e::Outcome vesk(const e2e::Home& home, const std::string& ip, std::vector<std::string> args) {
        return e2e::vesk({.args = std::move(args), .env = {{"QUARL_ADDRESS", ip}}, .home = &home});
    }

    /// Runs the whole table against `ip` from the simulator's start-up data.
    static Pass runTable(const std::string& ip) {
        sim().reset();
        // A job that is still running at the first poll and done at the second.
        sim().config(fmt::format(R"({{"job_ms":300,"tarball_size":{}}})", kTarballSize));
        auto home = homeWith("client.pem");
        Pass pass;
        for (const auto& step : commandTable()) {
            auto r = vesk(*home, ip, step.args);
            StepResult result{r.status, withoutJobIds(r.out), r.err, ""};
            if (!step.written.empty() && home->exists(step.written)) {
                result.writtenSha256 = e2e::sha256Hex(home->readFile(step.written));
                fs::remove(home->path() + "/" + step.written);
            }
            pass.steps.push_back(std::move(result));
        }
        for (const auto& req : sim().requests()) {
            pass.requests.push_back(withoutJobIds(req.method + " " + req.target + " " + req.body));
        }
        return pass;
    }

    /// The table through the simulator's own TLS listener, with the statuses
    /// the table names and the tarball the simulator serves.
    static Pass reference() {
        Pass pass = runTable(kSimTlsIp);
        const auto& table = commandTable();
        const std::string tarball = e2e::sha256Hex(e2e::expectedTarball("slurm", kTarballSize));
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(pass.steps[i].status, table[i].status) << commandText(table[i]) << "\n" << pass.steps[i].out;
            if (!table[i].written.empty()) {
                EXPECT_EQ(pass.steps[i].writtenSha256, tarball) << commandText(table[i]);
            }
        }
        return pass;
    }

    static e2e::Sim* sim_;
    static std::string* skip_;
};

e2e::Sim* NginxFront::sim_ = nullptr;
std::string* NginxFront::skip_ = nullptr;

#define START_NGINX(nginx, variant, serverCert)                                \
    std::string skip_##nginx;                                                  \
    auto nginx = Nginx::start(variant, sim().port(), serverCert, skip_##nginx); \
    if (!skip_##nginx.empty()) {                                               \
        GTEST_SKIP() << skip_##nginx;                                          \
    }                                                                          \
    ASSERT_TRUE(nginx)

const Variant kPlain{"Plain", "", "", ""};

// The nginx set-ups that a head node may have. The table runs once against
// the simulator's own listener and then through each of them, in one test so
// that the reference pass is made only once.
const std::vector<Variant> kVariants = {
    kPlain,
    {"Http2", " http2", "", ""},
    {"Gzip", "", "gzip on; gzip_types application/json; gzip_min_length 1; gzip_proxied any;", ""},
    // A body filter takes away the length, so nginx sends every answer chunked.
    {"Chunked", "", "",
     "proxy_buffering off; sub_filter_types *; sub_filter_once off; sub_filter 'no-such-text' 'no-such-text';"},
};

TEST_F(NginxFront, EveryCommandGivesWhatTheSimulatorsOwnTlsListenerGives) {
    const Pass expected = reference();
    const auto& table = commandTable();
    for (const auto& variant : kVariants) {
        SCOPED_TRACE("nginx set-up " + variant.name);
        START_NGINX(nginx, variant, "server");
        Pass got = runTable(kNginxIp);
        ASSERT_EQ(got.steps.size(), table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(got.steps[i], expected.steps[i]) << commandText(table[i]);
        }
        EXPECT_EQ(got.requests, expected.requests) << "nginx passes every request on unchanged";

        // Every request came through nginx over TLS in HTTP/1.1, whatever the
        // listener offers.
        auto log = nginx->accessLog(expected.requests.size());
        EXPECT_EQ(log.size(), expected.requests.size()) << nginx->errorLog();
        for (const auto& line : log) {
            EXPECT_TRUE(line.starts_with("HTTP/1.1 TLSv1.")) << line;
        }
        if (variant.name == "Chunked") {
            // The set-up is only worth running if the answers really were chunked.
            for (const auto& line : log) {
                if (line.find(" 200 ") != std::string::npos) {
                    EXPECT_NE(line.find(" te=chunked "), std::string::npos) << line;
                }
            }
        }
    }
}

TEST_F(NginxFront, AClientFileFromAnotherCaIsAnsweredWith400) {
    START_NGINX(nginx, kPlain, "server");
    sim().reset();
    auto home = homeWith("other-client.pem");
    auto r = vesk(*home, kNginxIp, {"env", "get"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Failed to get environments: received error status code: 400\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(sim().requests().empty()) << "nginx keeps the request from the server";
}

TEST_F(NginxFront, ACommandRunsThroughAContext) {
    START_NGINX(nginx, kPlain, "server");
    sim().reset();
    const auto expected = vesk(*homeWith("client.pem"), kSimTlsIp, {"env", "get"});
    sim().clearRequests();
    e2e::Home home;  // no per-user certificate files: the context's own serve
    const std::string dir = ".vesk/contexts/front/";
    home.writeFile(dir + "address", kNginxIp + ":443\n");
    home.writePrivateFile(dir + "BrenmoorClient.pem", e2e::readFile(e2e::pkiDir() + "/client.pem"));
    home.writeFile(dir + "BrenmoorRootCA.crt", e2e::readFile(e2e::pkiDir() + "/ca.crt"));
    auto r = vesk(home, "127.0.0.79", {"--context", "front", "env", "get"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, "");
    auto log = nginx->accessLog(1);
    ASSERT_EQ(log.size(), 1u) << nginx->errorLog();
    EXPECT_NE(log[0].find(" GET /v1/envs"), std::string::npos) << log[0];
    ASSERT_EQ(sim().requests().size(), 1u);
}

TEST_F(NginxFront, AServerCertificateForAnotherHostIsRefused) {
    START_NGINX(nginx, kPlain, "wronghost-server");
    sim().reset();
    auto home = homeWith("client.pem");
    auto r = vesk(*home, kNginxIp, {"env", "get"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Failed to get environments: GET https://" + kNginxIp +
                         "/v1/envs: SSL: no alternative certificate subject name matches target host name '" +
                         kNginxIp + "'\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(nginx->accessLog().empty()) << "no request was sent";
    EXPECT_TRUE(sim().requests().empty());
}

TEST_F(NginxFront, DoctorFindsEveryCheckWellThroughNginx) {
    START_NGINX(nginx, kPlain, "server");
    sim().reset();
    auto r = vesk(*homeWith("client.pem"), kNginxIp, {"doctor", "-o", "json"});
    EXPECT_EQ(r.status, 0) << r.out;
    for (const auto& c : e2e::doctorChecks(r.out)) {
        EXPECT_EQ(c.status, c.name == "copies over SSH" ? "skipped" : "ok") << c.name << ": " << c.fact;
    }
}

TEST_F(NginxFront, DoctorNamesTheClientCertificateNginxRejects) {
    START_NGINX(nginx, kPlain, "server");
    sim().reset();
    // From the right CA but expired: the handshake passes and nginx answers 400.
    e2e::Home home;
    home.writePrivateFile(".vesk/BrenmoorClient.pem", e2e::clientFile(-60, -1));
    home.writeFile(".vesk/BrenmoorRootCA.crt", e2e::readFile(e2e::pkiDir() + "/ca.crt"));
    auto r = vesk(home, kNginxIp, {"doctor", "-o", "json"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(e2e::doctorCheck(r.out, "TLS").status, "ok") << r.out;
    auto headNode = e2e::doctorCheck(r.out, "head node");
    EXPECT_EQ(headNode.status, "failed") << r.out;
    EXPECT_NE(headNode.fact.find("400"), std::string::npos) << headNode.fact;
    EXPECT_NE(headNode.fact.find("client certificate"), std::string::npos) << headNode.fact;
    EXPECT_TRUE(headNode.hasHint);
    EXPECT_TRUE(sim().requests().empty()) << "nginx keeps the request from the server";

    // From another CA: nginx names the CA it accepts in the handshake, and the TLS check says so.
    auto other = vesk(*homeWith("other-client.pem"), kNginxIp, {"doctor", "-o", "json"});
    EXPECT_EQ(other.status, 1) << other.out;
    auto tls = e2e::doctorCheck(other.out, "TLS");
    EXPECT_EQ(tls.status, "failed") << other.out;
    EXPECT_NE(tls.fact.find("CN=vesk test root CA"), std::string::npos) << tls.fact;
    EXPECT_TRUE(tls.hasHint);
}

TEST_F(NginxFront, DoctorNamesAServerCertificateForAnotherHost) {
    START_NGINX(nginx, kPlain, "wronghost-server");
    auto r = vesk(*homeWith("client.pem"), kNginxIp, {"doctor", "-o", "json"});
    EXPECT_EQ(r.status, 1) << r.out;
    auto tls = e2e::doctorCheck(r.out, "TLS");
    EXPECT_EQ(tls.status, "failed") << r.out;
    EXPECT_TRUE(tls.hasHint);
    EXPECT_TRUE(nginx->accessLog().empty()) << "no request was sent";
}

}  // namespace

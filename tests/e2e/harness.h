#pragma once
// End-to-end test harness: the head-node simulator as a child process, a
// throw-away home directory, and runs of the vesk binary in a clean,
// isolated environment.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/json.h"

namespace e2e {

/// The test certificates made by scripts/make-pki, once per test process:
/// ca.crt, server.crt/.key, client.pem, client-nokey.pem, client-wrongkey.pem,
/// other-ca.crt, other-server.crt/.key.
std::string pkiDir();

/// The bytes vesk-sim serves as the `kind` ("lsf" or "slurm") tarball of `size` bytes.
std::string expectedTarball(const std::string& kind, std::size_t size);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

struct SimOptions {
    /// When set (e.g. "127.0.0.7"), the simulator also listens with mutual TLS
    /// on tls_ip:tls_port, using the PKI's server certificate and client CA.
    std::string tls_ip = "";
    bool seed = true;  ///< load the sample objects
    std::vector<std::string> extra_args = {};
    int tls_port = 443;
};

/// One request as the simulator received it.
struct Logged {
    std::string method;
    std::string target;  ///< raw, with the query, exactly as sent
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  ///< names as sent

    /// The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

/// An answer to Sim::http.
struct HttpReply {
    int status = 0;  ///< 0 when the request failed in transport
    std::string body;
    std::string error;  ///< the transport failure, if any
};

/// vesk-sim running as a child process; stopped and reaped by the destructor.
/// Control calls that fail record a test failure.
class Sim {
public:
    /// Starts the simulator on 127.0.0.1 with a free port (and the TLS
    /// listener when asked) and returns once it answers. Throws on failure.
    static Sim start(SimOptions options = {});

    Sim(Sim&& other) noexcept;
    Sim& operator=(Sim&& other) noexcept;
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;
    ~Sim();

    int port() const { return port_; }
    int tlsPort() const { return tlsPort_; }
    /// "127.0.0.1:PORT", the plain listener.
    std::string address() const;

    /// Clears faults and the request log, restores the start-up data and configuration.
    void reset();
    /// Installs a fault: {"method","path","status","body","content_type","delay_ms",
    /// "cut_after","statuses","close","chunk_delay_ms"}.
    void fault(const std::string& json);
    /// Replaces a list (kind envs|profiles|images|nodes) with a JSON array of objects.
    void putData(const std::string& kind, const std::string& json);
    /// Changes {"job_ms":..., "tarball_size":...}.
    void config(const std::string& json);
    /// Every request other than control calls, in arrival order.
    std::vector<Logged> requests();
    void clearRequests();

    /// Sends one request to the plain listener (target is sent as given).
    HttpReply http(const std::string& method, const std::string& target, const std::string& body = "") const;

    /// The simulator's own log: one line per request, and its start-up errors.
    std::string logText() const;

private:
    Sim() = default;
    void control(const std::string& method, const std::string& target, const std::string& body);
    void stop();

    pid_t pid_ = -1;
    int port_ = 0;
    int tlsPort_ = 0;
    std::string dir_;  ///< port file and logs
};

/// A temporary home directory (mode 755) with its own account files for
/// nss_wrapper; removed by the destructor.
class Home {
public:
    Home();
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
    ~Home();

    const std::string& path() const { return home_; }
    std::string veskDir() const { return home_ + "/.vesk"; }
    /// The passwd and group files that vesk sees (rewritten by each run for its uid).
    std::string passwdFile() const { return root_ + "/passwd"; }
    std::string groupFile() const { return root_ + "/group"; }

    /// Copies the client file and the CA file to .vesk/BrenmoorClient.pem and
    /// .vesk/BrenmoorRootCA.crt (an empty path skips that file).
    void installCerts(const std::string& clientPem, const std::string& caCrt) const;
    /// Writes a file under the home directory, creating its parent directories.
    void writeFile(const std::string& relative, const std::string& content) const;
    // A file readable by its owner alone, as a client file holding a private key is kept.
    void writePrivateFile(const std::string& relative, const std::string& content) const;
    std::string readFile(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    /// Hands the whole home directory to `uid` (for runs as an unprivileged user).
    void chownTo(uid_t uid) const;
    /// Writes the account files: `uid` (and root) with this home directory, or
    /// without an entry for `uid` when `withAccount` is false.
    void writeAccounts(uid_t uid, bool withAccount) const;

private:
    std::string root_;  ///< holds home/, passwd, group
    std::string home_;
};

struct Run {
    // Every member has a default, so designated initializers may name any subset.
    std::vector<std::string> args = {};
    std::map<std::string, std::string> env = {};  ///< added to PATH and the nss_wrapper settings; wins over them
    const Home* home = nullptr;                   ///< null: a fresh empty home for this run
    std::string cwd = {};                         ///< empty: the home directory
    std::string stdin_data = {};
    std::optional<uid_t> uid = {};  ///< run as this user (and group) instead of root
    std::vector<std::string> path_prepend = {};
    int timeout_s = 60;
    bool account = true;  ///< false: the account database has no entry for the running uid
};

struct Outcome {
    int status = -1;  ///< exit status, 128+N after signal N, -1 after a time-out
    std::string out = {}, err = {};
};

/// Runs the vesk binary with a clean environment: PATH, LD_PRELOAD of
/// nss_wrapper and its account files, and what `run.env` sets (so
/// QUARL_ADDRESS and QUARL_PORT only when given). Kills it and records a test
/// failure after `timeout_s`.
Outcome vesk(const Run& run);

/// The same for any program (found through PATH when `program` has no slash).
Outcome runProgram(const std::string& program, const Run& run);

/// Where the account-database wrapper library is.
std::string nssWrapperPath();

/// Starts `argv` (argv[0] a path) as a child process with standard input
/// from /dev/null and standard output and error to `outputPath`, appended
/// to when `append`, else truncated. The child gets `deathSignal` when the
/// test process dies, so that it never outlives it holding an address.
/// Throws when it cannot fork; an exec failure ends the child with 127.
pid_t startChild(const std::vector<std::string>& argv, const std::string& outputPath, int deathSignal, bool append);

/// A fresh simulator and home for each test, and runs of vesk pointed at the
/// simulator's plain listener. `env` adds to (and may override) the address.
class SimTest : public testing::Test {
protected:
    Sim sim = Sim::start();
    Home home;

    Outcome run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        env.emplace("QUARL_ADDRESS", "127.0.0.1");
        env.emplace("QUARL_PORT", std::to_string(sim.port()));
        return vesk({.args = std::move(args), .env = env, .home = &home});
    }
};

/// Sends `signal` to the child `pid` and reaps it, killing it outright if it
/// has not ended within five seconds.
void stopChild(pid_t pid, int signal);

}  // namespace e2e

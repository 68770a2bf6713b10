/*
 * Gives tests their surroundings: files and certificates, a simulator child process, and a
 * throw-away home directory. Sim::start spawns the simulator through startChild, learns its ports
 * from a file the child writes, and polls over HTTP until it answers; after that the control
 * methods and the request log go over the same plain listener. Sim and Home each own a temporary
 * directory and remove it when destroyed, and Sim also ends its child. The certificates are made
 * once and shared by the whole test process.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

extern char** environ;

namespace e2e {
namespace fs = std::filesystem;

namespace {

std::string makeTempDir(const char* prefix) {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string;
    // it then holds the real path.
    std::string pattern = fs::temp_directory_path() / (std::string(prefix) + ".XXXXXX");
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    return pattern;
}

/// Removes a directory tree when the test process ends.
struct TreeRemover {
    std::string path;
    ~TreeRemover() {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

/// Runs argv to completion with its output to `logPath`; returns the wait status.
int spawnAndWait(const std::vector<std::string>& argv, const std::string& logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in order: descriptor 1 is the log by now, so standard error joins it in the
    // same file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path. It returns its error instead of
    // setting errno.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // An empty file adds nothing to the stream and gives an empty string, not an error.
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // A failed open leaves the stream bad too, so this one check covers opening and writing.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string pkiDir() {
    static TreeRemover dir;
    static std::once_flag once;
    // Threads that arrive while the script runs wait here for its result. The path is stored only
    // after the script succeeds, and the static remover deletes that directory at process exit.
    std::call_once(once, [] {
        std::string made = makeTempDir("vesk-pki");
        int status = spawnAndWait({VESK_SOURCE_DIR "/scripts/make-pki", made}, made + "/make-pki.log");
        if (status != 0) {
            throw std::runtime_error("scripts/make-pki failed: " + readFile(made + "/make-pki.log"));
        }
        dir.path = made;
    });
    if (dir.path.empty()) throw std::runtime_error("scripts/make-pki failed earlier in this process");
    return dir.path;
}

// Repeats one line and cuts it to size. For "lsf" the line has 26 bytes, so a size of 60 builds 78
// bytes and keeps two whole lines plus "lsf tarb".
std::string expectedTarball(const std::string& kind, std::size_t size) {
    std::string line = kind + " tarball from vesk-sim\n";
    std::string out;
    out.reserve(size + line.size());
    while (out.size() < size) out += line;
    out.resize(size);
    return out;
}

// ---- Logged ----

std::optional<std::string> Logged::header(std::string_view name) const {
    auto lower = [](std::string_view s) {
        std::string out(s);
        // The cast matters: std::tolower is undefined for negative values, which a plain char
        // above 0x7f may have.
        for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    for (const auto& [k, v] : headers) {
        if (lower(k) == lower(name)) return v;
    }
    return std::nullopt;
}

// ---- Sim ----

Sim Sim::start(SimOptions options) {
    Sim sim;
    sim.dir_ = makeTempDir("vesk-sim");
    std::string portFile = sim.dir_ + "/port";
    std::vector<std::string> argv = {VESK_SIM_BIN, "--listen",  "127.0.0.1:0",
                                     "--port-file", portFile,   "--log",
                                     sim.dir_ + "/requests.log"};
    if (options.seed) argv.push_back("--seed");
    if (!options.tls_ip.empty()) {
        std::string pki = pkiDir();
        argv.insert(argv.end(), {"--tls-listen", fmt::format("{}:{}", options.tls_ip, options.tls_port), "--cert",
                                 pki + "/server.crt", "--key", pki + "/server.key", "--client-ca", pki + "/ca.crt"});
    }
    argv.insert(argv.end(), options.extra_args.begin(), options.extra_args.end());

    // Stored in sim at once, so that any throw below unwinds through the destructor, which stops
    // the child and removes its directory.
    sim.pid_ = startChild(argv, sim.dir_ + "/sim.out", SIGTERM, false);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Reads the child's output while building the exception, before unwinding deletes the
    // directory that holds it. Unreadable output is left out so the reason itself still gets
    // through.
    auto failed = [&](const std::string& why) {
        std::string out;
        try {
            out = readFile(sim.dir_ + "/sim.out");
        } catch (...) {
        }
        return std::runtime_error("vesk-sim " + why + ": " + out);
    };
    while (true) {
        int status = 0;
        if (waitpid(sim.pid_, &status, WNOHANG) == sim.pid_) {
            // The child is already reaped here; clearing the pid keeps stop() from signalling a
            // number the system may have given to another process.
            sim.pid_ = -1;
            throw failed("exited at start-up");
        }
        std::ifstream in(portFile);
        // Extraction fails while the file is absent or empty, and the loop tries again. The plain
        // port comes first, then the TLS port.
        if (in >> sim.port_) {
            in >> sim.tlsPort_;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) throw failed("wrote no port file");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A port file alone does not prove that requests are served, so this waits for a real answer,
    // under the same deadline as above. A refused connection gives status 0 and another try.
    while (sim.http("GET", "/_sim/requests").status != 200) {
        if (std::chrono::steady_clock::now() > deadline) throw failed("does not answer");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return sim;
}

// The member defaults (no pid, empty directory) make the stop() inside the assignment do nothing
// here.
Sim::Sim(Sim&& other) noexcept { *this = std::move(other); }

Sim& Sim::operator=(Sim&& other) noexcept {
    if (this != &other) {
        // Ends this object's own child and removes its directory first, since the pid and path are
        // about to be overwritten. The source is left with neither, so its destructor touches
        // nothing that moved.
        stop();
        pid_ = std::exchange(other.pid_, -1);
        port_ = other.port_;
        tlsPort_ = other.tlsPort_;
        dir_ = std::exchange(other.dir_, "");
    }
    return *this;
}

pid_t startChild(const std::vector<std::string>& argv, const std::string& outputPath, int deathSignal, bool append) {
    // The argument array is built before the fork, so the child need not allocate memory; another
    // thread may have held the allocator's lock at that moment.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot fork for " + argv.at(0));
    if (pid > 0) return pid;
    // The setting survives an ordinary execv, so it still applies to the started program.
    prctl(PR_SET_PDEATHSIG, deathSignal);
    if (getppid() != parent) _exit(1);  // the parent died before the signal was set
    int in = open("/dev/null", O_RDONLY);
    int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    // Exit code 126 marks a failure to open the input or output file, apart from 127 for a failed
    // exec. _exit skips the test process's exit handlers and static destructors, which must not
    // run in the forked copy.
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // Closes everything above standard error: the two descriptors just duplicated and whatever the
    // test process had open.
    close_range(3, ~0U, 0);
    execv(args[0], args.data());
    _exit(127);
}

void stopChild(pid_t pid, int signal) {
    kill(pid, signal);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Zero means the child still runs. Its pid means it has been reaped, and -1 that there is
    // nothing to wait for; both end the loop.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Sim::~Sim() { stop(); }

// Does nothing on a second call or on a moved-from object, as both the pid and the directory are
// cleared. The child ends before its directory goes, so it is not still writing logs there.
void Sim::stop() {
    if (pid_ > 0) {
        stopChild(pid_, SIGTERM);
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        dir_.clear();
    }
}

std::string Sim::address() const { return fmt::format("127.0.0.1:{}", port_); }

HttpReply Sim::http(const std::string& method, const std::string& target, const std::string& body) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    auto send = [&]() -> httplib::Result {
        if (method == "GET") return client.Get(target);
        if (method == "DELETE") return client.Delete(target, body, "application/json");
        if (method == "POST") return client.Post(target, body, "application/json");
        return client.Put(target, body, "application/json");
    };
    // Checked before send() is called, because its last branch would issue a PUT for any other
    // method.
    if (method != "GET" && method != "DELETE" && method != "POST" && method != "PUT") {
        return HttpReply{0, "", "unsupported method " + method};
    }
    httplib::Result r = send();
    if (!r) return HttpReply{0, "", httplib::to_string(r.error())};
    return HttpReply{r->status, r->body, ""};
}

void Sim::control(const std::string& method, const std::string& target, const std::string& body) {
    HttpReply r = http(method, target, body);
    // Records a non-fatal failure, so the test carries on and the reason appears in its report.
    // Status 0 means no HTTP answer came, and r.error then says why.
    if (r.status != 200) {
        ADD_FAILURE() << "vesk-sim " << method << " " << target << " failed: " << r.status << " " << r.body
                      << r.error;
    }
}

void Sim::reset() { control("POST", "/_sim/reset", "{}"); }
void Sim::fault(const std::string& json) { control("POST", "/_sim/fault", json); }
void Sim::putData(const std::string& kind, const std::string& json) { control("PUT", "/_sim/data/" + kind, json); }
void Sim::config(const std::string& json) { control("POST", "/_sim/config", json); }
void Sim::clearRequests() { control("DELETE", "/_sim/requests", ""); }

std::vector<Logged> Sim::requests() {
    HttpReply r = http("GET", "/_sim/requests");
    if (r.status != 200) {
        ADD_FAILURE() << "vesk-sim request log unavailable: " << r.status << " " << r.error;
        return {};
    }
    Json log = Json::parse(r.body);
    std::vector<Logged> out;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const Json& e = log[i];
        Logged l{e["method"].str(), e["target"].str(), e["body"].str(), {}};
        // Headers arrive as an array of [name, value] pairs, which keeps their order and any
        // repeated names.
        const Json& headers = e["headers"];
        for (std::size_t h = 0; h < headers.size(); ++h) {
            l.headers.emplace_back(headers[h][0].str(), headers[h][1].str());
        }
        out.push_back(std::move(l));
    }
    return out;
}

std::string Sim::logText() const {
    std::string text;
    // A log that cannot be read adds nothing, so this can be used in failure messages at any time.
    for (const char* name : {"/sim.out", "/requests.log"}) {
        try {
            text += readFile(dir_ + name);
        } catch (...) {
        }
    }
    return text;
}

// ---- Home ----

Home::Home() : root_(makeTempDir("vesk-home")), home_(root_ + "/home") {
    fs::create_directory(home_);
    // mkdtemp creates its directory with mode 0700, which would keep a run under another uid from
    // reaching the home and account files. Setting the modes explicitly also overrides the umask.
    fs::permissions(root_, fs::perms(0755));
    fs::permissions(home_, fs::perms(0755));
    writeAccounts(getuid(), true);
}

Home::~Home() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void Home::installCerts(const std::string& clientPem, const std::string& caCrt) const {
    fs::create_directories(veskDir());
    if (!clientPem.empty()) {
        // As get-pem leaves it: the private key readable by its owner alone.
        fs::copy_file(clientPem, veskDir() + "/BrenmoorClient.pem", fs::copy_options::overwrite_existing);
        fs::permissions(veskDir() + "/BrenmoorClient.pem", fs::perms::owner_read | fs::perms::owner_write);
    }
    if (!caCrt.empty()) fs::copy_file(caCrt, veskDir() + "/BrenmoorRootCA.crt", fs::copy_options::overwrite_existing);
}

void Home::writePrivateFile(const std::string& relative, const std::string& content) const {
    // Goes through the member writeFile, which creates the parent directories, and then narrows
    // the mode to 0600.
    writeFile(relative, content);
    fs::permissions(fs::path(home_) / relative, fs::perms::owner_read | fs::perms::owner_write);
}

void Home::writeFile(const std::string& relative, const std::string& content) const {
    fs::path p = fs::path(home_) / relative;
    fs::create_directories(p.parent_path());
    // The qualification is needed: inside the class, the plain name finds the member and not the
    // free function.
    e2e::writeFile(p, content);
}

std::string Home::readFile(const std::string& relative) const { return e2e::readFile(home_ + "/" + relative); }

bool Home::exists(const std::string& relative) const {
    std::error_code ec;
    // With an error_code, a path that cannot be examined reads as absent instead of throwing.
    return fs::exists(fs::path(home_) / relative, ec);
}

void Home::chownTo(uid_t uid) const {
    // The iterator below yields only what lies inside the home, so the directory itself is changed
    // here. The uid also serves as the group id.
    if (::chown(home_.c_str(), uid, uid) != 0) throw std::runtime_error("chown failed for " + home_);
    for (const auto& e : fs::recursive_directory_iterator(home_)) {
        // lchown changes a symbolic link itself and leaves its target alone.
        if (::lchown(e.path().c_str(), uid, uid) != 0) throw std::runtime_error("chown failed for " + e.path().string());
    }
}

void Home::writeAccounts(uid_t uid, bool withAccount) const {
    std::string passwd, group;
    // Root gets its standard entry only when the run is not root, so there are never two. For uid
    // 1000 the passwd file holds root and then "vesk-user:x:1000:1000:" with the test home; for
    // uid 0 its one line is root with the test home.
    if (uid != 0) {
        passwd += "root:x:0:0:root:/root:/bin/sh\n";
        group += "root:x:0:\n";
    }
    if (withAccount) {
        std::string name = uid == 0 ? "root" : "vesk-user";
        passwd += fmt::format("{0}:x:{1}:{1}:vesk test user:{2}:/bin/sh\n", name, uid, home_);
        group += fmt::format("{}:x:{}:\n", name, uid);
    }
    e2e::writeFile(passwdFile(), passwd);
    e2e::writeFile(groupFile(), group);
}

}  // namespace e2e

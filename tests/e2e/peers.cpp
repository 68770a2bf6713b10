/*
 * Starts and probes the outside programs that the end-to-end tests talk to, with small helpers for
 * commands, digests and temporary directories. A Daemon owns a child process: its caller waits
 * until the port accepts a connection, and the destructor stops the child unless the wait has
 * already found it ended. cannotListen tries a port by binding it for a moment. The two port
 * checks return an empty string for success and a reason otherwise, while sha256Hex, runOrThrow
 * and TempDir throw.
 */
#include "e2e/peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "e2e/harness.h"

namespace e2e {
namespace fs = std::filesystem;

namespace {

// Closes the descriptor on every way out of a scope, and at the end of each turn of a loop.
// SOCK_CLOEXEC keeps it out of programs started meanwhile.
struct Socket {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ~Socket() {
        if (fd >= 0) close(fd);
    }
};

// Takes dotted numbers only: a host name such as "localhost" gives nullopt.
std::optional<sockaddr_in> ipv4(const std::string& ip, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) return std::nullopt;
    return addr;
}

}  // namespace

Daemon::Daemon(const std::vector<std::string>& argv, const std::string& logPath, int stopSignal)
    : pid_(startChild(argv, logPath, SIGKILL, true)), stopSignal_(stopSignal) {}

Daemon::~Daemon() {
    // Once the child has been reaped its pid may belong to another process, so it must not be
    // signalled.
    if (pid_ <= 0 || reaped_) return;
    stopChild(pid_, stopSignal_);
}

std::string Daemon::waitForListener(const std::string& ip, int port, int timeoutSeconds) {
    auto addr = ipv4(ip, port);
    if (!addr) return "not an IPv4 address: " + ip;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        int status = 0;
        // Asked before each connect, so a child that dies at once is reported with its status
        // instead of after the full timeout. WNOHANG returns 0 while it runs.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            // Follows the shell's convention: a child killed by SIGKILL, signal 9, is reported as
            // 137.
            return fmt::format("it ended with status {} before listening on {}:{}",
                               WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ip, port);
        }
        // A new socket for each attempt, as one whose connect failed cannot be relied on for
        // another.
        Socket s;
        if (s.fd >= 0 && connect(s.fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) return "";
        // Checked after the attempt, so even a timeout of 0 tries once.
        if (std::chrono::steady_clock::now() > deadline) {
            return fmt::format("nothing listens on {}:{} after {} s", ip, port, timeoutSeconds);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string cannotListen(const std::string& ip, int port) {
    auto addr = ipv4(ip, port);
    if (!addr) return "not an IPv4 address: " + ip;
    Socket s;
    if (s.fd < 0) return std::string("socket: ") + std::strerror(errno);
    int yes = 1;
    // Lets the bind succeed while old connections on the port are still in TIME_WAIT.
    setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port is free again when `s` closes on return, so the result holds only for this moment.
    if (bind(s.fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 || listen(s.fd, 1) != 0) {
        return fmt::format("cannot listen on {}:{}: {}", ip, port, std::strerror(errno));
    }
    return "";
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    std::string hex;
    // Two lowercase digits a byte, so 10 gives "0a" and the 32 bytes give 64 characters.
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// Returns "" if nothing could be started or printed, and ignores the exit status. The line may
// come from standard error, and is cut at 511 characters. Arguments are wrapped in single quotes,
// so they must not contain one.
std::string firstLineOf(const std::vector<std::string>& argv) {
    std::string command;
    for (const auto& a : argv) command += "'" + a + "' ";
    command += "2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
    char line[512] = "";
    if (!p || !fgets(line, sizeof line, p.get())) return "";
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

std::string runOrThrow(const std::vector<std::string>& argv) {
    std::string command;
    for (const auto& a : argv) command += "'" + a + "' ";
    command += "2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) throw std::runtime_error("cannot start " + argv.at(0));
    std::string out;
    char buf[4096];
    // Reads to the end before pclose; a child with more output than the pipe holds would otherwise
    // never finish.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int status = pclose(p);
    // This is the raw wait status, so an exit code of 1 appears in the message as 256.
    if (status != 0) throw std::runtime_error(fmt::format("{} failed ({}): {}", command, status, out));
    return out;
}

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
    // mkdtemp fills in the X's inside `pattern`, which is why the path is stored only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which in a destructor would end the
    // program.
    fs::remove_all(path_, ec);
}

std::optional<std::string> findProgram(const std::string& name) {
    std::string path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    // PATH comes first; the standard directories after it still find tools in sbin when PATH
    // leaves those out.
    if (const char* p = std::getenv("PATH")) path = std::string(p) + ":" + path;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string candidate = path.substr(start, end - start) + "/" + name;
        // An empty entry, as in "a::b", is skipped; it would otherwise look in the root directory.
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace e2e

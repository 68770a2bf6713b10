// vesk-sim: a stand-in head node for tests, demos and benchmarks.

#include <httplib.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "data.h"
#include "options.h"
#include "simulator.h"

namespace {

/// A listener whose accept backlog can be widened: the library listens with a
/// backlog of 5, which drops connections in bursts from benchmarks.
template <class Base>
class Listener : public Base {
public:
    using Base::Base;
    // Calling listen() again on a listening socket updates its backlog. svr_sock_ is the base's
    // own socket, which exists only after a successful bind.
    void widenBacklog() { ::listen(this->svr_sock_, SOMAXCONN); }
};

// unique_ptr skips the deleter when it holds null, so with no log file nothing is closed and
// stderr is left alone.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reports the real port through `port`, which matters when port 0 was asked for and the system
// picks one.
template <class Server>
bool bind(Server& server, const sim::Endpoint& at, int& port) {
    if (at.port == 0) {
        port = server.bind_to_any_port(at.host);
        if (port < 0) return false;
    } else {
        if (!server.bind_to_port(at.host, at.port)) return false;
        port = at.port;
    }
    server.widenBacklog();
    return true;
}

/// Written through a temporary name, so a reader never sees half a file.
bool writePortFile(const std::string& path, int plain, int tls) {
    std::string tmp = path + ".tmp";
    {
        // The block closes the stream, flushing it, before the rename. The plain port is on the
        // first line; a second line appears only with TLS.
        std::ofstream out(tmp, std::ios::trunc);
        out << plain << "\n";
        if (tls > 0) out << tls << "\n";
        if (!out) return false;
    }
    // The temporary file sits beside the target, so the rename stays within one file system and
    // replaces an older file in one step.
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

// Exits with 2 for bad arguments, 1 when set-up fails and 0 after a stop signal or --help.
int main(int argc, char** argv) {
    auto options = sim::parseOptions(argc, argv);
    if (!options) {
        fmt::print(stderr, "vesk-sim: {}\n{}", options.error(), sim::usage);
        return 2;
    }
    if (options->help) {
        fmt::print("{}", sim::usage);
        return 0;
    }
    const sim::Options& o = *options;

    // Block the stop signals before any thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // TLS writes to a closed peer raise it

    // Declared before the simulator so that it is destroyed after it, as the simulator is given
    // the raw FILE pointer.
    std::unique_ptr<std::FILE, FileCloser> logFile;
    if (!o.logFile.empty()) {
        logFile.reset(std::fopen(o.logFile.c_str(), "a"));
        if (!logFile) {
            fmt::print(stderr, "vesk-sim: cannot open log file {}\n", o.logFile);
            return 1;
        }
    }
    sim::Simulator simulator(sim::startupData(o.seed, o.envs, o.nodes), sim::Config{o.jobMs, o.tarballSize},
                             logFile ? logFile.get() : stderr);

    Listener<httplib::Server> plain;
    simulator.install(plain);
    int plainPort = 0;
    if (!bind(plain, o.listen, plainPort)) {
        fmt::print(stderr, "vesk-sim: cannot listen on {}:{}\n", o.listen.host, o.listen.port);
        return 1;
    }

    std::unique_ptr<Listener<httplib::SSLServer>> tls;
    int tlsPort = 0;
    if (o.tls) {
        // A null CA path makes the TLS server ask for no client certificate.
        const char* clientCa = o.tls->clientCa.empty() ? nullptr : o.tls->clientCa.c_str();
        tls = std::make_unique<Listener<httplib::SSLServer>>(o.tls->cert.c_str(), o.tls->key.c_str(), clientCa);
        if (!tls->is_valid()) {
            fmt::print(stderr, "vesk-sim: cannot load the TLS certificate, key or client CA\n");
            return 1;
        }
        simulator.install(*tls);
        if (!bind(*tls, o.tls->at, tlsPort)) {
            fmt::print(stderr, "vesk-sim: cannot listen on {}:{}\n", o.tls->at.host, o.tls->at.port);
            return 1;
        }
    }
    // Both sockets are already listening here, so a client that reads the file and connects at
    // once waits in the backlog until the threads below accept.
    if (!o.portFile.empty() && !writePortFile(o.portFile, plainPort, tlsPort)) {
        fmt::print(stderr, "vesk-sim: cannot write port file {}\n", o.portFile);
        return 1;
    }

    // listen_after_bind() blocks, so each server gets a thread. Failure returns belong above this
    // point: destroying a thread that is still joinable terminates the process.
    std::thread plainThread([&] { plain.listen_after_bind(); });
    std::thread tlsThread;
    if (tls) tlsThread = std::thread([&] { tls->listen_after_bind(); });

    int signal = 0;
    // The main thread sleeps here until SIGTERM or SIGINT arrives.
    sigwait(&stopSignals, &signal);
    simulator.stop();
    // Stopping a server makes its listen_after_bind() return, without which the joins below would
    // wait forever.
    plain.stop();
    if (tls) tls->stop();
    plainThread.join();
    if (tlsThread.joinable()) tlsThread.join();
    return 0;
}

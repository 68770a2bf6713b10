#include "simulator.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "json.h"
#include "target.h"

namespace sim {
namespace {

/// Set once a request reaches the simulator's own handler, so the error
/// handler can tell the HTTP library's own refusals (which get a JSON body)
/// from the simulator's answers (which are left exactly as they are).
thread_local bool answeredBySim = false;

std::string addressText(const sockaddr_storage& a) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, buf, sizeof buf);
    } else if (a.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, buf, sizeof buf);
    }
    return buf;
}

int portOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}

/// The socket carrying a plain request: the HTTP library does not expose it,
/// so find the descriptor whose two ends match the request's addresses.
int socketOf(const httplib::Request& req) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* e = readdir(dir)) {
        int fd = std::atoi(e->d_name);
        struct stat st {};
        if (e->d_name[0] == '.' || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t ll = sizeof local, pl = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) {
            continue;
        }
        if (portOf(local) == req.local_port && portOf(peer) == req.remote_port &&
            addressText(peer) == req.remote_addr) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

int connectionSocket(const httplib::Request& req) { return req.ssl ? SSL_get_fd(req.ssl) : socketOf(req); }

/// Ends the connection without an answer; the library's own writes then fail.
void dropConnection(const httplib::Request& req) {
    int fd = connectionSocket(req);
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

/// Whether the client has closed its end (or the socket is unknown or broken).
bool peerGone(int fd) {
    if (fd < 0) return true;
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) != 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

/// Resets the connection (RST) at once. The library shuts a socket down
/// before closing it, which would end the stream in order first; dissolving
/// the association (connect to AF_UNSPEC) makes Linux send the reset now.
void resetConnection(int fd) {
    sockaddr none{};
    none.sa_family = AF_UNSPEC;
    connect(fd, &none, sizeof none);
}

}  // namespace

Simulator::Simulator(Data startup, Config config, std::FILE* logSink)
    : head_(std::move(startup), config), log_(logSink) {}

void Simulator::install(httplib::Server& server) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        answeredBySim = true;
        serve(req, res);
    };
    // "[\s\S]" rather than ".", which would not match a decoded line break.
    const std::string any = "[\\s\\S]*";
    server.Get(any, handler);
    server.Post(any, handler);
    server.Put(any, handler);
    server.Patch(any, handler);
    server.Delete(any, handler);
    server.Options(any, handler);
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        answeredBySim = false;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& res) {
            if (answeredBySim || !res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            std::string why = fmt::format("HTTP status {}", res.status);
            // The library caps form-encoded bodies (curl's default type) at 8 KiB.
            if (res.status == 413) why += ": send large bodies as application/json";
            res.set_content(json::errorBody(why), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(json::errorBody("internal error"), "application/json");
    });
    // The library's default adds SO_REUSEPORT, which lets a second simulator
    // bind the same address and silently share its connections.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_tcp_nodelay(true);
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
}

void Simulator::stop() {
    {
        std::lock_guard lock(stopMu_);
        stopping_ = true;
    }
    stopCv_.notify_all();
}

void Simulator::pause(std::int64_t ms) {
    std::unique_lock lock(stopMu_);
    stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void Simulator::serve(const httplib::Request& req, httplib::Response& res) {
    std::string_view target = req.target;
    std::string_view path = target.substr(0, target.find('?'));
    if (path.starts_with("/_sim/")) {
        send(control(req, path), {}, res);
        return;
    }
    LoggedRequest entry{req.method, req.target, req.body, {}};
    for (const auto& [name, value] : req.headers) {
        // The library adds these to every request it reads; they were not sent.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
        entry.headers.emplace_back(name, value);
    }
    log_.record(std::move(entry));

    auto fault = faults_.take(req.method, path);
    if (fault && fault->delayMs > 0) pause(fault->delayMs);
    if (fault && fault->close) {
        dropConnection(req);
        res.status = 500;
        return;
    }
    Shape shape;
    if (fault) {
        shape = Shape{fault->cutAfter, fault->reset, fault->stallAfter, -1, fault->chunkDelayMs};
        if ((shape.reset && shape.cutAfter >= 0) || shape.stallAfter >= 0) shape.fd = connectionSocket(req);
    }
    if (fault && fault->status) {
        send(Reply::text(*fault->status, fault->body, fault->contentType), shape, res);
        return;
    }
    auto parsed = parseTarget(target);
    if (!parsed) {
        send(Reply::error(400, parsed.error()), shape, res);
    } else if (parsed->segments.empty() || parsed->segments[0] != "v1") {
        send(Reply::error(404, "path not found"), shape, res);
    } else {
        send(head_.handle(req.method, *parsed, req.body), shape, res);
    }
}

Reply Simulator::control(const httplib::Request& req, std::string_view path) {
    std::string_view what = path.substr(std::string_view("/_sim/").size());
    auto failed = [](const std::string& why) { return Reply::error(400, why); };
    if (what == "reset" && req.method == "POST") {
        faults_.clear();
        log_.clear();
        head_.reset();
        return Reply::ok();
    }
    if (what == "fault" && req.method == "POST") {
        auto f = parseFault(req.body);
        if (!f) return failed(f.error());
        faults_.add(std::move(*f));
        return Reply::ok();
    }
    if (what == "config" && req.method == "POST") {
        auto done = head_.configure(req.body);
        return done ? Reply::ok() : failed(done.error());
    }
    if (what == "requests" && req.method == "GET") return Reply::text(200, log_.json());
    if (what == "requests" && req.method == "DELETE") {
        log_.clear();
        return Reply::ok();
    }
    if (what.starts_with("data/") && req.method == "PUT") {
        std::string_view kind = what.substr(5);
        if (kind != "envs" && kind != "profiles" && kind != "images" && kind != "nodes") {
            return Reply::error(404, "unknown kind");
        }
        auto done = head_.replaceData(kind, req.body);
        return done ? Reply::ok() : failed(done.error());
    }
    return Reply::error(404, "unknown control call");
}

void Simulator::send(const Reply& reply, Shape shape, httplib::Response& res) {
    res.status = reply.status;
    auto body = reply.body;
    std::uint64_t size = body->size();
    bool cut = shape.cutAfter >= 0 && static_cast<std::uint64_t>(shape.cutAfter) < size;
    bool stall = shape.stallAfter >= 0 && static_cast<std::uint64_t>(shape.stallAfter) < size;
    bool slow = shape.chunkDelayMs > 0;
    if (!cut && !stall && !slow && size <= 256 * 1024) {
        std::string text;
        text.reserve(size);
        while (text.size() < size) text += body->chunk(text.size(), size - text.size());
        res.set_content(text, reply.contentType);
        return;
    }
    if (size == 0) {
        res.set_content("", reply.contentType);
        return;
    }
    // The full length goes into Content-Length; with a cut the provider stops
    // early, and the library then closes the connection. A stall holds the
    // body back at its point until the client goes away or the simulator stops.
    std::uint64_t limit = cut ? static_cast<std::uint64_t>(shape.cutAfter) : size;
    std::uint64_t stallAt = stall ? static_cast<std::uint64_t>(shape.stallAfter) : size;
    res.set_content_provider(size, reply.contentType,
                             [this, body, limit, stallAt, shape](std::size_t offset, std::size_t length,
                                                                 httplib::DataSink& sink) {
                                 if (offset >= limit && shape.reset && shape.fd >= 0) resetConnection(shape.fd);
                                 if (offset >= limit || stopping_) return false;
                                 if (offset >= stallAt) {
                                     while (!stopping_ && !peerGone(shape.fd)) pause(50);
                                     return false;
                                 }
                                 // A slowed body goes in small pieces, each after a pause.
                                 if (shape.chunkDelayMs > 0 && offset > 0) pause(shape.chunkDelayMs);
                                 if (stopping_) return false;
                                 std::size_t most = shape.chunkDelayMs > 0 ? 64 * 1024 : 1 << 20;
                                 std::size_t n =
                                     std::min<std::uint64_t>({length, limit - offset, stallAt - offset, most});
                                 auto piece = body->chunk(offset, n);
                                 return sink.write(piece.data(), piece.size());
                             });
}

}  // namespace sim

#include "quarl/http.h"

#include <fmt/format.h>
#include <fmt/ostream.h>
#include <openssl/conf.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <regex>

#include "quarl/file.h"
#include "quarl/json_writer.h"
#include "quarl/key_pair.h"
#include "visible/visible_text.h"

namespace quarl {
namespace {

// Requests carry no time limit. libcurl reads a connect time-out of 0 as its
// built-in 300 seconds, so "no limit" is spelled as one year.
constexpr long kNoConnectLimitSeconds = 365L * 24 * 3600;

constexpr long kReceiveBufferBytes = 256 * 1024;

// How much of a refusal's body the trace shows.
constexpr std::size_t kRefusalShownBytes = 1024;

struct EasyHandle {
    CURL* h = curl_easy_init();
    ~EasyHandle() {
        if (h) curl_easy_cleanup(h);
    }
};

struct HeaderList {
    curl_slist* list = nullptr;
    void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
    ~HeaderList() { curl_slist_free_all(list); }
};

struct UrlHandle {
    CURLU* u = curl_url();
    ~UrlHandle() {
        if (u) curl_url_cleanup(u);
    }
};

// A request whose stop was requested ends here.
int onProgress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

struct Transfer {
    const Request* request;
    CURL* handle;
    Answer answer;
    bool stopped = false;  // we ended the transfer on purpose: body not wanted
    bool announced = false;  // the request's expect hook has been told the length
    const ClientIdentity* identity = nullptr;  // mutual TLS: what the client presents
    std::string alert;  // the first fatal TLS alert the server sent, if any
    std::optional<Error> sink_error;
    bool headers_ended = false;  // the blank line after the final answer's headers arrived
    bool too_long = false;       // the body passed the request's limit
    std::string* refusal = nullptr;  // traced: receives the start of a refusal's body
    std::optional<long long> length{};   // the current answer's Content-Length, once named
    std::optional<std::string> framing{};  // why the answer's framing cannot be trusted
};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The comma-separated members of a header's value, blanks trimmed.
std::vector<std::string_view> listMembers(std::string_view value) {
    std::vector<std::string_view> members;
    for (size_t start = 0;;) {
        const size_t comma = value.find(',', start);
        members.push_back(trimmed(value.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) return members;
        start = comma + 1;
    }
}

// A Content-Length that disagrees with one named before, or is no number,
// leaves the answer without a trustworthy end (RFC 9112 section 6.3).
std::optional<std::string> lengthProblem(Transfer* t, std::string_view value) {
    for (std::string_view member : listMembers(value)) {
        long long n = 0;
        const bool digits = !member.empty() && member.size() <= 18 &&
                            std::ranges::all_of(member, [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) return fmt::format("the answer's Content-Length {} is not a length", quoted(member));
        for (char c : member) n = n * 10 + (c - '0');
        if (t->length && *t->length != n)
            return fmt::format("the answer names two different lengths ({} and {} bytes) in its Content-Length",
                               *t->length, n);
        t->length = n;
    }
    return std::nullopt;
}

// No transfer coding is asked for, and one such as gzip would let a small
// answer unpack to any size: only chunked framing is taken.
std::optional<std::string> codingProblem(std::string_view value) {
    for (std::string_view member : listMembers(value))
        if (member.size() != 7 || strncasecmp(member.data(), "chunked", 7) != 0)
            return fmt::format("the answer uses the transfer coding {}, which is not accepted", quoted(member));
    return std::nullopt;
}

bool headerNamed(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' &&
           strncasecmp(line.data(), name.data(), name.size()) == 0;
}

// A body past the request's limit ends the transfer: no answer of the head
// node comes near it, and an answer that never ends must not take all memory.
bool overLimit(Transfer* t, long long more) {
    const long long limit = t->request->max_body;
    if (limit <= 0 || t->answer.received + more <= limit) return false;
    t->too_long = true;
    return true;
}

// Follows the header section line by line: the answer counts as complete
// only when the blank line after the final answer's headers has arrived (a
// connection closed in the middle of a header must not pass for an answer).
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        t->headers_ended = false;
        t->length.reset();
    } else if (headerNamed(line, "content-length")) {
        t->framing = lengthProblem(t, line.substr(15));
    } else if (headerNamed(line, "transfer-encoding")) {
        t->framing = codingProblem(line.substr(18));
    } else if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
        t->headers_ended = code >= 200 || code == 0;
    } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
        std::string_view value = line.substr(9);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        t->answer.location = std::string(value);
    }
    // A count other than the line's length makes libcurl end the transfer.
    return t->framing ? 0 : size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->answer.status == 0) curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &t->answer.status);
    if (t->answer.status >= 400 && t->refusal && t->refusal->size() <= kRefusalShownBytes) {
        // One byte past what is shown tells whether the body went on.
        t->refusal->append(data, std::min(n, kRefusalShownBytes + 1 - t->refusal->size()));
        if (t->refusal->size() <= kRefusalShownBytes) return n;
    }
    if (t->answer.status >= 400 || t->request->use == BodyUse::Discard ||
        (t->request->redirect_is_failure && isRedirect(t->answer.status))) {
        t->stopped = true;
        return 0;
    }
    if (!t->announced) {
        t->announced = true;
        curl_off_t length = -1;
        curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0 && overLimit(t, length)) return 0;
        if (t->request->expect) t->request->expect(length);
    }
    if (overLimit(t, static_cast<long long>(n))) return 0;
    if (t->request->sink) {
        if (auto st = t->request->sink(std::string_view(data, n)); !st) {
            t->sink_error = st.error();
            return 0;
        }
    }
    t->answer.received += static_cast<long long>(n);
    return n;
}

// Where a connection's SSL_CTX keeps the string that receives the alert.
int alertSlot() {
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

// Keeps the first fatal alert the server sends: when the server refuses our
// certificate, the alert is the only true account of why, while libcurl's
// own text may name whatever the transfer tripped over next.
void onTlsInfo(const SSL* ssl, int where, int ret) {
    if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (ret >> 8) != SSL3_AL_FATAL) return;
    auto* alert = static_cast<std::string*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), alertSlot()));
    if (alert && alert->empty()) *alert = SSL_alert_desc_string_long(ret);
}

// Presents the client identity parsed once by getClient, instead of handing
// libcurl the PEM bytes to parse again, and listens for the server's alerts.
CURLcode onSslContext(CURL*, void* sslctx, void* user) {
    auto* t = static_cast<Transfer*>(user);
    auto* ctx = static_cast<SSL_CTX*>(sslctx);
    if (!t->identity->presentIn(ctx)) return CURLE_SSL_CERTPROBLEM;
    SSL_CTX_set_ex_data(ctx, alertSlot(), &t->alert);
    SSL_CTX_set_info_callback(ctx, onTlsInfo);
    return CURLE_OK;
}

// A readable transport error: libcurl's own message without its timing
// remark, with the system's reason for a refused connection.
std::string transportText(CURLcode code, const char* errbuf, CURL* h) {
    std::string text = errbuf[0] ? errbuf : curl_easy_strerror(code);
    static const std::regex timing(" after [0-9]+ ms");
    text = std::regex_replace(text, timing, "");
    long osErrno = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
    if (code == CURLE_COULDNT_CONNECT && osErrno != 0) {
        const std::string generic = ": Couldn't connect to server";
        if (text.ends_with(generic)) text.resize(text.size() - generic.size());
        text += ": ";
        text += std::strerror(static_cast<int>(osErrno));
    }
    // What OpenSSL reports when the answer to its greeting is no TLS record.
    if (code == CURLE_SSL_CONNECT_ERROR && text.find("wrong version number") != std::string::npos)
        text += " (the server does not speak TLS on that port: is it a plain HTTP server?)";
    return text;
}

bool hasHeader(const Request& r, std::string_view name) {
    for (const auto& [k, v] : r.headers) {
        if (k.size() == name.size() && strncasecmp(k.c_str(), name.data(), name.size()) == 0) return true;
    }
    return false;
}

enum class Transport { Plain, Tls };

// Sets libcurl up once per process. libcurl also sets OpenSSL up: it reads
// the system's OpenSSL configuration and loads the texts of OpenSSL's
// errors, a tenth of a short command's instructions and most of a megabyte
// of its memory, none of it of use to plain HTTP. A command speaks to one
// head node, plain or TLS, so when the first client is a plain one OpenSSL
// is set up without them. Should a TLS client follow in the same process,
// the configuration is read then, before any TLS context is made; OpenSSL
// cannot load its error texts that late, and names its errors by number.
void initialiseTransport(Transport first) {
    constexpr std::uint64_t kPlainOnly =
        OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_SSL_STRINGS | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS;
    static const bool configSkipped = [first] {
        const bool skip = first == Transport::Plain && OPENSSL_init_ssl(kPlainOnly, nullptr) == 1;
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return skip;
    }();
    if (first == Transport::Tls && configSkipped) {
        static const bool configured = [] {
            constexpr unsigned long kFlags = CONF_MFLAGS_DEFAULT_SECTION | CONF_MFLAGS_IGNORE_MISSING_FILE;
            return CONF_modules_load_file(nullptr, nullptr, kFlags) > 0;
        }();
        (void)configured;
    }
}

std::optional<std::string> checkUrl(const std::string& url) {
    UrlHandle u;
    if (!u.u) return "out of memory";
    CURLUcode rc = curl_url_set(u.u, CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) return std::string("parse \"") + url + "\": " + curl_url_strerror(rc);
    return std::nullopt;
}

}  // namespace

Error statusError(long status) { return Error("received error status code: " + std::to_string(status)); }

bool isRedirect(long status) { return status >= 300 && status < 400; }

Error redirectError(const Answer& answer) {
    std::string text = "the server redirected the request with status code " + std::to_string(answer.status);
    text += answer.location.empty() ? " and no Location" : " to " + quoted(answer.location);
    return Error(text + "; redirections are not followed");
}

Error prefixedSendError(SendError e) {
    if (e.where == SendFailure::CreateRequest) return Error("failed to create request: " + e.error.text());
    return std::move(e.error);
}

Result<HttpClient> getClient(const std::string& pemPath, const std::string& caCertPath) {
    initialiseTransport(pemPath.empty() ? Transport::Plain : Transport::Tls);
    HttpClient client;
    if (pemPath.empty()) return client;
    // A FIFO or device at either path would block or never end: only
    // regular files are read.
    auto pem = readRegularFile(pemPath);
    if (!pem) return fail(pem.error());
    auto ca = readRegularFile(caCertPath);
    if (!ca) return fail(ca.error());
    auto identity = ClientIdentity::parse(*pem, pemPath);
    if (!identity) return fail(identity.error());
    if (auto st = checkCaCertificates(*ca, caCertPath); !st) return fail(st.error());
    client.tls_ = std::make_shared<const HttpClient::Tls>(HttpClient::Tls{std::move(*identity), std::move(*ca)});
    return client;
}

std::optional<std::string> baseUrlProblem(const std::string& baseURL) {
    UrlHandle u;
    if (!u.u || curl_url_set(u.u, CURLUPART_URL, baseURL.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto has = [&u](CURLUPart part) {
        char* value = nullptr;
        const bool present = curl_url_get(u.u, part, &value, 0) == CURLUE_OK && value && *value;
        const bool slashOnly = present && part == CURLUPART_PATH && std::string_view(value) == "/";
        curl_free(value);
        return present && !slashOnly;
    };
    // A base URL without a path reads back with "/" as its path; an
    // authority holding "/" in the host or port has a longer one.
    if (!has(CURLUPART_USER) && !has(CURLUPART_PASSWORD) && !has(CURLUPART_OPTIONS) && !has(CURLUPART_PATH) &&
        !has(CURLUPART_QUERY) && !has(CURLUPART_FRAGMENT) && baseURL.find_first_of("@/?#", baseURL.find("://") + 3) == std::string::npos)
        return std::nullopt;
    const auto start = baseURL.find("://");
    const std::string authority = start == std::string::npos ? baseURL : baseURL.substr(start + 3);
    return "the server address " + quoted(authority) + " is not a host with an optional port";
}

Result<HttpClient> getClient(const Server& server) {
    if (auto problem = baseUrlProblem(server.BaseURL)) return fail("failed to create request: " + *problem);
    auto client = getClient(server.PemPath, server.CertPath);
    if (client) {
        client->setLimits(server.RequestTimeoutMs, server.Trace);
        client->setStop(server.Stop);
    }
    return client;
}

Status sendUnread(const Server& server, Request req) {
    auto client = getClient(server);
    if (!client) return fail(client.error());
    req.use = BodyUse::Discard;
    auto answer = client->send(req);
    if (!answer) return fail(prefixedSendError(std::move(answer.error())));
    if (answer->status >= 400) return fail(statusError(answer->status));
    if (isRedirect(answer->status)) return fail(redirectError(*answer));
    return {};
}

std::expected<Answer, SendError> HttpClient::send(const Request& request) const {
    auto failAt = [](SendFailure where, std::string text) {
        return std::unexpected(SendError{where, Error(std::move(text))});
    };
    if (auto bad = checkUrl(request.url)) return failAt(SendFailure::CreateRequest, *bad);
    EasyHandle easy;
    if (!easy.h) return failAt(SendFailure::CreateRequest, "cannot create an HTTP handle");
    CURL* h = easy.h;
    char errbuf[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    // The head node speaks HTTP or HTTPS, and a proxy named in the
    // environment is offered basic authentication alone: libcurl's other
    // protocols and GSS-API are never used (and, linked statically, not there).
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SOCKS5_AUTH, static_cast<long>(CURLAUTH_BASIC));
    if (timeout_ms_ > 0) {
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms_);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms_);
    } else {
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kNoConnectLimitSeconds);
    }
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    // Large bodies (node lists, tarballs) arrive in fewer, bigger pieces.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);

    if (request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }

    HeaderList headers;
    for (const auto& [name, value] : request.headers) headers.add(name + ": " + value);
    // libcurl adds "Accept: */*" and, for large bodies, "Expect: 100-continue"
    // on its own; the head node gets only the headers a request names.
    if (!hasHeader(request, "Accept")) headers.add("Accept:");
    headers.add("Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);

    Transfer t{&request, h, {}, false, false, nullptr, {}, std::nullopt};
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    std::string refusal;
    if (trace_) t.refusal = &refusal;
    if (tls_) {
        // The client file's chain and key are presented from their parsed
        // form; only the CA file's certificates are trusted, never the system store.
        t.identity = tls_->identity.get();
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &t);
        curl_blob ca{const_cast<char*>(tls_->ca_pem.data()), tls_->ca_pem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &ca);
        curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    }

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    if (stop_.stop_possible()) {
        // libcurl asks at least once a second, also while nothing arrives.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::stop_token*>(&stop_));
    }

    const auto started = std::chrono::steady_clock::now();
    CURLcode rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.answer.status);
    if (trace_) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        fmt::print(*trace_, "vesk: {} {} -> {} in {} ms ({})\n", request.method, request.url,
                   t.answer.status ? std::to_string(t.answer.status) : std::string("no answer"), ms.count(),
                   tls_ ? "mutual TLS" : "plain HTTP");
        if (t.answer.status >= 400 && !refusal.empty())
            fmt::print(*trace_, "vesk: answer body: {}\n", visible::visiblePrefix(refusal, kRefusalShownBytes));
        trace_->flush();
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) t.answer.content_length = length;

    const std::string what = request.method + " " + request.url + ": ";
    if (t.framing) return failAt(SendFailure::Body, what + *t.framing);
    if (t.too_long)
        return failAt(SendFailure::Body, what + fmt::format("the answer is longer than the {} bytes allowed",
                                                             request.max_body));
    if ((rc == CURLE_OK || t.stopped) && !t.headers_ended)
        return failAt(t.answer.status != 0 ? SendFailure::Body : SendFailure::Transport,
                      what + "the connection closed before the end of the answer's headers");
    if (rc == CURLE_OK || t.stopped) return t.answer;
    if (t.sink_error) return std::unexpected(SendError{SendFailure::Body, std::move(*t.sink_error)});
    if (t.answer.status >= 400) return t.answer;  // refused: the body is never looked at
    std::string reason;
    if (rc == CURLE_ABORTED_BY_CALLBACK && stop_.stop_requested())
        reason = "the request was stopped";
    else if (rc == CURLE_OPERATION_TIMEDOUT && timeout_ms_ > 0)
        reason = fmt::format("no answer within the request time limit of {} ms (--request-timeout)", timeout_ms_);
    else if (!t.alert.empty())
        reason = fmt::format("the server refused the TLS connection with the alert \"{}\"", t.alert);
    else
        reason = transportText(rc, errbuf, h);
    std::string text = what + reason;
    // Once the status line has arrived, a failure belongs to reading the body.
    SendFailure where = t.answer.status != 0 ? SendFailure::Body : SendFailure::Transport;
    return failAt(where, std::move(text));
}

}  // namespace quarl

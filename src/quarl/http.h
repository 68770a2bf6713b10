#pragma once
// One HTTP request over libcurl: the client built by getClient, the request
// description, and the answer's status with its body handed to a sink.

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarl/error.h"
#include "quarl/server.h"

namespace quarl {

class ClientIdentity;

/// Where a failure of HttpClient::send happened. Callers word the error from it:
/// most requests prefix a creation failure with "failed to create request: ".
enum class SendFailure { CreateRequest, Transport, Body };

struct SendError {
    SendFailure where;
    Error error;
};

/// What happens to an answer's body.
/// - Read: handed to the sink, piece by piece.
/// - Discard: never read (the transfer stops once the status is known).
/// A status of 400 or more always discards the body.
enum class BodyUse { Read, Discard };

/// The largest answer body a request reads unless it says otherwise: far
/// above any real answer (a list of a million nodes is about 100 MB), far
/// below what would exhaust memory when an answer never ends.
inline constexpr long long kMaxAnswerBytes = 1LL << 30;

struct Request {
    std::string method{};  ///< "GET", "POST", "PUT", "DELETE"
    std::string url{};
    std::vector<std::pair<std::string, std::string>> headers{};  ///< sent in this order
    const std::string* body = nullptr;                        ///< sent with its length when set
    BodyUse use = BodyUse::Read;
    /// Receives the body in pieces; returning an Error stops the transfer and
    /// makes send fail with SendFailure::Body and that error.
    std::function<Status(std::string_view)> sink{};
    /// Told once, before the first piece, how many body bytes the server
    /// announced (-1: it named no length), so the sink can make room at once.
    std::function<void(long long)> expect{};
    /// The body bytes this request accepts (0: no limit, for answers streamed
    /// to disk). A longer body, announced or received, ends the transfer
    /// with SendFailure::Body.
    long long max_body = kMaxAnswerBytes;
    /// When set, a 3xx answer's body is discarded like a refused one, so the
    /// caller can report the redirection instead of taking its body.
    bool redirect_is_failure = false;
};

struct Answer {
    long status = 0;
    long long content_length = -1;  ///< -1 when the server named none
    long long received = 0;         ///< body bytes handed to the sink
    std::string location{};         ///< a redirection's target, as the server named it
};

/// An HTTP client for one request: a libcurl easy handle set up for plain HTTP
/// or for mutual TLS with the certificate and CA bytes held in memory.
class HttpClient {
public:
    /// Sends one request. The final status (interim 1xx answers are skipped)
    /// is returned even when it is 400 or more; the body is then left unread.
    std::expected<Answer, SendError> send(const Request& request) const;

    /// Bounds connecting and the whole request (0: no limit) and names the
    /// stream that gets one trace line per request (null: none).
    void setLimits(long timeoutMs, std::ostream* trace) {
        timeout_ms_ = timeoutMs;
        trace_ = trace;
    }
    /// A request under way ends, as failed, soon after a stop is requested.
    void setStop(std::stop_token stop) { stop_ = std::move(stop); }

private:
    friend Result<HttpClient> getClient(const std::string& pemPath, const std::string& caCertPath);
    long timeout_ms_ = 0;
    std::ostream* trace_ = nullptr;
    std::stop_token stop_;
    struct Tls {
        std::shared_ptr<const ClientIdentity> identity;
        std::string ca_pem;
    };
    std::shared_ptr<const Tls> tls_;  // null: plain HTTP
};

/// Builds the client for one request. An empty pemPath gives a plain client and
/// reads no file. Otherwise the client file and then the CA file are read (a
/// failure names the path), and the client file's key pair is checked.
Result<HttpClient> getClient(const std::string& pemPath, const std::string& caCertPath);

/// What is wrong with a base URL whose authority is more than a host (a
/// name, an IPv4 address or a bracketed IPv6 address) with an optional
/// port: user information, a path, a query or a fragment would change where
/// and what is asked. Nothing when it is only that, or when it does not
/// parse at all (creating the request reports that).
std::optional<std::string> baseUrlProblem(const std::string& baseURL);

/// getClient for a server record, with its opt-in time limit and trace. A
/// base URL with a problem fails with "failed to create request: " and it,
/// before any file is read or connection made.
Result<HttpClient> getClient(const Server& server);

/// Sends a request whose answer counts by its status alone: the body is never
/// read, a creation failure gets the usual prefix, 400 or more is an error,
/// and so is a 3xx (the change was not made where it was asked; no request
/// follows redirections), named with its status and Location.
Status sendUnread(const Server& server, Request req);

/// Escapes `s` as one URL path segment: every byte outside the unreserved set
/// (A-Z a-z 0-9 - . _ ~) becomes %XX, and so does each dot of a segment that
/// is exactly "." or "..", which a path normaliser would otherwise remove.
std::string escapePathSegment(std::string_view s);

/// Escapes `s` as one query value, the same way as a path segment.
std::string escapeQueryValue(std::string_view s);

/// "received error status code: %d"
Error statusError(long status);

/// True for a 3xx answer, which no request follows.
bool isRedirect(long status);

/// The error for a request that must not be redirected: names the status and
/// the Location the server gave.
Error redirectError(const Answer& answer);

/// The error a caller reports for a send failure: a creation failure gets the
/// "failed to create request: " prefix, the others are passed on unchanged.
Error prefixedSendError(SendError e);

}  // namespace quarl

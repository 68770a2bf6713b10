#pragma once
// Injected misbehaviour: requests with a given method and raw path get a
// prepared answer, a delay, a body cut short or a dropped connection.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Fault {
    std::string method = "*";  ///< "*" matches every method
    std::string path;          ///< raw path; a final "*" matches any path with that prefix
    std::optional<int> status;
    std::vector<int> statuses;  ///< one per request; the last repeats
    std::string body;
    bool hasBody = false;
    std::string contentType = "application/json";
    std::int64_t delayMs = 0;
    std::int64_t cutAfter = -1;  ///< body bytes sent before the connection is closed; -1: all
    bool close = false;          ///< drop the connection without answering
    bool reset = false;          ///< with cutAfter: reset the connection (RST) instead of closing it
    std::int64_t stallAfter = -1;  ///< body bytes sent before the body stops flowing until the client leaves
    std::int64_t chunkDelayMs = 0;  ///< pause before each body piece after the first (pieces of 64 KiB); 0: none

    /// Whether the fault answers in place of the head node (otherwise it only
    /// delays, cuts or drops the real answer).
    bool answers() const { return status || !statuses.empty() || hasBody; }
};

/// What to do with one request.
struct FaultAction {
    std::optional<int> status;  ///< set when the fault answers
    std::string body, contentType;
    std::int64_t delayMs = 0, cutAfter = -1;
    bool close = false, reset = false;
    std::int64_t stallAfter = -1;
    std::int64_t chunkDelayMs = 0;
};

/// Reads {"method","path","status","body","body_hex","content_type","delay_ms","cut_after","statuses",
/// "close","reset","stall_after","chunk_delay_ms"}. "body_hex" gives the body as hexadecimal digits, for bytes that JSON text cannot carry.
std::expected<Fault, std::string> parseFault(std::string_view json);

class Faults {
public:
    /// Adds a fault, replacing an earlier one for the same method and path.
    void add(Fault f);
    void clear();
    /// The action for a request, consuming one entry of a status sequence.
    std::optional<FaultAction> take(std::string_view method, std::string_view path);

private:
    std::mutex mu_;
    std::vector<Fault> faults_;  ///< later entries win
};

}  // namespace sim

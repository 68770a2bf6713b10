#pragma once
// The download progress line: received bytes, total, rate and percent, drawn
// on a terminal's standard error and cleared when the transfer ends.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "cmd/process.h"

namespace vesk::cmd {

/// "512 B", "12.3 KiB", "1.0 GiB": binary units, one decimal above bytes.
std::string humanBytes(std::uint64_t bytes);

/// The line's text, e.g. "  12.3 MiB / 1.0 GiB  45.6 MiB/s  1%"; without a
/// known total only the received bytes and the rate: "  12.3 MiB  45.6 MiB/s".
std::string progressText(std::uint64_t received, std::optional<std::uint64_t> total, double bytesPerSecond);

/// Whether the standard error of `process` is a terminal that can take the
/// line (TERM is not "dumb").
bool stderrTakesProgress(const Process& process);

/// Draws progressText on a terminal's stream, at most ten times a second,
/// and clears the line when destroyed. The rate is the average since
/// construction. A drawing that fails leaves the stream's state as it was.
class ProgressLine {
public:
    explicit ProgressLine(std::ostream& out);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(std::uint64_t received, std::optional<std::uint64_t> total);

private:
    void put(const std::string& bytes);

    std::ostream& out_;
    std::chrono::steady_clock::time_point start_;
    std::optional<std::chrono::steady_clock::time_point> lastDraw_;
};

}  // namespace vesk::cmd

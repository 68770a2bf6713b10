#pragma once
// The download progress line: received bytes, total, rate and percent, drawn
// on a terminal's standard error and cleared when the transfer ends.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vesk::cmd {

/// "512 B", "12.3 KiB", "1.0 GiB": binary units, one decimal above bytes.
std::string humanBytes(std::uint64_t bytes);

/// The line's text, e.g. "  12.3 MiB / 1.0 GiB  45.6 MiB/s  1%"; without a
/// known total only the received bytes and the rate: "  12.3 MiB  45.6 MiB/s".
std::string progressText(std::uint64_t received, std::optional<std::uint64_t> total, double bytesPerSecond);

/// Whether standard error is a terminal that can take the line (TERM is not "dumb").
bool stderrTakesProgress();

/// Draws progressText on a terminal's descriptor, at most ten times a second,
/// and clears the line when destroyed. The rate is the average since construction.
class ProgressLine {
public:
    explicit ProgressLine(int fd);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(std::uint64_t received, std::optional<std::uint64_t> total);

private:
    void put(const std::string& bytes) const;

    int fd_;
    std::chrono::steady_clock::time_point start_;
    std::optional<std::chrono::steady_clock::time_point> lastDraw_;
};

}  // namespace vesk::cmd

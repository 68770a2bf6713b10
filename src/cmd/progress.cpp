#include "cmd/progress.h"

#include <fmt/format.h>

#include <cmath>
#include <ostream>
#include <string_view>

namespace vesk::cmd {
namespace {

constexpr std::chrono::milliseconds kRedrawPause{100};
// Back to the line's start and erase it, before every drawing and at the end.
constexpr std::string_view kClearLine = "\r\x1b[K";

}  // namespace

std::string humanBytes(std::uint64_t bytes) {
    static constexpr const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return fmt::format("{} B", bytes);
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Moves up while the value would print as 1024.0 or more in this unit.
    while (unit + 1 < std::size(units) && std::round(value * 10) >= 1024 * 10) {
        value /= 1024;
        ++unit;
    }
    return fmt::format("{:.1f} {}", value, units[unit]);
}

std::string progressText(std::uint64_t received, std::optional<std::uint64_t> total, double bytesPerSecond) {
    const auto rate = bytesPerSecond > 0 && std::isfinite(bytesPerSecond)
                          ? humanBytes(static_cast<std::uint64_t>(bytesPerSecond))
                          : humanBytes(0);
    if (!total) return fmt::format("  {}  {}/s", humanBytes(received), rate);
    std::uint64_t percent = 100;
    if (received < *total) percent = static_cast<std::uint64_t>(static_cast<long double>(received) * 100 / *total);
    return fmt::format("  {} / {}  {}/s  {}%", humanBytes(received), humanBytes(*total), rate, percent);
}

bool stderrTakesProgress(const Process& process) {
    return process.errIsTerminal && process.env("TERM") != "dumb";
}

ProgressLine::ProgressLine(std::ostream& out) : out_(out), start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() {
    if (lastDraw_) put(std::string(kClearLine));
}

void ProgressLine::update(std::uint64_t received, std::optional<std::uint64_t> total) {
    const auto now = std::chrono::steady_clock::now();
    if (lastDraw_ && now - *lastDraw_ < kRedrawPause) return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(received) / seconds : 0;
    put(std::string(kClearLine) + progressText(received, total, rate));
}

void ProgressLine::put(const std::string& bytes) {
    // A line that cannot be drawn is not worth failing over: the stream's
    // later messages still go out.
    const auto state = out_.rdstate();
    out_ << bytes << std::flush;
    out_.clear(state);
}

}  // namespace vesk::cmd

#include "tarball.h"

#include <algorithm>

namespace sim {
namespace {

class PatternBody : public Body {
public:
    PatternBody(const std::string& line, std::uint64_t size) : period_(line.size()), size_(size) {
        // Whole periods covering 1 MiB, plus one more so that any offset can be
        // served as one contiguous run.
        std::size_t periods = (1024 * 1024) / period_ + 2;
        block_.reserve(periods * period_);
        for (std::size_t i = 0; i < periods; ++i) block_ += line;
    }
    std::uint64_t size() const override { return size_; }
    std::string_view chunk(std::uint64_t offset, std::size_t max) const override {
        std::size_t start = offset % period_;
        std::uint64_t left = size_ - offset;
        std::size_t n = std::min<std::uint64_t>({max, left, block_.size() - start});
        return std::string_view(block_).substr(start, n);
    }

private:
    std::string block_;
    std::size_t period_;
    std::uint64_t size_;
};

}  // namespace

std::shared_ptr<const Body> tarballBody(const std::string& kind, std::uint64_t size) {
    return std::make_shared<PatternBody>(kind + " tarball from vesk-sim\n", size);
}

}  // namespace sim

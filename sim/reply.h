#pragma once
// An answer as the simulator builds it, before faults shape how it is sent.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sim {

/// A response body that can be sent piece by piece without being held whole.
class Body {
public:
    virtual ~Body() = default;
    virtual std::uint64_t size() const = 0;
    /// Up to `max` bytes starting at `offset` (at least one while offset < size()).
    virtual std::string_view chunk(std::uint64_t offset, std::size_t max) const = 0;
};

/// A body held in memory, possibly shared with a cache of pre-rendered lists.
class TextBody : public Body {
public:
    explicit TextBody(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
    std::uint64_t size() const override { return text_->size(); }
    std::string_view chunk(std::uint64_t offset, std::size_t max) const override {
        return std::string_view(*text_).substr(offset, max);
    }

private:
    std::shared_ptr<const std::string> text_;
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::shared_ptr<const Body> body;

    static Reply text(int status, std::string body, std::string contentType = "application/json") {
        return shared(status, std::make_shared<const std::string>(std::move(body)), std::move(contentType));
    }
    static Reply shared(int status, std::shared_ptr<const std::string> body,
                        std::string contentType = "application/json") {
        return Reply{status, std::move(contentType), std::make_shared<TextBody>(std::move(body))};
    }
    static Reply error(int status, std::string_view message);
    static Reply ok() { return text(200, "{\"ok\":true}"); }
};

}  // namespace sim

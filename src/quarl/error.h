#pragma once
// Errors are values: every library call returns a Result or a Status and the
// command layer decides what to print and how to exit.

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace quarl {

/// An error message, optionally wrapping the error that caused it. `text()`
/// is what users see; `cause()` keeps the wrapped error reachable.
class Error {
public:
    Error() = default;
    explicit Error(std::string text) : text_(std::move(text)) {}

    /// An error whose text is `prefix` followed by the cause's text and which
    /// keeps the cause attached.
    static Error wrap(std::string prefix, Error cause) {
        Error e(prefix + cause.text());
        e.cause_ = std::make_shared<Error>(std::move(cause));
        return e;
    }

    const std::string& text() const { return text_; }
    const Error* cause() const { return cause_.get(); }

private:
    std::string text_;
    std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

}  // namespace quarl

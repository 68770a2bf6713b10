#pragma once
// A jq expression run on a record's JSON rendering through libjq. Results
// print as jq's -r prints them: a string raw on a line of its own, any other
// value as JSON indented by two spaces.

#include <memory>
#include <string>
#include <string_view>

#include "quarl/codec.h"
#include "quarl/error.h"

namespace vesk::cmd {

class JqFilter {
public:
    /// Compiles `expression`. A failure's text is jq's own messages, one a line.
    static quarl::Result<JqFilter> compile(std::string_view expression);

    JqFilter(JqFilter&&) noexcept;
    JqFilter& operator=(JqFilter&&) noexcept;
    ~JqFilter();

    /// Runs the expression on `value`'s JSON rendering and appends every
    /// result to `out`, also those before a run-time error, whose text
    /// ("jq: error: ...") is the failure. With `visible`, control characters
    /// in raw strings are shown as escapes (standard output is a terminal).
    template <class T>
    quarl::Status run(const T& value, std::string& out, bool visible = false) {
        return run(quarl::codec::topType<T>(), &value, out, visible);
    }
    quarl::Status run(quarl::schema::Type type, const void* value, std::string& out, bool visible);

private:
    struct State;
    explicit JqFilter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vesk::cmd

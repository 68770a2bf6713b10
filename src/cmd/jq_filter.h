#pragma once
// A jq expression run on a record's JSON rendering through libjq. Results
// print as jq's -r prints them: a string raw on a line of its own, any other
// value as JSON indented by two spaces.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "quarl/codec.h"
#include "quarl/error.h"

namespace vesk::cmd {

/// How a run of a filter ended.
struct JqEnd {
    int status = 0;         ///< the exit status: 0 when every result was written
    std::string message{};  ///< for standard error, line end included; may be empty
};

class JqFilter {
public:
    /// Compiles `expression` with jq's module search path (~/.jq, then
    /// $ORIGIN/../lib/jq and $ORIGIN/../lib beside this program). A failure's
    /// text is jq's own messages, one a line, control characters escaped.
    static quarl::Result<JqFilter> compile(std::string_view expression);

    JqFilter(JqFilter&&) noexcept;
    JqFilter& operator=(JqFilter&&) noexcept;
    ~JqFilter();

    /// Runs the expression on `value`'s JSON rendering and writes each
    /// result to `out` as it is produced; the run stops when `out` fails (a
    /// closed pipe). A run-time error ends it with status 1 and jq's text
    /// ("jq: error: ...") after the results before it; halt and halt_error
    /// end it with their status and message as jq does. With `visible`,
    /// control characters in raw strings are shown as escapes (standard
    /// output is a terminal). Messages always show them as escapes.
    template <class T>
    JqEnd run(const T& value, std::ostream& out, bool visible = false) {
        return run(quarl::codec::topType<T>(), &value, out, visible);
    }
    JqEnd run(quarl::schema::Type type, const void* value, std::ostream& out, bool visible);

private:
    struct State;
    explicit JqFilter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vesk::cmd

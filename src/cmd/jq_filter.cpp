#include "cmd/jq_filter.h"

extern "C" {
#include <jq.h>
#include <jv.h>
}

#include <fmt/format.h>

#include <unistd.h>

#include <deque>
#include <optional>
#include <vector>

#include "quarl/codec_time.h"
#include "visible/visible_text.h"

namespace vesk::cmd {

namespace schema = quarl::schema;

// The jq state and the messages its error callback has gathered; held on the
// heap so the callback's pointer stays valid when the filter moves.
struct JqFilter::State {
    jq_state* jq = jq_init();
    std::string messages;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (jq) jq_teardown(&jq);
    }
};

namespace {

// One jv owned by the holder: every jv call takes its arguments, so a value
// is handed on with take() or shared with copy().
class Jv {
public:
    explicit Jv(jv v) : v_(v) {}
    Jv(const Jv&) = delete;
    Jv& operator=(const Jv&) = delete;
    ~Jv() {
        if (owned_) jv_free(v_);
    }
    jv take() {
        owned_ = false;
        return v_;
    }
    /// Holds `v` in place of a value that was taken.
    void put(jv v) {
        if (owned_) jv_free(v_);
        v_ = v;
        owned_ = true;
    }
    jv copy() const { return jv_copy(v_); }
    jv_kind kind() const { return jv_get_kind(v_); }
    jv peek() const { return v_; }

private:
    jv v_;
    bool owned_ = true;
};

void onError(void* data, jv message) {
    Jv msg(message);
    auto* messages = static_cast<std::string*>(data);
    if (msg.kind() == JV_KIND_STRING) {
        *messages += jv_string_value(msg.peek());
    } else {
        Jv text(jv_dump_string(msg.copy(), 0));
        *messages += "jq: error (not a string): ";
        *messages += jv_string_value(text.peek());
    }
    *messages += '\n';
}

jv textValue(const std::string& s) { return jv_string_sized(s.data(), static_cast<int>(s.size())); }

// Builds the value that the JSON writer would write, with the same keys,
// order and omission rules, without going through text. The keys are made
// once and shared.
class Builder {
public:
    ~Builder() {
        for (auto& [record, keys] : keys_)
            for (jv k : keys) jv_free(k);
    }

    quarl::Result<jv> value(schema::Type type, const void* v) {
        switch (type.kind) {
            case schema::Kind::Text: return textValue(*static_cast<const std::string*>(v));
            case schema::Kind::Integer: return jv_number(static_cast<double>(*static_cast<const std::int64_t*>(v)));
            case schema::Kind::Boolean: return jv_bool(*static_cast<const bool*>(v));
            case schema::Kind::Duration:
                return jv_number(static_cast<double>(static_cast<const quarl::Duration*>(v)->ns));
            case schema::Kind::Time: {
                std::string text;
                if (auto st = quarl::appendRfc3339(text, *static_cast<const quarl::Time*>(v)); !st)
                    return std::unexpected(st.error());
                return textValue(text);
            }
            case schema::Kind::TextList: {
                const auto& list = *static_cast<const quarl::List<std::string>*>(v);
                if (!list) return jv_null();
                jv array = jv_array_sized(static_cast<int>(list->size()));
                for (const auto& s : *list) array = jv_array_append(array, textValue(s));
                return array;
            }
            case schema::Kind::RecordList: {
                const schema::ListOps& ops = *type.list;
                if (!ops.isSet(v)) return jv_null();
                const std::size_t n = ops.size(v);
                Jv array(jv_array_sized(static_cast<int>(n)));
                for (std::size_t i = 0; i < n; ++i) {
                    auto element = record(*ops.element, ops.at(v, i));
                    if (!element) return element;
                    array.put(jv_array_append(array.take(), *element));
                }
                return array.take();
            }
            case schema::Kind::Record: return record(*type.record, v);
        }
        return jv_null();
    }

private:
    const std::vector<jv>& keysOf(const schema::Record& r) {
        for (auto& [record, keys] : keys_)
            if (record == &r) return keys;
        std::vector<jv> keys;
        for (const auto& f : r.fields) keys.push_back(jv_string_sized(f.key.data(), static_cast<int>(f.key.size())));
        return keys_.emplace_back(&r, std::move(keys)).second;
    }

    quarl::Result<jv> record(const schema::Record& r, const void* v) {
        const std::vector<jv>& keys = keysOf(r);
        Jv object(jv_object());
        for (std::size_t i = 0; i < r.fields.size(); ++i) {
            const schema::Field& f = r.fields[i];
            const void* m = f.at(v);
            if (schema::omittedFromJson(f, m)) continue;
            auto member = value(f.type, m);
            if (!member) return member;
            object.put(jv_object_set(object.take(), jv_copy(keys[i]), *member));
        }
        return object.take();
    }

    std::deque<std::pair<const schema::Record*, std::vector<jv>>> keys_;  // a deque keeps them in place
};

void writeResult(Jv& result, std::ostream& out, bool visible) {
    std::string_view text;
    std::optional<Jv> dumped;
    if (result.kind() == JV_KIND_STRING) {
        text = std::string_view(jv_string_value(result.peek()),
                                static_cast<std::size_t>(jv_string_length_bytes(result.copy())));
    } else {
        dumped.emplace(jv_dump_string(result.copy(), JV_PRINT_INDENT_FLAGS(2)));
        text = jv_string_value(dumped->peek());
    }
    if (visible && visible::needsVisibleEscapes(text)) out << visible::visibleText(text, true) << '\n';
    else out << text << '\n';
}

// jq's messages quote the data they failed on, which may come from the
// server: each line is shown with visible escapes, the line ends kept.
std::string shownMessage(std::string_view text) {
    std::string shown;
    for (std::size_t start = 0;;) {
        const auto end = text.find('\n', start);
        shown += visible::visibleText(text.substr(start, end - start), true);
        if (end == std::string_view::npos) return shown;
        shown += '\n';
        start = end + 1;
    }
}

// The directory of this program, where jq's "$ORIGIN" points.
std::string programDirectory() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return ".";
    path.resize(static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// The attributes libjq's module loader reads; without them `include` and
// `import` end in an assertion inside libjq.
void setModulePath(jq_state* jq) {
    const std::string origin = programDirectory();
    jq_set_attr(jq, jv_string("JQ_ORIGIN"), jv_string_sized(origin.data(), static_cast<int>(origin.size())));
    jv path = jv_array();
    for (const char* dir : {"~/.jq", "$ORIGIN/../lib/jq", "$ORIGIN/../lib"}) path = jv_array_append(path, jv_string(dir));
    jq_set_attr(jq, jv_string("JQ_LIBRARY_PATH"), path);
}

// What halt and halt_error leave: jq's exit status (0 for halt, a number
// given, else 5) and message (a string as it is, null nothing, else JSON).
JqEnd haltEnd(jq_state* jq) {
    JqEnd end;
    Jv code(jq_get_exit_code(jq));
    if (code.kind() == JV_KIND_NUMBER) end.status = static_cast<int>(jv_number_value(code.peek()));
    else if (jv_is_valid(code.peek())) end.status = 5;
    Jv message(jq_get_error_message(jq));
    if (message.kind() == JV_KIND_STRING) {
        end.message = shownMessage(std::string_view(
            jv_string_value(message.peek()), static_cast<std::size_t>(jv_string_length_bytes(message.copy()))));
    } else if (jv_is_valid(message.peek()) && message.kind() != JV_KIND_NULL) {
        Jv dumped(jv_dump_string(message.copy(), 0));
        end.message = shownMessage(jv_string_value(dumped.peek())) + "\n";
    }
    return end;
}

}  // namespace

JqFilter::JqFilter(std::unique_ptr<State> state) : state_(std::move(state)) {}
JqFilter::JqFilter(JqFilter&&) noexcept = default;
JqFilter& JqFilter::operator=(JqFilter&&) noexcept = default;
JqFilter::~JqFilter() = default;

quarl::Result<JqFilter> JqFilter::compile(std::string_view expression) {
    auto state = std::make_unique<State>();
    if (!state->jq) return quarl::fail("jq: error: cannot set up the jq interpreter");
    if (expression.find('\0') != std::string_view::npos) return quarl::fail("jq: error: the expression holds a NUL byte");
    jq_set_error_cb(state->jq, onError, &state->messages);
    setModulePath(state->jq);
    const std::string text(expression);
    if (!jq_compile(state->jq, text.c_str())) {
        std::string messages = shownMessage(state->messages);
        if (!messages.empty() && messages.back() == '\n') messages.pop_back();
        if (messages.empty()) messages = "jq: error: the expression does not compile";
        return quarl::fail(std::move(messages));
    }
    return JqFilter(std::move(state));
}

JqEnd JqFilter::run(quarl::schema::Type type, const void* value, std::ostream& out, bool visible) {
    auto input = Builder().value(type, value);
    if (!input) return {1, shownMessage(input.error().text()) + "\n"};
    jq_start(state_->jq, *input, 0);
    for (;;) {
        Jv result(jq_next(state_->jq));
        if (jv_is_valid(result.peek())) {
            writeResult(result, out, visible);
            if (!out) return {1, ""};  // nobody reads on: the caller reports the lost output
            continue;
        }
        if (!jv_invalid_has_msg(result.copy())) break;  // the end of the results, or a halt
        Jv msg(jv_invalid_get_msg(result.copy()));
        if (msg.kind() == JV_KIND_STRING)
            return {1, "jq: error: " + shownMessage(jv_string_value(msg.peek())) + "\n"};
        Jv dumped(jv_dump_string(msg.copy(), 0));
        return {1, "jq: error (not a string): " + shownMessage(jv_string_value(dumped.peek())) + "\n"};
    }
    if (jq_halted(state_->jq)) return haltEnd(state_->jq);
    return {};
}

}  // namespace vesk::cmd

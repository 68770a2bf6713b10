#include "cmd/jq_filter.h"

extern "C" {
#include <jq.h>
#include <jv.h>
}

#include <fmt/format.h>

#include <deque>
#include <vector>

#include "quarl/codec_time.h"
#include "quarl/visible_text.h"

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
    // Lists, texts, integers, booleans and durations are left out when
    // empty; records and times never are.
    static bool omitted(const schema::Field& f, const void* v) {
        if (f.omit != schema::Omit::IfEmpty) return false;
        if (f.type.kind == schema::Kind::Record || f.type.kind == schema::Kind::Time) return false;
        return schema::isEmpty(f.type, v);
    }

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
            if (omitted(f, m)) continue;
            auto member = value(f.type, m);
            if (!member) return member;
            object.put(jv_object_set(object.take(), jv_copy(keys[i]), *member));
        }
        return object.take();
    }

    std::deque<std::pair<const schema::Record*, std::vector<jv>>> keys_;  // a deque keeps them in place
};

void appendResult(Jv& result, std::string& out, bool visible) {
    if (result.kind() == JV_KIND_STRING) {
        std::string_view text(jv_string_value(result.peek()), static_cast<std::size_t>(jv_string_length_bytes(result.copy())));
        if (visible && quarl::needsVisibleEscapes(text)) out += quarl::visibleText(text, true);
        else out += text;
    } else {
        Jv dumped(jv_dump_string(result.copy(), JV_PRINT_INDENT_FLAGS(2)));
        out += jv_string_value(dumped.peek());
    }
    out += '\n';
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
    const std::string text(expression);
    if (!jq_compile(state->jq, text.c_str())) {
        std::string messages = std::move(state->messages);
        if (!messages.empty() && messages.back() == '\n') messages.pop_back();
        if (messages.empty()) messages = "jq: error: the expression does not compile";
        return quarl::fail(std::move(messages));
    }
    return JqFilter(std::move(state));
}

quarl::Status JqFilter::run(quarl::schema::Type type, const void* value, std::string& out, bool visible) {
    auto input = Builder().value(type, value);
    if (!input) return std::unexpected(input.error());
    jq_start(state_->jq, *input, 0);
    for (;;) {
        Jv result(jq_next(state_->jq));
        if (jv_is_valid(result.peek())) {
            appendResult(result, out, visible);
            continue;
        }
        if (!jv_invalid_has_msg(result.copy())) break;  // the end of the results
        Jv msg(jv_invalid_get_msg(result.copy()));
        if (msg.kind() == JV_KIND_STRING) return quarl::fail(fmt::format("jq: error: {}", jv_string_value(msg.peek())));
        Jv dumped(jv_dump_string(msg.copy(), 0));
        return quarl::fail(fmt::format("jq: error (not a string): {}", jv_string_value(dumped.peek())));
    }
    if (jq_halted(state_->jq)) {
        // halt_error: its message goes where jq would print it.
        Jv message(jq_get_error_message(state_->jq));
        Jv code(jq_get_exit_code(state_->jq));
        if (message.kind() == JV_KIND_STRING) return quarl::fail(jv_string_value(message.peek()));
        if (code.kind() == JV_KIND_NUMBER && jv_number_value(code.peek()) != 0)
            return quarl::fail(fmt::format("jq: halted with status {}", jv_number_value(code.peek())));
    }
    return {};
}

}  // namespace vesk::cmd

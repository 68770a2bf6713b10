// Long lists of records decoded a run of elements at a time (RunDecoder).

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "quarl/codec.h"
#include "quarl/codec_text.h"
#include "quarl/json_decode.h"
#include "quarl/json_scan.h"
#include "quarl/large_blocks.h"

namespace quarl::codec {
namespace {

using schema::Kind;

/// An answer that opens with {"Key": [, Key naming a list of records in the
/// top record: the field, and the length of the opening up to the first element.
struct ListOpening {
    const schema::Field* field = nullptr;
    std::size_t length = 0;
};

ListOpening listOpening(const schema::Record& r, std::string_view t) {
    std::size_t i = 0;
    auto space = [&] {
        while (i < t.size() && isJsonSpace(t[i])) ++i;
    };
    auto take = [&](char c) {
        space();
        if (i == t.size() || t[i] != c) return false;
        ++i;
        return true;
    };
    if (!take('{') || !take('"')) return {};
    const std::size_t keyStart = i;
    while (i < t.size() && t[i] != '"' && t[i] != '\\') ++i;
    if (i == t.size() || t[i] != '"') return {};
    const std::string_view key = t.substr(keyStart, i - keyStart);
    ++i;
    if (!take(':') || !take('[')) return {};
    space();
    if (i == t.size() || t[i] != '{') return {};  // runs are cut between objects
    // The decoder takes the first field that spells the key exactly.
    for (const schema::Field& f : r.fields)
        if (f.key == key) return f.type.kind == Kind::RecordList ? ListOpening{&f, i} : ListOpening{};
    return {};
}

/// Where a run of elements may end, at or after `from`: just after a '}'
/// that only white space and a comma part from the '{' of the next element.
struct Cut {
    std::size_t end = std::string_view::npos;
    std::size_t next = 0;  ///< the next element's '{'
};

Cut nextCut(std::string_view t, std::size_t from) {
    while (from < t.size()) {
        const void* brace = std::memchr(t.data() + from, '}', t.size() - from);
        if (brace == nullptr) break;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(brace) - t.data()) + 1;
        std::size_t i = end;
        while (i < t.size() && isJsonSpace(t[i])) ++i;
        if (i < t.size() && t[i] == ',') {
            ++i;
            while (i < t.size() && isJsonSpace(t[i])) ++i;
            if (i < t.size() && t[i] == '{') return {end, i};
        }
        from = end;
    }
    return {};
}

}  // namespace

// A long list is decoded a run of elements at a time, each run between the
// answer's own opening and the closing brackets, so that neither the parser's
// index nor the answer (the caller drops what feed is done with) is ever
// whole beside the records, and runs can be decoded while the rest is still
// arriving. A run that fails to decode is no verdict: the answer from that
// run on is decoded after the same opening, as the whole answer would be
// decoded from there, and so is the last run with whatever follows the list.
// The runs before it decoded, so they hold no fault that the whole-answer
// decode would have met first: every error is the one readJson gives, placed
// in the whole answer.
struct RunDecoder::State {
    enum class Stage {
        Waiting,  ///< too little has arrived to know
        Running,  ///< decoding runs as they arrive
        Rest,     ///< a run failed: the rest is decoded at the end
        Whole,    ///< no runs: the answer is decoded whole at the end
    };

    State(schema::Type t, void* o, RunSizes s) : type(t), out(o), sizes(s) {}

    schema::Type type;
    void* out;
    RunSizes sizes;
    Stage stage = Stage::Waiting;
    std::size_t expected = 0;  ///< the announced length, 0 when none
    bool large = false;        ///< the announced length reaches sizes.from
    const schema::ListOps* ops = nullptr;
    void* list = nullptr;
    std::string head;  ///< the opening, kept apart: the bytes it came from are dropped
    Continuation from;
    std::size_t pos = 0;  ///< where the next run starts
    bool first = true;    ///< no run has been decoded yet

    void begin(std::string_view bytes) {
        if (bytes.size() < sizes.run || (!large && bytes.size() < sizes.from)) return;
        const ListOpening opening = type.kind == Kind::Record ? listOpening(*type.record, bytes) : ListOpening{};
        if (opening.field == nullptr) {
            stage = Stage::Whole;
            return;
        }
        ops = opening.field->type.list;
        list = opening.field->at(out);
        head.assign(bytes.substr(0, opening.length));
        from = Continuation{.prefix = head.size(), .place = {}};
        moveOver(from.place, head);
        pos = head.size();
        stage = Stage::Running;
        large_blocks::manySmallBlocksAhead();
    }

    /// The opening written over the bytes just before `at`, which are done with.
    char* openAt(std::span<char> body, std::size_t at) const {
        std::memcpy(body.data() + at - head.size(), head.data(), head.size());
        return body.data() + at - head.size();
    }

    /// Decodes the run from `pos` to `cut` where it lies, with the closing
    /// brackets and the parser's padding written for a moment over the
    /// bytes after it. The run counts only if the list ran to the closing
    /// bracket added after it (one that closed early took in bytes from past
    /// the list), and, when the parser skipped a value, if the run's
    /// brackets balance when counted as the error path counts them: a
    /// skipped value may close an object early with a bracket of the wrong
    /// kind, so that the place after the run must be shown to stand where it
    /// stands after the opening.
    bool decodeRun(std::span<char> body, Cut cut) {
        constexpr std::string_view kClose = "]}";
        std::array<char, kClose.size() + simdjson::SIMDJSON_PADDING> saved{};
        const std::size_t kept = first ? 0 : ops->size(list);
        char* start = openAt(body, pos);
        char* after = body.data() + cut.end;
        std::memcpy(saved.data(), after, saved.size());
        std::memcpy(after, kClose.data(), kClose.size());
        std::memset(after + kClose.size(), 0, simdjson::SIMDJSON_PADDING);
        const std::string_view run(start, static_cast<std::size_t>(after - start) + kClose.size());
        DecodeNotes notes;
        const std::size_t readable = run.size() + simdjson::SIMDJSON_PADDING;
        const bool decoded = decode(type, run, readable, out, true, nullptr, !first, &notes).has_value() &&
                             notes.firstListEnd == run.data() + run.size() - 1 &&
                             (!notes.skipped || firstValueEnd(run) == run.size());
        std::memcpy(after, saved.data(), saved.size());
        if (!decoded && !first) ops->truncate(list, kept);
        return decoded;
    }

    /// Decodes the runs that lie whole in `body`, moving `pos` past them.
    void decodeRuns(std::span<char> body) {
        const std::string_view bytes(body.data(), body.size());
        if (stage == Stage::Waiting) begin(bytes);
        while (stage == Stage::Running) {
            const Cut cut = nextCut(bytes, pos + sizes.run);
            if (cut.end == std::string_view::npos) return;
            if (!decodeRun(body, cut)) {
                stage = Stage::Rest;
                return;
            }
            if (first) {
                // Room for the whole list, estimated from the first run with
                // a quarter to spare; pages never touched cost nothing. The
                // length is the announced one, or what has come so far.
                const std::size_t count = ops->size(list);
                const std::size_t perRun = cut.next - head.size();
                const std::size_t total = std::max(bytes.size(), expected);
                ops->reserve(list, count + count * (total - cut.next) / perRun * 5 / 4);
                first = false;
            }
            moveOver(from.place, bytes.substr(pos, cut.next - pos));
            pos = cut.next;
        }
    }

    /// decodeRuns, then the bytes done with: all before the next run but
    /// room for the opening, which is written there.
    std::size_t feed(std::span<char> body) {
        decodeRuns(body);
        if (first) return 0;
        const std::size_t done = pos - head.size();
        pos = head.size();
        return done;
    }

    Status finish(std::span<char> body, std::size_t readable) {
        decodeRuns(body);
        const std::string_view bytes(body.data(), body.size());
        if (stage == Stage::Waiting || stage == Stage::Whole || first)
            return readJson(type, bytes, out, false, readable);
        const std::size_t kept = ops->size(list);
        const char* start = openAt(body, pos);
        const std::string_view rest(start, static_cast<std::size_t>(body.data() + body.size() - start));
        return decodeFirst(type, rest, readable - static_cast<std::size_t>(start - body.data()), out, false, &from,
                           true, [&] { ops->truncate(list, kept); });
    }
};

RunDecoder::RunDecoder(schema::Type type, void* out, RunSizes sizes)
    : state_(std::make_unique<State>(type, out, sizes)) {}

RunDecoder::~RunDecoder() = default;

void RunDecoder::expect(long long length) {
    if (length < 0) return;
    state_->expected = static_cast<std::size_t>(length);
    state_->large = state_->expected >= state_->sizes.from;
    if (!state_->large && state_->stage == State::Stage::Waiting) state_->stage = State::Stage::Whole;
}

std::size_t RunDecoder::feed(std::span<char> bytes, std::size_t readable) {
    // Runs are decoded in place, with the parser reading its padding after
    // each; a buffer without that room is left for the end.
    if (readable < bytes.size() + simdjson::SIMDJSON_PADDING) return 0;
    return state_->feed(bytes);
}

Status RunDecoder::finish(std::span<char> bytes, std::size_t readable) {
    if (readable < bytes.size() + simdjson::SIMDJSON_PADDING)
        return readJson(state_->type, std::string_view(bytes.data(), bytes.size()), state_->out, false, readable);
    return state_->finish(bytes, readable);
}

}  // namespace quarl::codec

// The plain "%v" form: every field's value in table order, nothing left out,
// with control characters in texts shown as escapes.

#include <string>

#include "quarl/codec.h"
#include "quarl/codec_time.h"
#include "quarl/visible.h"

namespace quarl::codec {
namespace {

using schema::Kind;

// Appends one value to `out`, choosing the cast by `type.kind`; `v` must therefore point to
// exactly the C++ type that kind stands for. Records and record lists recurse through their
// tables, so nested values share the one output string.
void plain(std::string& out, schema::Type type, const void* v) {
    switch (type.kind) {
    case Kind::Text: appendVisible(out, *static_cast<const std::string*>(v)); return;
    case Kind::Integer: out += std::to_string(*static_cast<const std::int64_t*>(v)); return;
    case Kind::Boolean: out += *static_cast<const bool*>(v) ? "true" : "false"; return;
    case Kind::Time: out += plainTime(*static_cast<const Time*>(v)); return;
    case Kind::Duration: out += plainDuration(*static_cast<const Duration*>(v)); return;
    case Kind::Record: {
        out += '{';
        bool first = true;
        for (const schema::Field& f : type.record->fields) {
            // The separator depends on position, not content, so an empty text still holds its
            // place: "a", "", "b" gives "{a  b}" with two spaces.
            if (!first) out += ' ';
            first = false;
            plain(out, f.type, f.at(v));
        }
        out += '}';
        return;
    }
    case Kind::TextList: {
        const auto& list = *static_cast<const List<std::string>*>(v);
        out += '[';
        // Testing `list` first keeps an unset list from being dereferenced; it prints as "[]",
        // just like an empty one.
        for (std::size_t i = 0; list && i < list->size(); ++i) {
            if (i > 0) out += ' ';
            appendVisible(out, (*list)[i]);
        }
        out += ']';
        return;
    }
    case Kind::RecordList: {
        const schema::ListOps& ops = *type.list;
        out += '[';
        for (std::size_t i = 0; i < ops.size(v); ++i) {
            if (i > 0) out += ' ';
            // The list's table knows only its element record, so a record Type is built here for
            // the recursive call.
            plain(out, {Kind::Record, ops.element}, ops.at(v, i));
        }
        out += ']';
        return;
    }
    }
}

}  // namespace

std::string writePlain(schema::Type type, const void* value) {
    std::string out;
    plain(out, type, value);
    return out;
}

}  // namespace quarl::codec

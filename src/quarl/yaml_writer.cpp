// Block-style YAML with four spaces per level: a mapping's members sit four
// spaces right of its key, a list's "- " items four spaces right of theirs,
// and a record inside an item continues two columns after the dash.

#include <charconv>
#include <cstdint>

#include "quarl/codec.h"
#include "quarl/codec_time.h"
#include "quarl/json_writer.h"
#include "quarl/yaml_scalar.h"

namespace quarl::codec {
namespace {

using schema::Kind;

constexpr int kIndent = 4;

// Tells whether a record would produce at least one line. Callers write "{}" when it would not,
// because a key or dash with nothing after it reads back as null.
bool anyWritten(const schema::Record& r, const void* v) {
    for (const schema::Field& f : r.fields)
        if (!schema::omittedFromYaml(f, f.at(v))) return true;
    return false;
}

// These kinds fit on the key's own line. A kind added to the schema counts as a scalar here until
// listed, and would reach scalar(), whose default case appends nothing.
bool isScalar(Kind k) { return k != Kind::Record && k != Kind::TextList && k != Kind::RecordList; }

// Builds the text in `out_` by mutual recursion: members() writes keys, member() whatever follows
// the colon, and list() the items, each of which may be a record again. Whoever finishes a line
// also writes its newline. An error stops the walk and leaves `out_` incomplete.
class YamlWriter {
public:
    // The top-level value must be a record or a list, since anything other than a record goes to
    // list(), which needs `type.list` for all but text lists.
    Status document(schema::Type type, const void* v) {
        if (type.kind == Kind::Record) {
            if (!anyWritten(*type.record, v)) {
                out_ += "{}\n";
                return {};
            }
            return members(*type.record, v, 0, false);
        }
        return list(type, v, 0);
    }

    std::string take() { return std::move(out_); }

private:
    void indent(int column) { out_.append(static_cast<std::size_t>(column), ' '); }

    /// The fields of a record, each on its own line at `column`; with
    /// `inlineFirst` the first line has already been started by "- ".
    Status members(const schema::Record& r, const void* v, int column, bool inlineFirst) {
        bool first = true;
        for (const schema::Field& f : r.fields) {
            const void* m = f.at(v);
            if (schema::omittedFromYaml(f, m)) continue;
            if (!(first && inlineFirst)) indent(column);
            // Cleared only after a field is really written, so when the leading fields are omitted
            // the first one that remains still goes right behind the dash.
            first = false;
            // Keys follow the same quoting rules as values, so a key such as "on" is not read back
            // as a boolean.
            yaml::appendScalar(out_, f.key);
            out_ += ':';
            if (auto s = member(f, m, column); !s) return s;
        }
        return {};
    }

    Status member(const schema::Field& f, const void* m, int column) {
        if (isScalar(f.type.kind)) {
            out_ += ' ';
            if (auto s = scalar(f.type.kind, m); !s) {
                // Outer levels pass the error on unchanged, so the message names the innermost key
                // alone.
                return fail(Error(quoted(f.key) + ": " + s.error().text()));
            }
            out_ += '\n';
            return {};
        }
        if (f.type.kind == Kind::Record) {
            if (!anyWritten(*f.type.record, m)) {
                out_ += " {}\n";
                return {};
            }
            out_ += '\n';
            return members(*f.type.record, m, column + kIndent, false);
        }
        // Must come before list(), which writes its "[]" without indentation and would put it on a
        // line of its own.
        if (schema::isEmpty(f.type, m)) {
            out_ += " []\n";
            return {};
        }
        out_ += '\n';
        return list(f.type, m, column + kIndent);
    }

    /// A non-empty list's items at `column`; an empty one as "[]".
    Status list(schema::Type type, const void* v, int column) {
        if (type.kind == Kind::TextList) {
            const auto& texts = *static_cast<const List<std::string>*>(v);
            if (!texts || texts->empty()) out_ += "[]\n";
            else
                for (const std::string& t : *texts) {
                    indent(column);
                    out_ += "- ";
                    yaml::appendScalar(out_, t);
                    out_ += '\n';
                }
            return {};
        }
        const schema::ListOps& ops = *type.list;
        const std::size_t n = ops.size(v);
        if (n == 0) out_ += "[]\n";
        for (std::size_t i = 0; i < n; ++i) {
            const void* element = ops.at(v, i);
            indent(column);
            // Keeps the item, so that the list has the same length when read back.
            if (!anyWritten(*ops.element, element)) {
                out_ += "- {}\n";
                continue;
            }
            out_ += "- ";
            // Two columns make up for the "- ": with the dash at column 4, the first field follows
            // it directly and later ones are indented by 6.
            if (auto s = members(*ops.element, element, column + 2, true); !s) return s;
        }
        return {};
    }

    Status scalar(Kind kind, const void* v) {
        // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so to_chars
        // cannot run out of room. It adds no terminator; the returned pointer marks the end.
        char buf[24];
        switch (kind) {
        case Kind::Text: yaml::appendScalar(out_, *static_cast<const std::string*>(v)); break;
        case Kind::Boolean: out_ += *static_cast<const bool*>(v) ? "true" : "false"; break;
        case Kind::Integer: out_.append(buf, std::to_chars(buf, buf + sizeof buf, *static_cast<const std::int64_t*>(v)).ptr); break;
        case Kind::Duration: out_.append(buf, std::to_chars(buf, buf + sizeof buf, static_cast<const Duration*>(v)->ns).ptr); break;
        // Written without quotes to read back as a time, whereas needsQuotes has texts that look
        // like timestamps quoted.
        case Kind::Time: return appendRfc3339(out_, *static_cast<const Time*>(v));
        default: break;
        }
        return {};
    }

    std::string out_;
};

}  // namespace

Result<std::string> writeYaml(schema::Type type, const void* value) {
    YamlWriter w;
    if (auto s = w.document(type, value); !s) return fail(s.error());
    return w.take();
}

}  // namespace quarl::codec

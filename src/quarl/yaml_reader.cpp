// Decoding YAML into records with yaml-cpp. Keys match exactly; unknown keys
// are ignored; null leaves a field as it was. The text must be UTF-8 (yaml-cpp
// would put U+FFFD in place of bad bytes without a word), and its size and
// nesting are checked before yaml-cpp sees it, since yaml-cpp spends hundreds
// of bytes per byte of input on tokens and nodes. yaml-cpp shares an anchored node
// among its aliases, so a small document can stand for a huge tree: every
// node visited is counted and decoding stops past a limit that grows with
// the input's size.

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <fmt/format.h>

#include <cstdint>

#include "quarl/codec.h"
#include "quarl/codec_text.h"
#include "quarl/codec_time.h"
#include "quarl/json_writer.h"
#include "quarl/yaml_depth.h"
#include "quarl/yaml_scalar.h"

namespace quarl::codec {
namespace {

using schema::Kind;

/// How a scalar node is to be read: as written (quoted, or tagged as a
/// string) or resolved from its plain form.
enum class Style { Quoted, Plain };

Style styleOf(const YAML::Node& n) {
    const std::string& tag = n.Tag();
    if (tag == "!" || tag == "tag:yaml.org,2002:str") return Style::Quoted;
    return Style::Plain;
}

/// What a scalar reads as, for error texts.
std::string_view scalarKind(const YAML::Node& n) {
    if (styleOf(n) == Style::Quoted) return "a string";
    const std::string& s = n.Scalar();
    std::int64_t ignored = 0;
    if (yaml::plainBool(s)) return "a boolean";
    if (yaml::plainInt(s, ignored) != yaml::IntForm::NotInteger) return "an integer";
    if (yaml::isPlainFloat(s)) return "a float";
    if (looksLikeYamlTimestamp(s)) return "a timestamp";
    return "a string";
}

std::string_view nodeKind(const YAML::Node& n) {
    switch (n.Type()) {
    case YAML::NodeType::Map: return "a mapping";
    case YAML::NodeType::Sequence: return "a sequence";
    case YAML::NodeType::Scalar: return scalarKind(n);
    default: return "null";
    }
}

std::string_view expectedName(Kind k) {
    switch (k) {
    case Kind::Text: return "a string";
    case Kind::Integer: return "an integer";
    case Kind::Boolean: return "a boolean";
    case Kind::Time: return "a timestamp";
    case Kind::Duration: return "an integer number of nanoseconds";
    case Kind::Record: return "a mapping";
    case Kind::TextList:
    case Kind::RecordList: return "a sequence";
    }
    return "a value";
}

std::string where(const YAML::Mark& m) {
    if (m.is_null()) return "";
    return fmt::format("line {}, column {}: ", m.line + 1, m.column + 1);
}


class Decoder {
public:
    explicit Decoder(std::size_t budget) : budget_(budget) {}

    Status value(schema::Type type, const YAML::Node& n, void* out, std::string_view key) {
        if (budget_ == 0)
            return fail(Error(where(n.Mark()) + "the document expands to too many nodes (aliases nested too deeply)"));
        --budget_;
        if (n.IsNull()) return {};
        switch (type.kind) {
        case Kind::Text:
            if (!n.IsScalar()) return wrongKind(n, key, type.kind);
            *static_cast<std::string*>(out) = n.Scalar();
            return {};
        case Kind::Integer: return integer(n, *static_cast<std::int64_t*>(out), key, type.kind);
        case Kind::Duration: return integer(n, static_cast<Duration*>(out)->ns, key, type.kind);
        case Kind::Boolean: {
            auto b = n.IsScalar() && styleOf(n) == Style::Plain ? yaml::plainBool(n.Scalar()) : std::nullopt;
            if (!b) return wrongKind(n, key, type.kind);
            *static_cast<bool*>(out) = *b;
            return {};
        }
        case Kind::Time: {
            auto t = n.IsScalar() ? parseYamlTimestamp(n.Scalar()) : std::nullopt;
            if (!t && n.IsScalar() && looksLikeYamlTimestamp(n.Scalar()))
                return fail(Error(where(n.Mark()) + keyed(key) + n.Scalar() + " is not a valid date and time"));
            if (!t) return wrongKind(n, key, type.kind);
            *static_cast<Time*>(out) = *t;
            return {};
        }
        case Kind::Record: return record(*type.record, n, out, key);
        case Kind::TextList: return textList(n, *static_cast<List<std::string>*>(out), key);
        case Kind::RecordList: return recordList(*type.list, n, out, key);
        }
        return {};
    }

private:
    /// Mappings merged in with "<<" are read first, so that the mapping's
    /// own keys take precedence over them.
    Status record(const schema::Record& r, const YAML::Node& n, void* out, std::string_view key) {
        if (!n.IsMap()) return wrongKind(n, key, Kind::Record);
        for (auto it = n.begin(); it != n.end(); ++it) {
            const YAML::Node k = it->first;
            if (isMergeKey(k))
                if (auto s = merge(r, it->second, out, "<<"); !s) return s;
        }
        for (auto it = n.begin(); it != n.end(); ++it) {
            const YAML::Node k = it->first;
            const YAML::Node v = it->second;
            if (!k.IsScalar() || isMergeKey(k)) continue;
            const std::string& name = k.Scalar();
            for (const schema::Field& f : r.fields) {
                if (f.key != name) continue;
                if (auto s = value(f.type, v, f.at(out), name); !s) return s;
                break;
            }
        }
        return {};
    }

    static bool isMergeKey(const YAML::Node& k) {
        return k.IsScalar() && styleOf(k) == Style::Plain && k.Scalar() == "<<";
    }

    /// One mapping, or a list of them of which the earlier ones win.
    Status merge(const schema::Record& r, const YAML::Node& source, void* out, std::string_view key) {
        if (!source.IsSequence()) return value({Kind::Record, &r}, source, out, key);
        for (std::size_t i = source.size(); i-- > 0;)
            if (auto s = value({Kind::Record, &r}, source[i], out, key); !s) return s;
        return {};
    }

    Status textList(const YAML::Node& n, List<std::string>& out, std::string_view key) {
        if (!n.IsSequence()) return wrongKind(n, key, Kind::TextList);
        out.emplace();
        for (const YAML::Node& element : n)
            if (auto s = value({Kind::Text}, element, &out->emplace_back(), key); !s) return s;
        return {};
    }

    Status recordList(const schema::ListOps& ops, const YAML::Node& n, void* out, std::string_view key) {
        if (!n.IsSequence()) return wrongKind(n, key, Kind::RecordList);
        ops.clear(out);
        for (const YAML::Node& element : n)
            if (auto s = value({Kind::Record, ops.element}, element, ops.append(out), key); !s) return s;
        return {};
    }

    Status integer(const YAML::Node& n, std::int64_t& out, std::string_view key, Kind kind) {
        if (!n.IsScalar() || styleOf(n) != Style::Plain) return wrongKind(n, key, kind);
        switch (yaml::plainInt(n.Scalar(), out)) {
        case yaml::IntForm::Integer: return {};
        case yaml::IntForm::TooLarge:
            return fail(Error(where(n.Mark()) + keyed(key) +
                              fmt::format("{} does not fit in a 64-bit integer", n.Scalar())));
        case yaml::IntForm::NotInteger: break;
        }
        return wrongKind(n, key, kind);
    }

    static std::unexpected<Error> wrongKind(const YAML::Node& n, std::string_view key, Kind expected) {
        return fail(where(n.Mark()) + keyed(key) + fmt::format("expected {}, found {}", expectedName(expected), nodeKind(n)));
    }

    std::size_t budget_;
};

/// Input files are configuration objects of a few kilobytes; a megabyte of
/// YAML already costs yaml-cpp a few hundred megabytes and seconds to load.
constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
/// Far beyond any record's own nesting, far below what costs memory.
constexpr std::size_t kMaxDepth = 256;

/// Refuses what yaml-cpp would misread or could not load in bounded memory.
Status admit(std::string_view bytes) {
    if (bytes.size() > kMaxBytes)
        return fail(Error(fmt::format("the YAML input is {} bytes long, more than the {} bytes allowed", bytes.size(),
                                      kMaxBytes)));
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8Length(bytes, i);
        if (n == 0) return fail(Error(lineColumn(bytes, i) + ": invalid UTF-8"));
        i += n;
    }
    if (auto at = yaml::tooDeepAt(bytes, kMaxDepth))
        return fail(Error(lineColumn(bytes, *at) + fmt::format(": nesting deeper than {} levels", kMaxDepth)));
    return {};
}

}  // namespace

Status readYaml(schema::Type type, std::string_view bytes, void* out) {
    if (auto s = admit(bytes); !s) return s;
    try {
        const YAML::Node root = YAML::Load(std::string(bytes));
        // Without aliases every node takes at least a byte of text, so this
        // leaves ample room for ordinary anchors while a few kilobytes of
        // nested aliases cannot stand for millions of records.
        Decoder decoder(100000 + 20 * bytes.size());
        return decoder.value(type, root, out, "");
    } catch (const YAML::DeepRecursion& e) {
        return fail(Error(where(e.mark) + "nesting too deep"));
    } catch (const YAML::Exception& e) {
        return fail(Error(where(e.mark) + e.msg));
    }
}

}  // namespace quarl::codec

#pragma once
// The steps the resource commands share: print a record fetched from the head
// node, and turn an input file into a request body. Each caller passes its own
// failure texts, since their wording differs from group to group.

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cmd/output_options.h"
#include "quarl/codec.h"
#include "quarl/error.h"
#include "quarl/render.h"

namespace vesk::cmd {

/// Decodes `body` as one `Record` and prints it as `choice` asks: by default
/// its rendering (YAML with -y or -o yaml) as a line. On a decoding failure
/// prints `unmarshalFailure` filled with the decoder's text instead. Returns
/// the exit status.
template <class Record>
int printRecord(RunContext& ctx, std::string_view body, OutputChoice& choice, std::string_view unmarshalFailure) {
    Record record{};
    if (auto st = quarl::readJsonExact(body, record); !st) {
        fmt::print(ctx.out, fmt::runtime(unmarshalFailure), st.error().text());
        return 1;
    }
    return printChosen(ctx, record, choice, [&](bool yaml) { ctx.out << quarl::String(record, yaml) << "\n"; });
}

/// Reads the input file at `path` with `read` into `record` and writes it as
/// compact JSON. On a failure prints `readFailure` or `marshalFailure` filled
/// with the error's text and gives nothing.
template <class Record>
std::optional<std::string> fileBody(std::ostream& out, quarl::Status (*read)(const std::string&, Record&),
                                    const std::string& path, Record& record, std::string_view readFailure,
                                    std::string_view marshalFailure) {
    if (auto st = read(path, record); !st) {
        fmt::print(out, fmt::runtime(readFailure), st.error().text());
        return std::nullopt;
    }
    auto body = quarl::writeJson(record, quarl::JsonStyle::Compact);
    if (!body) {
        fmt::print(out, fmt::runtime(marshalFailure), body.error().text());
        return std::nullopt;
    }
    return *std::move(body);
}

}  // namespace vesk::cmd

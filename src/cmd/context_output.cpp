/*
 * Turns rows of named values into text in one of four formats. printRows picks the branch by
 * format: JSON and YAML are built as one whole string before anything is written, names are
 * collected and handed to writeNames, and the rest becomes a table. JSON and YAML show a field's
 * value, while the table prefers its cell text and leaves out fields with inTable unset.
 */
#include "cmd/context_output.h"

#include <fmt/format.h>

#include <algorithm>

#include "cmd/output.h"
#include "quarl/json_writer.h"
#include "quarl/yaml_scalar.h"

namespace vesk::cmd {
namespace {

// Null falls through to the empty text, which suits a table cell; the JSON and YAML writers must
// therefore deal with null before they call this.
std::string asText(const RowValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    return "";
}

void appendJsonValue(std::string& out, const RowValue& v) {
    if (std::holds_alternative<std::monostate>(v)) {
        out += "null";
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        quarl::appendJsonString(out, *s);
    } else {
        out += asText(v);
    }
}

std::string json(const std::vector<Row>& rows) {
    std::string out = "[";
    for (size_t r = 0; r < rows.size(); ++r) {
        // The comma goes in front of every element but the first, so none trails after the last.
        out += r ? ",\n\t{" : "\n\t{";
        for (size_t f = 0; f < rows[r].size(); ++f) {
            out += f ? ",\n\t\t" : "\n\t\t";
            quarl::appendJsonString(out, rows[r][f].key);
            out += ": ";
            appendJsonValue(out, rows[r][f].value);
        }
        out += "\n\t}";
    }
    return out + (rows.empty() ? "]\n" : "\n]\n");
}

std::string yaml(const std::vector<Row>& rows) {
    if (rows.empty()) return "[]\n";
    std::string out;
    for (const auto& row : rows)
        for (size_t f = 0; f < row.size(); ++f) {
            // The first field carries the list dash and later ones are indented to line up with
            // it, which keeps them in the same mapping.
            out += f ? "  " : "- ";
            // Keys are written unquoted, so they must read as plain YAML keys.
            out += row[f].key + ":";
            if (std::holds_alternative<std::monostate>(row[f].value)) {
                out += " null\n";
                continue;
            }
            out += ' ';
            if (const auto* s = std::get_if<std::string>(&row[f].value)) {
                quarl::yaml::appendScalar(out, *s);
            } else {
                out += asText(row[f].value);
            }
            out += '\n';
        }
    return out;
}

}  // namespace

std::optional<std::string> checkContextFormat(const std::string& format) {
    if (std::ranges::find(kContextFormats, format) != std::end(kContextFormats)) return std::nullopt;
    return "expected table, json, yaml or name";
}

int printRows(std::ostream& out, std::ostream& err, const Terminal& term, const std::vector<Row>& rows,
              const std::string& format, const std::string& nameKey, std::initializer_list<std::string_view> headers) {
    if (format == "json") {
        out << json(rows);
    } else if (format == "yaml") {
        out << yaml(rows);
    } else if (format == "name") {
        std::vector<std::string_view> names;
        for (const auto& row : rows)
            for (const auto& f : row)
                if (f.key == nameKey) names.push_back(std::get<std::string>(f.value));
        return writeNames(out, err, names, term.is_tty, false);
    } else if (!rows.empty()) {
        Table table(headers);
        for (const auto& row : rows)
            for (const auto& f : row)
                if (f.inTable) table.cell(f.cell.empty() ? asText(f.value) : f.cell, f.tone);
        table.render(TableLook{.width = term.width, .color = term.color}, out);
    }
    out << std::flush;
    return 0;
}

}  // namespace vesk::cmd

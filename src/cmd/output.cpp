/*
 * Turns the output flags into a checked OutputChoice, and writes the name lists and jq endings
 * that printView hands over. A command calls chooseOutput first; it relies on resolveOutput and
 * prints the reason when the flags do not fit together. Wherever an error is written, `out` is
 * flushed before it, so earlier results come first when both streams share a terminal.
 */
#include "cmd/output.h"
#include "cmd/output_options.h"

#include <fmt/format.h>

#include "visible/visible_text.h"

namespace vesk::cmd {
namespace {

std::string formatList() {
    std::string list;
    for (auto name : kOutputFormats) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

}  // namespace

// The index is cast to the enum, so kOutputFormats and OutputFormat must keep the same order:
// "table" is at index 2, which is OutputFormat::Table. The match is exact, so "JSON" gives
// nullopt.
std::optional<OutputFormat> parseOutputFormat(std::string_view name) {
    for (std::size_t i = 0; i < kOutputFormats.size(); ++i)
        if (kOutputFormats[i] == name) return static_cast<OutputFormat>(i);
    return std::nullopt;
}

std::optional<std::string> checkOutputFormat(const std::string& name) {
    if (parseOutputFormat(name)) return std::nullopt;
    return "unknown output format; valid formats are " + formatList();
}

quarl::Result<OutputChoice> resolveOutput(const OutputFlags& flags) {
    OutputChoice choice;
    if (!flags.format.empty()) {
        auto format = parseOutputFormat(flags.format);
        if (!format)
            return quarl::fail(fmt::format("unknown output format \"{}\"; valid formats are {}", flags.format,
                                           formatList()));
        choice.format = *format;
        choice.explicitJson = *format == OutputFormat::Json;
    }
    // `--yaml` with `-o yaml` is accepted as the same request twice; with `-o table` it is
    // refused.
    if (flags.yaml) {
        if (!flags.format.empty() && choice.format != OutputFormat::Yaml)
            return quarl::fail(fmt::format("--yaml cannot be used with --output {}", flags.format));
        choice.format = OutputFormat::Yaml;
    }
    // This comes last because it needs the final format, after --yaml has had its say. A conflict
    // is thus reported before the expression is compiled.
    if (!flags.jq.empty()) {
        if (choice.format != OutputFormat::Json)
            return quarl::fail(fmt::format("--jq filters the json output; it cannot be used with {}",
                                           flags.yaml && flags.format.empty() ? std::string("--yaml")
                                                                              : "--output " + flags.format));
        auto filter = JqFilter::compile(flags.jq);
        if (!filter) return std::unexpected(filter.error());
        // JqFilter can be moved but not copied, and so can the OutputChoice that holds it.
        choice.jq = std::move(*filter);
    }
    return choice;
}

Terminal stdoutTerminal(const Process& process) {
    return {.is_tty = process.outIsTerminal, .width = process.width, .color = process.colour};
}

std::chrono::sys_seconds nowSeconds() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

int writeNames(std::ostream& out, std::ostream& err, const std::vector<std::string_view>& names, bool visible,
               bool nulEnded) {
    const char end = nulEnded ? '\0' : '\n';
    // Names are gathered here and written at the end, so a refusal halfway through leaves `out`
    // without a partial list.
    std::string text;
    for (auto name : names) {
        // With NUL endings, only a NUL inside a name is refused, so a name with a line break can
        // still be listed. The parameter `visible` does not hide the namespace, since a name
        // before :: is looked up without regard to variables.
        if (nulEnded ? name.find('\0') != std::string_view::npos : visible::holdsControl(name)) {
            // A reader of the list would take it for other names.
            out.flush();
            err << fmt::format("the name \"{}\" holds a control character and cannot be listed {}\n",
                               visible::visibleText(name),
                               nulEnded ? "with NUL after each name" : "one a line; -o name0 ends each name with NUL")
                << std::flush;
            return 1;
        }
        if (visible && visible::needsVisibleEscapes(name)) text += visible::visibleText(name);
        else text += name;
        text += end;
    }
    out << text;
    return 0;
}

int reportJqEnd(std::ostream& out, std::ostream& err, const JqEnd& end) {
    // An empty message does not mean success: the status is returned as it is, and may be nonzero.
    if (end.message.empty()) return end.status;
    out.flush();
    err << end.message << std::flush;
    return end.status;
}

std::optional<OutputChoice> chooseOutput(RunContext& ctx, const OutputFlags& flags) {
    auto choice = resolveOutput(flags);
    if (choice) return std::move(*choice);
    ctx.out.flush();
    ctx.err << choice.error().text() << "\n" << std::flush;
    return std::nullopt;
}

}  // namespace vesk::cmd

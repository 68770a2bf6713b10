/*
 * Builds the rows for listing contexts and for showing one in detail, without printing anything.
 * The list walks the context directories, resolves each one from its own files alone and reads its
 * client certificate to work out the days left. A context whose address cannot be read still gets
 * a row, with the reason in it, so one bad directory does not stop the listing. The detailed rows
 * only reformat settings that were resolved earlier. Table columns follow the order in which
 * fields are pushed, so that order has to stay in step with the headers given to the printer.
 */
#include "cmd/context_rows.h"

#include <fmt/format.h>

#include "quarl/certificate_summary.h"
#include "quarl/file.h"

namespace vesk::cmd {
namespace {

constexpr std::int64_t kDaySeconds = 86400;

// Whole days, rounded down: a certificate that ends in an hour has 0 left.
std::int64_t daysLeft(std::int64_t notAfter, std::int64_t now) {
    const std::int64_t d = notAfter - now;
    // Plain division rounds toward zero, so the negative side is rounded away from it by hand. One
    // second past the end gives -((1 + 86399) / 86400) = -1, not 0, and the caller can take any
    // negative result as expired; 86401 seconds past gives -2.
    return d >= 0 ? d / kDaySeconds : -((-d + kDaySeconds - 1) / kDaySeconds);
}

std::string modeOf(const ContextSettings& s) {
    if (s.mutualTls()) return "mutual TLS";
    if (!s.clientPresent && !s.caPresent) return "plain";
    // Exactly one file is present here, so the one to name is the other: having the client file
    // means the CA file is missing.
    return std::string("incomplete: no ") + (s.clientPresent ? kCaFileName : kClientFileName);
}

std::string addressOf(const HostPort& hp) { return hp.port ? hp.host + ":" + *hp.port : hp.host; }

// The subject and expiry fields of a context's client certificate.
void appendCertificate(Row& row, const ContextSettings& s, std::int64_t now) {
    // These defaults are what a context without a client file keeps: null subject and days, and
    // both flags false.
    RowField subject{.key = "subject", .value = std::monostate{}};
    RowField days{.key = "daysLeft", .value = std::monostate{}, .cell = "", .tone = Tone::Plain};
    RowField expiring{.key = "expiresSoon", .value = false, .inTable = false};
    RowField expired{.key = "expired", .value = false, .inTable = false};
    if (s.clientPresent) {
        auto pem = quarl::readWholeFile(s.clientPath());
        auto summary = pem ? quarl::summarizeCertificate(*pem, s.clientPath())
                           : quarl::Result<quarl::CertificateSummary>(std::unexpected(pem.error()));
        if (summary) {
            const std::int64_t left = daysLeft(summary->notAfter, now);
            subject.value = summary->subject;
            days.value = left;
            expired.value = left < 0;
            // The two flags exclude each other: with a limit of 30, 0 to 29 days left counts as
            // expiring soon, 30 does not, and -1 is expired only.
            expiring.value = left >= 0 && left < kExpiryWarningDays;
            if (left < 0) {
                days.cell = fmt::format("{} (expired)", left);
                days.tone = Tone::Bad;
            } else if (left < kExpiryWarningDays) {
                days.cell = fmt::format("{} (expires soon)", left);
                days.tone = Tone::Warn;
            }
        } else {
            // The table shows the failure in the subject column while the subject's value stays
            // null, so JSON and YAML readers find the text under "error" instead.
            subject.cell = summary.error().text();
            subject.tone = Tone::Bad;
            row.push_back(RowField{.key = "error", .value = summary.error().text(), .inTable = false});
        }
    }
    row.push_back(std::move(subject));
    row.push_back(std::move(days));
    row.push_back(std::move(expiring));
    row.push_back(std::move(expired));
}

}  // namespace

std::vector<Row> contextListRows(const Account& usr, const std::optional<std::string>& current, std::int64_t now) {
    std::vector<Row> rows;
    for (const auto& name : contextNames(usr)) {
        const bool isCurrent = current && *current == name;
        // The cell for other contexts is a space because an empty one would print the value,
        // "false".
        Row row{{.key = "current", .value = isCurrent, .cell = isCurrent ? "*" : " "},
                {.key = "name", .value = name}};
        // The context's own address: the file's, whatever the line or the environment say.
        auto settings = contextSettings({name, ContextSource::Option}, "", usr, Environment{});
        // Read separately from the settings, which fill in a default host: only this result tells
        // a context with no address file, shown as null, from one that names a host.
        auto address = readContextAddress(contextDir(usr, name));
        if (!settings || !address) {
            const std::string why = !address ? address.error().text() : settings.error().text();
            row.push_back({.key = "address", .value = std::monostate{}, .cell = why, .tone = Tone::Bad});
            row.push_back({.key = "mode", .value = std::monostate{}});
            row.push_back({.key = "error", .value = why, .inTable = false});
            // The failed row still supplies every column shown in the table, so the cells of the
            // next row do not shift.
            for (const char* key : {"subject", "daysLeft"}) row.push_back({.key = key, .value = std::monostate{}});
            rows.push_back(std::move(row));
            continue;
        }
        row.push_back({.key = "address",
                       .value = *address ? RowValue(addressOf(**address)) : RowValue(std::monostate{})});
        // Marked when just one of the two certificate files is there, the same case that modeOf
        // calls incomplete.
        row.push_back({.key = "mode", .value = modeOf(*settings),
                       .tone = settings->clientPresent != settings->caPresent ? Tone::Bad : Tone::Plain});
        appendCertificate(row, *settings, now);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Row> contextShowRows(const ContextSettings& s, std::string_view nameFrom) {
    auto row = [](std::string setting, std::string value, std::string from) {
        return Row{{.key = "setting", .value = std::move(setting)},
                   {.key = "value", .value = std::move(value)},
                   {.key = "from", .value = std::move(from)}};
    };
    auto file = [&](const std::string& path, bool present) {
        return present ? path : path + " (missing)";
    };
    return {row("context", s.choice.name, std::string(nameFrom)),
            row("directory", s.dir, "context"),
            row("host", s.host.value, s.host.source),
            row("port", s.port.value + (s.mutualTls() && !s.portInAddress ? " (not used with TLS)" : ""),
                s.port.source),
            row("client-certificate", file(s.clientPath(), s.clientPresent), "context"),
            row("ca-certificate", file(s.caPath(), s.caPresent), "context"),
            row("mode", modeOf(s), "certificate files"),
            row("base-url", s.baseURL(), "host, port and mode")};
}

}  // namespace vesk::cmd

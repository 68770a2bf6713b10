/*
 * Turns decoded records into the tables and name lists that commands print. Lists and single
 * records with shared column definitions both become spans and go through columnsTable; node
 * details, the head node and certificates lay out their own headers and cells. Missing text shows
 * as "-", and state words get a colour from toneOf. The current time is passed in by the caller,
 * so ages within one table are measured against the same moment. The name functions give views of
 * the records' own fields and bypass the "-" replacement.
 */
#include "cmd/record_tables.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <string>

#include "quarl/record_columns.h"

namespace vesk::cmd {
namespace {

constexpr std::string_view kNone = "-";

// Gives back the caller's own view when there is text, so the result lives no longer than that
// text does.
std::string_view orNone(std::string_view text) { return text.empty() ? kNone : text; }

std::string number(std::int64_t n) { return fmt::format("{}", n); }

std::string lowered(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A list that holds nothing becomes an empty span, so callers get a table with headers and no
// rows, or no names, without a check of their own. The span borrows the list's elements and must
// not outlive it.
template <class E>
std::span<const E> itemsOf(const quarl::List<E>& list) {
    return list ? std::span<const E>(*list) : std::span<const E>();
}

// The age of a launch time given as text, with a cache for the common case of
// many records launched in the same second.
struct AgeColumn {
    quarl::CellMaker maker;
    std::string_view of(std::string_view text) { return orNone(maker.age(text)); }
};

// A table of records in the columns they are read in everywhere; a record
// without a value in a column shows "-" there.
template <class Record>
Table columnsTable(std::span<const quarl::RecordColumn<Record>> columns, std::span<const Record> records, bool wide,
                   Clock now) {
    // The headers and the cells below are filtered by the same rule and must stay so, since cells
    // are added in order without naming their column. With columns A, B (wide) and C, the narrow
    // table has headers A and C, and each record adds exactly two cells.
    std::vector<std::string_view> headers;
    for (const auto& c : columns)
        if (wide || !c.wide) headers.push_back(c.header);
    Table t(headers);
    t.reserveRows(records.size());
    // One maker serves all the rows, so work it keeps for one record can help the next.
    quarl::CellMaker maker(now);
    for (const Record& r : records) {
        for (const auto& c : columns) {
            if (c.wide && !wide) continue;
            const std::string_view text = c.value(r, maker);
            // The tone comes from the original text, before an empty value is replaced by "-".
            // Columns of another kind stay plain even if their text happens to be a state word.
            t.cell(orNone(text), c.kind == quarl::CellKind::State ? toneOf(text) : Tone::Plain);
        }
    }
    return t;
}

// `name` has to return a view of something inside the item. If it returned a string by value, the
// stored view would point at a temporary; that is why the lambdas passed in spell out
// std::string_view as their return type.
template <class E, class Name>
std::vector<std::string_view> namesOf(std::span<const E> items, Name name) {
    std::vector<std::string_view> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(name(item));
    return out;
}

}  // namespace

// Compares the whole word without regard to case: "Running" is Good, while "running 2" matches
// nothing and is Plain, as is an empty state. No word stands in two lists, so the order of the
// tests does not affect the result. A new word should go into one list only.
Tone toneOf(std::string_view state) {
    static constexpr std::string_view good[] = {"running", "ready", "active", "available", "healthy", "ok"};
    static constexpr std::string_view warn[] = {"pending", "starting", "stopping", "creating", "launching",
                                                "provisioning", "updating", "draining", "rebooting"};
    static constexpr std::string_view bad[] = {"error", "failed", "stopped", "terminated", "unhealthy", "unknown"};
    const std::string word = lowered(state);
    auto in = [&](const auto& set) { return std::find(std::begin(set), std::end(set), word) != std::end(set); };
    if (in(good)) return Tone::Good;
    if (in(warn)) return Tone::Warn;
    if (in(bad)) return Tone::Bad;
    return Tone::Plain;
}

Table recordTable(const quarl::List<quarl::NodeSimpleInfo>& nodes, bool wide, Clock now) {
    return columnsTable(quarl::nodeColumns(), itemsOf(nodes), wide, now);
}

// The cells must follow the header order exactly. The first six are common to both layouts, and
// the wide one adds seven more for its thirteen headers, so a new column needs a header and a cell
// at the same position.
Table recordTable(const quarl::NodeDetailedInfo& n, bool wide, Clock now) {
    Table t = wide ? Table{"NAME", "POOL", "STATE", "CPUS", "MEMORY(MB)", "AGE", "IP", "VM-ID", "INSTANCE-TYPE",
                           "INSTANCE-ID", "ZONE", "CONTROLLER-IP", "LAUNCHED"}
                   : Table{"NAME", "POOL", "STATE", "CPUS", "MEMORY(MB)", "AGE"};
    AgeColumn age{quarl::CellMaker(now)};
    t.cell(orNone(n.NodeName));
    t.cell(orNone(n.PoolName));
    t.cell(orNone(n.VM.State), toneOf(n.VM.State));
    t.cell(number(n.VM.CPUs));
    t.cell(number(n.VM.MaxMemory));
    // The launch time is used twice in the wide table: here as an age and in the last column as
    // the text received.
    t.cell(age.of(n.LaunchTime));
    if (!wide) return t;
    t.cell(orNone(n.VM.PrivateIpAddress));
    t.cell(orNone(n.VM.Id));
    t.cell(orNone(n.Controller.InstanceType));
    t.cell(orNone(n.Controller.InstanceId));
    t.cell(orNone(n.Controller.AvailabilityZone));
    t.cell(orNone(n.Controller.PrivateIpAddress));
    t.cell(orNone(n.LaunchTime));
    return t;
}

Table recordTable(const quarl::Environment& env, bool wide, Clock now) {
    // A single record is treated as a span of length one, so it gets the same columns as a list of
    // its kind.
    return columnsTable(quarl::environmentColumns(), std::span(&env, 1), wide, now);
}
Table recordTable(const quarl::Environments& envs, bool wide, Clock now) {
    return columnsTable(quarl::environmentColumns(), itemsOf(envs.Environments), wide, now);
}
Table recordTable(const quarl::Profile& profile, bool wide, Clock now) {
    return columnsTable(quarl::profileColumns(), std::span(&profile, 1), wide, now);
}
Table recordTable(const quarl::Profiles& profiles, bool wide, Clock now) {
    return columnsTable(quarl::profileColumns(), itemsOf(profiles.Profiles), wide, now);
}
Table recordTable(const quarl::Image& image, bool wide, Clock now) {
    return columnsTable(quarl::imageColumns(), std::span(&image, 1), wide, now);
}
Table recordTable(const quarl::Images& images, bool wide, Clock now) {
    return columnsTable(quarl::imageColumns(), itemsOf(images.Images), wide, now);
}

// The time is unused because no column here is an age. Five cells fill the narrow table and four
// more the wide one.
Table recordTable(const quarl::HeadNodeInfo& info, bool wide, Clock) {
    Table t = wide ? Table{"VERSION", "PROVIDER", "REGION", "ZONE", "ADDRESS", "TESSEL", "KELTO", "KELTO-PREFIX",
                           "PELLOR"}
                   : Table{"VERSION", "PROVIDER", "REGION", "ZONE", "ADDRESS"};
    t.cell(orNone(info.ManagementServerVersion));
    t.cell(orNone(info.CloudProvider));
    t.cell(orNone(info.Region));
    t.cell(orNone(info.AvailabilityZone));
    t.cell(orNone(info.PrivateIPAddress));
    if (!wide) return t;
    t.cell(orNone(info.Manifest.TesselVersion));
    t.cell(orNone(info.Manifest.KeltoVersion));
    t.cell(orNone(info.Manifest.KeltoVersionPrefix));
    t.cell(orNone(info.Manifest.PellorVersion));
    return t;
}

Table recordTable(const quarl::CommonCertificate& cert, bool wide, Clock) {
    Table t = wide ? Table{"NAME", "VALIDITY", "CONTENT-BYTES"} : Table{"NAME", "VALIDITY"};
    t.cell(orNone(cert.CommonName));
    t.cell(orNone(cert.Validity));
    // Shows the size of the content, not the content itself; an empty one gives "0" rather than
    // "-".
    if (wide) t.cell(number(static_cast<std::int64_t>(cert.Content.size())));
    return t;
}

// The views point into the records, so the list must outlive the result. A record with an empty
// name still gives an entry, which keeps names and records in step.
std::vector<std::string_view> recordNames(const quarl::List<quarl::NodeSimpleInfo>& nodes) {
    return namesOf(itemsOf(nodes), [](const quarl::NodeSimpleInfo& n) -> std::string_view { return n.NodeName; });
}
std::vector<std::string_view> recordNames(const quarl::NodeDetailedInfo& node) { return {node.NodeName}; }
std::vector<std::string_view> recordNames(const quarl::Environment& env) { return {env.EnvName}; }
std::vector<std::string_view> recordNames(const quarl::Environments& envs) {
    return namesOf(itemsOf(envs.Environments),
                   [](const quarl::Environment& e) -> std::string_view { return e.EnvName; });
}
std::vector<std::string_view> recordNames(const quarl::Profile& profile) { return {profile.ProfileName}; }
std::vector<std::string_view> recordNames(const quarl::Profiles& profiles) {
    return namesOf(itemsOf(profiles.Profiles),
                   [](const quarl::Profile& p) -> std::string_view { return p.ProfileName; });
}
std::vector<std::string_view> recordNames(const quarl::Image& image) { return {image.Name}; }
std::vector<std::string_view> recordNames(const quarl::Images& images) {
    return namesOf(itemsOf(images.Images), [](const quarl::Image& i) -> std::string_view { return i.Name; });
}
// A head node is named by its private address, the value shown under ADDRESS.
std::vector<std::string_view> recordNames(const quarl::HeadNodeInfo& info) { return {info.PrivateIPAddress}; }
std::vector<std::string_view> recordNames(const quarl::CommonCertificate& cert) { return {cert.CommonName}; }

}  // namespace vesk::cmd

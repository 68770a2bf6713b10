/*
 * Builds the cells of the record tables: four constant column arrays, and the CellMaker methods
 * for texts that a record doesn't hold ready-made. A column's function returns a view, either into
 * the record itself, into a literal, or into a buffer of the CellMaker. The record must therefore
 * outlive the cell, and a derived text must be used or copied before the CellMaker is called
 * again. The accessors at the end hand out the arrays as spans, without copying.
 */
#include "quarl/record_columns.h"

#include <fmt/format.h>

#include "quarl/age.h"

namespace quarl {

// Remembers the last time text and its age, so a run of equal times is parsed and formatted once.
// A text that is no time is remembered too, with an empty age.
std::string_view CellMaker::age(std::string_view rfc3339) {
    if (rfc3339.empty()) return {};
    // lastTime_ starts empty and an empty text has already returned, so the first real time can't
    // match by accident.
    if (rfc3339 != lastTime_) {
        lastTime_ = rfc3339;
        lastAge_ = ageOf(rfc3339, now_).value_or(std::string());
    }
    return lastAge_;
}

// Both sides are whole seconds since the Unix epoch, so a time 90 seconds before now_ passes 90 to
// formatAge. Nothing is remembered here, unlike in the text overload.
std::string_view CellMaker::age(const Time& time) {
    if (time.isUnset()) return {};
    return keep(formatAge(now_.time_since_epoch().count() - unixSeconds(time)));
}

// Writes into the one scratch buffer that keep also uses. Zero becomes "0", not an empty cell.
std::string_view CellMaker::number(std::int64_t n) {
    scratch_.clear();
    fmt::format_to(std::back_inserter(scratch_), "{}", n);
    return scratch_;
}

// Moves the text into a member, because a view of the caller's temporary would dangle once the
// column function returned.
std::string_view CellMaker::keep(std::string text) {
    scratch_ = std::move(text);
    return scratch_;
}

namespace {

// Joins what `name` picks from each item: a and b give "a,b", with no space. A null list and an
// empty one both give "".
template <class E>
std::string commaJoined(const List<E>& items, auto name) {
    std::string out;
    if (!items) return out;
    for (const auto& item : *items) {
        if (!out.empty()) out += ',';
        out += name(item);
    }
    return out;
}

using Node = RecordColumn<NodeSimpleInfo>;
// Entries fill RecordColumn by position: header, wide, least and greatest width, kind, countsFrom,
// value. The 3 in AGE is the index of LAUNCHED in this array, so adding, removing or moving a
// column before LAUNCHED means changing it too.
constexpr Node kNodeColumns[] = {
    {"NAME", false, 8, 40, CellKind::Text, -1, [](const NodeSimpleInfo& n, CellMaker&) -> std::string_view { return n.NodeName; }},
    {"POOL", false, 6, 24, CellKind::Text, -1, [](const NodeSimpleInfo& n, CellMaker&) -> std::string_view { return n.PoolName; }},
    {"AGE", false, 5, 6, CellKind::Age, 3, [](const NodeSimpleInfo& n, CellMaker& m) { return m.age(n.LaunchTime); }},
    {"LAUNCHED", true, 8, 25, CellKind::Text, -1, [](const NodeSimpleInfo& n, CellMaker&) -> std::string_view { return n.LaunchTime; }},
};

using Env = RecordColumn<Environment>;
constexpr Env kEnvironmentColumns[] = {
    {"NAME", false, 8, 40, CellKind::Text, -1, [](const Environment& e, CellMaker&) -> std::string_view { return e.EnvName; }},
    {"TYPE", false, 4, 12, CellKind::Text, -1, [](const Environment& e, CellMaker&) -> std::string_view { return e.Type; }},
    {"POOLS", false, 5, 30, CellKind::Text, -1, [](const Environment& e, CellMaker& m) {
         // The return type is spelled out as a reference; without it the lambda would copy each
         // name before it is appended.
         return m.keep(commaJoined(e.Pools, [](const Pool& p) -> const std::string& { return p.PoolName; }));
     }},
    {"HEAD-ADDRESS", false, 6, 24, CellKind::Text, -1, [](const Environment& e, CellMaker&) -> std::string_view { return e.HeadAddress; }},
    {"ID", true, 4, 36, CellKind::Text, -1, [](const Environment& e, CellMaker&) -> std::string_view { return e.Id; }},
    {"K8S-CLUSTER", true, 6, 24, CellKind::Text, -1, [](const Environment& e, CellMaker&) -> std::string_view { return e.K8s.ClusterName; }},
    {"SLURM-PARTITION", true, 6, 24, CellKind::Text, -1, [](const Environment& e, CellMaker&) -> std::string_view { return e.Slurm.PartitionName; }},
    {"DESCRIPTION", true, 6, 60, CellKind::Text, -1, [](const Environment& e, CellMaker&) -> std::string_view { return e.Description; }},
};

using Prof = RecordColumn<Profile>;
// MODIFIED has no countsFrom column, since no column here shows the modified time itself. It calls
// the Time overload of age, where AGE in the node list passes text.
constexpr Prof kProfileColumns[] = {
    {"NAME", false, 8, 40, CellKind::Text, -1, [](const Profile& p, CellMaker&) -> std::string_view { return p.ProfileName; }},
    {"STATUS", false, 6, 16, CellKind::State, -1, [](const Profile& p, CellMaker&) -> std::string_view { return p.Status; }},
    {"REGION", false, 6, 16, CellKind::Text, -1, [](const Profile& p, CellMaker&) -> std::string_view { return p.Region; }},
    {"ZONE", false, 4, 16, CellKind::Text, -1, [](const Profile& p, CellMaker&) -> std::string_view { return p.AvailabilityZone; }},
    {"MODIFIED", false, 5, 8, CellKind::Age, -1, [](const Profile& p, CellMaker& m) { return m.age(p.ModifiedTime); }},
    {"ID", true, 4, 36, CellKind::Text, -1, [](const Profile& p, CellMaker&) -> std::string_view { return p.Id; }},
    {"NODE-GROUP", true, 6, 24, CellKind::Text, -1, [](const Profile& p, CellMaker&) -> std::string_view { return p.NodeGroupName; }},
    {"CONTROLLER-TYPE", true, 6, 20, CellKind::Text, -1, [](const Profile& p, CellMaker&) -> std::string_view { return p.Controller.InstanceType; }},
    {"WORKER-TYPES", true, 6, 30, CellKind::Text, -1, [](const Profile& p, CellMaker& m) {
         // The list already holds strings, so the picking function hands each one back unchanged.
         return m.keep(commaJoined(p.Worker.InstanceTypes, [](const std::string& t) -> const std::string& { return t; }));
     }},
    {"KELTO-VERSION", true, 6, 16, CellKind::Text, -1, [](const Profile& p, CellMaker&) -> std::string_view { return p.KeltoVersion; }},
    {"READ-ONLY", true, 5, 9, CellKind::Text, -1, [](const Profile& p, CellMaker&) -> std::string_view { return p.ReadOnly ? "true" : "false"; }},
    {"DESCRIPTION", true, 6, 60, CellKind::Text, -1, [](const Profile& p, CellMaker&) -> std::string_view { return p.Description; }},
};

using Img = RecordColumn<Image>;
// VOLUME-SIZE is a Number, so 8 sorts before 100, which text order would reverse. MD5SUM may take
// 32 cells, the length of an MD5 digest in hex.
constexpr Img kImageColumns[] = {
    {"NAME", false, 8, 40, CellKind::Text, -1, [](const Image& i, CellMaker&) -> std::string_view { return i.Name; }},
    {"TYPE", false, 4, 12, CellKind::Text, -1, [](const Image& i, CellMaker&) -> std::string_view { return i.Type; }},
    {"ARCH", false, 4, 10, CellKind::Text, -1, [](const Image& i, CellMaker&) -> std::string_view { return i.Architecture; }},
    {"PLATFORM", false, 6, 12, CellKind::Text, -1, [](const Image& i, CellMaker&) -> std::string_view { return i.Platform; }},
    {"VOLUME-SIZE", false, 4, 11, CellKind::Number, -1, [](const Image& i, CellMaker& m) { return m.number(i.VolumeSize); }},
    {"ID", true, 4, 36, CellKind::Text, -1, [](const Image& i, CellMaker&) -> std::string_view { return i.Id; }},
    {"IMAGE-ID", true, 6, 24, CellKind::Text, -1, [](const Image& i, CellMaker&) -> std::string_view { return i.ImageId; }},
    {"MD5SUM", true, 6, 32, CellKind::Text, -1, [](const Image& i, CellMaker&) -> std::string_view { return i.Sum; }},
    {"DESCRIPTION", true, 6, 60, CellKind::Text, -1, [](const Image& i, CellMaker&) -> std::string_view { return i.Description; }},
};

}  // namespace

// The arrays have static storage, so these spans stay valid for the whole run.
std::span<const RecordColumn<NodeSimpleInfo>> nodeColumns() { return kNodeColumns; }
std::span<const RecordColumn<Environment>> environmentColumns() { return kEnvironmentColumns; }
std::span<const RecordColumn<Profile>> profileColumns() { return kProfileColumns; }
std::span<const RecordColumn<Image>> imageColumns() { return kImageColumns; }

}  // namespace quarl

#include "cmd/record_tables.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <string>

#include "cmd/age.h"

namespace vesk::cmd {
namespace {

constexpr std::string_view kNone = "-";

std::string_view orNone(std::string_view text) { return text.empty() ? kNone : text; }

std::string number(std::int64_t n) { return fmt::format("{}", n); }

std::string joined(const quarl::List<std::string>& items) {
    if (!items) return std::string(kNone);
    std::string out;
    for (const auto& item : *items) {
        if (!out.empty()) out += ',';
        out += item;
    }
    return out.empty() ? std::string(kNone) : out;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

template <class E>
std::span<const E> itemsOf(const quarl::List<E>& list) {
    return list ? std::span<const E>(*list) : std::span<const E>();
}

// The age of a launch time given as text, with a cache for the common case of
// many records launched in the same second.
struct AgeColumn {
    Clock now;
    std::string lastText{}, lastAge{};

    std::string_view of(std::string_view text) {
        if (text.empty()) return kNone;
        if (text != lastText) {
            lastText = text;
            lastAge = ageOf(text, now).value_or(std::string(kNone));
        }
        return lastAge;
    }
};

void addNode(Table& t, const quarl::NodeSimpleInfo& n, bool wide, AgeColumn& age) {
    t.cell(orNone(n.NodeName));
    t.cell(orNone(n.PoolName));
    t.cell(age.of(n.LaunchTime));
    if (wide) t.cell(orNone(n.LaunchTime));
}

void addEnv(Table& t, const quarl::Environment& e, bool wide) {
    std::string pools;
    for (const auto& p : itemsOf(e.Pools)) {
        if (!pools.empty()) pools += ',';
        pools += p.PoolName;
    }
    t.cell(orNone(e.EnvName));
    t.cell(orNone(e.Type));
    t.cell(orNone(pools));
    t.cell(orNone(e.HeadAddress));
    if (!wide) return;
    t.cell(orNone(e.Id));
    t.cell(orNone(e.K8s.ClusterName));
    t.cell(orNone(e.Slurm.PartitionName));
    t.cell(orNone(e.Description));
}

Table envTable(std::span<const quarl::Environment> envs, bool wide) {
    Table t = wide ? Table{"NAME", "TYPE", "POOLS", "HEAD-ADDRESS", "ID", "K8S-CLUSTER", "SLURM-PARTITION",
                           "DESCRIPTION"}
                   : Table{"NAME", "TYPE", "POOLS", "HEAD-ADDRESS"};
    for (const auto& e : envs) addEnv(t, e, wide);
    return t;
}

void addProfile(Table& t, const quarl::Profile& p, bool wide, Clock now) {
    t.cell(orNone(p.ProfileName));
    t.cell(orNone(p.Status), toneOf(p.Status));
    t.cell(orNone(p.Region));
    t.cell(orNone(p.AvailabilityZone));
    t.cell(p.ModifiedTime.isUnset() ? std::string(kNone)
                                    : formatAge(now.time_since_epoch().count() - unixSeconds(p.ModifiedTime)));
    if (!wide) return;
    t.cell(orNone(p.Id));
    t.cell(orNone(p.NodeGroupName));
    t.cell(orNone(p.Controller.InstanceType));
    t.cell(joined(p.Worker.InstanceTypes));
    t.cell(orNone(p.KeltoVersion));
    t.cell(p.ReadOnly ? "true" : "false");
    t.cell(orNone(p.Description));
}

Table profileTable(std::span<const quarl::Profile> profiles, bool wide, Clock now) {
    Table t = wide ? Table{"NAME", "STATUS", "REGION", "ZONE", "MODIFIED", "ID", "NODE-GROUP", "CONTROLLER-TYPE",
                           "WORKER-TYPES", "KELTO-VERSION", "READ-ONLY", "DESCRIPTION"}
                   : Table{"NAME", "STATUS", "REGION", "ZONE", "MODIFIED"};
    for (const auto& p : profiles) addProfile(t, p, wide, now);
    return t;
}

void addImage(Table& t, const quarl::Image& i, bool wide) {
    t.cell(orNone(i.Name));
    t.cell(orNone(i.Type));
    t.cell(orNone(i.Architecture));
    t.cell(orNone(i.Platform));
    t.cell(number(i.VolumeSize));
    if (!wide) return;
    t.cell(orNone(i.Id));
    t.cell(orNone(i.ImageId));
    t.cell(orNone(i.Sum));
    t.cell(orNone(i.Description));
}

Table imageTable(std::span<const quarl::Image> images, bool wide) {
    Table t = wide ? Table{"NAME", "TYPE", "ARCH", "PLATFORM", "VOLUME-SIZE", "ID", "IMAGE-ID", "MD5SUM",
                           "DESCRIPTION"}
                   : Table{"NAME", "TYPE", "ARCH", "PLATFORM", "VOLUME-SIZE"};
    for (const auto& i : images) addImage(t, i, wide);
    return t;
}

template <class E, class Name>
std::vector<std::string_view> namesOf(std::span<const E> items, Name name) {
    std::vector<std::string_view> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(name(item));
    return out;
}

}  // namespace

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
    Table t = wide ? Table{"NAME", "POOL", "AGE", "LAUNCHED"} : Table{"NAME", "POOL", "AGE"};
    const auto items = itemsOf(nodes);
    t.reserveRows(items.size());
    AgeColumn age{now};
    for (const auto& n : items) addNode(t, n, wide, age);
    return t;
}

Table recordTable(const quarl::NodeDetailedInfo& n, bool wide, Clock now) {
    Table t = wide ? Table{"NAME", "POOL", "STATE", "CPUS", "MEMORY(MB)", "AGE", "IP", "VM-ID", "INSTANCE-TYPE",
                           "INSTANCE-ID", "ZONE", "CONTROLLER-IP", "LAUNCHED"}
                   : Table{"NAME", "POOL", "STATE", "CPUS", "MEMORY(MB)", "AGE"};
    AgeColumn age{now};
    t.cell(orNone(n.NodeName));
    t.cell(orNone(n.PoolName));
    t.cell(orNone(n.VM.State), toneOf(n.VM.State));
    t.cell(number(n.VM.CPUs));
    t.cell(number(n.VM.MaxMemory));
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

Table recordTable(const quarl::Environment& env, bool wide, Clock) { return envTable({&env, 1}, wide); }
Table recordTable(const quarl::Environments& envs, bool wide, Clock) {
    return envTable(itemsOf(envs.Environments), wide);
}
Table recordTable(const quarl::Profile& profile, bool wide, Clock now) {
    return profileTable({&profile, 1}, wide, now);
}
Table recordTable(const quarl::Profiles& profiles, bool wide, Clock now) {
    return profileTable(itemsOf(profiles.Profiles), wide, now);
}
Table recordTable(const quarl::Image& image, bool wide, Clock) { return imageTable({&image, 1}, wide); }
Table recordTable(const quarl::Images& images, bool wide, Clock) { return imageTable(itemsOf(images.Images), wide); }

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
    if (wide) t.cell(number(static_cast<std::int64_t>(cert.Content.size())));
    return t;
}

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
std::vector<std::string_view> recordNames(const quarl::HeadNodeInfo& info) { return {info.PrivateIPAddress}; }
std::vector<std::string_view> recordNames(const quarl::CommonCertificate& cert) { return {cert.CommonName}; }

}  // namespace vesk::cmd

/*
 * Makes the objects that the head node starts with and the JSON of a single node. startupData
 * gathers the hand-written samples, if asked for, then generated environments and nodes, and hands
 * each list to its collection in one go. Sample texts and generated environments pass through the
 * strict makeItem, while generated nodes are filled in directly. nodeJson serves sample, generated
 * and later added nodes alike, so they share one shape.
 */
#include "data.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <vector>

#include "json.h"

namespace sim {
namespace {

// Adjacent literals join into one string, so only a comma after a literal ends an object. The
// pools of "prod" refer to sample profiles and images by name, so a rename there has to be
// repeated here. The last entry carries <, > and & in its description and leaves out the
// optional-looking members.
const char* const sampleEnvs[] = {
    R"({"Description":"Production cluster","EnvName":"prod","HeadAddress":"10.0.0.10","Id":"env-0001",)"
    R"("K8s":{"ClusterName":"prod-k8s"},"Pools":[{"PoolName":"cpu","PoolSize":4,"ProfileName":"default",)"
    R"("VM":{"CPUs":4,"EnableWO":false,"ImageName":"rocky-9","MaxMemory":8192,"MinMemory":2048,"PrefixCount":0,)"
    R"("UserData":"","VolumeSize":40}},{"PoolName":"gpu","PoolSize":2,"ProfileName":"gpu-workers",)"
    R"("VM":{"CPUs":8,"EnableWO":true,"ImageName":"ubuntu-22","MaxMemory":32768,"MinMemory":8192,)"
    R"("PrefixCount":1,"UserData":"","VolumeSize":100}}],"Security":{"User":"rocky"},)"
    R"("Slurm":{"BinPath":"/usr/bin","ConfPath":"/etc/slurm/slurm.conf","PartitionName":"batch"},"Type":"slurm"})",
    R"({"Description":"Developers' sandbox","EnvName":"dev","HeadAddress":"10.0.0.11","Id":"env-0002",)"
    R"("K8s":{"ClusterName":"dev-k8s"},"Security":{},"Slurm":{},"Type":"k8s"})",
    R"({"Description":"GPU lab <shared> & test","EnvName":"gpu-lab","Id":"env-0003","Type":"slurm"})",
};

// "gpu-workers" has the status "busy", so HeadNode::update refuses to replace it unless force=true
// is given.
const char* const sampleProfiles[] = {
    R"({"Pellor":{"HostIp":"10.0.0.10","HostPort":8443,"LogLevel":"info","Reservations":[{"ReservationId":"cr-0a1b",)"
    R"("InstanceType":"m5.2xlarge","Count":2}],"SavingsPlans":[{"SavingsPlanId":"sp-77","InstanceFamily":"m5",)"
    R"("Amount":100}]},"AvailabilityZone":"us-east-1a","Controller":{"IdentityRole":"quarl-controller",)"
    R"("InstanceTags":[{"Key":"team","Value":"hpc"}],"InstanceType":"m5.xlarge","SecurityGroupIds":["sg-01"],)"
    R"("SubnetId":"subnet-01","VolumeSize":50},"Description":"Default node profile","EnableIO":true,)"
    R"("Id":"prof-0001","LogPath":"/var/log/quarl","MaxControllers":3,"Manufacturer":"generic",)"
    R"("ModifiedTime":"2024-05-01T10:00:00Z","MeteringList":{"Type":"none"},"NodeGroupName":"default-ng",)"
    R"("ProfileName":"default","Region":"us-east-1","Status":"ready","Worker":{"IdentityRole":"quarl-worker",)"
    R"("InstanceTypes":["m5.large","m5.xlarge"],"ImageId":"ami-0123456789abcdef0","SecurityGroupIds":["sg-02"],)"
    R"("SpotFleetTypes":["spot"],"SubnetId":"subnet-02"},"Kelto":{"EnableBalloon":true,"MTU":9001,)"
    R"("MaxSandboxesPerWorker":16,"OverlayPrefix":"10.200.0.0/16"},"KeltoVersion":"0.9.3"})",
    R"({"Description":"GPU workers","Id":"prof-0002","ProfileName":"gpu-workers","Region":"us-east-1",)"
    R"("Status":"busy","Worker":{"InstanceTypes":["g5.xlarge"]}})",
};

const char* const sampleImages[] = {
    R"({"Architecture":"x86_64","Description":"Rocky Linux 9","Id":"img-0001","ImageId":"ami-0a1b2c3d4e5f60001",)"
    R"("ImageName":"rocky-9","ImageType":"linux","Md5Sum":"9e107d9d372bb6826bd81d3542a419d6","Platform":"linux",)"
    R"("VmBoot":"vmlinuz","VmImage":"rocky-9.img","VmInit":"initrd.img","VolumeSize":20})",
    R"({"Architecture":"x86_64","Description":"Ubuntu 22.04","Id":"img-0002","ImageId":"ami-0a1b2c3d4e5f60002",)"
    R"("ImageName":"ubuntu-22","ImageType":"linux","Platform":"linux","VolumeSize":30})",
};

struct SampleNode {
    const char* name;
    const char* pool;
    const char* launched;
};

const SampleNode sampleNodes[] = {
    {"node-a1", "cpu", "2024-05-02T08:15:00Z"},
    {"node-a2", "cpu", "2024-05-02T08:16:30Z"},
    {"gpu-1", "gpu", "2024-05-03T12:00:00Z"},
};

// Takes the array by reference, which keeps its length for the range-for. A text that the strict
// makeItem rejects is left out without a message, so a typing error in a sample shows up only as a
// missing object.
template <class Texts>
void addAll(std::vector<Item>& out, const Kind& kind, const Texts& texts) {
    for (const char* t : texts) {
        if (auto item = makeItem(kind, t, true)) out.push_back(std::move(*item));
    }
}

// Fills the items without parsing any JSON, so name and row must be kept in step with what
// makeItem would read from nodeJson, including the key order of nodeRow. The count must not be
// negative: the cast would turn it into a huge size for reserve.
std::vector<Item> syntheticNodes(std::int64_t count, std::uint64_t firstSerial) {
    std::vector<Item> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        // i = 29 gives node-000030 in pool-13, launched 2024-06-02T05:29:00Z. The day stays within
        // 1 to 28, so the date is valid for every i.
        NodeSpec s{fmt::format("node-{:06}", i + 1), fmt::format("pool-{}", i % 16),
                   fmt::format("2024-06-{:02}T{:02}:{:02}:00Z", i % 28 + 1, i % 24, i % 60), "4", "8192",
                   firstSerial + static_cast<std::uint64_t>(i)};
        Item item;
        item.name = s.name;
        item.id = fmt::format("vm-{:08x}", s.serial);
        // The values go in without json::quote because the generated names and times hold no
        // character that needs escaping.
        item.row = fmt::format(R"({{"NodeName":"{}","PoolName":"{}","LaunchTime":"{}"}})", s.name, s.pool,
                               s.launchTime);
        item.json = nodeJson(s);
        out.push_back(std::move(item));
    }
    return out;
}

std::string syntheticEnv(std::int64_t i) {
    // Doubled braces come out as single ones, and the numbered fields let i + 1 appear three
    // times. i = 9 gives env-00010 with pool-9 of size 9 % 8 + 1 = 2.
    return fmt::format(
        R"({{"Description":"Synthetic environment {0}","EnvName":"env-{0:05}","Id":"env-s{0:05}",)"
        R"("Pools":[{{"PoolName":"pool-{1}","PoolSize":{2},"ProfileName":"default","VM":{{"CPUs":2,"EnableWO":false,)"
        R"("ImageName":"rocky-9","MaxMemory":4096,"MinMemory":1024,"PrefixCount":0,"UserData":"","VolumeSize":20}}}}],)"
        R"("Type":"slurm"}})",
        i + 1, i % 16, i % 8 + 1);
}

}  // namespace

// The pointer leads into this Data and lives no longer than it does.
Collection* Data::byName(std::string_view plural) {
    for (Collection* c : {&envs, &profiles, &images, &nodes}) {
        if (c->kind().plural == plural) return c;
    }
    return nullptr;
}

// Names, pool and launch time are quoted here, but cpus and maxMemory are inserted as they stand,
// so the caller must pass valid JSON numbers. The nested LaunchTime members are numbers worked out
// from the serial, unlike the text at the top level.
std::string nodeJson(const NodeSpec& s) {
    // Yields 2 to 251. Serial 1 with salt 1 gives 8 % 250 + 2 = 10, hence the controller address
    // 10.0.1.10.
    auto octet = [&](int salt) { return (s.serial * 7 + salt) % 250 + 2; };
    return fmt::format(
        R"({{"NodeName":{},"PoolName":{},"LaunchTime":{},"Controller":{{"NodeName":{},)"
        R"("PrivateIpAddress":"10.0.1.{}","InstanceType":"m5.xlarge","InstanceId":"i-0{:016x}",)"
        R"("AvailabilityZone":"us-east-1a","LaunchTime":{}}},"Vm":{{"State":"running","LaunchTime":{},)"
        R"("MaxMemory":{},"CPUs":{},"PrivateIpAddress":"10.1.{}.{}","Id":"vm-{:08x}"}}}})",
        json::quote(s.name), json::quote(s.pool), json::quote(s.launchTime), json::quote("ctrl-" + s.pool),
        octet(1), 0x5eed0000 + s.serial, 3600000000000ULL + s.serial * 1000000000ULL,
        60000000000ULL + s.serial * 1000000ULL, s.maxMemory, s.cpus, octet(2) % 200, octet(3), s.serial);
}

std::string nowRfc3339() {
    // Rounded down to whole seconds so that %S has no fraction to print.
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", now);
}

Data startupData(bool seed, std::int64_t envs, std::int64_t nodes) {
    std::vector<Item> envItems, profileItems, imageItems, nodeItems;
    if (seed) {
        addAll(envItems, envKind, sampleEnvs);
        addAll(profileItems, profileKind, sampleProfiles);
        addAll(imageItems, imageKind, sampleImages);
        // The samples take serials 1 to 3, well below the 1000 at which generated nodes begin, so
        // their ids differ.
        std::uint64_t serial = 1;
        for (const auto& n : sampleNodes) {
            // The string_view makes this compare characters; two char pointers would compare
            // addresses.
            NodeSpec s{n.name, n.pool, n.launched, n.pool == std::string_view("gpu") ? "8" : "4", "8192", serial++};
            if (auto item = makeItem(nodeKind, nodeJson(s), true)) nodeItems.push_back(std::move(*item));
        }
    }
    // Synthetic names ("env-00001", "node-000001") never clash with the samples,
    // so they are appended without a lookup.
    for (std::int64_t i = 0; i < envs; ++i) {
        if (auto item = makeItem(envKind, syntheticEnv(i), true)) envItems.push_back(std::move(*item));
    }
    auto synthetic = syntheticNodes(nodes, 1000);
    nodeItems.insert(nodeItems.end(), std::make_move_iterator(synthetic.begin()),
                     std::make_move_iterator(synthetic.end()));
    // assign does not look for duplicate names, so the lists must already be free of them.
    Data d;
    d.envs.assign(std::move(envItems));
    d.profiles.assign(std::move(profileItems));
    d.images.assign(std::move(imageItems));
    d.nodes.assign(std::move(nodeItems));
    return d;
}

}  // namespace sim

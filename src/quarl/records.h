/*
 * Holds the data passed between the JSON codec, the requests and the column tables, as plain
 * structs without behaviour of their own. Each struct pairs its members with a compile-time table
 * that binds a member pointer to a key and a writing rule, so a new member needs a line there
 * before it has a key. Small records come before the larger ones that hold them by value, because
 * a member's type must be complete. Numbers start at 0 and flags at false, so a fresh record has
 * no undefined values. A List can be null as well as empty, which keeps a missing list apart from
 * one without items.
 */
#pragma once
// The records exchanged with the head node and read from input files. Each
// record's `fields()` table gives its keys, written order and omission rules;
// members are named after their keys except where the table says otherwise.

#include <cstdint>
#include <string>

#include "quarl/codec_schema.h"

namespace quarl {

// Part of an Environment; the K8S-CLUSTER column reads its name.
struct K8s {
    std::string ClusterName;

    // The defaulted comparison takes in every member by itself, so a new one counts at once, while
    // fields() has to be extended by hand.
    friend bool operator==(const K8s&, const K8s&) = default;

    // Static and constexpr, so the table can be read at compile time and without a record. Members
    // are named by pointer, so renaming one without its table line fails to build and can't
    // silently change a key.
    static constexpr auto fields() {
        using namespace schema;
        // The using directive stays inside the function, which keeps short names such as table,
        // field and always out of namespace quarl.
        return table(field<&K8s::ClusterName>("ClusterName", omitEmpty));
    }
};

/// A nested VM's sizing and image; every key is always written.
struct VM {
    // Counts and sizes in these records are signed 64-bit, so one integer type serves wherever a
    // number is exchanged.
    std::int64_t CPUs = 0;
    bool EnableWO = false;
    std::string ImageName;
    std::int64_t MaxMemory = 0;
    std::int64_t MinMemory = 0;
    std::int64_t PrefixCount = 0;
    std::string UserData;
    std::int64_t VolumeSize = 0;

    friend bool operator==(const VM&, const VM&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // With `always`, a zero goes out as an explicit value: an untouched VM still writes CPUs
        // as 0, EnableWO as false and ImageName as "". Whether the VM object appears at all is up
        // to the table of the record holding it, and Pool and NewVM choose differently.
        return table(field<&VM::CPUs>("CPUs", always),
                     field<&VM::EnableWO>("EnableWO", always),
                     field<&VM::ImageName>("ImageName", always),
                     field<&VM::MaxMemory>("MaxMemory", always),
                     field<&VM::MinMemory>("MinMemory", always),
                     field<&VM::PrefixCount>("PrefixCount", always),
                     field<&VM::UserData>("UserData", always),
                     field<&VM::VolumeSize>("VolumeSize", always));
    }
};

// A named group of nodes in an Environment, which refers to its profile by name and doesn't hold
// the Profile itself.
struct Pool {
    std::string PoolName;
    // In a fresh record 0 is also what remains when the key is absent, so the two can't be told
    // apart after reading.
    std::int64_t PoolSize = 0;
    std::string ProfileName;
    // The type needs its quarl:: prefix because the member has the same name. Inside the struct,
    // plain VM means the member, and C++ doesn't let a name change its meaning within a class.
    quarl::VM VM;

    friend bool operator==(const Pool&, const Pool&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&Pool::PoolName>("PoolName", omitEmpty),
                     field<&Pool::PoolSize>("PoolSize", omitEmpty),
                     field<&Pool::ProfileName>("ProfileName", omitEmpty),
                     field<&Pool::VM>("VM", omitEmpty));
    }
};

// Login details of an Environment. ImageParse carries the same pair of keys, but its member for
// the second is called Key.
struct Security {
    std::string User;
    // PEM text spans several lines, and JSON has to escape the line breaks, so the written form
    // differs from the text held here.
    std::string UserKeyPem;

    friend bool operator==(const Security&, const Security&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&Security::User>("User", omitEmpty),
                     field<&Security::UserKeyPem>("UserKeyPem", omitEmpty));
    }
};

// Of these, the environment table shows PartitionName; the two paths have no column.
struct Slurm {
    std::string BinPath;
    std::string ConfPath;
    std::string PartitionName;

    friend bool operator==(const Slurm&, const Slurm&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&Slurm::BinPath>("BinPath", omitEmpty),
                     field<&Slurm::ConfPath>("ConfPath", omitEmpty),
                     field<&Slurm::PartitionName>("PartitionName", omitEmpty));
    }
};

/// A cluster environment of the server.
struct Environment {
    // This text also fills a wide column of the environment table, where it is allowed more cells
    // than the other columns.
    std::string Description;
    std::string EnvName;
    std::string HeadAddress;
    std::string Id;
    // Qualified for the same reason as the VM in Pool, as are Security and Slurm below.
    quarl::K8s K8s;
    // Null and empty are different values here and compare unequal, although the POOLS column
    // shows both as an empty cell.
    List<Pool> Pools;
    quarl::Security Security;
    quarl::Slurm Slurm;
    std::string Type;  ///< the environment type; no fixed set of values

    friend bool operator==(const Environment&, const Environment&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // The line order here is the order in which keys are written, at present alphabetical.
        // Moving a line changes the written text but not the record's meaning, since JSON objects
        // are unordered.
        return table(field<&Environment::Description>("Description", omitEmpty),
                     field<&Environment::EnvName>("EnvName", omitEmpty),
                     field<&Environment::HeadAddress>("HeadAddress", omitEmpty),
                     field<&Environment::Id>("Id", omitEmpty),
                     field<&Environment::K8s>("K8s", omitEmpty),
                     field<&Environment::Pools>("Pools", omitEmpty),
                     field<&Environment::Security>("Security", omitEmpty),
                     field<&Environment::Slurm>("Slurm", omitEmpty),
                     field<&Environment::Type>("Type", omitEmpty));
    }
};

// Wraps the list in an object with a single key, so the JSON has an object at its top, not a bare
// array.
struct Environments {
    // A data member may share its class's name only while the class declares no constructor.
    // Adding one to this struct, or to Profiles or Images, would stop the build.
    List<Environment> Environments;

    // The prefix is required: within the struct, plain Environments finds the list member and not
    // the type.
    friend bool operator==(const quarl::Environments&, const quarl::Environments&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // Before :: the lookup considers types and namespaces but not data members, so the first
        // Environments is the struct and the second its list. The key is written even when there
        // are no environments.
        return table(field<&Environments::Environments>("Environments", always));
    }
};

// An entry of Pellor's Reservations: a number of instances of one type, under the reservation's
// id.
struct Reservation {
    std::string ReservationId;
    std::string InstanceType;
    std::int64_t Count = 0;

    friend bool operator==(const Reservation&, const Reservation&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&Reservation::ReservationId>("ReservationId", omitEmpty),
                     field<&Reservation::InstanceType>("InstanceType", omitEmpty),
                     field<&Reservation::Count>("Count", omitEmpty));
    }
};

// Unlike a Reservation, this names an instance family, not a single type, and has an amount in
// place of a count.
struct SavingsPlan {
    std::string SavingsPlanId;
    std::string InstanceFamily;
    std::int64_t Amount = 0;

    friend bool operator==(const SavingsPlan&, const SavingsPlan&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&SavingsPlan::SavingsPlanId>("SavingsPlanId", omitEmpty),
                     field<&SavingsPlan::InstanceFamily>("InstanceFamily", omitEmpty),
                     field<&SavingsPlan::Amount>("Amount", omitEmpty));
    }
};

// Settings held by a Profile, together with the reservations and savings plans that go with them.
struct Pellor {
    std::string HostIp;
    std::int64_t HostPort = 0;
    std::string LogLevel;
    List<Reservation> Reservations;
    // The element type needs the prefix, since the member takes the name SavingsPlan although it
    // is a list.
    List<quarl::SavingsPlan> SavingsPlan;

    friend bool operator==(const Pellor&, const Pellor&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // The last key is the plural SavingsPlans while its member is singular. The string is what
        // input files and the server see, so the two spellings must stay as they are.
        return table(field<&Pellor::HostIp>("HostIp", omitEmpty),
                     field<&Pellor::HostPort>("HostPort", omitEmpty),
                     field<&Pellor::LogLevel>("LogLevel", omitEmpty),
                     field<&Pellor::Reservations>("Reservations", omitEmpty),
                     field<&Pellor::SavingsPlan>("SavingsPlans", omitEmpty));
    }
};

// Tags are kept as a list of pairs and not as a map, so their order is preserved and a repeated
// key is not merged. Two lists with the same tags in another order compare unequal.
struct Tag {
    std::string Key;
    std::string Value;

    friend bool operator==(const Tag&, const Tag&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&Tag::Key>("Key", omitEmpty), field<&Tag::Value>("Value", omitEmpty));
    }
};

// Describes one machine, hence a single InstanceType and a volume size, where Worker lists several
// types and names an image.
struct Controller {
    std::string IdentityRole;
    // The tags belong to this role alone; Worker has a list of its own, and nothing here copies
    // one to the other.
    List<Tag> InstanceTags;
    std::string InstanceType;
    List<std::string> SecurityGroupIds;
    std::string SubnetId;
    // Image and VM have a volume size too. The three are separate values, and this record doesn't
    // take one from the others.
    std::int64_t VolumeSize = 0;

    friend bool operator==(const Controller&, const Controller&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // Keys match the member names here, so a key found in a file leads straight to its member.
        return table(field<&Controller::IdentityRole>("IdentityRole", omitEmpty),
                     field<&Controller::InstanceTags>("InstanceTags", omitEmpty),
                     field<&Controller::InstanceType>("InstanceType", omitEmpty),
                     field<&Controller::SecurityGroupIds>("SecurityGroupIds", omitEmpty),
                     field<&Controller::SubnetId>("SubnetId", omitEmpty),
                     field<&Controller::VolumeSize>("VolumeSize", omitEmpty));
    }
};

// The three texts travel as one object inside a Profile, so they are set or replaced together.
struct Metering {
    std::string Type;
    std::string Endpoint;
    std::string CustomerInfo;

    friend bool operator==(const Metering&, const Metering&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&Metering::Type>("Type", omitEmpty),
                     field<&Metering::Endpoint>("Endpoint", omitEmpty),
                     field<&Metering::CustomerInfo>("CustomerInfo", omitEmpty));
    }
};

// The worker half of a Profile. It shares role, tags, security groups and subnet with Controller
// by repeating the members, so a change to a shared one has to be made in both structs.
struct Worker {
    std::string IdentityRole;
    List<Tag> InstanceTags;
    // Order is kept from input to output, and the WORKER-TYPES column lists the types in that same
    // order.
    List<std::string> InstanceTypes;
    std::string ImageId;
    List<std::string> SecurityGroupIds;
    // A second list, apart from InstanceTypes; the profile table doesn't show it.
    List<std::string> SpotFleetTypes;
    std::string SubnetId;

    friend bool operator==(const Worker&, const Worker&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&Worker::IdentityRole>("IdentityRole", omitEmpty),
                     field<&Worker::InstanceTags>("InstanceTags", omitEmpty),
                     field<&Worker::InstanceTypes>("InstanceTypes", omitEmpty),
                     field<&Worker::ImageId>("ImageId", omitEmpty),
                     field<&Worker::SecurityGroupIds>("SecurityGroupIds", omitEmpty),
                     field<&Worker::SpotFleetTypes>("SpotFleetTypes", omitEmpty),
                     field<&Worker::SubnetId>("SubnetId", omitEmpty));
    }
};

// Switches and limits that a Profile carries for its workers, separate from the version text next
// to them in Profile.
struct Kelto {
    // In a fresh record a missing flag and one given as false both end up false, so this type
    // can't report that a flag was left out.
    bool EnableBalloon = false;
    bool EnableVifRoute = false;
    bool EnableHyperthreading = false;
    std::int64_t MTU = 0;
    std::int64_t MaxSandboxesPerWorker = 0;
    std::string OverlayPrefix;

    friend bool operator==(const Kelto&, const Kelto&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // False and 0 are the empty values of these types, so an explicit "off" or zero isn't a
        // dependable signal once a record has been written with omitEmpty.
        return table(field<&Kelto::EnableBalloon>("EnableBalloon", omitEmpty),
                     field<&Kelto::EnableVifRoute>("EnableVifRoute", omitEmpty),
                     field<&Kelto::EnableHyperthreading>("EnableHyperthreading", omitEmpty),
                     field<&Kelto::MTU>("MTU", omitEmpty),
                     field<&Kelto::MaxSandboxesPerWorker>("MaxSandboxesPerWorker", omitEmpty),
                     field<&Kelto::OverlayPrefix>("OverlayPrefix", omitEmpty));
    }
};

/// A node profile of the server.
struct Profile {
    // Prefixed because type and member share a name, like Controller, Worker and Kelto below;
    // Metering needs no prefix since its member is named otherwise.
    quarl::Pellor Pellor;
    std::string AvailabilityZone;
    quarl::Controller Controller;
    std::string Description;
    bool EnableIO = false;
    std::string Id;
    std::string LogPath;
    std::int64_t MaxControllers = 0;
    std::string Manufacturer;
    // Held as a Time, not as text, so it can be unset; the MODIFIED column is then empty.
    Time ModifiedTime;
    // Despite its name this is a single Metering object, not a List. A JSON array under that key
    // doesn't fit this type.
    Metering MeteringList;
    std::string NodeGroupName;
    std::string ProfileName;
    // The READ-ONLY column prints "true" or "false", so a profile whose answer lacked the key
    // shows as "false".
    bool ReadOnly = false;
    std::string Region;
    // Free text as far as this type goes. The STATUS column marks it as a state word, so its
    // meaning, not just its spelling, affects how it is shown.
    std::string Status;
    quarl::Worker Worker;
    quarl::Kelto Kelto;
    // A text beside the Kelto object, not inside it, and also distinct from the KeltoVersion in
    // HeadNodeManifest.
    std::string KeltoVersion;

    friend bool operator==(const Profile&, const Profile&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // Written in member order, with Pellor first, so unlike in Environment the keys are not
        // alphabetical.
        return table(field<&Profile::Pellor>("Pellor", omitEmpty),
                     field<&Profile::AvailabilityZone>("AvailabilityZone", omitEmpty),
                     field<&Profile::Controller>("Controller", omitEmpty),
                     field<&Profile::Description>("Description", omitEmpty),
                     field<&Profile::EnableIO>("EnableIO", omitEmpty),
                     field<&Profile::Id>("Id", omitEmpty),
                     field<&Profile::LogPath>("LogPath", omitEmpty),
                     field<&Profile::MaxControllers>("MaxControllers", omitEmpty),
                     field<&Profile::Manufacturer>("Manufacturer", omitEmpty),
                     field<&Profile::ModifiedTime>("ModifiedTime", omitEmpty),
                     field<&Profile::MeteringList>("MeteringList", omitEmpty),
                     field<&Profile::NodeGroupName>("NodeGroupName", omitEmpty),
                     field<&Profile::ProfileName>("ProfileName", omitEmpty),
                     field<&Profile::ReadOnly>("ReadOnly", omitEmpty),
                     field<&Profile::Region>("Region", omitEmpty),
                     field<&Profile::Status>("Status", omitEmpty),
                     field<&Profile::Worker>("Worker", omitEmpty),
                     field<&Profile::Kelto>("Kelto", omitEmpty),
                     field<&Profile::KeltoVersion>("KeltoVersion", omitEmpty));
    }
};

// Shaped like Environments: one key around a list that shares the struct's name, with the same
// need for the prefix and the same ban on constructors.
struct Profiles {
    List<Profile> Profiles;

    friend bool operator==(const quarl::Profiles&, const quarl::Profiles&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&Profiles::Profiles>("Profiles", always));
    }
};

/// An entry of the head node's image library.
struct Image {
    std::string Architecture;
    std::string Description;
    // The entry's own id, shown in the ID column; ImageId has a separate column and must not be
    // used in its place.
    std::string Id;
    std::string ImageId;  ///< the cloud machine image's id
    std::string Name;
    std::string Type;
    std::string Sum;
    std::string Platform;
    std::string VmBoot;
    std::string VmImage;
    std::string VmInit;
    // The VOLUME-SIZE column prints this as digits, so an image without a size shows "0" and not
    // an empty cell.
    std::int64_t VolumeSize = 0;

    friend bool operator==(const Image&, const Image&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // Name, Type and Sum are written as ImageName, ImageType and Md5Sum. The lines are sorted
        // by those keys and not by member name, which is why ImageName comes straight after
        // ImageId.
        return table(field<&Image::Architecture>("Architecture", omitEmpty),
                     field<&Image::Description>("Description", omitEmpty),
                     field<&Image::Id>("Id", omitEmpty),
                     field<&Image::ImageId>("ImageId", omitEmpty),
                     field<&Image::Name>("ImageName", omitEmpty),
                     field<&Image::Type>("ImageType", omitEmpty),
                     field<&Image::Sum>("Md5Sum", omitEmpty),
                     field<&Image::Platform>("Platform", omitEmpty),
                     field<&Image::VmBoot>("VmBoot", omitEmpty),
                     field<&Image::VmImage>("VmImage", omitEmpty),
                     field<&Image::VmInit>("VmInit", omitEmpty),
                     field<&Image::VolumeSize>("VolumeSize", omitEmpty));
    }
};

// Shaped like Environments and Profiles, for the image list.
struct Images {
    List<Image> Images;

    friend bool operator==(const quarl::Images&, const quarl::Images&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&Images::Images>("Images", always));
    }
};

/// The request that has the head node parse a cloud machine image into the library.
struct ImageParse {
    std::string Description;
    std::string ImageId;
    // Uses the key ImageName, as Image does, so request and library entry agree on the wire
    // although both members are simply called Name.
    std::string Name;
    std::string Type;
    std::string UserData;
    std::string User;
    // Written as UserKeyPem, the key that Security uses for its member of that same name.
    std::string Key;

    friend bool operator==(const ImageParse&, const ImageParse&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // Each key is sent even when empty, so a request without user data carries "UserData" as
        // "", where an Image would be free to omit an empty text.
        return table(field<&ImageParse::Description>("Description", always),
                     field<&ImageParse::ImageId>("ImageId", always),
                     field<&ImageParse::Name>("ImageName", always),
                     field<&ImageParse::Type>("ImageType", always),
                     field<&ImageParse::UserData>("UserData", always),
                     field<&ImageParse::User>("User", always),
                     field<&ImageParse::Key>("UserKeyPem", always));
    }
};

/// Component versions on the head node.
struct HeadNodeManifest {
    std::string TesselVersion;
    std::string KeltoVersion;
    // Stands beside the full version as a value of its own; nothing here derives either from the
    // other.
    std::string KeltoVersionPrefix;
    std::string PellorVersion;

    friend bool operator==(const HeadNodeManifest&, const HeadNodeManifest&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // tesselVersion starts with a small letter, unlike its neighbours. JSON keys are
        // case-sensitive, so making it match the others would write a different key.
        return table(field<&HeadNodeManifest::TesselVersion>("tesselVersion", omitEmpty),
                     field<&HeadNodeManifest::KeltoVersion>("KeltoVersion", omitEmpty),
                     field<&HeadNodeManifest::KeltoVersionPrefix>("KeltoVersionPrefix", omitEmpty),
                     field<&HeadNodeManifest::PellorVersion>("PellorVersion", omitEmpty));
    }
};

struct HeadNodeInfo {
    std::string AvailabilityZone;
    std::string CloudProvider;
    std::string ManagementServerVersion;
    // Nested as an object of its own, so the component versions sit one level below
    // ManagementServerVersion in the JSON.
    HeadNodeManifest Manifest;
    std::string PrivateIPAddress;
    std::string Region;

    friend bool operator==(const HeadNodeInfo&, const HeadNodeInfo&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // PrivateIPAddress is written as PrivateIpAddress. The node records further down use that
        // key as well, but spell the member the same way as the key.
        return table(field<&HeadNodeInfo::AvailabilityZone>("AvailabilityZone", omitEmpty),
                     field<&HeadNodeInfo::CloudProvider>("CloudProvider", omitEmpty),
                     field<&HeadNodeInfo::ManagementServerVersion>("ManagementServerVersion", omitEmpty),
                     field<&HeadNodeInfo::Manifest>("Manifest", omitEmpty),
                     field<&HeadNodeInfo::PrivateIPAddress>("PrivateIpAddress", omitEmpty),
                     field<&HeadNodeInfo::Region>("Region", omitEmpty));
    }
};

/// The request of a head-node data export.
struct veltroExportData {
    std::string ExportPath;
    // Starts false, so logs are included only if the caller asks for them.
    bool IncludeLogs = false;

    friend bool operator==(const veltroExportData&, const veltroExportData&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // Both keys are always sent, so the choice about logs reaches the server as an explicit
        // false and isn't left to a default there.
        return table(field<&veltroExportData::ExportPath>("ExportPath", always),
                     field<&veltroExportData::IncludeLogs>("IncludeLogs", always));
    }
};

/// The request that starts a node.
struct NewVM {
    // NewNode writes this record as compact JSON and posts it. If writing fails, it returns the
    // error before any request is made.
    std::string NodeName;
    std::string PoolName;
    std::string ProfileName;
    quarl::VM VM;

    friend bool operator==(const NewVM&, const NewVM&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // No key can be left out: an unset ProfileName is sent as "", and the VM brings all its
        // own keys with it, zeros included.
        return table(field<&NewVM::NodeName>("NodeName", always),
                     field<&NewVM::PoolName>("PoolName", always),
                     field<&NewVM::ProfileName>("ProfileName", always),
                     field<&NewVM::VM>("VM", always));
    }
};

/// One row of the node list.
struct NodeSimpleInfo {
    std::string NodeName;
    std::string PoolName;
    // Kept as the text received. The LAUNCHED column shows it unchanged, and AGE parses it when
    // the row is drawn, so a malformed time costs an empty age and not the whole list.
    std::string LaunchTime;

    friend bool operator==(const NodeSimpleInfo&, const NodeSimpleInfo&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // Entries with some of these keys absent still fit; the columns show the missing texts as
        // empty cells.
        return table(field<&NodeSimpleInfo::NodeName>("NodeName", omitEmpty),
                     field<&NodeSimpleInfo::PoolName>("PoolName", omitEmpty),
                     field<&NodeSimpleInfo::LaunchTime>("LaunchTime", omitEmpty));
    }
};

// The controller part of a detailed node answer. It repeats NodeName, so it identifies its node
// even when taken out of the surrounding record.
struct ControllerDetailedInfo {
    std::string NodeName;
    std::string PrivateIpAddress;
    std::string InstanceType;
    std::string InstanceId;
    std::string AvailabilityZone;
    // A Duration here and in VMInfo, but text in the two node records, all under the key
    // LaunchTime. Code that handles one form can't be reused for the other.
    Duration LaunchTime;

    friend bool operator==(const ControllerDetailedInfo&, const ControllerDetailedInfo&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&ControllerDetailedInfo::NodeName>("NodeName", omitEmpty),
                     field<&ControllerDetailedInfo::PrivateIpAddress>("PrivateIpAddress", omitEmpty),
                     field<&ControllerDetailedInfo::InstanceType>("InstanceType", omitEmpty),
                     field<&ControllerDetailedInfo::InstanceId>("InstanceId", omitEmpty),
                     field<&ControllerDetailedInfo::AvailabilityZone>("AvailabilityZone", omitEmpty),
                     field<&ControllerDetailedInfo::LaunchTime>("LaunchTime", omitEmpty));
    }
};

// What is reported about a VM, where VM is what gets requested. CPUs and MaxMemory appear in both,
// while the state, address and id exist only here.
struct VMInfo {
    std::string State;
    Duration LaunchTime;
    std::int64_t MaxMemory = 0;
    std::int64_t CPUs = 0;
    std::string PrivateIpAddress;
    std::string Id;

    friend bool operator==(const VMInfo&, const VMInfo&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&VMInfo::State>("State", omitEmpty),
                     field<&VMInfo::LaunchTime>("LaunchTime", omitEmpty),
                     field<&VMInfo::MaxMemory>("MaxMemory", omitEmpty),
                     field<&VMInfo::CPUs>("CPUs", omitEmpty),
                     field<&VMInfo::PrivateIpAddress>("PrivateIpAddress", omitEmpty),
                     field<&VMInfo::Id>("Id", omitEmpty));
    }
};

// Filled by GetDetailedNodeInfo from the answer for one node. Its first three members repeat
// NodeSimpleInfo, without sharing a base, so a change to the common part has to be made twice.
struct NodeDetailedInfo {
    std::string NodeName;
    std::string PoolName;
    std::string LaunchTime;
    ControllerDetailedInfo Controller;
    // No prefix is needed, as the type is VMInfo and the member name hides nothing used in this
    // struct.
    VMInfo VM;

    friend bool operator==(const NodeDetailedInfo&, const NodeDetailedInfo&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // The last key is Vm, whereas Pool and NewVM write VM for their member of the same name,
        // so the spelling can't be copied between these tables.
        return table(field<&NodeDetailedInfo::NodeName>("NodeName", omitEmpty),
                     field<&NodeDetailedInfo::PoolName>("PoolName", omitEmpty),
                     field<&NodeDetailedInfo::LaunchTime>("LaunchTime", omitEmpty),
                     field<&NodeDetailedInfo::Controller>("Controller", omitEmpty),
                     field<&NodeDetailedInfo::VM>("Vm", omitEmpty));
    }
};

/// The answer of the node list request.
struct NodeList {
    // GetNodes moves this list out to its caller as it stands, so a null list arrives there as
    // nullopt and not as an empty list.
    List<NodeSimpleInfo> VMs;

    friend bool operator==(const NodeList&, const NodeList&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // The key is Vms, with a small m, though the member is VMs.
        return table(field<&NodeList::VMs>("Vms", always));
    }
};

/// The answer of a request that starts a server job.
struct JobTicket {
    // Text and not a number, so an id is passed on exactly as received.
    std::string JobId;

    friend bool operator==(const JobTicket&, const JobTicket&) = default;

    static constexpr auto fields() {
        using namespace schema;
        return table(field<&JobTicket::JobId>("JobId", always));
    }
};

/// A client or CA certificate returned by the server.
struct CommonCertificate {
    std::string CommonName;
    // Plain text, not a Time, so the comparison goes by spelling: two forms of the same date make
    // two certificates unequal.
    std::string Validity;
    std::string Content;

    friend bool operator==(const CommonCertificate&, const CommonCertificate&) = default;

    static constexpr auto fields() {
        using namespace schema;
        // Written in full even when empty, so the three keys are present in whatever output is
        // made from this record.
        return table(field<&CommonCertificate::CommonName>("CommonName", always),
                     field<&CommonCertificate::Validity>("Validity", always),
                     field<&CommonCertificate::Content>("Content", always));
    }
};

}  // namespace quarl

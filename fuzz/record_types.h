#pragma once
// Every top-level type the codecs read, chosen by number, so one fuzz target
// covers them all: the first input byte picks the type.

#include <cstddef>
#include <tuple>
#include <vector>

#include "quarl/records.h"

namespace fuzz {

using RecordTypes =
    std::tuple<quarl::Environment, quarl::Environments, quarl::Profile, quarl::Profiles, quarl::Image,
               quarl::Images, quarl::ImageParse, quarl::HeadNodeManifest, quarl::HeadNodeInfo,
               quarl::veltroExportData, quarl::NewVM, quarl::VM, quarl::NodeSimpleInfo, quarl::NodeDetailedInfo,
               quarl::ControllerDetailedInfo, quarl::VMInfo, quarl::NodeList, quarl::JobTicket,
               quarl::CommonCertificate, std::vector<quarl::NodeSimpleInfo>>;

inline constexpr std::size_t kRecordTypeCount = std::tuple_size_v<RecordTypes>;

/// Calls `f` with a default-constructed value of the type numbered `index`
/// (taken modulo the number of types).
template <class F>
void withRecord(std::size_t index, F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        index %= kRecordTypeCount;
        ((index == I ? (f(std::tuple_element_t<I, RecordTypes>{}), 0) : 0), ...);
    }(std::make_index_sequence<kRecordTypeCount>{});
}

}  // namespace fuzz

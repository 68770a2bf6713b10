#pragma once
// The table, wide-table and name views of the records that commands print.
//
// The node list, environments, profiles and images take the columns that the
// dashboard shows too (quarl/record_columns.h). The others (wide adds the
// ones after the bar):
//   node details  NAME POOL STATE CPUS MEMORY(MB) AGE | IP VM-ID INSTANCE-TYPE
//                 INSTANCE-ID ZONE CONTROLLER-IP LAUNCHED
//   head node     VERSION PROVIDER REGION ZONE ADDRESS | TESSEL KELTO KELTO-PREFIX PELLOR
//   certificate   NAME VALIDITY | CONTENT-BYTES
// AGE and MODIFIED are spans such as "3d4h" or "2y" up to `now`; an empty or
// unreadable value shows as "-". Names are the first column's values.

#include <chrono>
#include <string_view>
#include <vector>

#include "cmd/table.h"
#include "quarl/records.h"

namespace vesk::cmd {

using Clock = std::chrono::sys_seconds;

Table recordTable(const quarl::List<quarl::NodeSimpleInfo>& nodes, bool wide, Clock now);
Table recordTable(const quarl::NodeDetailedInfo& node, bool wide, Clock now);
Table recordTable(const quarl::Environment& env, bool wide, Clock now);
Table recordTable(const quarl::Environments& envs, bool wide, Clock now);
Table recordTable(const quarl::Profile& profile, bool wide, Clock now);
Table recordTable(const quarl::Profiles& profiles, bool wide, Clock now);
Table recordTable(const quarl::Image& image, bool wide, Clock now);
Table recordTable(const quarl::Images& images, bool wide, Clock now);
Table recordTable(const quarl::HeadNodeInfo& info, bool wide, Clock now);
Table recordTable(const quarl::CommonCertificate& cert, bool wide, Clock now);

/// One name per record, in order.
std::vector<std::string_view> recordNames(const quarl::List<quarl::NodeSimpleInfo>& nodes);
std::vector<std::string_view> recordNames(const quarl::NodeDetailedInfo& node);
std::vector<std::string_view> recordNames(const quarl::Environment& env);
std::vector<std::string_view> recordNames(const quarl::Environments& envs);
std::vector<std::string_view> recordNames(const quarl::Profile& profile);
std::vector<std::string_view> recordNames(const quarl::Profiles& profiles);
std::vector<std::string_view> recordNames(const quarl::Image& image);
std::vector<std::string_view> recordNames(const quarl::Images& images);
std::vector<std::string_view> recordNames(const quarl::HeadNodeInfo& info);
std::vector<std::string_view> recordNames(const quarl::CommonCertificate& cert);

/// How a state or status word is coloured: running and ready green, work in
/// progress yellow, failures and stopped red.
Tone toneOf(std::string_view state);

}  // namespace vesk::cmd

/*
 * Turns the JSON array printed by doctor into records and picks one out by name, parsing the whole
 * text again on each lookup.
 */
#include "e2e/doctor_records.h"

#include "e2e/json.h"

namespace e2e {

std::vector<DoctorCheck> doctorChecks(const std::string& json) {
    std::vector<DoctorCheck> checks;
    auto doc = Json::parse(json);
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const auto& r = doc[i];
        // A hint counts as present unless it is JSON null.
        checks.push_back({r["name"].str(), r["status"].str(), r["fact"].str(), !r["hint"].isNull()});
    }
    return checks;
}

DoctorCheck doctorCheck(const std::string& json, const std::string& name) {
    for (auto& c : doctorChecks(json))
        if (c.name == name) return c;
    return {};
}

}  // namespace e2e

#pragma once
// The records of `vesk doctor -o json`, for tests that look at one check.

#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct DoctorCheck {
    std::string name;
    std::string status;  ///< "ok", "warning", "failed", "skipped"
    std::string fact;
    bool hasHint = false;
};

/// The checks in the order printed; throws when the text is not the records' JSON.
std::vector<DoctorCheck> doctorChecks(const std::string& json);

/// The check named `name`; one with an empty name when there is none.
DoctorCheck doctorCheck(const std::string& json, const std::string& name);

}  // namespace e2e

#pragma once
// The columns in which people read each kind of record. The command line's
// tables and the dashboard's tabs both take them from here, so a record reads
// the same, under the same headers, wherever it shows.
//
//   node list    NAME POOL AGE | LAUNCHED
//   environment  NAME TYPE POOLS HEAD-ADDRESS | ID K8S-CLUSTER SLURM-PARTITION DESCRIPTION
//   profile      NAME STATUS REGION ZONE MODIFIED | ID NODE-GROUP CONTROLLER-TYPE
//                WORKER-TYPES KELTO-VERSION READ-ONLY DESCRIPTION
//   image        NAME TYPE ARCH PLATFORM VOLUME-SIZE | ID IMAGE-ID MD5SUM DESCRIPTION
//
// The columns after the bar are "wide": a wide table adds them, a screen
// shows them when there is room. The first column is the record's name.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quarl/records.h"

namespace quarl {

/// What a column's texts are, for ordering and colour.
enum class CellKind : std::uint8_t {
    Text,
    Number,  ///< digits, ordered as numbers
    State,   ///< a state or status word, coloured by its meaning
    Age,     ///< a span up to now ("3d4h"), ordered by the time it counts from
};

/// Makes the texts of one record's cells. A text it gives back stays valid
/// until its next call; an empty text means the record has no value there.
class CellMaker {
public:
    explicit CellMaker(std::chrono::sys_seconds now) : now_(now) {}

    /// The age at `now` of an RFC 3339 time; "" when the text is not one.
    /// Records launched in the same second share one computation.
    std::string_view age(std::string_view rfc3339);
    /// The age at `now` of a time; "" when it is unset.
    std::string_view age(const Time& time);
    std::string_view number(std::int64_t n);
    /// Keeps `text` until the next call.
    std::string_view keep(std::string text);

private:
    std::chrono::sys_seconds now_;
    std::string lastTime_, lastAge_, scratch_;
};

template <class Record>
struct RecordColumn {
    std::string_view header;
    bool wide = false;  ///< only in wide tables
    int minWidth = 4;   ///< cells a screen keeps for it when space is short
    int maxWidth = 40;  ///< cells a screen never gives it more than
    CellKind kind = CellKind::Text;
    /// For an age: the column holding the time it counts from (-1: none);
    /// the newest first is the ascending order of an age.
    int countsFrom = -1;
    std::string_view (*value)(const Record&, CellMaker&) = nullptr;
};

std::span<const RecordColumn<NodeSimpleInfo>> nodeColumns();
std::span<const RecordColumn<Environment>> environmentColumns();
std::span<const RecordColumn<Profile>> profileColumns();
std::span<const RecordColumn<Image>> imageColumns();

}  // namespace quarl

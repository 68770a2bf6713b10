/*
 * Decides whether a value counts as empty for the omit rules, recursing through nested records by
 * their field tables.
 */
#include "quarl/codec_schema.h"

namespace quarl::schema {

bool isEmptyValue(Type type, const void* value) {
    switch (type.kind) {
    case Kind::Text: return static_cast<const std::string*>(value)->empty();
    case Kind::Integer: return *static_cast<const std::int64_t*>(value) == 0;
    case Kind::Boolean: return !*static_cast<const bool*>(value);
    case Kind::Time: return static_cast<const Time*>(value)->isUnset();
    case Kind::Duration: return static_cast<const Duration*>(value)->ns == 0;
    case Kind::TextList: {
        const auto& list = *static_cast<const List<std::string>*>(value);
        // Unset and empty lists both count as empty here, though the list itself keeps them apart.
        return !list || list->empty();
    }
    case Kind::RecordList: return type.list->size(value) == 0;
    case Kind::Record:
        // One non-empty field settles the answer; a record without fields is empty.
        for (const Field& f : type.record->fields)
            if (!isEmpty(f.type, f.at(value))) return false;
        return true;
    }
    return true;
}

}  // namespace quarl::schema

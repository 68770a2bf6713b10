#pragma once
// The declarative field tables that drive every codec. A record lists its
// fields once, in written order, as `field<&R::Member>("Key", omit)`; the
// codecs walk these tables through type-erased accessors, so no record has
// encode or decode code of its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "quarl/list_allocator.h"

namespace quarl {

/// The elements of a list.
template <class T>
using Vector = std::vector<T, ListAllocator<T>>;

/// A list that remembers whether it was ever set: nullopt when the input left
/// it out or gave null, an empty vector when it gave [].
template <class T>
using List = std::optional<Vector<T>>;

/// A point in time as it was written: the civil date and time in the zone
/// `offset` seconds east of UTC. The default is the unset time
/// 0001-01-01T00:00:00Z.
struct Time {
    std::int64_t year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int nanosecond = 0;
    int offset = 0;

    /// True when this is the same instant as 0001-01-01T00:00:00Z.
    bool isUnset() const;
    friend bool operator==(const Time&, const Time&) = default;
};

/// A signed count of nanoseconds.
struct Duration {
    std::int64_t ns = 0;
    friend bool operator==(const Duration&, const Duration&) = default;
};

namespace schema {

enum class Kind : std::uint8_t { Text, Integer, Boolean, Time, Duration, Record, TextList, RecordList };

/// Whether a field is left out of the written text when it is empty.
enum class Omit : std::uint8_t { Never, IfEmpty };
inline constexpr Omit always = Omit::Never;
inline constexpr Omit omitEmpty = Omit::IfEmpty;

struct Record;
struct ListOps;

/// What a value is: its kind and, for records and lists of records, how to reach inside.
struct Type {
    Kind kind;
    const Record* record = nullptr;  ///< Kind::Record
    const ListOps* list = nullptr;   ///< Kind::RecordList
};

/// One row of a field table.
struct Field {
    std::string_view key;
    Type type;
    Omit omit;
    void* (*member)(void* record);

    void* at(void* record) const { return member(record); }
    const void* at(const void* record) const { return member(const_cast<void*>(record)); }
};

struct Record {
    std::span<const Field> fields;
};

/// Operations on a list of records, `List<R>` or `std::vector<R>`.
struct ListOps {
    const Record* element;
    bool (*isSet)(const void* list);
    std::size_t (*size)(const void* list);
    const void* (*at)(const void* list, std::size_t i);
    void (*clear)(void* list);    ///< set to no elements
    void* (*append)(void* list);  ///< appends a default element and returns it
    void (*reserve)(void* list, std::size_t n);
    void (*truncate)(void* list, std::size_t n);  ///< drops the elements from the n-th on
};

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<List<T>> : std::true_type {
    using element = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using element = T;
};

template <class T>
inline constexpr auto fieldsOf = T::fields();
template <class T>
inline constexpr Record recordOf{std::span<const Field>(fieldsOf<T>)};

template <class L, class E>
inline constexpr ListOps listOpsOf{
    &recordOf<E>,
    [](const void* l) {
        if constexpr (IsList<L>::value) return static_cast<const L*>(l)->has_value();
        else return true;
    },
    [](const void* l) -> std::size_t {
        const L& list = *static_cast<const L*>(l);
        if constexpr (IsList<L>::value) return list ? list->size() : 0;
        else return list.size();
    },
    [](const void* l, std::size_t i) -> const void* {
        const L& list = *static_cast<const L*>(l);
        if constexpr (IsList<L>::value) return &(*list)[i];
        else return &list[i];
    },
    [](void* l) {
        L& list = *static_cast<L*>(l);
        if constexpr (IsList<L>::value) list.emplace();
        else list.clear();
    },
    [](void* l) -> void* {
        L& list = *static_cast<L*>(l);
        if constexpr (IsList<L>::value) {
            if (!list) list.emplace();
            return &list->emplace_back();
        } else {
            return &list.emplace_back();
        }
    },
    [](void* l, std::size_t n) {
        L& list = *static_cast<L*>(l);
        if constexpr (IsList<L>::value) list->reserve(n);
        else list.reserve(n);
    },
    [](void* l, std::size_t n) {
        L& list = *static_cast<L*>(l);
        if constexpr (IsList<L>::value) {
            if (list && list->size() > n) list->erase(list->begin() + static_cast<std::ptrdiff_t>(n), list->end());
        } else if (list.size() > n) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(n), list.end());
        }
    },
};

/// The Type of a member or top-level value of C++ type V.
template <class V>
constexpr Type typeOf() {
    if constexpr (std::is_same_v<V, std::string>) return {Kind::Text};
    else if constexpr (std::is_same_v<V, std::int64_t>) return {Kind::Integer};
    else if constexpr (std::is_same_v<V, bool>) return {Kind::Boolean};
    else if constexpr (std::is_same_v<V, Time>) return {Kind::Time};
    else if constexpr (std::is_same_v<V, Duration>) return {Kind::Duration};
    else if constexpr (std::is_same_v<V, List<std::string>>) return {Kind::TextList};
    else if constexpr (IsList<V>::value) return {Kind::RecordList, nullptr, &listOpsOf<V, typename IsList<V>::element>};
    else if constexpr (IsVector<V>::value) return {Kind::RecordList, nullptr, &listOpsOf<V, typename IsVector<V>::element>};
    else return {Kind::Record, &recordOf<V>};
}

template <class M>
struct MemberPointer;
template <class C, class V>
struct MemberPointer<V C::*> {
    using record = C;
    using value = V;
};

/// One field: the member, its key, and whether it is left out when empty.
template <auto M>
constexpr Field field(std::string_view key, Omit omit) {
    using P = MemberPointer<decltype(M)>;
    return Field{key, typeOf<typename P::value>(), omit,
                 [](void* r) -> void* { return &(static_cast<typename P::record*>(r)->*M); }};
}

template <class... F>
constexpr std::array<Field, sizeof...(F)> table(F... fields) {
    return {fields...};
}

/// isEmpty for every kind but text.
bool isEmptyValue(Type type, const void* value);

/// True when every field inside is empty: "", 0, false, no elements, the
/// unset time, a record whose fields are all empty. Texts, most fields of
/// most records, are answered here without a call.
inline bool isEmpty(Type type, const void* value) {
    if (type.kind == Kind::Text) return static_cast<const std::string*>(value)->empty();
    return isEmptyValue(type, value);
}

/// Whether JSON leaves the field out: an omit-empty field that is empty,
/// unless it is a record or a time, which JSON always writes. Every writer
/// of JSON (the codec and the jq input) asks this, so they agree.
inline bool omittedFromJson(const Field& f, const void* value) {
    if (f.omit != Omit::IfEmpty) return false;
    if (f.type.kind == Kind::Record || f.type.kind == Kind::Time) return false;
    return isEmpty(f.type, value);
}

/// Whether YAML leaves the field out: an omit-empty field that is empty; a
/// record when every field inside is empty.
inline bool omittedFromYaml(const Field& f, const void* value) {
    return f.omit == Omit::IfEmpty && isEmpty(f.type, value);
}

}  // namespace schema
}  // namespace quarl

// Round trips over generated records: whatever the writers produce, the
// readers take back as the same record. Records are filled at random through
// their field tables, with texts built from pieces that YAML and JSON treat
// specially.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "quarl/codec.h"
#include "quarl/records.h"

namespace quarl {
namespace {

using schema::Kind;

// Generates random records, writes them as JSON and for some types as YAML, reads the text back
// and requires an equal record. Filler walks a record's field table and fills each chosen member
// through an untyped pointer, joining these pieces into texts. roundTrips compares JSON results
// with the original itself, but YAML results with a copy adjusted by setAlwaysWrittenLists,
// because YAML loses the difference between an unset and an empty list. Seeds are fixed, so a
// failure comes back on the next run.
const std::vector<std::string> kPieces = {
    "", " ", "a", "b c", "yes", "No", "on", "OFF", "y", "n", "true", "False", "null", "~", "NULL", "0", "-1", "+1",
    "0x1F", "0o17", "017", "0b101", "1_000", "1.5", ".5", "1e3", "1:20", "1:20:30.5", ".inf", "-.Inf", ".nan",
    "2024-01-02", "2024-1-2 3:04:05", "2001-12-14t21:59:43.10-05:00", "=", "<<", "-", "- ", "---", "...", "?", ":",
    ": ", " #", "#", "&a", "*a", "!t", "|", ">", "'", "\"", "%", "@", "`", "{", "}", "[", "]", ",", "\\", "\n",
    "\r\n", "\t", "\x01", "\x7f", "\u0085", "\u00a0", "\u2028", "\u2029", "\ufeff", "\u00e9", "\u4e2d",
    "\U0001F600", "<", ">", "&", "key: value", "a #b", "a#b", "a:b", "-a", "\\u0041", "%20", "\"\\\"",
};

class Filler {
public:
    explicit Filler(std::uint64_t seed) : rng_(seed) {}

    template <class T>
    T make() {
        T value{};
        fill(schema::typeOf<T>(), &value, schema::Omit::Never);
        return value;
    }

    // Joins zero to four pieces, so that special characters also meet at the start, middle and end
    // of a text. The pieces are well-formed Unicode; a stray byte such as \xff would be replaced
    // on writing and could not come back the same.
    std::string text() {
        std::string s;
        for (int n = pick(5); n > 0; --n) s += kPieces[static_cast<std::size_t>(pick(static_cast<int>(kPieces.size())))];
        return s;
    }

private:
    // Gives 0 to n - 1, and n must be positive. The remainder is taken unsigned, so it cannot be
    // negative.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

    std::int64_t integer() {
        // The two extremes come up about once in five each, since an even draw over 64 bits would
        // hardly ever hit them. Small values from -999 to 0 get another fifth.
        switch (pick(5)) {
        case 0: return std::numeric_limits<std::int64_t>::min();
        case 1: return std::numeric_limits<std::int64_t>::max();
        case 2: return -pick(1000);
        default: return static_cast<std::int64_t>(rng_());
        }
    }

    Time time() {
        // Years stay within 1000 to 9999, and days stop at 28 so that the date exists in every
        // month.
        Time t{1000 + pick(9000), 1 + pick(12), 1 + pick(28), pick(24), pick(60), pick(60), 0, 0};
        if (pick(2)) t.nanosecond = pick(1000000000);
        // Whole minutes up to 23:59 either way, as the written offset has no seconds.
        if (pick(2)) t.offset = (pick(2) ? 1 : -1) * (pick(24) * 3600 + pick(60) * 60);
        return t;
    }

    /// Lists left out when empty are never set to no elements here, as the
    /// written text cannot tell that apart from never set.
    void fill(schema::Type type, void* v, schema::Omit omit) {
        // The kind decides the cast, so v must point to storage of exactly that type.
        switch (type.kind) {
        case Kind::Text: *static_cast<std::string*>(v) = text(); return;
        case Kind::Integer: *static_cast<std::int64_t*>(v) = integer(); return;
        case Kind::Boolean: *static_cast<bool*>(v) = pick(2) == 1; return;
        case Kind::Duration: static_cast<Duration*>(v)->ns = integer(); return;
        case Kind::Time: *static_cast<Time*>(v) = time(); return;
        case Kind::Record:
            // About one field in three keeps its default, which mixes omitted and written fields
            // in one record.
            for (const schema::Field& f : type.record->fields)
                if (pick(3) != 0) fill(f.type, f.at(v), f.omit);
            return;
        case Kind::TextList: {
            auto& list = *static_cast<List<std::string>*>(v);
            list.emplace();
            // The comparison adds 1 for a list that is left out when empty, giving one to three
            // elements instead of zero to two.
            for (int n = pick(3) + (omit == schema::Omit::IfEmpty); n > 0; --n) list->push_back(text());
            return;
        }
        case Kind::RecordList:
            // Marks the list as set even when no element follows.
            type.list->clear(v);
            for (int n = pick(3) + (omit == schema::Omit::IfEmpty); n > 0; --n)
                fill({Kind::Record, type.list->element}, type.list->append(v), schema::Omit::Never);
            return;
        }
    }

    std::mt19937_64 rng_;
};

/// YAML writes a never-set list that is always written as "[]".
void setAlwaysWrittenLists(schema::Type type, void* v) {
    if (type.kind == Kind::RecordList) {
        for (std::size_t i = 0; i < type.list->size(v); ++i)
            setAlwaysWrittenLists({Kind::Record, type.list->element}, const_cast<void*>(type.list->at(v, i)));
    }
    if (type.kind != Kind::Record) return;
    for (const schema::Field& f : type.record->fields) {
        void* m = f.at(v);
        // Only lists that are always written change here. An unset list that is left out when
        // empty stays unset, as its key never appears in the text.
        if (f.omit == schema::Omit::Never && f.type.kind == Kind::RecordList && !f.type.list->isSet(m)) f.type.list->clear(m);
        if (f.omit == schema::Omit::Never && f.type.kind == Kind::TextList) {
            auto& list = *static_cast<List<std::string>*>(m);
            if (!list) list.emplace();
        }
        setAlwaysWrittenLists(f.type, m);
    }
}

template <class T>
void roundTrips(std::uint64_t seed, bool yamlToo) {
    Filler filler(seed);
    for (int i = 0; i < 200; ++i) {
        // A failed ASSERT leaves only this function, so the calling test still goes on to the next
        // record type.
        const T original = filler.make<T>();
        for (JsonStyle style : {JsonStyle::Compact, JsonStyle::Tabs, JsonStyle::FourSpaces}) {
            auto json = writeJson(original, style);
            ASSERT_TRUE(json) << json.error().text();
            T back;
            Status s = readJsonExact(*json, back);
            ASSERT_TRUE(s) << s.error().text() << "\n" << *json;
            ASSERT_TRUE(back == original) << *json << "\nread back as\n" << *writeJson(back, JsonStyle::Tabs);
        }
        if (!yamlToo) continue;
        auto text = writeYaml(original);
        ASSERT_TRUE(text) << text.error().text();
        T back;
        Status s = readYaml(*text, back);
        ASSERT_TRUE(s) << s.error().text() << "\n" << *text;
        // The JSON comparison needs no such copy, because null and [] stay distinct there.
        T expected = original;
        setAlwaysWrittenLists(schema::typeOf<T>(), &expected);
        ASSERT_TRUE(back == expected) << *text << "\nread back as\n" << *writeYaml(back);
    }
}

TEST(RoundTrip, GeneratedRecords) {
    roundTrips<Environments>(1, true);
    roundTrips<Profiles>(2, true);
    roundTrips<Images>(3, true);
    roundTrips<HeadNodeInfo>(4, true);
    roundTrips<ImageParse>(5, true);
    roundTrips<NewVM>(6, false);
    roundTrips<NodeList>(7, false);
    roundTrips<NodeDetailedInfo>(8, false);
    roundTrips<veltroExportData>(9, false);
    roundTrips<JobTicket>(10, false);
    roundTrips<CommonCertificate>(11, false);
}

TEST(RoundTrip, AwkwardTextsComeBackUnchanged) {
    Filler filler(12);
    for (int i = 0; i < 5000; ++i) {
        // An empty text is left out of the YAML, and the default of the fresh Tag then matches it.
        Tag t{filler.text(), filler.text()};
        auto text = writeYaml(t);
        ASSERT_TRUE(text);
        Tag back;
        Status s = readYaml(*text, back);
        ASSERT_TRUE(s) << s.error().text() << "\n" << *text;
        ASSERT_EQ(back, t) << *text;
    }
}

}  // namespace
}  // namespace quarl

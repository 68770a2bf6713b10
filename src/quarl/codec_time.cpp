/*
 * Parses and prints times and durations. Both parsers run a Cursor over the text and share date();
 * the RFC 3339 one demands exact digit counts and a zone, the YAML one is looser. Fields are
 * filled first and range-checked afterwards, so looksLikeYamlTimestamp, which skips the checks,
 * accepts 2024-13-45 while parseYamlTimestamp refuses it. On output, appendClock writes the date
 * and clock for both time forms.
 */
#include "quarl/codec_time.h"

#include <fmt/format.h>

#include <cstdint>

namespace quarl {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

/// Reads the text left to right; every step either matches and advances or
/// leaves the position alone.
struct Cursor {
    std::string_view s;
    std::size_t i = 0;

    bool atEnd() const { return i == s.size(); }
    char peek() const { return atEnd() ? '\0' : s[i]; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++i;
        return true;
    }
    bool eatAny(std::string_view set) {
        if (atEnd() || set.find(s[i]) == std::string_view::npos) return false;
        ++i;
        return true;
    }
    bool eatBlanks() {
        std::size_t start = i;
        while (!atEnd() && isBlank(s[i])) ++i;
        return i > start;
    }
    /// Between `min` and `max` digits into `value`.
    bool number(int min, int max, int& value) {
        // Stops after `max` digits and leaves the rest for the next step. Too few digits return
        // false with those read already consumed, so callers give up the parse rather than try
        // another form.
        int n = 0;
        value = 0;
        while (n < max && !atEnd() && isDigit(s[i])) {
            value = value * 10 + (s[i] - '0');
            ++i;
            ++n;
        }
        return n >= min;
    }
    /// Zero or more fraction digits, kept to nanoseconds.
    int fraction() {
        int ns = 0;
        // The first digit is worth 100000000 ns, each later one a tenth of the one before: "05"
        // gives 50000000. After nine digits the scale is 0, so further ones are consumed without
        // effect, which truncates and cannot overflow.
        int scale = 100000000;
        while (!atEnd() && isDigit(s[i])) {
            ns += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        return ns;
    }
};

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(std::int64_t year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// The month test must come before daysIn, which indexes its table with month - 1.
bool validDate(const Time& t) { return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= daysIn(t.year, t.month); }

// Upper bounds suffice for parsed fields, since Cursor::number yields no negative value. A leap
// second (:60) is refused.
bool validClock(const Time& t) { return t.hour <= 23 && t.minute <= 59 && t.second <= 59; }

// Days since 1970-01-01, negative before it. Years are counted from March so that the leap day
// falls at the end. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
// 146097 + 135080 - 719468 is 0.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    // Taking off 399 makes the division round down for negative years, which keeps yoe within 0 to
    // 399: year -1 is era -1, yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

/// The date part shared by both grammars; `exact` asks for two-digit month and day.
bool date(Cursor& c, Time& t, bool exact, bool& twoDigit) {
    int year = 0;
    if (!c.number(4, 4, year) || !c.eat('-')) return false;
    t.year = year;
    std::size_t start = c.i;
    if (!c.number(exact ? 2 : 1, 2, t.month) || !c.eat('-')) return false;
    // Three characters are two month digits and the dash.
    twoDigit = c.i - start == 3;
    start = c.i;
    if (!c.number(exact ? 2 : 1, 2, t.day)) return false;
    twoDigit = twoDigit && c.i - start == 2;
    return true;
}

/// The YAML timestamp grammar; `t` gets the fields without range checks.
bool yamlTimestamp(std::string_view text, Time& t) {
    Cursor c{text};
    bool twoDigit = false;
    if (!date(c, t, false, twoDigit)) return false;
    // A date alone needs two-digit month and day: 2024-5-6 is refused here, though 2024-5-6
    // 07:08:09 passes.
    if (c.atEnd()) return twoDigit;
    if (!c.eatAny("Tt") && !c.eatBlanks()) return false;
    if (!c.number(1, 2, t.hour) || !c.eat(':') || !c.number(2, 2, t.minute) || !c.eat(':') ||
        !c.number(2, 2, t.second))
        return false;
    if (c.eat('.')) t.nanosecond = c.fraction();
    c.eatBlanks();
    if (c.eat('Z')) return c.atEnd();
    if (c.atEnd()) return true;
    char sign = c.peek();
    if (!c.eatAny("+-")) return false;
    int oh = 0;
    int om = 0;
    if (!c.number(1, 2, oh)) return false;
    // The minutes are optional, but need their colon: "+2" and "+02:30" pass, while "+0230" fails
    // the end check below.
    if (c.eat(':') && !c.number(2, 2, om)) return false;
    if (!c.atEnd() || oh > 23 || om > 59) return false;
    t.offset = (sign == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    return true;
}

void appendDigits(std::string& out, std::int64_t value, int width) { fmt::format_to(std::back_inserter(out), "{:0{}}", value, width); }

void appendClock(std::string& out, const Time& t, char separator) {
    appendDigits(out, t.year, 4);
    out += '-';
    appendDigits(out, t.month, 2);
    out += '-';
    appendDigits(out, t.day, 2);
    out += separator;
    appendDigits(out, t.hour, 2);
    out += ':';
    appendDigits(out, t.minute, 2);
    out += ':';
    appendDigits(out, t.second, 2);
    if (t.nanosecond != 0) {
        // Padding to nine digits keeps the leading zeros that give the fraction its value:
        // 50000000 becomes "050000000", then "05".
        std::string frac = fmt::format("{:09}", t.nanosecond);
        frac.erase(frac.find_last_not_of('0') + 1);
        out += '.';
        out += frac;
    }
}

/// Appends the digits of v / 10^prec after a point, trailing zeros dropped
/// (nothing when they are all zero), and returns v / 10^prec.
std::uint64_t appendFraction(std::string& out, std::uint64_t v, int prec) {
    std::string digits;
    bool any = false;
    for (int i = 0; i < prec; ++i) {
        int d = static_cast<int>(v % 10);
        any = any || d != 0;
        // Digits come lowest first, so zeros met before a non-zero digit are the trailing ones:
        // 1050 with prec 3 appends ".05" and returns 1.
        if (any) digits.insert(digits.begin(), static_cast<char>('0' + d));
        v /= 10;
    }
    if (any) out += '.' + digits;
    return v;
}

}  // namespace

bool Time::isUnset() const {
    // Year 0 must pass: with a negative offset, the instant compared below has a local date of 31
    // December of year 0.
    if (year < 0 || year > 2 || nanosecond != 0) return false;
    // Compares instants, not fields: 0001-01-01 02:00:00 at offset +02:00 also counts as unset.
    std::int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return seconds == daysFromCivil(1, 1, 1) * 86400;
}

std::optional<Time> parseRfc3339(std::string_view text) {
    Cursor c{text};
    Time t;
    bool twoDigit = false;
    if (!date(c, t, true, twoDigit) || !c.eatAny("Tt")) return std::nullopt;
    if (!c.number(2, 2, t.hour) || !c.eat(':') || !c.number(2, 2, t.minute) || !c.eat(':') ||
        !c.number(2, 2, t.second))
        return std::nullopt;
    if (c.eat('.')) {
        // fraction() accepts no digits at all, which the YAML grammar allows after the point but
        // this one does not.
        if (!isDigit(c.peek())) return std::nullopt;
        t.nanosecond = c.fraction();
    }
    if (!c.eatAny("Zz")) {
        char sign = c.peek();
        int oh = 0;
        int om = 0;
        if (!c.eatAny("+-") || !c.number(2, 2, oh) || !c.eat(':') || !c.number(2, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        t.offset = (sign == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    }
    if (!c.atEnd() || !validDate(t) || !validClock(t)) return std::nullopt;
    return t;
}

std::optional<Time> parseYamlTimestamp(std::string_view text) {
    Time t;
    if (!yamlTimestamp(text, t) || !validDate(t) || !validClock(t)) return std::nullopt;
    return t;
}

bool looksLikeYamlTimestamp(std::string_view text) {
    Time t;
    return yamlTimestamp(text, t);
}

Status appendRfc3339(std::string& out, const Time& t) {
    // Checked before anything is appended, so a failure leaves `out` as it was.
    if (t.year < 0 || t.year > 9999) return fail(fmt::format("year {} is outside the range 0 to 9999", t.year));
    appendClock(out, t, 'T');
    if (t.offset == 0) {
        out += 'Z';
    } else {
        // The sign is written apart from the hours, because -1800 seconds has an hour part of 0
        // and must still read "-00:30".
        int minutes = (t.offset < 0 ? -t.offset : t.offset) / 60;
        fmt::format_to(std::back_inserter(out), "{}{:02}:{:02}", t.offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    }
    return {};
}

std::string plainTime(const Time& t) {
    std::string out;
    appendClock(out, t, ' ');
    int minutes = (t.offset < 0 ? -t.offset : t.offset) / 60;
    std::string zone = fmt::format("{}{:02}{:02}", t.offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    out += ' ' + zone + ' ' + (t.offset == 0 ? std::string("UTC") : zone);
    return out;
}

std::string plainDuration(Duration d) {
    if (d.ns == 0) return "0s";
    std::string out;
    std::uint64_t u = static_cast<std::uint64_t>(d.ns);
    if (d.ns < 0) {
        out += '-';
        // Negating the unsigned value also works for the most negative duration, whose magnitude a
        // signed 64-bit integer cannot hold.
        u = ~u + 1;
    }
    if (u < 1000000000) {
        int prec = 0;
        std::string_view unit = "ns";
        if (u >= 1000000) {
            prec = 6;
            unit = "ms";
        } else if (u >= 1000) {
            prec = 3;
            unit = "\u00b5s";
        }
        std::string frac;
        u = appendFraction(frac, u, prec);
        out += std::to_string(u) + frac;
        out += unit;
        return out;
    }
    std::string seconds;
    u = appendFraction(seconds, u, 9);
    seconds = std::to_string(u % 60) + seconds + "s";
    u /= 60;
    // Larger units appear only when reached, but smaller ones stay even at zero: 3600 seconds
    // gives "1h0m0s", 3723.5 seconds "1h2m3.5s".
    if (u > 0) {
        seconds = std::to_string(u % 60) + "m" + seconds;
        u /= 60;
        if (u > 0) seconds = std::to_string(u) + "h" + seconds;
    }
    return out + seconds;
}

}  // namespace quarl

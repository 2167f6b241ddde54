/*
 * Converts between doubles and text with "." as the separator, relying on std::to_chars and
 * std::from_chars, which ignore the locale. The rounding helpers use nearbyint and clamp to the
 * 32-bit range. FormatGeneral rebuilds a 15-significant-digit text from scientific output. The
 * parsers check the whole text by hand before converting it. The functions share no state.
 */
#include "platform/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <limits>

double RoundHalfEven(double v) {
    // nearbyint rounds in the current rounding mode, which the program never changes
    // from round-to-nearest-even.
    return std::nearbyint(v);
}

std::int32_t RoundToInt32(double v) {
    // NaN has no integer value and maps to 0.
    if (std::isnan(v)) return 0;
    const double r = RoundHalfEven(v);
    // Out-of-range values are clamped before the cast, since casting them would be undefined; 3e9
    // gives 2147483647.
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

std::string FormatGeneral(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    // -0 compares equal to 0, so it also prints "0".
    if (v == 0) return "0";  // also for -0

    // Fifteen significant digits, correctly rounded from the exact binary value.
    char buf[64];
    // Precision 14 gives one digit before the point plus 14 after it, which is 15 significant
    // digits.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // [-]d.ddde[+-]xx
    const bool negative = sci.front() == '-';
    const std::string_view body = negative ? sci.substr(1) : sci;
    const std::size_t ePos = body.find('e');
    std::string digits;
    digits += body[0];
    // The digits are joined without the point: 125.0 gives "1.25000000000000e+02", which becomes
    // digits "125000000000000" with exponent 2, and then "125" once trailing zeros are stripped.
    digits.append(body.substr(2, ePos - 2));
    std::string_view expText = body.substr(ePos + 1);
    if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    // From exponent 15 upward the exponent form is used: 1.5e20 gives "1.5E+20".
    if (exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += "E+";
        out += std::to_string(exponent);
    } else if (exponent >= 0) {
        // 125 has exponent 2, so intDigits is 3 and the text is "125"; 1000 has digits "1" and is
        // padded to "1000"; 2.5 has digits "25" and intDigits 1, giving "2.5".
        const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            out += digits;
            out.append(intDigits - digits.size(), '0');
        } else {
            out.append(digits, 0, intDigits);
            out += '.';
            out.append(digits, intDigits);
        }
    } else {
        // 0.001 has exponent -3, so two zeros follow "0." and the text is "0.001"; 0.125 has
        // exponent -1, so no zeros are added and the text is "0.125".
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
    return out;
}

bool ParseInt32(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // The subtraction cannot wrap because i never exceeds the size.
    if (text.size() - i >= 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        i += 1;
    }
    // An empty text, or a sign or prefix with nothing after it, fails.
    if (i == text.size()) return false;
    std::uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    // Parsing into an unsigned type rejects any second sign, so "-+5" and "$-1" fail.
    const auto res = std::from_chars(text.data() + i, end, magnitude, base);
    if (res.ec != std::errc() || res.ptr != end) return false;
    // The bound differs by sign, so "-2147483648" is accepted while "2147483648" and "$80000000"
    // are not.
    if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

namespace {
std::size_t SkipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i;
}
}  // namespace

bool ParseDouble(std::string_view text, double& value) {
    // Check the form ourselves: from_chars alone would also take "inf", "nan" and would
    // reject a leading "+".
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t mantissaStart = i;
    i = SkipDigits(text, i);
    std::size_t digitCount = i - mantissaStart;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionStart = ++i;
        i = SkipDigits(text, i);
        digitCount += i - fractionStart;
    }
    // At least one digit must appear on one side of the point: ".5" and "5." pass, while "." and
    // "+e5" fail.
    if (digitCount == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t expStart = i;
        i = SkipDigits(text, i);
        if (i == expStart) return false;
    }
    if (i != text.size()) return false;

    // from_chars does not accept a leading "+", so it is skipped; a "-" is passed on.
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    double parsed = 0;
    const auto res = std::from_chars(begin, end, parsed, std::chars_format::general);
    // Magnitudes beyond double, such as "1e400", report result_out_of_range and fail.
    if (res.ec != std::errc() || res.ptr != end) return false;
    value = parsed;
    return true;
}

std::string FormatShortest(double v) {
    char buf[64];
    // Without a format argument, to_chars chooses the shortest round-trip text, which may use an
    // exponent.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

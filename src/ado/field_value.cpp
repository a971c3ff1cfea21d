/*
 * Converts engine values to integers and display text, builds values that fit a column from an
 * integer or a string, and compares values with literals and with each other. Reads go through
 * ValueAsInteger and ValueAsString, writes through IntegerToColumn and StringToColumn, and
 * comparisons through Satisfies and CompareValues. The helpers share two conventions: Currency is
 * an integer scaled by 10,000, and a DateTime is a day count whose fraction is the time of day. No
 * state is kept between calls, and a conversion that cannot be done raises EConvertError.
 */
#include "ado/field_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "rtl/codepage.h"
#include "rtl/exception.h"
#include "rtl/format.h"

namespace ado {

namespace {

using jet::ColumnType;

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Leading blanks are allowed, as the platform's integer conversion allows them.
bool ParseInt64(const std::string& text, int64_t& out) {
  // For blank text find_first_not_of returns npos, which min turns into the length. The result is
  // then an empty string that fails below, instead of an out-of-range substr.
  const std::string s = text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars does not accept a leading plus sign, so it is skipped here.
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  const auto [end, ec] = std::from_chars(first, last, out);
  // The whole rest must be consumed: "12x", "12.5" and even "12 " with a trailing blank fail.
  return ec == std::errc() && end == last;
}

bool ParseInt32(const std::string& text, int32_t& out) {
  int64_t v = 0;
  // Parsing in 64 bits first lets a number such as 3000000000 be read and then refused by range,
  // not silently cut to 32 bits. The output is left untouched on failure.
  if (!ParseInt64(text, v) || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max())
    return false;
  out = static_cast<int32_t>(v);
  return true;
}

[[noreturn]] void NotAnInteger(const std::string& text) {
  throw rtl::EConvertError("'" + text + "' is not a valid integer value");
}

int32_t CheckedInt32(double v, const std::string& shown) {
  // Casting a double outside the int32_t range, or a NaN, is undefined behaviour, so the test must
  // come before the cast. Callers round or truncate first; shown is just the text for the error
  // message.
  if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) NotAnInteger(shown);
  return static_cast<int32_t>(v);
}

// Nearest integer of q + r/10000 (|r| < 10000, r with the sign of q), ties to even.
int64_t RoundScaled(int64_t q, int64_t r) {
  // Doubling the remainder compares it with one half without fractions. 2.5 arrives as q=2,
  // r=5000: the tie leaves the even 2. 3.5 goes to 4, and -1.5 (q=-1, r=-5000) steps away from
  // zero to -2.
  const int64_t twice = 2 * (r < 0 ? -r : r);
  const int step = r < 0 ? -1 : 1;
  if (twice > 10000 || (twice == 10000 && q % 2 != 0)) return q + step;
  return q;
}

// A decimal text ("-12.50") as the nearest integer, ties to even; false when
// the text is no decimal number or the integer part does not fit.
bool RoundDecimalText(const std::string& text, int64_t& out) {
  const std::string s = TrimBlanks(text);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  const size_t int_begin = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  int64_t whole = 0;
  if (i > int_begin) {
    const auto [end, ec] = std::from_chars(s.data() + int_begin, s.data() + i, whole);
    // An integer part beyond int64_t is reported by from_chars and refused here.
    if (ec != std::errc() || end != s.data() + i) return false;
  }
  int first_fraction = 0;  // 0..9
  bool rest_nonzero = false;
  bool any_digit = i > int_begin;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const size_t frac_begin = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (i == frac_begin)
        first_fraction = s[i] - '0';
      else if (s[i] != '0')
        rest_nonzero = true;
      ++i;
    }
    // Digits on one side of the point are enough, so ".5" and "5." pass, while "." or a lone sign
    // does not.
    any_digit = any_digit || i > frac_begin;
  }
  if (!any_digit || i != s.size()) return false;
  // The first fraction digit decides unless it is 5; then any later nonzero digit breaks the tie,
  // else the even neighbour wins. "2.51" gives 3, "2.50" gives 2, "3.5" gives 4. The sign is
  // applied afterwards, so negative numbers round the same way by magnitude.
  const bool up = first_fraction > 5 || (first_fraction == 5 && (rest_nonzero || whole % 2 != 0));
  if (up) {
    if (whole == std::numeric_limits<int64_t>::max()) return false;
    ++whole;
  }
  out = negative ? -whole : whole;
  return true;
}

std::string FormatCurrency(int64_t scaled) {
  const bool negative = scaled < 0;
  // Work on the magnitude as unsigned, so the lowest value has one too.
  const uint64_t mag = negative ? uint64_t{0} - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string out = (negative ? "-" : "") + std::to_string(mag / 10000);
  uint64_t frac = mag % 10000;
  if (frac != 0) {
    std::string digits = std::to_string(frac);
    // Leading zeros of the fraction must be restored before the trailing ones are dropped: 10500
    // is 1 and 500, padded to "0500", shown as "1.05".
    digits.insert(0, 4 - digits.size(), '0');
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  return out;
}

template <typename F>
std::string PlainDecimal(F v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-INF" : "INF");
  // Fixed notation never uses an exponent, so the buffer must hold the longest double written out,
  // which takes over 300 characters at either end of the range.
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  if (ec != std::errc()) return "";
  return std::string(buffer, end);
}

std::string FormatGuid(const std::string& b) {
  // Bytes that are not 16 long are no GUID and are returned unchanged. The first three groups are
  // stored with the low byte first, hence the reversed indexes; the last eight bytes are printed
  // in stored order.
  if (b.size() != 16) return b;
  auto byte = [&](int i) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[static_cast<size_t>(i)]));
  };
  return rtl::Format("{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", byte(3),
                     byte(2), byte(1), byte(0), byte(5), byte(4), byte(7), byte(6), byte(8), byte(9),
                     byte(10), byte(11), byte(12), byte(13), byte(14), byte(15));
}

// Day 0 is 1899-12-30; the civil-calendar arithmetic counts from 0000-03-01.
constexpr int64_t kDay0FromEpoch = -25569;  // 1899-12-30 relative to 1970-01-01

// Turns days since 1970-01-01 into a calendar date. Years run from March, so the leap day falls
// last and month lengths follow one formula; 146097 is the number of days in a 400-year cycle. For
// -25569 the shifted count is 693899, giving era 4, year 299 of the era, day 304 of the
// March-based year, and so 1899-12-30.
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  // Integer division truncates towards zero, so negative counts are shifted first to round down;
  // otherwise the day within the era would be negative.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// The inverse of CivilFromDays. It does not validate the day: one past the end of its month runs
// on into the next month, which ParseDateTime relies on to detect impossible dates.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool ParseDateTime(const std::string& text, double& days) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  const std::string t = TrimBlanks(text);
  // The final %c catches trailing text: it raises the count to 7, which the next test refuses. A
  // date alone must be exactly ten characters, so "2023-1-5" fails, as does a time without
  // seconds.
  const int n = std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
  if (!((n == 3 && t.size() == 10) || n == 6)) return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
    return false;
  int64_t cy = 0;
  int cm = 0, cd = 0;
  // The range test lets day 31 through for every month, so the date is converted to a day number
  // and back. 2023-02-30 comes back as 2023-03-02 and no longer matches.
  const int64_t day = DaysFromCivil(y, mo, d);
  CivilFromDays(day, cy, cm, cd);
  if (cy != y || cm != mo || cd != d) return false;  // 2023-02-30 and the like
  const int64_t rel = day - kDay0FromEpoch;
  // Six o'clock is 0.25. On 1899-12-29, day -1, that makes -1.25: the whole part names the day and
  // the size of the fraction the time.
  const double fraction = (h * 3600 + mi * 60 + s) / 86400.0;
  // Before day 0 the time still counts forwards from midnight of that day.
  days = rel >= 0 ? static_cast<double>(rel) + fraction : static_cast<double>(rel) - fraction;
  return true;
}

// Case is folded for ASCII letters only; other bytes compare by their unsigned value. When one
// text is a prefix of the other, the shorter sorts first.
int CompareFolded(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The value as the engine compares it with numbers: True is -1.
int64_t ComparisonInteger(const jet::Value& v) {
  // This differs from ValueAsInteger, which reads True as 1. Comparing with a literal 1 therefore
  // does not match a True value, but -1 does.
  if (v.Type() == ColumnType::Boolean) return v.AsBool() ? -1 : 0;
  return v.AsInt64();
}

long double NumericValue(const jet::Value& v) {
  long double out = 0;
  std::sscanf(v.AsText().c_str(), "%Lf", &out);
  return out;
}

bool IsTextType(ColumnType t) { return t == ColumnType::Text || t == ColumnType::Memo; }
bool IsBytesType(ColumnType t) {
  return t == ColumnType::Binary || t == ColumnType::OLE || t == ColumnType::Guid;
}

// Order of a stored numeric value against an integer literal, exactly.
int CompareNumber(const jet::Value& v, int64_t lit) {
  switch (v.Type()) {
    case ColumnType::Currency: {
      // Comparing the whole part first avoids scaling the literal, which could overflow. The
      // remainder carries the sign of the value: 2.5 against 2 has r=5000 and is greater, while
      // -0.5 against 0 has q=0, r=-5000 and is less.
      const int64_t q = v.AsInt64() / 10000, r = v.AsInt64() % 10000;
      if (q != lit) return Sign(q, lit);
      return Sign<int64_t>(r, 0);
    }
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime: return Sign<long double>(v.AsDouble(), static_cast<long double>(lit));
    case ColumnType::Numeric: return Sign<long double>(NumericValue(v), static_cast<long double>(lit));
    default: return Sign(ComparisonInteger(v), lit);
  }
}

// Text columns hold at most their length in characters (two bytes each in
// the files the engine writes); longer text is refused, as the engine's
// provider refuses it, rather than stored past the column's size.
jet::Value FittingText(std::string text, const jet::Column& column) {
  // The column length is in bytes, so 100 allows 50 characters. The count is of UTF-16 units, so a
  // character outside the basic plane takes two. A length of zero or less skips the check.
  if (column.length > 0 && rtl::Utf8ToUtf16(text).size() > static_cast<size_t>(column.length / 2))
    throw rtl::EConvertError("The field '" + column.name + "' is too small to accept the amount of data (" +
                             std::to_string(rtl::Utf8ToUtf16(text).size()) + " characters for " +
                             std::to_string(column.length / 2) + ")");
  return jet::Value::Text(std::move(text));
}

}  // namespace

// NULL reads as 0, so callers that must tell the two apart have to test for NULL first. Fractions
// of numeric types are rounded with ties to even, dates are truncated, and text must itself be an
// integer: Numeric 12.5 gives 12 but Text "12.5" raises.
int32_t ValueAsInteger(const jet::Value& v) {
  if (v.IsNull()) return 0;
  switch (v.Type()) {
    case ColumnType::Boolean: return v.AsBool() ? 1 : 0;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: {
      const int64_t i = v.AsInt64();
      if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
        NotAnInteger(std::to_string(i));
      return static_cast<int32_t>(i);
    }
    case ColumnType::Currency: {
      const int64_t r = RoundScaled(v.AsInt64() / 10000, v.AsInt64() % 10000);
      if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max())
        NotAnInteger(FormatCurrency(v.AsInt64()));
      return static_cast<int32_t>(r);
    }
    case ColumnType::Single:
    case ColumnType::Double: return CheckedInt32(std::nearbyint(v.AsDouble()), ValueAsString(v));
    // Truncation drops the time of day, so noon on day 3 (3.5) still reads as 3.
    case ColumnType::DateTime: return CheckedInt32(std::trunc(v.AsDouble()), ValueAsString(v));
    case ColumnType::Numeric: {
      int64_t r = 0;
      if (!RoundDecimalText(v.AsText(), r) || r < std::numeric_limits<int32_t>::min() ||
          r > std::numeric_limits<int32_t>::max())
        NotAnInteger(v.AsText());
      return static_cast<int32_t>(r);
    }
    case ColumnType::Text:
    case ColumnType::Memo: {
      int32_t out = 0;
      if (!ParseInt32(v.AsText(), out)) NotAnInteger(v.AsText());
      return out;
    }
    case ColumnType::Binary:
    case ColumnType::OLE:
    case ColumnType::Guid: break;
  }
  throw rtl::EConvertError(std::string("a ") + jet::ColumnTypeName(v.Type()) +
                           " value cannot be read as an integer");
}

std::string ValueAsString(const jet::Value& v) {
  // NULL and an empty text look the same in the result.
  if (v.IsNull()) return "";
  switch (v.Type()) {
    case ColumnType::Boolean: return v.AsBool() ? "True" : "False";
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: return std::to_string(v.AsInt64());
    case ColumnType::Currency: return FormatCurrency(v.AsInt64());
    // Narrowing to float gives the shortest digits that identify a Single: 0.1 prints as "0.1",
    // not with the extra digits of its double form.
    case ColumnType::Single: return PlainDecimal(static_cast<float>(v.AsDouble()));
    case ColumnType::Double: return PlainDecimal(v.AsDouble());
    case ColumnType::DateTime: return FormatDateTime(v.AsDouble());
    case ColumnType::Guid: return FormatGuid(v.AsBytes());
    case ColumnType::Text:
    case ColumnType::Memo:
    case ColumnType::Numeric:
    case ColumnType::Binary:
    case ColumnType::OLE: return v.AsText();
  }
  return v.AsText();
}

std::string FormatDateTime(double days) {
  // Beyond the years the engine stores, a date has no calendar form here.
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return PlainDecimal(days);
  const double whole = std::trunc(days);
  int64_t day = static_cast<int64_t>(whole);
  // The magnitude of the fraction is used because the time runs forwards on negative days too:
  // -1.25 gives 21600 seconds, 06:00:00 on 1899-12-29. Rounding hides small binary errors in the
  // stored fraction.
  int64_t seconds = std::llround(std::fabs(days - whole) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    day += days < 0 ? -1 : 1;
  }
  int64_t y = 0;
  int m = 0, d = 0;
  CivilFromDays(day + kDay0FromEpoch, y, m, d);
  return rtl::Format("%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(y), m, d,
                     static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                     static_cast<int>(seconds % 60));
}

// Builds a value of the column's own type, refusing what Byte, Integer or a short Text column
// cannot hold. StringToColumn sends parsed integers through here to share these limits.
jet::Value IntegerToColumn(int32_t value, const jet::Column& column) {
  auto out_of_range = [&]() {
    return rtl::EConvertError(rtl::Format("%d is out of range for the %s field '%s'", value,
                                          jet::ColumnTypeName(column.type), column.name.c_str()));
  };
  switch (column.type) {
    case ColumnType::Boolean: return jet::Value::Boolean(value != 0);
    case ColumnType::Byte:
      if (value < 0 || value > 255) throw out_of_range();
      return jet::Value::Byte(static_cast<uint8_t>(value));
    case ColumnType::Integer:
      if (value < -32768 || value > 32767) throw out_of_range();
      return jet::Value::Integer(static_cast<int16_t>(value));
    case ColumnType::Long: return jet::Value::Long(value);
    // Widening before the multiplication matters: 300000 * 10000 would already overflow 32 bits.
    case ColumnType::Currency: return jet::Value::Currency(int64_t{value} * 10000);
    case ColumnType::Single: return jet::Value::Single(static_cast<float>(value));
    case ColumnType::Double: return jet::Value::Double(value);
    case ColumnType::DateTime: return jet::Value::DateTime(value);
    case ColumnType::Text: return FittingText(std::to_string(value), column);
    case ColumnType::Memo: return jet::Value::Memo(std::to_string(value));
    case ColumnType::Numeric: return jet::Value::Numeric(std::to_string(value));
    case ColumnType::Binary:
    case ColumnType::OLE:
    case ColumnType::Guid: break;
  }
  throw rtl::EConvertError(std::string("an integer cannot be stored in the ") +
                           jet::ColumnTypeName(column.type) + " field '" + column.name + "'");
}

// Works in two stages. Text and byte columns take the string as it is, blanks included; for the
// other types blank input means NULL, and the second switch parses the rest.
jet::Value StringToColumn(const std::string& value, const jet::Column& column) {
  switch (column.type) {
    case ColumnType::Text: return FittingText(value, column);
    case ColumnType::Memo: return jet::Value::Memo(value);
    case ColumnType::Binary: return jet::Value::Binary(value);
    case ColumnType::OLE: return jet::Value::OLE(value);
    default: break;
  }
  // An empty string clears a field that does not hold text.
  if (TrimBlanks(value).empty()) return jet::Value::Null();
  auto refuse = [&]() {
    return rtl::EConvertError("'" + value + "' is not a valid value for the " +
                              jet::ColumnTypeName(column.type) + " field '" + column.name + "'");
  };
  switch (column.type) {
    case ColumnType::Boolean: {
      const std::string t = TrimBlanks(value);
      if (t == "True" || t == "true" || t == "TRUE") return jet::Value::Boolean(true);
      if (t == "False" || t == "false" || t == "FALSE") return jet::Value::Boolean(false);
      // Other spellings are tried as a number, where any nonzero value, such as "-1", is True.
      int32_t i = 0;
      if (!ParseInt32(t, i)) throw refuse();
      return jet::Value::Boolean(i != 0);
    }
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: {
      int32_t i = 0;
      if (!ParseInt32(value, i)) NotAnInteger(value);
      return IntegerToColumn(i, column);
    }
    case ColumnType::Currency: {
      // Scale the decimal text by 10,000 by moving the point four places.
      const std::string t = TrimBlanks(value);
      const size_t dot = t.find('.');
      std::string whole = dot == std::string::npos ? t : t.substr(0, dot);
      std::string frac = dot == std::string::npos ? "" : t.substr(dot + 1);
      // More than four decimals are refused rather than rounded, so no digits are lost silently.
      // For "12.5" the fraction is padded to "5000" and joined to "12", giving 125000.
      if (frac.size() > 4 || frac.find_first_not_of("0123456789") != std::string::npos) throw refuse();
      frac.append(4 - frac.size(), '0');
      int64_t scaled = 0;
      // A missing whole part becomes 0 so that ".5" parses as "05000" and "-.5" as "-05000".
      if (whole == "-" || whole == "+" || whole.empty()) whole += "0";
      if (!ParseInt64(whole + frac, scaled)) throw refuse();
      if (!whole.empty() && whole[0] == '-' && scaled > 0) scaled = -scaled;
      return jet::Value::Currency(scaled);
    }
    case ColumnType::Single:
    case ColumnType::Double: {
      const std::string t = TrimBlanks(value);
      double d = 0;
      // Reading t[0] relies on the blank check above having returned for empty text.
      const char* first = t.data() + (t[0] == '+' ? 1 : 0);
      const auto [end, ec] = std::from_chars(first, t.data() + t.size(), d);
      if (ec != std::errc() || end != t.data() + t.size()) throw refuse();
      return column.type == ColumnType::Single ? jet::Value::Single(static_cast<float>(d))
                                               : jet::Value::Double(d);
    }
    case ColumnType::DateTime: {
      double days = 0;
      if (!ParseDateTime(value, days)) throw refuse();
      return jet::Value::DateTime(days);
    }
    case ColumnType::Numeric: {
      int64_t ignored = 0;
      // The parse serves as a syntax check and its rounded result is dropped; the trimmed text
      // itself goes into the value, keeping its decimals.
      if (!RoundDecimalText(value, ignored)) throw refuse();
      return jet::Value::Numeric(TrimBlanks(value));
    }
    default: break;
  }
  throw refuse();
}

// Text columns pair with text literals and the remaining non-byte types, including Boolean and
// DateTime, with numeric ones. Satisfies does not repeat this test and picks its comparison from
// the literal alone, so callers need to check here first.
bool Comparable(ColumnType type, const SqlLiteral& literal) {
  if (IsBytesType(type)) return false;
  return literal.is_text == IsTextType(type);
}

bool Satisfies(const jet::Value& v, CompareOp op, const SqlLiteral& literal) {
  // NULL fails every operator, NotEqual included, so a row with NULL is not selected by "<> 5".
  if (v.IsNull()) return false;
  const int c = literal.is_text ? CompareFolded(v.AsText(), literal.text) : CompareNumber(v, literal.number);
  switch (op) {
    case CompareOp::Equal: return c == 0;
    case CompareOp::NotEqual: return c != 0;
    case CompareOp::Less: return c < 0;
    case CompareOp::LessEqual: return c <= 0;
    case CompareOp::Greater: return c > 0;
    case CompareOp::GreaterEqual: return c >= 0;
  }
  return false;
}

int CompareValues(const jet::Value& a, const jet::Value& b) {
  // A present value counts as 1 and NULL as 0, so NULLs sort first and two NULLs are equal.
  if (a.IsNull() || b.IsNull()) return Sign<int>(!a.IsNull(), !b.IsNull());
  // The type of the first value picks the comparison for both, so the two must come from the same
  // column or share a type. That is also why scaled Currency integers can be compared directly in
  // the default case. True, being -1, sorts before False.
  switch (a.Type()) {
    case ColumnType::Text:
    case ColumnType::Memo: return CompareFolded(a.AsText(), b.AsText());
    case ColumnType::Binary:
    case ColumnType::OLE:
    case ColumnType::Guid: return Sign(a.AsBytes(), b.AsBytes());
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime: return Sign(a.AsDouble(), b.AsDouble());
    case ColumnType::Numeric: return Sign(NumericValue(a), NumericValue(b));
    default: return Sign(ComparisonInteger(a), ComparisonInteger(b));
  }
}

}  // namespace ado

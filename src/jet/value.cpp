/*
 * Gives database values their text, numeric and comparison forms, breaks date numbers into
 * calendar parts, and looks up columns and indexes by name. A Value carries a type tag and a null
 * flag beside three storage fields, and IsInteger, IsFloat and IsString decide from the tag which
 * field holds the data. Conversion and equality go through those three tests, so a type moved from
 * one group to another changes them all at once. Lookups return the first match in stored order
 * and report a miss through -1 or nullptr, not an exception.
 */
#include <cmath>
#include <cstdio>

#include "jet/database.h"
#include "rtl/strings.h"

namespace jet {

JetError::JetError(const std::string& path, const std::string& what)
    : rtl::Exception("Database \"" + path + "\": " + what) {}

// With no default label, compilers can warn when a new enumerator has no name here; a number cast
// from outside the list ends at "unknown".
const char* ColumnTypeName(ColumnType type) {
  switch (type) {
    case ColumnType::Boolean: return "Boolean";
    case ColumnType::Byte: return "Byte";
    case ColumnType::Integer: return "Integer";
    case ColumnType::Long: return "Long";
    case ColumnType::Currency: return "Currency";
    case ColumnType::Single: return "Single";
    case ColumnType::Double: return "Double";
    case ColumnType::DateTime: return "DateTime";
    case ColumnType::Binary: return "Binary";
    case ColumnType::Text: return "Text";
    case ColumnType::OLE: return "OLE";
    case ColumnType::Memo: return "Memo";
    case ColumnType::Guid: return "Guid";
    case ColumnType::Numeric: return "Numeric";
  }
  return "unknown";
}

Value Value::Guid(const std::array<uint8_t, 16>& bytes) {
  // The length is passed explicitly because the 16 raw bytes may include zeros, which would end a
  // C string early.
  return Value(ColumnType::Guid, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool Value::IsInteger() const {
  switch (type_) {
    case ColumnType::Boolean:
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    // Currency counts as an integer because int_ holds it in ten-thousandths; code that reads int_
    // directly has to scale it.
    case ColumnType::Currency: return true;
    default: return false;
  }
}

bool Value::IsFloat() const {
  return type_ == ColumnType::Single || type_ == ColumnType::Double || type_ == ColumnType::DateTime;
}

// Defined as the remainder, so Binary, OLE, Guid and Numeric also live in text_, and so would a
// newly added type.
bool Value::IsString() const { return !IsInteger() && !IsFloat(); }

double Value::AsDouble() const {
  if (IsFloat()) return double_;
  // Must come before the IsInteger test, which also accepts Currency and would return the unscaled
  // count: 12345 stands for 1.2345.
  if (type_ == ColumnType::Currency) return static_cast<double>(int_) / 10000.0;
  if (IsInteger()) return static_cast<double>(int_);
  return 0;
}

std::string Value::ToString() const {
  if (null_) return "";
  if (type_ == ColumnType::Currency) {
    char buf[40];
    const int64_t v = int_;
    // Negating in unsigned arithmetic keeps the smallest int64_t well defined, since its magnitude
    // does not fit in int64_t. The sign is printed separately because the whole part can be zero:
    // -5000 becomes "-0.5000".
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", v < 0 ? "-" : "",
                  static_cast<unsigned long long>(mag / 10000), static_cast<unsigned long long>(mag % 10000));
    return buf;
  }
  if (IsInteger()) return std::to_string(int_);
  if (IsFloat()) {
    char buf[40];
    // Seventeen significant digits let a double be read back exactly, at the price of output such
    // as 0.10000000000000001 for 0.1. A DateTime prints as its day number.
    std::snprintf(buf, sizeof buf, "%.17g", double_);
    return buf;
  }
  return text_;
}

bool Value::operator==(const Value& other) const {
  // Two nulls are equal even when their types differ; a null never equals a non-null value.
  if (null_ || other.null_) return null_ == other.null_;
  if (type_ != other.type_) return false;
  if (IsInteger()) return int_ == other.int_;
  // NaN is treated as equal to NaN, so a value holding one still equals a copy of itself.
  if (IsFloat()) return double_ == other.double_ || (std::isnan(double_) && std::isnan(other.double_));
  return text_ == other.text_;
}

DateTimeParts SplitDateTime(double value) {
  DateTimeParts t;
  const double whole = std::trunc(value);
  long long day = static_cast<long long>(whole);
  // The fraction counts forward from midnight even when the day is negative, hence fabs: -1.25 is
  // day -1 at 06:00, not 18:00 of the day before. Adding 0.5 rounds to the nearest second.
  long long secs = static_cast<long long>(std::fabs(value - whole) * 86400.0 + 0.5);
  if (secs >= 86400) {  // the time of day rounds up into the next calendar day
    secs -= 86400;
    day += 1;
  }
  t.hour = static_cast<int>(secs / 3600);
  t.minute = static_cast<int>(secs / 60 % 60);
  t.second = static_cast<int>(secs % 60);
  // Civil date from the day count (proleptic Gregorian; day 25569 is 1970-01-01).
  const long long z = day - 25569 + 719468;
  // Division truncates toward zero, so negative counts are lowered first to get the floor.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year that began earlier, so the calendar year
  // is one higher.
  if (m <= 2) ++y;
  t.year = static_cast<int>(y);
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  const long long unix_day = day - 25569;
  // The remainder lies in -6..6, and adding 11 makes it positive before the second modulo. Sunday
  // is 0: unix_day 0 gives 4, Thursday.
  t.weekday = static_cast<int>(((unix_day % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  static const int kCumulative[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // Zero-based: 1 January is 0, and 1 March of a leap year is 59 + 1 - 1 + 1 = 60.
  t.yearday = kCumulative[m - 1] + static_cast<int>(d) - 1 + (leap && m > 2 ? 1 : 0);
  return t;
}

int Table::FindColumn(const std::string& wanted) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (rtl::AsciiSameText(columns[i].name, wanted)) return static_cast<int>(i);
  return -1;
}

const Column* Table::FindColumnPtr(const std::string& wanted) const {
  int i = FindColumn(wanted);
  // The pointer refers into columns, so it is valid only while that element stays in place.
  return i < 0 ? nullptr : &columns[static_cast<size_t>(i)];
}

const Index* Table::FindIndex(const std::string& wanted) const {
  for (const Index& index : indexes)
    if (rtl::AsciiSameText(index.name, wanted)) return &index;
  return nullptr;
}

}  // namespace jet

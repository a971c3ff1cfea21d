#include <cmath>
#include <cstdio>

#include "jet/database.h"
#include "rtl/strings.h"

namespace jet {

JetError::JetError(const std::string& path, const std::string& what)
    : rtl::Exception("Database \"" + path + "\": " + what) {}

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
  return Value(ColumnType::Guid, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool Value::IsInteger() const {
  switch (type_) {
    case ColumnType::Boolean:
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency: return true;
    default: return false;
  }
}

bool Value::IsFloat() const {
  return type_ == ColumnType::Single || type_ == ColumnType::Double || type_ == ColumnType::DateTime;
}

bool Value::IsString() const { return !IsInteger() && !IsFloat(); }

double Value::AsDouble() const {
  if (IsFloat()) return double_;
  if (type_ == ColumnType::Currency) return static_cast<double>(int_) / 10000.0;
  if (IsInteger()) return static_cast<double>(int_);
  return 0;
}

std::string Value::ToString() const {
  if (null_) return "";
  if (type_ == ColumnType::Currency) {
    char buf[40];
    const int64_t v = int_;
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", v < 0 ? "-" : "", static_cast<unsigned long long>(mag / 10000),
                  static_cast<unsigned long long>(mag % 10000));
    return buf;
  }
  if (IsInteger()) return std::to_string(int_);
  if (IsFloat()) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", double_);
    return buf;
  }
  return text_;
}

bool Value::operator==(const Value& other) const {
  if (null_ || other.null_) return null_ == other.null_;
  if (type_ != other.type_) return false;
  if (IsInteger()) return int_ == other.int_;
  if (IsFloat()) return double_ == other.double_ || (std::isnan(double_) && std::isnan(other.double_));
  return text_ == other.text_;
}

int Table::FindColumn(const std::string& wanted) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (rtl::AsciiSameText(columns[i].name, wanted)) return static_cast<int>(i);
  return -1;
}

const Column* Table::FindColumnPtr(const std::string& wanted) const {
  int i = FindColumn(wanted);
  return i < 0 ? nullptr : &columns[static_cast<size_t>(i)];
}

const Index* Table::FindIndex(const std::string& wanted) const {
  for (const Index& index : indexes)
    if (rtl::AsciiSameText(index.name, wanted)) return &index;
  return nullptr;
}

}  // namespace jet

// How stored values read as integers and strings, how integers and strings
// become stored values, and how values compare in criteria and sorting.
#pragma once

#include <cstdint>
#include <string>

#include "ado/sql_statement.h"
#include "jet/database.h"

namespace ado {

// NULL reads as 0. Integers of every width as they are, Boolean 1 or 0,
// floating and currency values rounded to the nearest integer (ties to even),
// dates by their day number, text only when it is a 32-bit integer.
// Raises rtl::EConvertError when the value has no integer reading.
int32_t ValueAsInteger(const jet::Value& value);

// NULL reads as "". Numbers as plain decimal text, dates as
// "YYYY-MM-DD HH:MM:SS", Boolean as "True"/"False".
std::string ValueAsString(const jet::Value& value);

// The stored value for an integer or a string set into Column.
// Raise rtl::EConvertError when the column cannot take it.
jet::Value IntegerToColumn(int32_t value, const jet::Column& column);
jet::Value StringToColumn(const std::string& value, const jet::Column& column);

// Days since 1899-12-30 (time as the fraction) as "YYYY-MM-DD HH:MM:SS".
std::string FormatDateTime(double days);

// Whether a column of this type can be compared with the literal; the engine
// refuses text against numbers and numbers against text.
bool Comparable(jet::ColumnType type, const SqlLiteral& literal);
// A comparison with NULL is false.
bool Satisfies(const jet::Value& value, CompareOp op, const SqlLiteral& literal);

// Ordering of two values of one column: NULL first, numbers by value, text
// without regard to ASCII case. Negative, 0 or positive.
int CompareValues(const jet::Value& a, const jet::Value& b);

}  // namespace ado

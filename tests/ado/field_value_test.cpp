// Reading stored values as integers and strings, storing integers and strings
// into columns, and comparing values in criteria and ordering.
#include "ado/field_value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rtl/exception.h"

namespace ado {
namespace {

using jet::ColumnType;
using jet::Value;

// One stored value with both of its readings. The integer is not looked at in the "double large"
// row, where the conversion has to throw.
struct ReadCase {
  const char* what;
  Value value;
  int32_t integer;
  const char* text;
};

TEST(FieldValue, ReadsAsIntegerAndString) {
  const ReadCase cases[] = {
      {"null", Value::Null(), 0, ""},
      {"true", Value::Boolean(true), 1, "True"},
      {"false", Value::Boolean(false), 0, "False"},
      {"byte", Value::Byte(200), 200, "200"},
      {"integer", Value::Integer(-32768), -32768, "-32768"},
      {"long", Value::Long(2147483647), 2147483647, "2147483647"},
      {"currency", Value::Currency(123456), 12, "12.3456"},
      {"currency half even down", Value::Currency(25000), 2, "2.5"},
      {"currency half even up", Value::Currency(35000), 4, "3.5"},
      {"currency negative", Value::Currency(-15000), -2, "-1.5"},
      {"currency whole", Value::Currency(70000), 7, "7"},
      {"double", Value::Double(2.6), 3, "2.6"},
      {"double half even", Value::Double(0.5), 0, "0.5"},
      {"double negative", Value::Double(-1.5), -2, "-1.5"},
      {"double large", Value::Double(1e15), 0, "1000000000000000"},
      {"single", Value::Single(0.1f), 0, "0.1"},
      {"date", Value::DateTime(45000.75), 45000, "2023-03-15 18:00:00"},
      {"date zero", Value::DateTime(0), 0, "1899-12-30 00:00:00"},
      {"date before zero", Value::DateTime(-1.25), -1, "1899-12-29 06:00:00"},
      {"date leap day", Value::DateTime(36585), 36585, "2000-02-29 00:00:00"},
      {"text integer", Value::Text("42"), 42, "42"},
      {"text negative", Value::Text("-7"), -7, "-7"},
      {"text leading blanks", Value::Text("  9"), 9, "  9"},
      {"memo", Value::Memo("12"), 12, "12"},
      {"numeric", Value::Numeric("-12.50"), -12, "-12.50"},
      {"numeric round up", Value::Numeric("3.51"), 4, "3.51"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ValueAsString(c.value), c.text);
    // 1e15 is beyond the 32-bit range, so the text reading works while the integer reading must
    // raise.
    if (std::string(c.what) == "double large") {
      EXPECT_THROW(ValueAsInteger(c.value), rtl::EConvertError);
    } else {
      EXPECT_EQ(ValueAsInteger(c.value), c.integer);
    }
  }
}

// The parse is strict about what follows the digits: "9 " fails although leading blanks are
// accepted in the table above. The two long numbers lie one past either end of the 32-bit range.
TEST(FieldValue, TextThatIsNoIntegerRaisesTheConversionError) {
  for (const char* text : {"", "abc", "12a", "9 ", "1.5", "2147483648", "-2147483649", "0x10", "--1"}) {
    SCOPED_TRACE(text);
    // Caught by hand instead of with EXPECT_THROW, because the message is checked too: it must
    // quote the text unchanged.
    try {
      ValueAsInteger(Value::Text(text));
      ADD_FAILURE() << "converted";
    } catch (const rtl::EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' is not a valid integer value");
    }
  }
  // Neither NaN nor binary data has an integer reading, and both must raise instead of giving 0.
  EXPECT_THROW(ValueAsInteger(Value::Double(NAN)), rtl::EConvertError);
  EXPECT_THROW(ValueAsInteger(Value::Binary("\x01\x02")), rtl::EConvertError);
}

// Leaves the length at its default; a test that needs a limit sets it afterwards.
jet::Column MakeColumn(ColumnType type, const char* name = "f") {
  jet::Column c;
  c.name = name;
  c.type = type;
  return c;
}

// Storing is the reverse of reading, with range checks by column type: 255 is the last Byte, and
// 40000 is past the 16-bit limit of 32767. Currency is scaled up, so 3 is stored as 30000, and a
// Binary column takes no integer at all.
TEST(FieldValue, IntegersAndStringsBecomeColumnValues) {
  EXPECT_EQ(IntegerToColumn(5, MakeColumn(ColumnType::Long)), Value::Long(5));
  EXPECT_EQ(IntegerToColumn(5, MakeColumn(ColumnType::Text)), Value::Text("5"));
  EXPECT_EQ(IntegerToColumn(-1, MakeColumn(ColumnType::Boolean)), Value::Boolean(true));
  EXPECT_EQ(IntegerToColumn(3, MakeColumn(ColumnType::Currency)), Value::Currency(30000));
  EXPECT_EQ(IntegerToColumn(255, MakeColumn(ColumnType::Byte)), Value::Byte(255));
  EXPECT_THROW(IntegerToColumn(256, MakeColumn(ColumnType::Byte)), rtl::EConvertError);
  EXPECT_THROW(IntegerToColumn(40000, MakeColumn(ColumnType::Integer)), rtl::EConvertError);
  EXPECT_THROW(IntegerToColumn(1, MakeColumn(ColumnType::Binary)), rtl::EConvertError);

  EXPECT_EQ(StringToColumn("星期一", MakeColumn(ColumnType::Text)), Value::Text("星期一"));
  // An empty string stays an empty string in a Text column but becomes Null in a Long one, where
  // it has no number to give.
  EXPECT_EQ(StringToColumn("", MakeColumn(ColumnType::Text)), Value::Text(""));
  EXPECT_EQ(StringToColumn("", MakeColumn(ColumnType::Long)), Value::Null());
  EXPECT_EQ(StringToColumn("-12", MakeColumn(ColumnType::Long)), Value::Long(-12));
  EXPECT_EQ(StringToColumn("1.25", MakeColumn(ColumnType::Currency)), Value::Currency(12500));
  EXPECT_EQ(StringToColumn("-0.5", MakeColumn(ColumnType::Currency)), Value::Currency(-5000));
  EXPECT_EQ(StringToColumn("2.5", MakeColumn(ColumnType::Double)), Value::Double(2.5));
  EXPECT_EQ(StringToColumn("True", MakeColumn(ColumnType::Boolean)), Value::Boolean(true));
  // The same two moments as in the reading test, now from text to day number, including the one
  // before day zero.
  EXPECT_EQ(StringToColumn("2023-03-15 18:00:00", MakeColumn(ColumnType::DateTime)),
            Value::DateTime(45000.75));
  EXPECT_EQ(StringToColumn("1899-12-29 06:00:00", MakeColumn(ColumnType::DateTime)), Value::DateTime(-1.25));
  jet::Column two_characters = MakeColumn(ColumnType::Text);
  // The length counts bytes, two for each character: 星期 takes 4 and fits, 星期一 would take 6. The
  // limit holds for integers stored as text as well, so 100 with its three digits is refused.
  two_characters.length = 4;
  EXPECT_EQ(StringToColumn("星期", two_characters), Value::Text("星期"));
  EXPECT_THROW(StringToColumn("星期一", two_characters), rtl::EConvertError);
  EXPECT_THROW(IntegerToColumn(100, two_characters), rtl::EConvertError);
  EXPECT_THROW(StringToColumn("x", MakeColumn(ColumnType::Long)), rtl::EConvertError);
  // A day the month does not have is refused, not carried over into March.
  EXPECT_THROW(StringToColumn("2023-02-30", MakeColumn(ColumnType::DateTime)), rtl::EConvertError);
  // Five decimals are one more than ten-thousandths can hold; the value is refused and not
  // rounded.
  EXPECT_THROW(StringToColumn("1.23456", MakeColumn(ColumnType::Currency)), rtl::EConvertError);
}

// The first member tells text from number; the member that does not apply is left zero or empty.
SqlLiteral Number(int64_t n) { return SqlLiteral{false, n, ""}; }
SqlLiteral Text(const char* t) { return SqlLiteral{true, 0, t}; }

// Null satisfies no comparison, not even NotEqual. True compares as -1 here, although
// ValueAsInteger reads it as 1. Currency is compared by its real value, so 10001, which is 1.0001,
// is above 1. Text ignores case both for equality and for order.
TEST(FieldValue, CriteriaCompareLikeTheEngine) {
  struct Case {
    const char* what;
    Value value;
    CompareOp op;
    SqlLiteral literal;
    bool holds;
  };
  const Case cases[] = {
      {"null equal", Value::Null(), CompareOp::Equal, Number(0), false},
      {"null not equal", Value::Null(), CompareOp::NotEqual, Number(0), false},
      {"null text", Value::Null(), CompareOp::NotEqual, Text(""), false},
      {"long equal", Value::Long(1), CompareOp::Equal, Number(1), true},
      {"long ge", Value::Long(0), CompareOp::GreaterEqual, Number(1), false},
      {"long ge negative", Value::Long(-3), CompareOp::GreaterEqual, Number(-3), true},
      {"currency above", Value::Currency(10001), CompareOp::Greater, Number(1), true},
      {"currency below", Value::Currency(-5000), CompareOp::Less, Number(0), true},
      {"double", Value::Double(0.5), CompareOp::Less, Number(1), true},
      {"true is -1", Value::Boolean(true), CompareOp::Equal, Number(-1), true},
      {"empty text", Value::Text(""), CompareOp::NotEqual, Text(""), false},
      {"text", Value::Text("体育"), CompareOp::NotEqual, Text(""), true},
      {"text case", Value::Text("IsNoKe"), CompareOp::Equal, Text("isnoke"), true},
      {"text order", Value::Text("b"), CompareOp::Greater, Text("A"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Satisfies(c.value, c.op, c.literal), c.holds);
  }
  // Looks at the column type and the kind of literal alone, with no value at hand. Numbers go with
  // Long and DateTime, text goes with Memo, and a mix such as Long with "1" is a mismatch even
  // though the text could be parsed.
  EXPECT_TRUE(Comparable(ColumnType::Long, Number(1)));
  EXPECT_TRUE(Comparable(ColumnType::DateTime, Number(1)));
  EXPECT_TRUE(Comparable(ColumnType::Memo, Text("")));
  EXPECT_FALSE(Comparable(ColumnType::Text, Number(1)));
  EXPECT_FALSE(Comparable(ColumnType::Long, Text("1")));
  EXPECT_FALSE(Comparable(ColumnType::Binary, Text("1")));
}

// Only the sign of the result counts. Two Nulls are equal, which lets a sort go on to its next
// key; "abc" comes before "ABD" because case is ignored, and a prefix comes before the longer
// text.
TEST(FieldValue, OrderingPutsNullFirst) {
  EXPECT_LT(CompareValues(Value::Null(), Value::Long(-100)), 0);
  EXPECT_EQ(CompareValues(Value::Null(), Value::Null()), 0);
  EXPECT_GT(CompareValues(Value::Long(2), Value::Long(-1)), 0);
  EXPECT_LT(CompareValues(Value::Text("abc"), Value::Text("ABD")), 0);
  EXPECT_EQ(CompareValues(Value::Text("abc"), Value::Text("ABC")), 0);
  EXPECT_LT(CompareValues(Value::Text("ab"), Value::Text("abc")), 0);
  EXPECT_LT(CompareValues(Value::Double(-0.5), Value::Double(0.25)), 0);
}

}  // namespace
}  // namespace ado

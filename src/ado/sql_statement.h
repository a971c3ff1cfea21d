// The SQL the conversion issues, and nothing more:
//   select * from T [where c op literal {and c op literal}] [order by c {, c}]
//   delete [*] from T
// Keywords and names are case-insensitive; names may begin with digits
// ("2BanJi"); literals are integers or single-quoted text ('' inside for one
// quote). Anything else is refused with EDatabaseError; the text is never
// handed on to anything that executes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ado {

enum class SqlCommand { Select, Delete };
enum class CompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

struct SqlLiteral {
  bool is_text = false;
  int64_t number = 0;
  std::string text;
};

struct SqlCondition {
  std::string column;
  CompareOp op = CompareOp::Equal;
  SqlLiteral literal;
};

struct SqlStatement {
  SqlCommand command = SqlCommand::Select;
  std::string table;
  std::vector<SqlCondition> where;    // all must hold
  std::vector<std::string> order_by;  // ascending, in this order
};

SqlStatement ParseSql(const std::string& text);

const char* CompareOpText(CompareOp op);

}  // namespace ado

/*
 * Turns the text of one SQL statement into an SqlStatement in two passes. The parser's constructor
 * first cuts the whole text into tokens closed by an End token, so a stray character is reported
 * before any grammar is looked at. Statement then walks the tokens from left to right, its helpers
 * testing Current and stepping on with Advance after a match. Whatever does not fit ends in
 * FailAt, which throws EDatabaseError, so a caller gets a complete statement or none.
 */
#include "ado/sql_statement.h"

#include <charconv>

#include "ado/ado_error.h"
#include "rtl/strings.h"

namespace ado {

namespace {

enum class TokenKind { Word, Number, Text, Symbol, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // a word or symbol as written; a text literal unquoted
  size_t position = 0;
};

bool IsNameByte(unsigned char c) {
  // Bytes of multi-byte UTF-8 characters count as name characters, so names
  // in any script pass through as written.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Parser {
 public:
  // Only a reference to the text is kept, so the string must outlive the parser; ParseSql meets
  // this by parsing within one expression.
  explicit Parser(const std::string& text) : text_(text) { Tokenize(); }

  SqlStatement Statement() {
    SqlStatement st;
    if (IsKeyword("select")) {
      Advance();
      st.command = SqlCommand::Select;
      ExpectSymbol("*");
      ExpectKeyword("from");
      st.table = Name("a table name");
      if (IsKeyword("where")) {
        Advance();
        st.where.push_back(Condition());
        while (IsKeyword("and")) {
          Advance();
          st.where.push_back(Condition());
        }
      }
      if (IsKeyword("order")) {
        Advance();
        ExpectKeyword("by");
        st.order_by.push_back(Name("a field name"));
        while (IsSymbol(",")) {
          Advance();
          st.order_by.push_back(Name("a field name"));
        }
      }
    } else if (IsKeyword("delete")) {
      Advance();
      st.command = SqlCommand::Delete;
      if (IsSymbol("*")) Advance();
      ExpectKeyword("from");
      // No condition is read here: a WHERE after the table name stays the current token and fails
      // the end check below, so a restricted DELETE is refused instead of passing as one for the
      // whole table.
      st.table = Name("a table name");
    } else {
      Fail("expected SELECT or DELETE");
    }
    if (IsSymbol(";")) Advance();
    if (Current().kind != TokenKind::End) Fail("unexpected text after the statement");
    return st;
  }

 private:
  void Tokenize() {
    size_t i = 0;
    const size_t n = text_.size();
    while (true) {
      while (i < n && (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '\r' || text_[i] == '\n')) ++i;
      Token t;
      t.position = i;
      // The End token has the text's length as its position, so an error there points just past
      // the last byte.
      if (i == n) {
        tokens_.push_back(t);
        return;
      }
      const char c = text_[i];
      if (IsNameByte(static_cast<unsigned char>(c))) {
        size_t j = i;
        while (j < n && IsNameByte(static_cast<unsigned char>(text_[j]))) ++j;
        t.text = text_.substr(i, j - i);
        // A run of digits alone is a number, any other run a word: "2024" can be a literal but
        // Name refuses it, while "2BanJi" can be a name.
        bool digits = true;
        for (char d : t.text) digits = digits && IsDigit(d);
        t.kind = digits ? TokenKind::Number : TokenKind::Word;
        i = j;
      } else if (c == '\'') {
        t.kind = TokenKind::Text;
        ++i;
        while (true) {
          // Reported at the opening quote, where the literal began, not at the end of the text.
          if (i == n) FailAt(t.position, "unterminated text literal");
          if (text_[i] == '\'') {
            // A doubled quote stands for one and does not close the literal: 'it''s' gives it's.
            if (i + 1 < n && text_[i + 1] == '\'') {
              t.text += '\'';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          t.text += text_[i++];
        }
      } else {
        t.kind = TokenKind::Symbol;
        static const char* const kTwo[] = {"<>", "<=", ">="};
        bool two = false;
        // Two-character operators are tried first, or "<=" would split into "<" and "=". The
        // comparison is cut off at the end of the text, so a final "<" matches none of them.
        for (const char* s : kTwo)
          if (text_.compare(i, 2, s) == 0) two = true;
        const size_t len = two ? 2 : 1;
        t.text = text_.substr(i, len);
        static const std::string kOne = "*=<>,;-+";
        if (!two && kOne.find(c) == std::string::npos) FailAt(i, "unexpected character '" + t.text + "'");
        i += len;
      }
      tokens_.push_back(std::move(t));
    }
  }

  const Token& Current() const { return tokens_[pos_]; }
  void Advance() {
    // The End token is never passed, so Current stays within tokens_ however often this is called.
    if (pos_ + 1 < tokens_.size()) ++pos_;
  }

  bool IsKeyword(const char* word) const {
    return Current().kind == TokenKind::Word && rtl::AsciiSameText(Current().text, word);
  }
  bool IsSymbol(const char* symbol) const {
    return Current().kind == TokenKind::Symbol && Current().text == symbol;
  }

  static bool IsReserved(const std::string& word) {
    for (const char* k : {"select", "from", "where", "and", "order", "by", "delete"})
      if (rtl::AsciiSameText(word, k)) return true;
    return false;
  }

  void ExpectKeyword(const char* word) {
    if (!IsKeyword(word)) Fail(std::string("expected ") + rtl::AsciiUpper(word));
    Advance();
  }
  void ExpectSymbol(const char* symbol) {
    if (!IsSymbol(symbol)) Fail(std::string("expected '") + symbol + "'");
    Advance();
  }

  std::string Name(const char* what) {
    // Keywords cannot serve as names: "select * from where" fails at "where" instead of naming a
    // table.
    if (Current().kind != TokenKind::Word || IsReserved(Current().text))
      Fail(std::string("expected ") + what);
    std::string name = Current().text;
    Advance();
    return name;
  }

  SqlCondition Condition() {
    SqlCondition c;
    c.column = Name("a field name");
    if (Current().kind != TokenKind::Symbol) Fail("expected a comparison");
    // The reference stays valid because tokens_ no longer changes once the constructor has run.
    // Symbols that are no comparison, such as ",", fall through to the final else.
    const std::string& op = Current().text;
    if (op == "=")
      c.op = CompareOp::Equal;
    else if (op == "<>")
      c.op = CompareOp::NotEqual;
    else if (op == "<")
      c.op = CompareOp::Less;
    else if (op == "<=")
      c.op = CompareOp::LessEqual;
    else if (op == ">")
      c.op = CompareOp::Greater;
    else if (op == ">=")
      c.op = CompareOp::GreaterEqual;
    else
      Fail("expected a comparison");
    Advance();
    c.literal = Literal();
    return c;
  }

  SqlLiteral Literal() {
    SqlLiteral lit;
    if (Current().kind == TokenKind::Text) {
      lit.is_text = true;
      lit.text = Current().text;
      Advance();
      return lit;
    }
    bool negative = false;
    // The sign is a token of its own, so "- 5" with a space also reads as -5. A "+" is dropped
    // because from_chars does not accept it.
    if (IsSymbol("-") || IsSymbol("+")) {
      negative = Current().text == "-";
      Advance();
    }
    if (Current().kind != TokenKind::Number) Fail("expected an integer or a quoted text");
    // The minus joins the digits before the conversion so that -9223372036854775808 fits; its
    // digits alone would exceed int64_t.
    const std::string digits = (negative ? "-" : "") + Current().text;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), lit.number);
    if (ec != std::errc() || end != digits.data() + digits.size()) Fail("integer out of range");
    Advance();
    return lit;
  }

  [[noreturn]] void Fail(const std::string& why) const { FailAt(Current().position, why); }
  // Positions in the message count bytes from 1, so a multi-byte character before the error moves
  // the number by more than one.
  [[noreturn]] void FailAt(size_t position, const std::string& why) const {
    throw EDatabaseError("Unsupported SQL statement (" + why + " at position " +
                         std::to_string(position + 1) + "): " + text_);
  }

  const std::string& text_;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

}  // namespace

SqlStatement ParseSql(const std::string& text) { return Parser(text).Statement(); }

const char* CompareOpText(CompareOp op) {
  switch (op) {
    case CompareOp::Equal: return "=";
    case CompareOp::NotEqual: return "<>";
    case CompareOp::Less: return "<";
    case CompareOp::LessEqual: return "<=";
    case CompareOp::Greater: return ">";
    case CompareOp::GreaterEqual: return ">=";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

}  // namespace ado

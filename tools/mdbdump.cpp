// mdbdump: a developer's view of an Access database through our engine.
//   mdbdump FILE                       the user tables, one name a line
//   mdbdump [-D FMT] [-T FMT] FILE TABLE  the table's rows, one JSON object a line (-T: the
//                                      strftime format of Date/Time values, default "%x %X"),
//                                      rendered the way mdb-json (mdbtools) renders them
//   mdbdump --check FILE               the integrity check; exit status 1 when it finds damage
//                                      (what Access leaves until it compacts is listed as "leftover:")
// Exit status 2 on bad usage or when the file cannot be read.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "jet/database.h"

namespace {

// Output through one large buffer: rows are small and many.
class Out {
 public:
  Out() : buf_(kSize) {}
  ~Out() { Flush(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  void Flush() {
    if (n_) std::fwrite(buf_.data(), 1, n_, stdout);
    n_ = 0;
  }
  // Room for K more bytes.
  char* Room(size_t k) {
    if (n_ + k > buf_.size()) {
      Flush();
      if (k > buf_.size()) buf_.resize(k);
    }
    return buf_.data() + n_;
  }
  void Advance(size_t k) { n_ += k; }
  void Put(char c) { *Room(1) = c, ++n_; }
  void Put(const char* s, size_t k) {
    std::memcpy(Room(k), s, k);
    n_ += k;
  }
  void Put(const std::string& s) { Put(s.data(), s.size()); }
  template <size_t N>
  void PutLiteral(const char (&s)[N]) {
    Put(s, N - 1);
  }
  void PutInt(int64_t v) {
    char* p = Room(24);
    n_ += static_cast<size_t>(std::to_chars(p, p + 24, v).ptr - p);
  }

 private:
  static constexpr size_t kSize = 1 << 20;
  std::vector<char> buf_;
  size_t n_ = 0;
};

// A JSON string as mdb-json writes it: quote and backslash escaped, control
// characters as \u00xx, everything else (UTF-8 included) as is.
void PutJsonString(Out& out, const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  char* p = out.Room(2 + 6 * s.size());
  char* const start = p;
  *p++ = '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      *p++ = '\\';
      *p++ = static_cast<char>(c);
    } else if (c < 0x20) {
      *p++ = '\\', *p++ = 'u', *p++ = '0', *p++ = '0';
      *p++ = kHex[c >> 4];
      *p++ = kHex[c & 15];
    } else {
      *p++ = static_cast<char>(c);
    }
  }
  *p++ = '"';
  out.Advance(static_cast<size_t>(p - start));
}

void AppendBase64(std::string& out, const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = static_cast<uint32_t>(b[i] << 16 | b[i + 1] << 8 | b[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out.push_back(kAlphabet[v >> k & 63]);
  }
  if (i + 1 == bytes.size()) {
    uint32_t v = static_cast<uint32_t>(b[i] << 16);
    out.push_back(kAlphabet[v >> 18 & 63]);
    out.push_back(kAlphabet[v >> 12 & 63]);
    out += "==";
  } else if (i + 2 == bytes.size()) {
    uint32_t v = static_cast<uint32_t>(b[i] << 16 | b[i + 1] << 8);
    out.push_back(kAlphabet[v >> 18 & 63]);
    out.push_back(kAlphabet[v >> 12 & 63]);
    out.push_back(kAlphabet[v >> 6 & 63]);
    out.push_back('=');
  }
}

std::tm DateTimeToTm(double value) {
  const jet::DateTimeParts p = jet::SplitDateTime(value);
  std::tm t{};
  t.tm_year = p.year - 1900;
  t.tm_mon = p.month - 1;
  t.tm_mday = p.day;
  t.tm_hour = p.hour;
  t.tm_min = p.minute;
  t.tm_sec = p.second;
  t.tm_wday = p.weekday;
  t.tm_yday = p.yearday;
  return t;
}

std::string GuidText(const std::string& b) {
  if (b.size() != 16) return b;
  const auto* g = reinterpret_cast<const unsigned char*>(b.data());
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X%02X%02X}",
                g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14],
                g[15]);
  return buf;
}

struct Options {
  std::string datetime_format = "%x %X";
  // mdb-json's -D: accepted for the same command lines, but Date/Time values
  // always print with -T (as mdb-json prints them).
  std::string date_format = "%x";
};

void PutBinary(Out& out, const std::string& bytes) {
  std::string b64;
  AppendBase64(b64, bytes);
  out.PutLiteral("{\"$binary\": \"");
  out.Put(b64);
  out.PutLiteral("\", \"$type\": \"00\"}");
}

void PutValue(Out& out, const jet::Value& v, const Options& options) {
  char buf[128];
  switch (v.Type()) {
    case jet::ColumnType::Boolean:
    case jet::ColumnType::Byte:
    case jet::ColumnType::Integer:
    case jet::ColumnType::Long: out.PutInt(v.AsInt64()); break;
    case jet::ColumnType::Currency: out.Put(v.ToString()); break;
    case jet::ColumnType::Single:
      out.Put(buf, static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.8g", v.AsDouble())));
      break;
    case jet::ColumnType::Double:
      out.Put(buf, static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.16g", v.AsDouble())));
      break;
    case jet::ColumnType::DateTime: {
      std::tm t = DateTimeToTm(v.AsDouble());
      size_t n = std::strftime(buf, sizeof buf, options.datetime_format.c_str(), &t);
      PutJsonString(out, std::string(buf, n));
      break;
    }
    case jet::ColumnType::Text:
    case jet::ColumnType::Memo: PutJsonString(out, v.AsText()); break;
    case jet::ColumnType::Numeric: out.Put(v.AsText()); break;
    case jet::ColumnType::Guid: PutBinary(out, GuidText(v.AsBytes())); break;
    case jet::ColumnType::Binary:
    case jet::ColumnType::OLE: PutBinary(out, v.AsBytes()); break;
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: mdbdump FILE                        list the user tables\n"
               "       mdbdump [-D FMT] [-T FMT] FILE TABLE   print the rows as JSON, one object a line\n"
               "       mdbdump --check FILE                run the integrity check\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool check = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--check") {
      check = true;
    } else if ((a == "-D" || a == "-T") && i + 1 < argc) {
      (a == "-D" ? options.date_format : options.datetime_format) = argv[++i];
    } else if (a.rfind("--date-format=", 0) == 0) {
      options.date_format = a.substr(14);
    } else if (a.rfind("--datetime-format=", 0) == 0) {
      options.datetime_format = a.substr(18);
    } else if (a == "-h" || a == "--help" || (a.size() > 1 && a[0] == '-')) {
      return Usage();
    } else {
      args.push_back(a);
    }
  }
  try {
    if (check) {
      if (args.size() != 1) return Usage();
      jet::CheckReport report = jet::CheckDatabase(args[0]);
      for (const std::string& f : report.problems) std::printf("%s\n", f.c_str());
      // What Access leaves until it compacts: shown, but no damage.
      for (const std::string& l : report.leftovers) std::printf("leftover: %s\n", l.c_str());
      for (const std::string& n : report.notes) std::printf("%s\n", n.c_str());
      if (report.problems.empty()) std::printf("ok\n");
      return report.problems.empty() ? 0 : 1;
    }
    if (args.empty() || args.size() > 2) return Usage();
    auto db = jet::Database::Open(args[0], false);
    if (args.size() == 1) {
      for (const std::string& name : db->UserTableNames()) std::printf("%s\n", name.c_str());
      return 0;
    }
    const jet::Table& table = db->GetTable(args[1]);
    // Each column's key, with the comma before it ("," + "\"name\":").
    std::vector<std::string> keys;
    for (const jet::Column& c : table.columns) {
      std::string k = ",\"";
      for (unsigned char ch : c.name) {
        if (ch == '"' || ch == '\\') k.push_back('\\');
        k.push_back(static_cast<char>(ch));
      }
      keys.push_back(k + "\":");
    }
    // mdb-json leaves out what it cannot render, and zero-length values.
    std::vector<char> shown, stringy, integer;
    for (const jet::Column& c : table.columns) {
      shown.push_back(c.known_type());
      stringy.push_back(c.type == jet::ColumnType::Text || c.type == jet::ColumnType::Memo ||
                        c.type == jet::ColumnType::Binary || c.type == jet::ColumnType::OLE);
      integer.push_back(c.type == jet::ColumnType::Boolean || c.type == jet::ColumnType::Byte ||
                        c.type == jet::ColumnType::Integer || c.type == jet::ColumnType::Long);
    }
    Out out;
    db->ForEachRow(table, [&](const jet::Row& row) {
      out.Put('{');
      size_t skip = 1;  // the first key goes without its comma
      // Plain pointers: the output is written through char pointers, which would
      // otherwise make the compiler reload every vector's data each time.
      const jet::Value* const values = row.values.data();
      const size_t count = row.values.size();
      const char* const is_shown = shown.data();
      const char* const is_stringy = stringy.data();
      const char* const is_integer = integer.data();
      const std::string* const key_of = keys.data();
      for (size_t i = 0; i < count; ++i) {
        const jet::Value& v = values[i];
        if (v.IsNull() || !is_shown[i] || (is_stringy[i] && v.AsBytes().empty())) continue;
        const std::string& key = key_of[i];
        if (is_integer[i]) {  // the common case, written in one go
          char* p = out.Room(key.size() + 24);
          char* const start = p;
          std::memcpy(p, key.data() + skip, key.size() - skip);
          p += key.size() - skip;
          p = std::to_chars(p, p + 24, v.AsInt64()).ptr;
          out.Advance(static_cast<size_t>(p - start));
        } else {
          out.Put(key.data() + skip, key.size() - skip);
          PutValue(out, v, options);
        }
        skip = 0;
      }
      out.PutLiteral("}\n");
    });
    return 0;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "mdbdump: %s\n", e.what());
    return 2;
  }
}

// mdbdump: a developer's view of an Access database through our engine.
//   mdbdump FILE                       the user tables, one name a line
//   mdbdump [-D FMT] [-T FMT] FILE TABLE  the table's rows, one JSON object a line,
//                                      rendered the way mdb-json (mdbtools) renders them
//   mdbdump --check FILE               the integrity check; exit status 1 when it fails
// Exit status 2 on bad usage or when the file cannot be read.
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
  ~Out() { Flush(); }
  void Flush() {
    if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), stdout);
    buf_.clear();
  }
  std::string& buf() { return buf_; }
  void MaybeFlush() {
    if (buf_.size() >= (1 << 20)) Flush();
  }

 private:
  std::string buf_;
};

void AppendJsonString(std::string& out, const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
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
  std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X%02X%02X}", g[3], g[2],
                g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return buf;
}

struct Options {
  std::string datetime_format = "%x %X";
  std::string date_format = "%x";
};

void AppendValue(std::string& out, const jet::Value& v, const Options& options) {
  char buf[128];
  switch (v.Type()) {
    case jet::ColumnType::Boolean:
    case jet::ColumnType::Byte:
    case jet::ColumnType::Integer:
    case jet::ColumnType::Long: out += std::to_string(v.AsInt64()); break;
    case jet::ColumnType::Currency: out += v.ToString(); break;
    case jet::ColumnType::Single:
      std::snprintf(buf, sizeof buf, "%.8g", v.AsDouble());
      out += buf;
      break;
    case jet::ColumnType::Double:
      std::snprintf(buf, sizeof buf, "%.16g", v.AsDouble());
      out += buf;
      break;
    case jet::ColumnType::DateTime: {
      std::tm t = DateTimeToTm(v.AsDouble());
      size_t n = std::strftime(buf, sizeof buf, options.datetime_format.c_str(), &t);
      AppendJsonString(out, std::string(buf, n));
      break;
    }
    case jet::ColumnType::Text:
    case jet::ColumnType::Memo: AppendJsonString(out, v.AsText()); break;
    case jet::ColumnType::Numeric: out += v.AsText(); break;
    case jet::ColumnType::Guid:
      out += "{\"$binary\": \"";
      AppendBase64(out, GuidText(v.AsBytes()));
      out += "\", \"$type\": \"00\"}";
      break;
    case jet::ColumnType::Binary:
    case jet::ColumnType::OLE:
      out += "{\"$binary\": \"";
      AppendBase64(out, v.AsBytes());
      out += "\", \"$type\": \"00\"}";
      break;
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
    std::vector<std::string> keys;
    for (const jet::Column& c : table.columns) {
      std::string k;
      AppendJsonString(k, c.name);
      keys.push_back(k + ":");
    }
    Out out;
    db->ForEachRow(table, [&](const jet::Row& row) {
      std::string& b = out.buf();
      b.push_back('{');
      bool first = true;
      for (size_t i = 0; i < row.values.size(); ++i) {
        const jet::Value& v = row.values[i];
        // mdb-json leaves out what it cannot render.
        if (v.IsNull() || !table.columns[i].known_type()) continue;
        if (!first) b.push_back(',');
        first = false;
        b += keys[i];
        AppendValue(b, v, options);
      }
      b += "}\n";
      out.MaybeFlush();
    });
    return 0;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "mdbdump: %s\n", e.what());
    return 2;
  }
}

/*
 * Converts text between code pages through iconv. Each conversion opens its own Iconv, which owns
 * the descriptor and closes it on destruction, so no state carries over between calls. The strict
 * conversion gives up at the first bad sequence, while the lossy one steps over a byte and calls
 * Run again on the same object, which continues from the advanced input pointer and appends to the
 * same output.
 */
#include <iconv.h>

#include <cerrno>

#include "rtl/codepage.h"
#include "rtl/format.h"

namespace rtl {

namespace {

std::string IconvName(int cp) {
  switch (cp) {
    case CP_UTF8: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 936: return "GBK";  // glibc's CP936 lacks a few code points GBK has
    case 20127: return "ASCII";
    default: return Format("CP%d", cp);
  }
}

class Iconv {
 public:
  Iconv(int from, int to) : cd_(iconv_open(IconvName(to).c_str(), IconvName(from).c_str())) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  // Not copyable, because two objects would close the same descriptor.
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of In; on a bad sequence returns false with In pointing at it.
  bool Run(const char*& in, size_t& in_left, std::string& out) {
    char buf[4096];
    while (in_left > 0) {
      char* dst = buf;
      size_t dst_left = sizeof buf;
      const size_t r = iconv(cd_, const_cast<char**>(&in), &in_left, &dst, &dst_left);
      out.append(buf, static_cast<size_t>(dst - buf));
      // E2BIG only means buf is full; its content is already appended, so the loop goes on with an
      // empty buffer. Other errors, including a sequence cut short at the end, stop the run.
      if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    char* dst = buf;
    size_t dst_left = sizeof buf;
    // A null input makes iconv write any closing shift sequence a stateful encoding needs.
    iconv(cd_, nullptr, nullptr, &dst, &dst_left);
    out.append(buf, static_cast<size_t>(dst - buf));
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::optional<std::string> ConvertCodePage(const std::string& text, int from, int to) {
  if (from == to) {
    // Equal pages bypass iconv, so UTF-8 needs its own check here; other pages are returned
    // unchecked.
    if (from == CP_UTF8 && !IsValidUtf8(text)) return std::nullopt;
    return text;
  }
  Iconv cv(from, to);
  if (!cv.ok()) return std::nullopt;
  const char* in = text.data();
  size_t left = text.size();
  std::string out;
  if (!cv.Run(in, left, out)) return std::nullopt;
  return out;
}

std::string ConvertCodePageLossy(const std::string& text, int from, int to, char replacement) {
  Iconv cv(from, to);
  if (!cv.ok()) return text;
  const char* in = text.data();
  size_t left = text.size();
  std::string out;
  while (!cv.Run(in, left, out)) {
    out += replacement;
    // Run fails only with input left, so skipping one byte stays in range.
    ++in;
    --left;
  }
  return out;
}

}  // namespace rtl

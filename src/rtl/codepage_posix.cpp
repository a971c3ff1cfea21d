#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "rtl/codepage.h"
#include "rtl/format.h"

namespace rtl {

namespace {

std::atomic<int> g_oem_code_page{936};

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
      if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    char* dst = buf;
    size_t dst_left = sizeof buf;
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
    ++in;
    --left;
  }
  return out;
}

int OemCodePage() { return g_oem_code_page.load(); }
void SetOemCodePage(int code_page) { g_oem_code_page.store(code_page); }

std::optional<std::string> OemToUtf8(const std::string& text) { return ConvertCodePage(text, OemCodePage(), CP_UTF8); }
std::optional<std::string> Utf8ToOem(const std::string& text) { return ConvertCodePage(text, CP_UTF8, OemCodePage()); }

bool IsValidUtf8(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else {
      size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      if (need != 0 && i + need <= n && IsValidUtf8(text.substr(i, need))) {
        cp = need == 2 ? c & 0x1F : need == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < need; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        len = need;
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace rtl

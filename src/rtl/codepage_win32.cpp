// Code pages through the system's conversion routines; the UTF-8 and UTF-16
// helpers they lean on are in codepage.cpp.
#include <cerrno>
#include <cstdint>

#include "rtl/codepage.h"
#include "rtl/windows_win32.h"

namespace rtl {

namespace {

constexpr int kUtf16Le = 1200;

// Strict UTF-16 from UTF-8: nullopt on any invalid sequence.
std::optional<std::u16string> DecodeUtf8(const std::string& text) {
  if (!IsValidUtf8(text)) return std::nullopt;
  return Utf8ToUtf16(text);
}

std::optional<std::u16string> DecodeUtf16Le(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::u16string out(text.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[2 * i]) |
                                   (static_cast<unsigned char>(text[2 * i + 1]) << 8));
  return out;
}

bool HasLoneSurrogate(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return true;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// The system's double-byte pages give their user-defined areas (and some
// unassigned codes) Private Use characters; the iconv tables of the POSIX
// build have no such characters and reject those bytes. Both builds reject
// them, so that a name reads the same everywhere (a UTF-8 name stored
// without its flag is not taken for GBK).
bool IsDoubleBytePage(int cp) {
  CPINFO info;
  return ::GetCPInfo(static_cast<UINT>(cp), &info) && info.MaxCharSize == 2;
}

bool HasPrivateUse(const std::u16string& text) {
  for (char16_t c : text)
    if (c >= 0xE000 && c <= 0xF8FF) return true;
  return false;
}

// The ANSI pages leave a few bytes of 0x80..0x9F unassigned; the system maps
// them to the C1 control character of the same number, iconv rejects them.
// Both builds reject them.
bool IsAnsiPage(int cp) { return cp == 874 || (cp >= 1250 && cp <= 1258); }

bool HasC1Control(const std::u16string& text) {
  for (char16_t c : text)
    if (c >= 0x80 && c <= 0x9F) return true;
  return false;
}

std::optional<std::u16string> Decode(const std::string& text, int from) {
  if (from == CP_UTF8) return DecodeUtf8(text);
  if (from == kUtf16Le) return DecodeUtf16Le(text);
  if (text.empty()) return std::u16string();
  const int in_len = static_cast<int>(text.size());
  DWORD flags = MB_ERR_INVALID_CHARS;
  int n = ::MultiByteToWideChar(static_cast<UINT>(from), flags, text.data(), in_len, nullptr, 0);
  if (n == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;  // code pages that take no flags
    n = ::MultiByteToWideChar(static_cast<UINT>(from), flags, text.data(), in_len, nullptr, 0);
  }
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (::MultiByteToWideChar(static_cast<UINT>(from), flags, text.data(), in_len, out.data(), n) != n)
    return std::nullopt;
  std::u16string result(out.begin(), out.end());
  if (HasPrivateUse(result) && IsDoubleBytePage(from)) return std::nullopt;
  if (IsAnsiPage(from) && HasC1Control(result)) return std::nullopt;
  return result;
}

std::optional<std::string> Encode(const std::u16string& text, int to) {
  if (to == CP_UTF8 || to == kUtf16Le) {
    if (HasLoneSurrogate(text)) return std::nullopt;
    if (to == CP_UTF8) return Utf16ToUtf8(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    return out;
  }
  if (text.empty()) return std::string();
  if (HasPrivateUse(text) && IsDoubleBytePage(to)) return std::nullopt;
  if (IsAnsiPage(to) && HasC1Control(text)) return std::nullopt;
  const std::wstring w(text.begin(), text.end());
  const int in_len = static_cast<int>(w.size());
  // No best-fit mapping: a character the page lacks is a failure, not a look-alike.
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  int n = ::WideCharToMultiByte(static_cast<UINT>(to), flags, w.data(), in_len, nullptr, 0, nullptr, &used_default);
  if (n == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    n = ::WideCharToMultiByte(static_cast<UINT>(to), flags, w.data(), in_len, nullptr, 0, nullptr, &used_default);
  }
  if (n <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<size_t>(n), '\0');
  if (::WideCharToMultiByte(static_cast<UINT>(to), flags, w.data(), in_len, out.data(), n, nullptr, &used_default) !=
          n ||
      used_default)
    return std::nullopt;
  // A round trip catches pages that substitute without reporting it.
  const auto back = Decode(out, to);
  if (!back || *back != text) return std::nullopt;
  return out;
}

// Length in bytes of the character that starts at Pos in code page From.
size_t UnitLength(const std::string& text, size_t pos, int from) {
  const auto c = static_cast<unsigned char>(text[pos]);
  size_t len = 1;
  if (from == CP_UTF8) {
    len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  } else if (from == kUtf16Le) {
    len = 2;
    if (pos + 1 < text.size()) {
      const auto hi = static_cast<unsigned char>(text[pos + 1]);
      if (hi >= 0xD8 && hi <= 0xDB) len = 4;
    }
  } else if (::IsDBCSLeadByteEx(static_cast<UINT>(from), c)) {
    len = 2;
  }
  return pos + len <= text.size() ? len : text.size() - pos;
}

}  // namespace

std::optional<std::string> ConvertCodePage(const std::string& text, int from, int to) {
  if (from == to) {
    if (from == CP_UTF8 && !IsValidUtf8(text)) return std::nullopt;
    return text;
  }
  const auto wide = Decode(text, from);
  if (!wide) return std::nullopt;
  return Encode(*wide, to);
}

std::string ConvertCodePageLossy(const std::string& text, int from, int to, char replacement) {
  if (auto whole = ConvertCodePage(text, from, to)) return *whole;
  // Character by character: a character that cannot be read or written
  // becomes one Replacement per byte, as the POSIX build does.
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t len = UnitLength(text, pos, from);
    const std::string unit = text.substr(pos, len);
    if (auto piece = ConvertCodePage(unit, from, to)) {
      out += *piece;
      pos += len;
    } else if (Decode(unit, from)) {
      out.append(len, replacement);
      pos += len;
    } else {
      out += replacement;
      ++pos;
    }
  }
  return out;
}

}  // namespace rtl

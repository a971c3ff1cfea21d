// The parts of codepage.h that need no conversion tables, shared by both
// platforms: the OEM page setting and our own UTF-8 and UTF-16 routines, so
// that both treat bad bytes the same way.
#include <atomic>
#include <cstdint>

#include "rtl/codepage.h"

namespace rtl {

namespace {

// Atomic, so one thread may change the page while others convert; each conversion loads it once
// and uses that page throughout.
std::atomic<int> g_oem_code_page{936};

}  // namespace

int OemCodePage() { return g_oem_code_page.load(); }
void SetOemCodePage(int code_page) { g_oem_code_page.store(code_page); }

std::optional<std::string> OemToUtf8(const std::string& text) { return ConvertCodePage(text, OemCodePage(), CP_UTF8); }
std::optional<std::string> Utf8ToOem(const std::string& text) { return ConvertCodePage(text, CP_UTF8, OemCodePage()); }

// Walks one sequence at a time: the lead byte sets the length and the first bits, then each
// continuation byte adds six more. Empty text is valid.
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
    // A sequence cut off by the end of the text is invalid; this test also keeps the loop below
    // within bounds.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Well-formed bits are not enough. Overlong forms are refused (C0 80 would decode to 0), as
    // are surrogates (ED A0 80 gives D800) and values above 10FFFF.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  // Enough for every input, since no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The defaults describe a bad byte: one U+FFFD, then advance by one. A truncated E2 82
    // therefore yields two replacements, and decoding resumes at the next byte.
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else {
      size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      // Checking just this slice reuses the strict rules of IsValidUtf8, so both routines accept
      // the same sequences.
      if (need != 0 && i + need <= n && IsValidUtf8(text.substr(i, need))) {
        cp = need == 2 ? c & 0x1F : need == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < need; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        len = need;
      }
    }
    if (cp >= 0x10000) {
      // Splits the 20 bits left after the subtraction into two surrogates: U+1F600 leaves F600,
      // giving D83D and DE00.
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
  // Only a starting size; a single unit can need three bytes.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    // A high surrogate is joined only when a low one follows, and the extra increment consumes
    // that second unit. A surrogate left unpaired falls to the next branch.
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

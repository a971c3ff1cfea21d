/*
 * Appends stored text to the caller's string as UTF-8, leaving what is already there. The Jet 4
 * decoder hands plain text to the UCS-2 routine whole and compressed two-byte characters one at a
 * time. Jet 3 text goes through the code page converter from its first non-ASCII byte on.
 */
#include "jet/text_codec.h"

#include "rtl/codepage.h"

namespace jet {

namespace {

void AppendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

void AppendUcs2AsUtf8(const uint8_t* bytes, size_t length, std::string& out) {
  // An odd last byte is half a character and is dropped.
  const size_t n = length / 2;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = static_cast<uint32_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
      uint32_t d = static_cast<uint32_t>(bytes[2 * i + 2] | bytes[2 * i + 3] << 8);
      if (d >= 0xDC00 && d < 0xE000) {
        // D83D DE00 gives 10000 + F400 + 200 = U+1F600, written as F0 9F 98 80.
        AppendUtf8(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00), out);
        ++i;
        continue;
      }
    }
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    AppendUtf8(c, out);
  }
}

void DecodeJet4Text(const uint8_t* bytes, size_t length, std::string& out) {
  if (length < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
    AppendUcs2AsUtf8(bytes, length, out);
    return;
  }
  bool one_byte = true;
  size_t i = 2;
  while (i < length) {
    // Tested before the mode, so a switch is seen in both modes, but only where a character would
    // start. FF FE 41 00 34 12 00 42 gives A, U+1234, B.
    if (bytes[i] == 0) {
      one_byte = !one_byte;
      ++i;
    } else if (one_byte) {
      AppendUtf8(bytes[i], out);
      ++i;
    } else if (i + 1 < length) {
      AppendUcs2AsUtf8(bytes + i, 2, out);
      i += 2;
    } else {
      break;
    }
  }
}

void DecodeJet3Text(const uint8_t* bytes, size_t length, int code_page, std::string& out) {
  // Bytes below 0x80 are copied unconverted, so pure ASCII text never reaches the converter.
  size_t ascii = 0;
  while (ascii < length && bytes[ascii] < 0x80) ++ascii;
  out.append(reinterpret_cast<const char*>(bytes), ascii);
  if (ascii == length) return;
  std::string rest(reinterpret_cast<const char*>(bytes) + ascii, length - ascii);
  // The strict conversion adds nothing to out when it fails, so the lossy one can redo the whole
  // rest without doubling text.
  if (auto converted = rtl::ConvertCodePage(rest, code_page, rtl::CP_UTF8)) {
    out += *converted;
    return;
  }
  out += rtl::ConvertCodePageLossy(rest, code_page, rtl::CP_UTF8, '?');
}

}  // namespace jet

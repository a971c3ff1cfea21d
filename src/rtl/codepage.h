// Code-page conversion (iconv). Text inside the program is UTF-8, which is the
// "ANSI" page here; the "OEM" page of stored zip names is a setting (CP936).
#pragma once

#include <optional>
#include <string>

namespace rtl {

constexpr int CP_UTF8 = 65001;

// Converts Text from code page From to code page To (numbers as Windows uses
// them: 936, 1252, 437, 65001, 1200 for UTF-16LE). nullopt when the bytes are
// not valid in From or cannot be written in To.
std::optional<std::string> ConvertCodePage(const std::string& text, int from, int to);
// Like ConvertCodePage, but bytes that cannot be converted become Replacement.
std::string ConvertCodePageLossy(const std::string& text, int from, int to, char replacement = '_');

int OemCodePage();  // default 936
void SetOemCodePage(int code_page);

std::optional<std::string> OemToUtf8(const std::string& text);
std::optional<std::string> Utf8ToOem(const std::string& text);
bool IsValidUtf8(const std::string& text);

// UTF-16LE helpers for formats that store UCS-2.
std::u16string Utf8ToUtf16(const std::string& text);  // invalid bytes become U+FFFD
std::string Utf16ToUtf8(const std::u16string& text);  // lone surrogates become U+FFFD

}  // namespace rtl

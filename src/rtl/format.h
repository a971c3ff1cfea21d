// printf-style formatting into std::string (the platform's Format for %s/%d).
#pragma once

#include <string>

namespace rtl {

[[gnu::format(printf, 1, 2)]] std::string Format(const char* fmt, ...);

}  // namespace rtl

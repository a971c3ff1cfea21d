// The mask matcher on arbitrary patterns and texts: it raises nothing, reads
// nothing past either end (the sanitizers watch) and gives one of its codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/wild_match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // First byte: pattern length; the rest splits into pattern and text.
  if (size == 0) return 0;
  const size_t plen = std::min<size_t>(data[0] % 48, size - 1);
  const std::string pattern(reinterpret_cast<const char*>(data + 1), plen);
  // Each star tries every position, so the work grows as the text length to
  // the power of the stars: the more stars, the shorter the text, to keep
  // every input well under a second.
  size_t stars = 0;
  for (char c : pattern) stars += c == '*';
  if (stars > 4) return 0;
  constexpr size_t kTextCap[] = {200, 200, 200, 100, 40};
  const std::string text(reinterpret_cast<const char*>(data + 1 + plen),
                         std::min<size_t>(size - 1 - plen, kTextCap[stars]));
  const int32_t code = archive::Match(pattern, text);
  if (code < 1 || code > 6) std::abort();
  if (archive::IsMatch(pattern, text) != (code == 1)) std::abort();
  return 0;
}

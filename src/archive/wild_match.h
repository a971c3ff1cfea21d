// The mask matcher of the extraction run. Syntax, after lower-casing both sides:
//   '*'          any run of characters, also none (across '\' and '.' alike)
//   '*<set>'     a run of characters all in the set ('!' or '^' first: all outside it)
//   '?'          exactly one character
//   '<set>'      one character in (or, negated, outside) the set
//   other bytes  themselves; there is no escape character
// A set lists characters and ranges "a-z" (unsigned bytes, inclusive).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace archive {

// Result codes of Match.
constexpr int32_t wmMatch = 1;
constexpr int32_t wmPatternEnded = 2;  // text remained
constexpr int32_t wmTextEnded = 3;     // pattern remained; also a star's set refused a character or is empty
constexpr int32_t wmClassMismatch = 4;
constexpr int32_t wmLiteralMismatch = 5;
constexpr int32_t wmMalformedClass = 6;

// The characters of a star's set, ranges expanded, in the order written.
struct TCharSet {
  std::string Chars;
  bool Negated = false;
};

bool IsMatch(const std::string& Pattern, const std::string& Text);
int32_t Match(const std::string& Pattern, const std::string& Text);

// The steps of Match, on lower-cased text.
// Rest of the pattern from a star (or from just after its set) against the rest
// of the text; 0 when no trial took place.
int32_t MatchAfterStar(std::string_view P, std::string_view T, const TCharSet* Set);
// P[Pos] is a '*' followed by '<': fills Set and moves Pos past the closing '>'.
// A set without its closing '>' comes back empty.
void BuildCharSet(std::string_view P, size_t& Pos, TCharSet& Set);
bool InCharSet(char C, const TCharSet& Set);

}  // namespace archive

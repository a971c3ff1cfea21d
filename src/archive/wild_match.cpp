/*
 * Matches text against a pattern of literals, *, ? and classes in angle brackets, ignoring case
 * because Match lowers both sides first. MatchLower walks pattern and text together and hands a
 * star to MatchAfterStar, which calls MatchLower again on the rest of the pattern at each
 * promising position. A class directly after a star limits what the star may take, and
 * BuildCharSet expands it into a list; other classes test one character in MatchClass. Inside the
 * walk, 0 means undecided.
 */
#include "archive/wild_match.h"

#include "archive/zip_support.h"

namespace archive {
namespace {

inline uint8_t U(char c) { return static_cast<uint8_t>(c); }

int32_t MatchLower(std::string_view P, std::string_view T);

// One-character class: P[p] is '<'. 0 when it matched (p then stands on its '>').
int32_t MatchClass(std::string_view P, size_t& p, char c) {
  const size_t n = P.size();
  if (++p >= n) return wmMalformedClass;
  bool negated = false;
  if (P[p] == '!' || P[p] == '^') {
    negated = true;
    if (++p >= n) return wmMalformedClass;
  }
  if (P[p] == '>') return wmMalformedClass;  // empty class
  bool found = false;
  while (!found && P[p] != '>') {
    // For the member b-d, lo and hi point at b and d; for a lone character both point at it. The
    // bounds are inclusive and compared as unsigned bytes.
    const size_t lo = p;
    size_t hi = p;
    if (++p >= n) return wmMalformedClass;
    if (P[p] == '-') {
      hi = ++p;
      if (p >= n || P[p] == '>') return wmMalformedClass;
      ++p;
    }
    if (p >= n) return wmMalformedClass;
    if (U(P[lo]) <= U(c) && U(c) <= U(P[hi])) found = true;
  }
  if (found == negated) return wmClassMismatch;
  // A hit can stop in the middle of the class, but the caller steps on from p, which must be at
  // the closing bracket.
  if (found)
    while (p < n && P[p] != '>') ++p;
  return p >= n ? wmMalformedClass : 0;
}

int32_t MatchLower(std::string_view P, std::string_view T) {
  if (P == "*") return wmMatch;
  size_t p = 0, t = 0;
  int32_t r = 0;
  while (r == 0 && p < P.size()) {
    if (t >= T.size()) return (P[p] == '*' && p == P.size() - 1) ? wmMatch : wmTextEnded;
    switch (P[p]) {
      case '*': {
        if (p + 1 < P.size() && P[p + 1] == '<') {
          TCharSet set;
          // Moves p past the class, so the rest of the pattern starts there. An empty list, as
          // from an unclosed class, fails the match.
          BuildCharSet(P, p, set);
          if (set.Chars.empty()) return wmTextEnded;
          r = MatchAfterStar(P.substr(p), T.substr(t), &set);
          // No trial: the set took the whole text and pattern is left over.
          if (r == 0) return wmTextEnded;
        } else {
          r = MatchAfterStar(P.substr(p), T.substr(t), nullptr);
        }
        break;
      }
      case '<': {
        const int32_t c = MatchClass(P, p, T[t]);
        if (c != 0) return c;
        break;
      }
      case '?': break;
      default:
        if (P[p] != T[t]) r = wmLiteralMismatch;
        break;
    }
    ++p;
    ++t;
  }
  if (r == 0) r = t >= T.size() ? wmMatch : wmPatternEnded;
  return r;
}

}  // namespace

bool InCharSet(char C, const TCharSet& Set) { return Set.Chars.find(C) != std::string::npos; }

void BuildCharSet(std::string_view P, size_t& Pos, TCharSet& Set) {
  const size_t n = P.size();
  Set = TCharSet{};
  size_t p = Pos + 2;  // past "*<"
  if (p >= n) {
    Pos = n;
    return;
  }
  if (P[p] == '^' || P[p] == '!') {
    Set.Negated = true;
    ++p;
  }
  for (;;) {
    if (p >= n) {  // no closing '>'
      Set.Chars.clear();
      Pos = n;
      return;
    }
    if (P[p] == '>') break;
    // The range loop counts in unsigned, since a byte counter could never pass an upper end of
    // 255.
    if (p + 1 < n && P[p + 1] == '-') {
      // A reversed range, or one whose upper end is missing, adds nothing.
      if (p + 2 < n && U(P[p + 2]) >= U(P[p]))
        for (unsigned c = U(P[p]); c <= U(P[p + 2]); ++c) Set.Chars.push_back(static_cast<char>(c));
      p += 3;
    } else {
      Set.Chars.push_back(P[p]);
      ++p;
    }
  }
  Pos = p + 1;
}

int32_t MatchAfterStar(std::string_view P, std::string_view T, const TCharSet* Set) {
  size_t p = 0, t = 0;
  int32_t r = 0;
  // A run of stars counts as one; each '?' takes one character.
  if (!P.empty())
    while (t < T.size() && p < P.size() && (P[p] == '*' || P[p] == '?')) {
      if (P[p] == '?') ++t;
      ++p;
    }
  if (t >= T.size()) return wmTextEnded;
  if (!P.empty() && p >= P.size()) return wmMatch;
  do {
    // The rest is tried at T[t] before the star takes that character. With *<0-9>.txt and 12.txt
    // the star takes 1 and 2, then the trial at the dot matches.
    if (!P.empty() && (P[p] == T[t] || P[p] == '<')) r = MatchLower(P.substr(p), T.substr(t));
    if (r != wmMatch && Set) {
      const bool in = InCharSet(T[t], *Set);
      if (Set->Negated ? in : !in) return wmTextEnded;  // the star may not take T[t]
    }
    ++t;
  } while (r != wmMatch && t < T.size());
  // Here p reaches the end only when the set closed the pattern, so a star that took all the text
  // matches.
  if (p >= P.size() && t >= T.size()) r = wmMatch;
  return r;
}

int32_t Match(const std::string& Pattern, const std::string& Text) {
  return MatchLower(UAnsiLowerCase(Pattern), UAnsiLowerCase(Text));
}

bool IsMatch(const std::string& Pattern, const std::string& Text) { return Match(Pattern, Text) == wmMatch; }

}  // namespace archive

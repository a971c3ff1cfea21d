// Index key bytes (Jet 4): what one leaf entry holds before its row pointer.
//
// Format facts (checked on the Access-made samples in fixtures/mdb):
//  - Each key column starts with a flag byte: 0x7F ascending, 0x80 descending,
//    0x00 a NULL in an ascending column, 0xFF a NULL in a descending one. A NULL
//    has no bytes after its flag.
//  - Integers (Byte, Integer, Long, Currency) are big-endian with the sign bit
//    flipped (Long 1 -> 80 00 00 01); Byte is unsigned and stored as is.
//    Floats (Single, Double, Date/Time) are big-endian IEEE: the sign bit is
//    flipped for positive values, every bit is inverted for negative ones.
//  - Yes/No: one byte, 00 for Yes and FF for No (testIndexCodesV1997's
//    Table10; Jet 3 and Jet 4 keys agree for numbers).
//  - Descending columns invert every key byte after the flag.
//  - Text in the "General" sort order: one code per character, then 0x01 (end
//    of the primary weights), then extra weights, then 0x00. For ASCII letters,
//    digits and the space there are no extra weights in Jet 4 (case does not
//    count): letters a..z weigh 4A 4C 4D 4F 51 53 55 57 59 5B 5C 5E 60 62 64 66
//    68 69 6B 6D 6F 71 73 75 76 78, digits 0..9 weigh 36..48 in steps of two,
//    the space 07. Every other character (punctuation carries extra weights,
//    accents and CJK need tables we do not have) is refused: a wrong key is
//    worse than a refused write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

// The "General" sort order of Jet 4 text columns (column sort order field).
constexpr uint16_t kGeneralSortOrder = 0x0409;

// Appends the key bytes of one column (its flag byte included). Returns false,
// with Why set, when the engine cannot compute the key of Value for this type.
bool AppendKeyColumn(std::string& out, ColumnType type, bool ascending, const Value& value, std::string* why);

// The key of a row's values for a real index (Values in Table::columns order).
// False with Why set when a column's key cannot be computed (text columns
// must sort in the General order).
bool TryIndexKey(const Table& table, const RealIndex& index, const std::vector<Value>& values,
                 std::string& key, std::string* why);

// Like TryIndexKey, but throws JetError (naming Path, the table and the index) instead.
std::string IndexKey(const std::string& path, const Table& table, const RealIndex& index,
                     const std::vector<Value>& values);

// The weight of one ASCII character in the General sort order; 0 when the engine
// has no computable key for it.
uint8_t GeneralSortWeight(char c);

}  // namespace jet

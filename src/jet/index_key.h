// Index key bytes: what one leaf entry holds before its row pointer (Jet 4;
// Jet 3 for the integrity check).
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
//  - Descending columns invert every key byte after the flag; a descending
//    Jet 4 text part then ends in one more, uninverted 00.
//  - Text in the "General" sort order (sort order 1033, version 0): Jet 4
//    keys come from the per-character code table (text_key_codes.h) by the
//    rules in index_key.cpp, for every UTF-16 unit; Jet 3 keys (computed for
//    the integrity check only) from the codes and accents read off the Jet 3
//    samples, listed in index_key.cpp. Other collations, and Jet 3
//    characters with no code there, are refused: a wrong key is worse than a
//    refused write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

// The "General" sort order of text columns (column sort order field; Jet 3
// and Jet 4 samples both store it so).
constexpr uint16_t kGeneralSortOrder = 0x0409;

// How errors name a column's collation: "collation 1033 version 0 ("General")".
std::string CollationName(uint16_t sort_order, uint8_t version);

// Jet 3 files are only read: their keys are computed for the check.
enum class KeyFormat { Jet3, Jet4 };

// Appends the key bytes of one column (its flag byte included). Returns false,
// with Why set and Out as it was, when the engine cannot compute the key of
// Value for this type.
bool AppendKeyColumn(std::string& out, ColumnType type, bool ascending, const Value& value, std::string* why,
                     KeyFormat format = KeyFormat::Jet4);

// The key of a row's values for a real index (Values in Table::columns order).
// False with Why set when a column's key cannot be computed (text columns
// must sort in the General order).
bool TryIndexKey(const Table& table, const RealIndex& index, const std::vector<Value>& values,
                 std::string& key, std::string* why, KeyFormat format = KeyFormat::Jet4);

// Like TryIndexKey, but throws JetError (naming Path, the table and the index) instead.
std::string IndexKey(const std::string& path, const Table& table, const RealIndex& index,
                     const std::vector<Value>& values);

}  // namespace jet

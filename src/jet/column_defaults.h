// Column defaults from a table's properties (the LvProp value of its
// catalogue row), as Jet applies them to a new row.
//
// Format facts (checked on indexTestV2000 and compIndexTestV2000 with mdb-prop):
//  - The value starts "MR2\0", then blocks: length (4, itself included), type
//    (2). Type 0x80 lists the property names (2-byte length + UCS-2 each);
//    types 0x00 (the table) and 0x01 (a column) hold a name part (its length
//    in 4 bytes, itself included, then 2-byte length + UCS-2 object name) and
//    then entries: length (2, itself included), DDL flag (1), data type (1),
//    index into the names (2), value length (2), value.
//  - DefaultValue is text (types 0x0A / 0x0C, UCS-2): a literal such as 0,
//    -1.5 or "abc", or an expression (Now(), =Date() ...).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

// DefaultValue texts by column name (ASCII-lowercased); empty when the blob
// is not a property value or holds none.
std::map<std::string, std::string> ParseDefaultValues(const std::string& blob);

// The value a simple literal default gives a column of Type; Null for
// expressions and anything else Jet would have to evaluate.
Value LiteralDefault(const Column& column, const std::string& text);

// Defaults for every column of Table (Table::columns order), from the catalogue.
std::vector<Value> ColumnDefaults(const Database& db, const Table& table);

}  // namespace jet

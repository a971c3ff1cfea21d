// Tables the engine's own tests create: one shaped like the timetable of the
// new layout, and one with every column kind it writes and each index kind.
#pragma once

#include <string>

#include "jet/database.h"

namespace tablespecs {

// Seven Long columns keyed on kechenid, as kechenbd is.
inline jet::TableSpec Kechen(const std::string& name) {
  using T = jet::ColumnType;
  jet::TableSpec spec{name, {}, {}};
  for (const char* c : {"kechenid", "theday", "thejie", "theban", "thetea", "theke", "teshu"})
    spec.columns.push_back({c, T::Long});
  spec.indexes.push_back({"PrimaryKey", {"kechenid"}, true, false});
  return spec;
}

// "mixed": an autonumber key, Integer, Byte, a required Text(50), a Memo and a
// Long; besides the primary key a unique index on the text and a two-column one.
inline jet::TableSpec Mixed() {
  using T = jet::ColumnType;
  return {"mixed",
          {{"id", T::Long, 0, true, true},
           {"small", T::Integer},
           {"tiny", T::Byte},
           {"name", T::Text, 50, true},
           {"note", T::Memo},
           {"maybe", T::Long}},
          {{"PrimaryKey", {"id"}, true, false},
           {"byname", {"name"}, false, true},
           {"bysmall", {"small", "tiny"}, false, false}}};
}

}  // namespace tablespecs

// Writing the twelve tables of the new layout from the snapshot
// (WriteNewDatabase), and renumbering the keys of the four master tables
// (RenumberKeys), on a query whose connection is open on the work database.
#pragma once

#include <vector>

#include "ado/ado_query.h"
#include "tool/old_snapshot.h"

namespace tool {

// The rows the conversion appended to the tables whose fields refer to
// master keys, so the renumbering can rewrite those references and leave the
// template's own rows alone.
struct WrittenRows {
  std::vector<ado::TADOQuery::TBookmark> banbd, gudinbd, kemujieshu, renkebd, kechenbd;
};

// Empties daybd, gudinbd, jieshu and timebd, then appends the converted rows
// to all twelve tables in their fixed order, one post per row. Every failure
// is raised; what was posted before it stays.
WrittenRows WriteNewDatabase(ado::TADOQuery& Query, const OldSnapshot& Snapshot);

// Gives the rows of banbd, jibd, kemubd and teabd the keys 1, 2, 3 ... in the
// ascending order of their keys, then rewrites the references in the Written
// rows from old to new keys. Raises, before changing anything, when a master
// table holds one key twice. A reference to a key that no master row holds
// keeps its value.
void RenumberKeys(ado::TADOQuery& Query, const WrittenRows& Written);

}  // namespace tool

// Writing the twelve tables of the new layout from the snapshot
// (WriteNewDatabase), and renumbering the keys of the four master tables
// (RenumberKeys), on a query whose connection is open on the work database.
#pragma once

#include "ado/ado_query.h"
#include "tool/old_snapshot.h"

namespace tool {

// Empties daybd, gudinbd, jieshu and timebd, then appends the converted rows
// to all twelve tables in their fixed order, one post per row. Every failure
// is raised; what was posted before it stays.
void WriteNewDatabase(ado::TADOQuery& Query, const OldSnapshot& Snapshot);

// Gives the rows of banbd, jibd, kemubd and teabd the keys 1, 2, 3 ... in the
// ascending order of their keys, then rewrites the references to them in
// every row of the referring tables (banbd, gudinbd, kemujieshu, renkebd,
// kechenbd), the template's rows as well as the converted ones, so each still
// names the row it named. Raises, before changing anything, when a master
// table holds one key twice. A reference to a key that no master row holds
// keeps its value.
void RenumberKeys(ado::TADOQuery& Query);

}  // namespace tool

// Placeholders for the writing half of the engine (owned by the writer):
// each throws until its real definition lands; delete a function here when it does.
#include "jet/database.h"

namespace jet {

void Database::DeleteAllRows(const Table&) { throw JetError(Path(), "writing is not implemented yet"); }
RowId Database::AppendRow(const Table&, const std::vector<std::pair<int, Value>>&) {
  throw JetError(Path(), "writing is not implemented yet");
}
void Database::UpdateRow(const Table&, RowId, const std::vector<std::pair<int, Value>>&) {
  throw JetError(Path(), "writing is not implemented yet");
}
void CreateDatabase(const std::string& path) { throw JetError(path, "creating is not implemented yet"); }
void CreateTable(Database& db, const TableSpec&) { throw JetError(db.Path(), "creating is not implemented yet"); }

}  // namespace jet

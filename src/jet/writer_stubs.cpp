// Placeholders for the writing half of the engine (owned by the writer):
// each throws until its real definition lands; delete a function here when it does.
#include "jet/database.h"

namespace jet {

void CreateDatabase(const std::string& path) { throw JetError(path, "creating is not implemented yet"); }
void CreateTable(Database& db, const TableSpec&) { throw JetError(db.Path(), "creating is not implemented yet"); }

}  // namespace jet

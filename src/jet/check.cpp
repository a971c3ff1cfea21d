#include "jet/database.h"

namespace jet {

std::vector<std::string> Check(const std::string& path) { throw JetError(path, "the check is not implemented yet"); }

}  // namespace jet

// TADOConnection: one database file, named by the Data Source of a Jet
// connection string, opened through the engine.
//
// The file opens read-only; the first statement that writes reopens it for
// writing, so a database that is only read is never opened for writing.
// While connected the file is registered as held open, as the platform's
// provider holds it: it can then be copied, but not deleted or replaced.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jet/database.h"
#include "rtl/files.h"
#include "rtl/persistent.h"
#include "rtl/strings.h"

namespace ado {

class TADOQuery;

class TADOConnection : public rtl::TComponent {
 public:
  explicit TADOConnection(rtl::TComponent* AOwner = nullptr);
  ~TADOConnection() override;
  const char* ClassName() const override { return "TADOConnection"; }

  const std::string& ConnectionString() const { return connection_string_; }
  // Refused while connected, as the platform refuses it.
  void SetConnectionString(const std::string& value);

  bool Connected() const { return db_ != nullptr; }
  // Opening parses the connection string and opens its Data Source; closing
  // closes every query on this connection first.
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // Names of the user tables and views as the database spells them, in the
  // catalogue's order; opens the connection when it is closed.
  void GetTableNames(rtl::TStrings& list, bool SystemTables = false);

  // For the queries: the open database, opening the connection if needed.
  const jet::Database& Database();
  // The open database, reopened for writing first when it is read-only.
  jet::Database& WritableDatabase();

 private:
  friend class TADOQuery;
  void Attach(TADOQuery* query);
  void Detach(TADOQuery* query);

  std::string connection_string_;
  std::string data_source_;
  std::unique_ptr<jet::Database> db_;
  rtl::FileHold hold_;
  std::vector<TADOQuery*> queries_;  // not owned
};

}  // namespace ado

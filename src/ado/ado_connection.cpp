/*
 * Opens and closes one database file and hands it to the queries registered with it. Database and
 * WritableDatabase both connect on demand, so a query need not open the connection first. The list
 * of queries lets closing or destroying the connection reach each of them.
 */
#include "ado/ado_connection.h"

#include <algorithm>

#include "ado/ado_error.h"
#include "ado/ado_query.h"
#include "ado/connection_string.h"

namespace ado {

TADOConnection::TADOConnection(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}

TADOConnection::~TADOConnection() {
  for (TADOQuery* q : queries_) {
    q->Close();
    // With the back pointer cleared, a query that outlives the connection finds nothing to detach
    // from in its own destructor.
    q->connection_ = nullptr;
  }
  queries_.clear();
}

void TADOConnection::SetConnectionString(const std::string& value) {
  if (Connected()) throw EDatabaseError("Operation is not allowed when the connection is open");
  connection_string_ = value;
}

void TADOConnection::SetConnected(bool value) {
  if (value == Connected()) return;
  if (value) {
    const ConnectionSettings settings = ParseConnectionString(connection_string_);
    db_ = jet::Database::Open(settings.data_source, false);
    data_source_ = settings.data_source;
    hold_ = rtl::FileHold(data_source_);
  } else {
    for (TADOQuery* q : queries_) q->ConnectionClosing();
    db_.reset();
    hold_.Release();
    data_source_.clear();
  }
}

void TADOConnection::GetTableNames(rtl::TStrings& list, bool SystemTables) {
  const jet::Database& db = Database();
  list.Clear();
  for (const std::string& name : db.TableNames()) list.Add(name);
  if (SystemTables)
    for (const jet::Table* t : db.AllTables())
      if (t->system) list.Add(t->name);
}

const jet::Database& TADOConnection::Database() {
  SetConnected(true);
  return *db_;
}

jet::Database& TADOConnection::WritableDatabase() {
  SetConnected(true);
  if (!db_->Writable()) {
    // Open the second handle before dropping the first, so a file that cannot
    // be written leaves the connection as it was.
    std::unique_ptr<jet::Database> writable = jet::Database::Open(data_source_, true);
    // This destroys the read-only object, so tables and references obtained from it earlier are
    // dead and must be fetched again from the new one.
    db_ = std::move(writable);
  }
  return *db_;
}

void TADOConnection::Attach(TADOQuery* query) { queries_.push_back(query); }

void TADOConnection::Detach(TADOQuery* query) {
  queries_.erase(std::remove(queries_.begin(), queries_.end(), query), queries_.end());
}

}  // namespace ado

// The writer's entry points on Database: each call checks, writes its pages
// through to the file and returns with the file complete.
#include "jet/column_defaults.h"
#include "jet/database.h"
#include "jet/page_file.h"
#include "jet/page_writer.h"
#include "jet/table_writer.h"

namespace jet {

WriteState::WriteState(PageFile& pages) : writer_(std::make_unique<Writer>(pages)) {}
WriteState::~WriteState() = default;

void WriteState::EndCall() { writer_->DropWorkingCopies(kWorkingCopiesKept); }

TableWriter& WriteState::For(const Table& table) {
  auto it = tables_.find(table.definition_page);
  if (it != tables_.end()) return *it->second;
  return *tables_.emplace(table.definition_page, std::make_unique<TableWriter>(*writer_, table))
              .first->second;
}

WriteState& Database::Writes() {
  if (!writable_) throw JetError(Path(), "the database is open read-only");
  if (!writes_) {
    // Owned by writes_; the deleter lives here, where WriteState is complete.
    writes_ = std::unique_ptr<WriteState, void (*)(WriteState*)>(new WriteState(*pages_),
                                                                 [](WriteState* w) { delete w; });
  }
  return *writes_;
}

namespace {

// Lets the page copies of a call go when it ends, whether it wrote or refused.
struct CallEnd {
  WriteState& state;
  ~CallEnd() { state.EndCall(); }
};

}  // namespace

void Database::DeleteAllRows(const Table& table) {
  CallEnd end{Writes()};
  end.state.For(table).DeleteAll(table);
}

RowId Database::AppendRow(const Table& table, const std::vector<std::pair<int, Value>>& values) {
  CallEnd end{Writes()};
  TableWriter& writer = end.state.For(table);
  if (!writer.DefaultsKnown()) writer.SetDefaults(ColumnDefaults(*this, table));
  return writer.Append(table, values);
}

void Database::UpdateRow(const Table& table, RowId id, const std::vector<std::pair<int, Value>>& values) {
  CallEnd end{Writes()};
  const Row old = ReadRow(table, id);
  end.state.For(table).Update(table, id, old.values, values);
}

}  // namespace jet

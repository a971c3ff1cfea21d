/*
 * Runs a small set of SQL statements against one table and presents a Select as a dataset with a
 * cursor. Open parses the statement, filters and sorts the rows, and keeps only their ids; the
 * values of the current record are read from the file when first asked for. Append and Edit fill a
 * buffer that field setters change and Post writes, while Cancel drops it. Moving the cursor
 * settles a pending buffer first, and Close discards it together with the fields and ids.
 */
#include "ado/ado_query.h"

#include <algorithm>

#include "ado/ado_connection.h"
#include "ado/field_value.h"
#include "rtl/exception.h"

namespace ado {

// The statement lines: every change closes the query first, as replacing the
// statement of an open dataset does on the platform.
class TADOQuery::SqlLines : public rtl::TStringList {
 public:
  explicit SqlLines(TADOQuery& owner) : owner_(owner) {}
  void Put(int index, const std::string& s) override {
    owner_.Close();
    TStringList::Put(index, s);
  }
  void Insert(int index, const std::string& s) override {
    owner_.Close();
    TStringList::Insert(index, s);
  }
  void Delete(int index) override {
    owner_.Close();
    TStringList::Delete(index);
  }
  void Clear() override {
    owner_.Close();
    TStringList::Clear();
  }
  int Add(const std::string& s) override {
    owner_.Close();
    return TStringList::Add(s);
  }

 private:
  TADOQuery& owner_;
};

namespace {

std::string FieldNotFound(const std::string& name) { return "Field '" + name + "' not found"; }

}  // namespace

// ---- TField ----

const jet::Value& TField::Value() const { return query_->CurrentValue(index_); }
bool TField::IsNull() const { return Value().IsNull(); }

int32_t TField::AsInteger() const { return ValueAsInteger(Value()); }
std::string TField::AsString() const { return ValueAsString(Value()); }

void TField::SetAsInteger(int32_t value) { query_->SetFieldValue(index_, IntegerToColumn(value, column_)); }
void TField::SetAsString(const std::string& value) {
  query_->SetFieldValue(index_, StringToColumn(value, column_));
}
// Goes through SetFieldValue so the column is marked as changed and Post writes an explicit null.
void TField::Clear() { query_->SetFieldValue(index_, jet::Value::Null()); }

// ---- TADOQuery ----

TADOQuery::TADOQuery(rtl::TComponent* AOwner)
    : rtl::TComponent(AOwner), sql_(std::make_unique<SqlLines>(*this)) {}

// Closes the dataset and takes this query off the connection's list, which would otherwise keep a
// pointer to a destroyed object.
TADOQuery::~TADOQuery() { SetConnection(nullptr); }

rtl::TStrings& TADOQuery::SQL() { return *sql_; }
void TADOQuery::SetSQL(const rtl::TStrings& lines) { sql_->Assign(lines); }

void TADOQuery::SetConnection(TADOConnection* connection) {
  if (connection == connection_) return;
  Close();
  if (connection_ != nullptr) connection_->Detach(this);
  connection_ = connection;
  if (connection_ != nullptr) connection_->Attach(this);
}

// Always throws. FieldByName relies on that, having nothing to return after its call.
void TADOQuery::Fail(const std::string& message) const {
  throw EDatabaseError(Name().empty() ? message : Name() + ": " + message);
}

std::string TADOQuery::StatementText() const {
  std::string text;
  for (int i = 0; i < sql_->Count(); ++i) {
    if (i > 0) text += '\n';
    text += sql_->Get(i);
  }
  return text;
}

void TADOQuery::Open() {
  if (Active()) return;
  if (connection_ == nullptr) Fail("Missing Connection or ConnectionString");
  const SqlStatement st = ParseSql(StatementText());
  if (st.command != SqlCommand::Select) Fail("CommandText does not return a result set");
  const jet::Database& db = connection_->Database();
  const jet::Table& table = db.GetTable(st.table);

  // Resolve every name and check every comparison before reading a row, so a
  // wrong statement fails the same way on an empty table.
  struct Criterion {
    int column;
    // Points into st.where, which stays unchanged until Open returns.
    const SqlCondition* condition;
  };
  std::vector<Criterion> criteria;
  for (const SqlCondition& c : st.where) {
    const int column = table.FindColumn(c.column);
    if (column < 0) Fail("Unknown field '" + c.column + "' in the criteria of: " + StatementText());
    if (!Comparable(table.columns[static_cast<size_t>(column)].type, c.literal))
      Fail("Data type mismatch in criteria expression: " + c.column + " " + CompareOpText(c.op) + " " +
           (c.literal.is_text ? "'" + c.literal.text + "'" : std::to_string(c.literal.number)));
    criteria.push_back({column, &c});
  }
  std::vector<int> order;
  for (const std::string& name : st.order_by) {
    const int column = table.FindColumn(name);
    if (column < 0) Fail("Unknown field '" + name + "' in the order of: " + StatementText());
    order.push_back(column);
  }

  // Only the ids are kept, and while sorting the values of the ordering
  // columns beside them.
  RowIdList ids;
  if (order.empty()) {
    db.ForEachRow(table, [&](const jet::Row& row) {
      // The conditions are joined by AND: the first one that fails skips this row, and the scan
      // goes on with the next.
      for (const Criterion& c : criteria)
        if (!Satisfies(row.values[static_cast<size_t>(c.column)], c.condition->op, c.condition->literal))
          return;
      ids.push_back(row.id);
    });
  } else {
    struct Keyed {
      jet::RowId id;
      std::vector<jet::Value> keys;
    };
    std::vector<Keyed> rows;
    db.ForEachRow(table, [&](const jet::Row& row) {
      for (const Criterion& c : criteria)
        if (!Satisfies(row.values[static_cast<size_t>(c.column)], c.condition->op, c.condition->literal))
          return;
      Keyed k{row.id, {}};
      for (int column : order) k.keys.push_back(row.values[static_cast<size_t>(column)]);
      rows.push_back(std::move(k));
    });
    // Keys are compared left to right and the first difference decides: (3, 1) sorts before (3, 2)
    // on the second key. Rows equal in every key keep the order in which the scan met them.
    std::stable_sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
      for (size_t i = 0; i < a.keys.size(); ++i) {
        const int c = CompareValues(a.keys[i], b.keys[i]);
        if (c != 0) return c < 0;
      }
      return false;
    });
    for (const Keyed& k : rows) ids.push_back(k.id);
  }

  // No member has changed up to this point, so a statement that fails above leaves the dataset
  // closed.
  table_name_ = table.name;
  columns_ = table.columns;
  records_ = std::move(ids);
  fields_.clear();
  for (size_t i = 0; i < columns_.size(); ++i)
    fields_.push_back(std::make_unique<TField>(*this, static_cast<int>(i), columns_[i]));
  state_ = TDataSetState::dsBrowse;
  MoveTo(0);
  // An empty result is at its beginning and its end at once; otherwise the cursor stands on the
  // first record with both flags false.
  eof_ = bof_ = records_.empty();
}

// Unposted changes are dropped here, not written, unlike in First and Next. Closing a closed query
// is harmless, which the statement lines and ExecSQL depend on.
void TADOQuery::Close() {
  state_ = TDataSetState::dsInactive;
  records_.clear();
  current_ = {};
  current_read_ = false;
  // Field pointers and references handed out by FindField and FieldByName end here; after
  // reopening they must be looked up again.
  fields_.clear();
  columns_.clear();
  buffer_.clear();
  changed_.clear();
  table_name_.clear();
  cursor_ = 0;
  eof_ = bof_ = true;
}

int TADOQuery::ExecSQL() {
  if (connection_ == nullptr) Fail("Missing Connection or ConnectionString");
  Close();
  const SqlStatement st = ParseSql(StatementText());
  if (st.command == SqlCommand::Select) Fail("ExecSQL runs statements that return no rows");
  // Asked for only once the statement has been accepted, so a refused one does not reopen the file
  // for writing.
  jet::Database& db = connection_->WritableDatabase();
  const jet::Table& table = db.GetTable(st.table);
  // Counted before the deletion, since afterwards there is nothing left to count.
  const int count = static_cast<int>(db.CountRows(table));
  db.DeleteAllRows(db.GetTable(st.table));
  return count;
}

void TADOQuery::CheckActive() const {
  if (!Active()) Fail("Cannot perform this operation on a closed dataset");
}

// Leaves edit or insert state before another operation: posts if a field was assigned, even with
// its old value, and cancels otherwise. Append followed directly by Next therefore adds no row.
void TADOQuery::CheckBrowseMode() {
  CheckActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
    if (std::find(changed_.begin(), changed_.end(), true) != changed_.end())
      Post();
    else
      Cancel();
  }
}

// Only forgets the cached record. Position 0 is allowed on an empty dataset because the readers
// test records_ before using the cursor.
void TADOQuery::MoveTo(size_t position) {
  cursor_ = position;
  current_read_ = false;
}

void TADOQuery::First() {
  CheckBrowseMode();
  MoveTo(0);
  eof_ = bof_ = records_.empty();
}

void TADOQuery::Next() {
  CheckBrowseMode();
  bof_ = false;
  // On the last record the cursor stays and only eof_ is set: with three records, the third Next
  // after Open leaves cursor_ at 2.
  if (cursor_ + 1 < records_.size())
    MoveTo(cursor_ + 1);
  else
    eof_ = true;
}

int TADOQuery::RecordCount() const {
  CheckActive();
  return static_cast<int>(records_.size());
}

// Ignores ASCII case and returns null for an unknown name, or for any name while the dataset is
// closed, when there are no fields.
TField* TADOQuery::FindField(const std::string& name) {
  for (auto& f : fields_)
    if (rtl::AsciiSameText(f->FieldName(), name)) return f.get();
  return nullptr;
}

TField& TADOQuery::FieldByName(const std::string& name) {
  if (TField* f = FindField(name)) return *f;
  Fail(FieldNotFound(name));
}

const jet::Value& TADOQuery::CurrentValue(int index) const {
  const auto i = static_cast<size_t>(index);
  // While editing, values come from the buffer, so an assigned field reads back before Post.
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return buffer_.at(i);
  if (records_.empty()) {
    static const jet::Value kNull;
    return kNull;
  }
  return CurrentRecord().at(i);
}

const std::vector<jet::Value>& TADOQuery::CurrentRecord() const {
  if (!current_read_) {
    const jet::Database& db = connection_->Database();
    // The table is looked up by name on each read because the connection may have replaced its
    // database object since Open. The caller must make sure that records_ is not empty.
    current_ = db.ReadRow(db.GetTable(table_name_), records_[cursor_]).values;
    current_read_ = true;
  }
  return current_;
}

void TADOQuery::SetFieldValue(int index, jet::Value value) {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
    Fail("Dataset not in edit or insert mode");
  const auto i = static_cast<size_t>(index);
  buffer_.at(i) = std::move(value);
  changed_.at(i) = true;
}

void TADOQuery::Append() {
  CheckBrowseMode();
  // The cursor stays on its old record until Post, so Cancel returns to it.
  buffer_.assign(columns_.size(), jet::Value::Null());
  changed_.assign(columns_.size(), false);
  state_ = TDataSetState::dsInsert;
}

void TADOQuery::Edit() {
  CheckBrowseMode();
  if (records_.empty()) Fail("Cannot perform this operation on an empty dataset");
  // Copied after CheckBrowseMode, which may have just posted an earlier edit of this same record.
  buffer_ = CurrentRecord();
  changed_.assign(columns_.size(), false);
  state_ = TDataSetState::dsEdit;
}

void TADOQuery::Post() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
    Fail("Dataset not in edit or insert mode");
  std::vector<std::pair<int, jet::Value>> values;
  // Only assigned columns are passed on, so an update names no others. If the write below throws,
  // buffer and state remain, and the caller can correct the values or Cancel.
  for (size_t i = 0; i < buffer_.size(); ++i)
    if (changed_[i]) values.emplace_back(static_cast<int>(i), buffer_[i]);
  jet::Database& db = connection_->WritableDatabase();
  const jet::Table& table = db.GetTable(table_name_);
  if (state_ == TDataSetState::dsInsert) {
    // The new record joins the snapshot by its id; its values, defaults
    // included, are read back from the file when asked for.
    records_.push_back(db.AppendRow(table, values));
    MoveTo(records_.size() - 1);
    eof_ = bof_ = false;
  } else {
    // The id keeps its place in the snapshot even if the new values no longer meet the criteria or
    // the sort order; only reopening evaluates them again.
    db.UpdateRow(table, records_[cursor_], values);
    current_read_ = false;
  }
  buffer_.clear();
  changed_.clear();
  state_ = TDataSetState::dsBrowse;
}

void TADOQuery::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  buffer_.clear();
  changed_.clear();
  state_ = TDataSetState::dsBrowse;
}

TADOQuery::TBookmark TADOQuery::Bookmark() const {
  CheckActive();
  if (records_.empty()) Fail("Cannot perform this operation on an empty dataset");
  // A row id rather than a position in the snapshot.
  return records_[cursor_];
}

}  // namespace ado

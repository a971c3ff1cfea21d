// TADOQuery: runs one statement of the supported subset (see sql_statement.h)
// on its connection. Open selects the rows into a client-side snapshot,
// filtered and sorted, positioned on the first row, with an exact
// RecordCount. Edit/Append, setting fields and Post write one row through to
// the file at once; the record under the cursor keeps its place, so
// iterating an ordered result while changing the ordering field visits every
// row once, and an appended record joins the snapshot at its end.
//
// The snapshot holds the rows' ids only: the values of the record under the
// cursor are read from the file when a field is first asked for, so a query
// over a large table, or one that appends many rows, costs a few bytes per
// row and the engine's page cache.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ado/ado_error.h"
#include "ado/row_id_list.h"
#include "ado/sql_statement.h"
#include "jet/database.h"
#include "rtl/persistent.h"
#include "rtl/strings.h"

namespace ado {

class TADOConnection;
class TADOQuery;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// One column of the open query, read and set on the current record.
class TField {
 public:
  TField(TADOQuery& query, int index, const jet::Column& column)
      : query_(&query), index_(index), column_(column) {}

  const std::string& FieldName() const { return column_.name; }
  jet::ColumnType DataType() const { return column_.type; }
  bool IsNull() const;
  const jet::Value& Value() const;

  // Conversion rules: see field_value.h. A failed conversion raises
  // EConvertError.
  int32_t AsInteger() const;
  std::string AsString() const;
  // Only in edit or insert state.
  void SetAsInteger(int32_t value);
  void SetAsString(const std::string& value);
  void Clear();  // sets NULL

 private:
  TADOQuery* query_;
  int index_;
  jet::Column column_;
};

class TADOQuery : public rtl::TComponent {
 public:
  // A row's place in its table, stable while the row lives.
  using TBookmark = jet::RowId;

  explicit TADOQuery(rtl::TComponent* AOwner = nullptr);
  ~TADOQuery() override;
  const char* ClassName() const override { return "TADOQuery"; }

  TADOConnection* Connection() const { return connection_; }
  void SetConnection(TADOConnection* connection);

  // The statement text, one or more lines; any change closes the query.
  rtl::TStrings& SQL();
  void SetSQL(const rtl::TStrings& lines);

  void Open();
  void Close();
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool value) { value ? Open() : Close(); }
  TDataSetState State() const { return state_; }
  // Runs a statement that returns no rows; the number of rows it affected.
  int ExecSQL();

  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  void First();
  void Next();
  int RecordCount() const;

  TField& FieldByName(const std::string& name);  // case-insensitive
  TField* FindField(const std::string& name);
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int index) { return *fields_.at(static_cast<size_t>(index)); }

  void Append();
  void Edit();
  void Post();
  void Cancel();
  TBookmark Bookmark() const;

 private:
  friend class TField;
  friend class TADOConnection;
  class SqlLines;

  [[noreturn]] void Fail(const std::string& message) const;
  void CheckActive() const;
  void CheckBrowseMode();
  std::string StatementText() const;
  const jet::Value& CurrentValue(int index) const;
  const std::vector<jet::Value>& CurrentRecord() const;
  void MoveTo(size_t position);
  void SetFieldValue(int index, jet::Value value);
  void ConnectionClosing() { Close(); }

  TADOConnection* connection_ = nullptr;
  std::unique_ptr<SqlLines> sql_;
  TDataSetState state_ = TDataSetState::dsInactive;
  std::string table_name_;
  std::vector<jet::Column> columns_;
  std::vector<std::unique_ptr<TField>> fields_;
  RowIdList records_;
  size_t cursor_ = 0;
  // The values of the record at cursor_, once read.
  mutable std::vector<jet::Value> current_;
  mutable bool current_read_ = false;
  bool eof_ = true;
  bool bof_ = true;
  // The record being edited or inserted, and which of its fields were set.
  std::vector<jet::Value> buffer_;
  std::vector<bool> changed_;
};

}  // namespace ado

// The maps of a memo column's long-value pages: once the file outgrows what an
// inline map reaches, they become reference maps, and the check claims their
// bitmap pages and the pages they list like those of any other map.
#include <gtest/gtest.h>

#include "jet/database.h"
#include "jet/page_file.h"
#include "jet/table_def.h"
#include "jet/usage_map.h"
#include "support/fixtures.h"

namespace {

using T = jet::ColumnType;

TEST(LongValueMaps, ReferenceMapsOfAMemoColumnAreOwned) {
  testsupport::TempDir dir;
  const std::string path = dir / "memos.mdb";
  jet::CreateDatabase(path);
  {
    auto db = jet::Database::Open(path, true);
    jet::CreateTable(*db, {"notes", {{"id", T::Long, 0, true}, {"note", T::Memo}}, {}});
    const jet::Table& t = db->GetTable("notes");
    // One long-value page per memo: the file passes 600 pages.
    for (int i = 0; i < 600; ++i)
      db->AppendRow(t, {{0, jet::Value::Long(i)}, {1, jet::Value::Memo(std::string(3000, 'a' + i % 26))}});
    const std::vector<jet::LongValueMapPointers> maps =
        jet::ReadLongValueMapPointers(db->Pages(), t.definition_page);
    ASSERT_EQ(maps.size(), 1u);
    const jet::UsageMapView owned = jet::ReadUsageMap(db->Pages(), maps[0].owned, "map");
    EXPECT_EQ(owned.type, 1) << "the memo's map should have become a reference map";
    EXPECT_GE(owned.pages.size(), 600u);
  }
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
}

}  // namespace

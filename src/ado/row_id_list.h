// The records of an open query as row ids only, in the query's order. Rows
// that follow each other in one page (a table scan, a run of appended rows)
// are kept as one run of eight bytes, so a list of a whole table costs a few
// bytes per page rather than per row; an order that jumps between pages
// costs one run per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jet/database.h"

namespace ado {

class RowIdList {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void push_back(jet::RowId id) {
    if (!runs_.empty()) {
      Run& last = runs_.back();
      if (last.page == id.page && last.count < UINT16_MAX && uint32_t{last.first} + last.count == id.row) {
        ++last.count;
        ++size_;
        return;
      }
    }
    runs_.push_back({id.page, id.row, 1});
    starts_.push_back(size_);
    ++size_;
  }

  // The id at position I (< size()). Moving one step forward or back from
  // the last position asked for finds its run at once.
  jet::RowId operator[](size_t i) const {
    if (hint_ >= runs_.size() || i < starts_[hint_]) hint_ = 0;
    if (i >= starts_[hint_] + runs_[hint_].count) {
      if (hint_ + 1 < runs_.size() && i < starts_[hint_ + 1] + runs_[hint_ + 1].count) {
        ++hint_;
      } else {
        // The last run starting at or before I.
        size_t lo = 0, hi = runs_.size();
        while (hi - lo > 1) {
          const size_t mid = lo + (hi - lo) / 2;
          (starts_[mid] <= i ? lo : hi) = mid;
        }
        hint_ = lo;
      }
    }
    const Run& r = runs_[hint_];
    return {r.page, static_cast<uint16_t>(r.first + (i - starts_[hint_]))};
  }

  void clear() {
    runs_ = {};
    starts_ = {};
    size_ = 0;
    hint_ = 0;
  }

 private:
  struct Run {
    uint32_t page;
    uint16_t first;  // row slot of the first id
    uint16_t count;
  };
  std::vector<Run> runs_;
  std::vector<size_t> starts_;  // position of each run's first id
  size_t size_ = 0;
  mutable size_t hint_ = 0;
};

}  // namespace ado

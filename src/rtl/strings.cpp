/*
 * Folds and compares text by ASCII letters and implements string lists on top of that. TStrings
 * builds its bulk operations from the virtual Count, Get, Insert and Add, so a descendant's rules
 * apply to them too. TStringList adds an optional sorted mode: Find then supplies both the search
 * result and the insertion point, and Put and Insert refuse to run because they could break the
 * order Find depends on.
 */
#include "rtl/strings.h"

#include <algorithm>

#include "rtl/exception.h"
#include "rtl/format.h"

namespace rtl {

namespace {
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

std::string AsciiLower(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}

std::string AsciiUpper(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}

// Bytes compare as unsigned after folding to lower case, so UTF-8 multi-byte characters sort after
// ASCII, and '_' (95) before the letters (97 and up). If one text is a prefix of the other, the
// shorter comes first: "ABC" against "abcd" gives -1.
int AsciiCompareText(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(Lower(a[i]));
    const auto cb = static_cast<unsigned char>(Lower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool AsciiSameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && AsciiCompareText(a, b) == 0;
}

int TStrings::Add(const std::string& s) {
  const int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const std::string& s, void* object) {
  const int index = Add(s);
  // On a sorted list with dupIgnore, Add may return an existing item's index, and that item's
  // object is then replaced.
  PutObject(index, object);
  return index;
}

int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0; i < Count(); ++i)
    if (AsciiSameText(Get(i), s)) return i;
  return -1;
}

void TStrings::Assign(const TStrings& source) {
  // Without this check, Clear would empty the source before it is copied.
  if (&source == this) return;
  Clear();
  for (int i = 0; i < source.Count(); ++i) AddObject(source.Get(i), source.GetObject(i));
}

std::string TStrings::Text() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    out += Get(i);
    out += '\n';
  }
  return out;
}

// A break ends a line rather than separating two, so "a\r\nb\n" gives "a" and "b" with no empty
// last item, while "\n\n" gives two empty ones.
void TStrings::SetText(const std::string& text) {
  Clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      Add(text.substr(start));
      break;
    }
    Add(text.substr(start, end - start));
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

TStringList::TStringList(std::initializer_list<std::string> items) {
  for (const auto& s : items) Add(s);
}

// Insert passes allow_end, as the index just past the last item is valid there.
void TStringList::CheckIndex(int index, bool allow_end) const {
  const int limit = allow_end ? Count() : Count() - 1;
  if (index < 0 || index > limit) throw EListError(Format("List index out of bounds (%d)", index));
}

const std::string& TStringList::Get(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].text;
}

void TStringList::Put(int index, const std::string& s) {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  CheckIndex(index);
  items_[static_cast<size_t>(index)].text = s;
}

void* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].object;
}

void TStringList::PutObject(int index, void* object) {
  CheckIndex(index);
  items_[static_cast<size_t>(index)].object = object;
}

void TStringList::Insert(int index, const std::string& s) {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  CheckIndex(index, true);
  items_.insert(items_.begin() + index, Item{s, nullptr});
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

int TStringList::Compare(const std::string& a, const std::string& b) const {
  return case_sensitive_ ? a.compare(b) : AsciiCompareText(a, b);
}

// Binary search that needs items ordered by Compare. If s is absent, index is where it belongs:
// "b" in {"a", "c"} gives 1.
bool TStringList::Find(const std::string& s, int& index) const {
  int lo = 0;
  int hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = Compare(items_[static_cast<size_t>(mid)].text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Makes lo exceed hi, which ends the search at this match. With dupAccept it goes on
        // leftwards to the first equal item.
        if (duplicates_ != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

int TStringList::Add(const std::string& s) {
  if (!sorted_) return TStrings::Add(s);
  int index = 0;
  if (Find(s, index)) {
    if (duplicates_ == TDuplicates::dupIgnore) return index;
    if (duplicates_ == TDuplicates::dupError) throw EListError("String list does not allow duplicates");
  }
  // Goes straight to the vector, since Insert throws on a sorted list.
  items_.insert(items_.begin() + index, Item{s, nullptr});
  return index;
}

int TStringList::IndexOf(const std::string& s) const {
  if (!sorted_) {
    for (int i = 0; i < Count(); ++i)
      if (Compare(items_[static_cast<size_t>(i)].text, s) == 0) return i;
    return -1;
  }
  int index = 0;
  return Find(s, index) ? index : -1;
}

void TStringList::SetSorted(bool value) {
  if (value && !sorted_) Sort();
  sorted_ = value;
}

void TStringList::Sort() {
  // Stable, so items that compare equal, such as "A" and "a" when case is ignored, keep their
  // relative order.
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return Compare(a.text, b.text) < 0; });
}

}  // namespace rtl

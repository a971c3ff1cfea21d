/*
 * Keeps arrays of object pointers, plain or sorted by key, and moves them to and from a stream.
 * Storage changes go through SetCapacity, which swaps in a new array, so a pointer taken from
 * Items() goes stale once the list grows. In the sorted list an insertion asks Find for the
 * position, and that binary search in turn relies on the order the insertions keep. Streaming
 * writes a short header, then the items under their class names; reading looks a name up in the
 * registry to build a blank object and fill it.
 */
#include "archive/containers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace archive {

TObjectList::TObjectList() = default;

TObjectList::~TObjectList() {
  // Virtual calls made from here reach this class's own FreeObject and Clear, since any derived
  // part is already destroyed.
  FreeAll();
  Clear();
}

void TObjectList::Error(int32_t Value) const {
  throw rtl::EListError(rtl::Format("List index out of bounds (%d)", Value));
}

// Small lists grow in fixed steps, larger ones by the rounded square root: from empty the capacity
// runs 0, 4, 8, 16, 20, 24, 29.
void TObjectList::Grow() {
  int32_t delta;
  if (capacity_ <= 4)
    delta = 4;
  else if (capacity_ <= 8)
    delta = 8;
  else
    delta = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(capacity_))));
  SetCapacity(capacity_ + delta);
}

TObject* TObjectList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= count_) Error(Index);
  return items_[static_cast<size_t>(Index)];
}

int32_t TObjectList::Add(TObject* Item) {
  if (count_ == capacity_) Grow();
  items_[static_cast<size_t>(count_)] = Item;
  return count_++;
}

void TObjectList::Insert(int32_t Index, TObject* Item) {
  if (Index < 0 || Index > count_) Error(Index);
  if (count_ == capacity_) Grow();
  // Fetched after Grow, which replaces the array. The shift below needs memmove because source and
  // target overlap.
  TObject** p = items_.get();
  std::memmove(p + Index + 1, p + Index, sizeof(TObject*) * static_cast<size_t>(count_ - Index));
  p[Index] = Item;
  ++count_;
}

void TObjectList::AppendAll(TObject* const* NewItems, int32_t Count) {
  if (Count <= 0) return;
  // Subtracting instead of adding keeps the test itself from overflowing int32_t.
  if (Count >= MaxListSize - count_) Error(MaxListSize);
  if (capacity_ - count_ < Count) SetCapacity(count_ + Count);
  std::memcpy(items_.get() + count_, NewItems, sizeof(TObject*) * static_cast<size_t>(Count));
  count_ += Count;
}

void TObjectList::Put(int32_t Index, TObject* Item) {
  if (Index < 0 || Index >= count_) Error(Index);
  items_[static_cast<size_t>(Index)] = Item;
}

int32_t TObjectList::IndexOf(TObject* Item) const {
  for (int32_t i = 0; i < count_; ++i)
    if (items_[static_cast<size_t>(i)] == Item) return i;
  return -1;
}

// A null Item asks for an end of the list, which raises the index error when the list is empty. In
// a list A, B, C the next of B is C and the next of C is nullptr. The lookup goes through the
// virtual IndexOf, so a sorted list matches by key, not by pointer.
TObject* TObjectList::GetNeighbour(TObject* Item, bool Next) const {
  if (Item == nullptr) return Next ? First() : Last();
  int32_t i = IndexOf(Item);
  if (i < 0) throw rtl::EListError(rtl::Format("tObject %s not in item list", Item->ClassName()));
  i += Next ? 1 : -1;
  return (i >= 0 && i < count_) ? items_[static_cast<size_t>(i)] : nullptr;
}

void TObjectList::Clear() {
  // The count must drop first: SetCapacity refuses a capacity below it.
  SetCount(0);
  SetCapacity(0);
}

void TObjectList::FreeObject(TObject* Item) {
  if (OwnsObjects) delete Item;  // the list owns its items (OwnsObjects)
}

void TObjectList::FreeAll() {
  // Null slots do no harm here, as deleting a null pointer does nothing.
  for (int32_t i = 0; i < count_; ++i) FreeObject(items_[static_cast<size_t>(i)]);
  Clear();
}

void TObjectList::SetCapacity(int32_t NewCapacity) {
  if (NewCapacity == capacity_) return;
  if (NewCapacity < count_ || NewCapacity >= MaxListSize) Error(NewCapacity);
  std::unique_ptr<TObject*[]> fresh;
  if (NewCapacity > 0) {
    // The members change after the allocation has succeeded, so a failed one leaves the list as it
    // was.
    fresh = std::make_unique<TObject*[]>(static_cast<size_t>(NewCapacity));
    if (count_ > 0) std::memcpy(fresh.get(), items_.get(), sizeof(TObject*) * static_cast<size_t>(count_));
  }
  items_ = std::move(fresh);
  capacity_ = NewCapacity;
}

// Growing fills the new slots with nullptr. Shrinking keeps the capacity and frees no item.
void TObjectList::SetCount(int32_t NewCount) {
  if (NewCount < 0 || NewCount >= MaxListSize) Error(NewCount);
  if (NewCount > capacity_) SetCapacity(NewCount);
  for (int32_t i = count_; i < NewCount; ++i) items_[static_cast<size_t>(i)] = nullptr;
  count_ = NewCount;
}

namespace {

uint8_t ReadByte(rtl::TStream& s) {
  uint8_t b = 0;
  s.ReadBuffer(&b, 1);
  return b;
}

int32_t ReadInt32(rtl::TStream& s) {
  uint8_t b[4];
  s.ReadBuffer(b, 4);
  // Low byte first whatever the host's order: 2C 01 00 00 gives 300. Each byte is widened to
  // unsigned before its shift, so the top one never shifts into a sign bit.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

void WriteInt32(rtl::TStream& s, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                        static_cast<uint8_t>(u >> 24)};
  s.WriteBuffer(b, 4);
}

// The registry: names compared without ASCII case. Nothing registers a class.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return rtl::AsciiCompareText(a, b) < 0;
  }
};
// Built on the first call, so it can be used even while other static objects are being
// initialized.
std::map<std::string, tRegisterRec, NoCaseLess>& ClassRegistry() {
  static std::map<std::string, tRegisterRec, NoCaseLess> registry;
  return registry;
}

}  // namespace

// Appends to the items already present. Add is virtual, so a sorted list places each item by its
// key as it arrives.
void TObjectList::ReadData(rtl::TStream& Stream) {
  OwnsObjects = ReadByte(Stream) != 0;
  const int32_t n = ReadInt32(Stream);
  if (capacity_ - count_ < n) SetCapacity(count_ + n);
  for (int32_t i = 0; i < n; ++i) {
    std::unique_ptr<TObject> obj = ReadObject(Stream);
    Add(obj.get());
    obj.release();  // the list holds it now
  }
}

// Layout: one ownership byte, a four-byte count, then the items, in the order ReadData takes them.
// A null item raises from WriteObject after the earlier ones have been written.
void TObjectList::WriteData(rtl::TStream& Stream) const {
  const uint8_t owns = OwnsObjects ? 1 : 0;
  Stream.WriteBuffer(&owns, 1);
  WriteInt32(Stream, count_);
  for (int32_t i = 0; i < count_; ++i) WriteObject(items_[static_cast<size_t>(i)], Stream);
}

TSortedObjectList::TSortedObjectList(uint8_t Dup) : Duplicates(Dup) {}

// Index receives the match or, without one, the place where Key belongs: among keys 10, 20, 20, 30
// a search for 25 gives 3 and false.
bool TSortedObjectList::Find(const TObject* Key, int32_t& Index) const {
  bool found = false;
  int32_t lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t c = Compare(KeyOf(Items()[mid]), Key);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Ends the loop at this match. In accept mode the search goes on to the left instead and
        // stops at the first equal item, index 1 for key 20 above.
        if (Duplicates != 1) lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

void TSortedObjectList::Insert(int32_t, TObject* Item) {
  int32_t index = 0;
  if (Find(KeyOf(Item), index)) {
    // The item is neither stored nor freed here.
    if (Duplicates == 0) return;
    if (Duplicates == 2) throw rtl::EListError("Duplicate Object index");
  }
  // Qualified, because a plain call would come back to this override.
  TObjectList::Insert(index, Item);
}

int32_t TSortedObjectList::Add(TObject* Item) {
  Insert(0, Item);
  return 0;
}

void TSortedObjectList::AddAll(TObject* const* NewItems, int32_t Count) {
  if (Count <= 0) return;
  // Merging a run of items added earlier with a run added later takes the
  // earlier item while it sorts before the later one, as Find places a new
  // item after every item that sorts before it: equal keys end up
  // later-first, and a comparison that never answers 0 keeps the order of
  // addition. The new items are sorted bottom-up from runs of one, then
  // merged after the list's present items, which came before them.
  bool equal_seen = false;
  const auto merge = [&](TObject* const* a, size_t na, TObject* const* b, size_t nb, TObject** out) {
    size_t i = 0, j = 0;
    while (i < na && j < nb) {
      const int32_t c = Compare(KeyOf(a[i]), KeyOf(b[j]));
      if (c == 0) equal_seen = true;
      *out++ = c < 0 ? a[i++] : b[j++];
    }
    while (i < na) *out++ = a[i++];
    while (j < nb) *out++ = b[j++];
  };
  const auto n = static_cast<size_t>(Count);
  std::vector<TObject*> run(NewItems, NewItems + n), merged(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      // Both bounds are clamped for the tail: with 5 items and width 2 the last pair is items 4 to
      // 5 and an empty run, which is merely copied so that merged is complete before the swap.
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      merge(run.data() + lo, mid - lo, run.data() + mid, hi - mid, merged.data() + lo);
    }
    run.swap(merged);
  }
  std::vector<TObject*> all(static_cast<size_t>(this->Count()) + n);
  merge(Items(), static_cast<size_t>(this->Count()), run.data(), n, all.data());
  // The list is still untouched at this point, so the one-by-one path starts from the original
  // items. In error mode those added before the first duplicate stay in.
  if (equal_seen && Duplicates != dupAccept && Duplicates <= dupError) {
    for (int32_t i = 0; i < Count; ++i) Add(NewItems[i]);
    return;
  }
  SetCount(0);
  AppendAll(all.data(), static_cast<int32_t>(all.size()));
}

int32_t TSortedObjectList::IndexOf(TObject* Item) const {
  int32_t index = 0;
  return Find(KeyOf(Item), index) ? index : -1;
}

// Replacing an item in place could break the order that Find depends on.
void TSortedObjectList::Put(int32_t, TObject*) {
  throw rtl::EListError("Cannot <Put> an Object in a sorted list!");
}

void TSortedObjectList::ReadData(rtl::TStream& Stream) {
  // The mode must be known before the items are read, because adding each one consults it.
  Duplicates = ReadByte(Stream);
  TObjectList::ReadData(Stream);
}

void TSortedObjectList::WriteData(rtl::TStream& Stream) const {
  Stream.WriteBuffer(&Duplicates, 1);
  TObjectList::WriteData(Stream);
}

const tRegisterRec* FindRegisterRec(const std::string& ClassName) {
  auto& reg = ClassRegistry();
  auto it = reg.find(ClassName);
  // The pointer refers into the map and stays valid when other classes are added.
  return it == reg.end() ? nullptr : &it->second;
}

std::unique_ptr<TObject> CreateRegistered(const std::string& ClassName, TObjectIOProc& ReadProc) {
  const tRegisterRec* rec = FindRegisterRec(ClassName);
  // An entry without a factory counts as unregistered too. ReadProc is set on success and may be
  // empty, which ReadObject checks.
  if (rec == nullptr || !rec->RecClass)
    throw rtl::EClassNotFound(rtl::Format("Class <%s> not registered", ClassName.c_str()));
  ReadProc = rec->ReadProc;
  return rec->RecClass();
}

void WriteObject(const TObject* Obj, rtl::TStream& Stream) {
  if (Obj == nullptr) throw rtl::EClassNotFound("Nil Source Class!");
  const std::string name = Obj->ClassName();
  const tRegisterRec* rec = FindRegisterRec(name);
  if (rec == nullptr)
    throw rtl::EClassNotFound(rtl::Format("Source Class <%s> not registered", name.c_str()));
  const auto len = static_cast<uint8_t>(std::min<size_t>(name.size(), 255));
  Stream.WriteBuffer(&len, 1);
  Stream.WriteBuffer(name.data(), len);
  // The cast is needed because reading and writing share one procedure type, which takes a
  // non-const object.
  if (rec->WriteProc) rec->WriteProc(const_cast<TObject*>(Obj), Stream);
}

std::unique_ptr<TObject> ReadObject(rtl::TStream& Stream) {
  const uint8_t len = ReadByte(Stream);
  std::string name(len, '\0');
  if (len > 0) Stream.ReadBuffer(name.data(), len);
  TObjectIOProc read;
  std::unique_ptr<TObject> obj = CreateRegistered(name, read);
  if (read) read(obj.get(), Stream);
  return obj;
}

}  // namespace archive

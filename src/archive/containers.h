// Object lists of the archive reader: TObjectList (an array of object
// references that may own its items, growing by about the square root of its
// capacity) and TSortedObjectList (kept in the order of an overridable
// comparison, binary search, a duplicates mode). A small class registry lets a
// list write its items into a stream and read them back; nothing registers a
// class in this program, so it stays minimal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/persistent.h"
#include "rtl/stream.h"

namespace archive {

using TObject = rtl::TPersistent;

// Duplicates mode of the sorted lists.
constexpr uint8_t dupIgnore = 0;
constexpr uint8_t dupAccept = 1;
constexpr uint8_t dupError = 2;

class TObjectList : public rtl::TPersistent {
 public:
  static constexpr int32_t MaxListSize = 0x1FFFFFFF;

  TObjectList();
  ~TObjectList() override;  // FreeAll, then Clear
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;
  const char* ClassName() const override { return "TObjectList"; }

  TObject* GetItem(int32_t Index) const;
  TObject* First() const { return GetItem(0); }
  TObject* Last() const { return GetItem(Count() - 1); }
  virtual int32_t Add(TObject* Item);
  virtual void Insert(int32_t Index, TObject* Item);
  virtual void Put(int32_t Index, TObject* Item);  // the old item is not freed
  virtual int32_t IndexOf(TObject* Item) const;
  virtual TObject* GetNeighbour(TObject* Item, bool Next) const;
  virtual void Clear();  // frees no item
  virtual void FreeObject(TObject* Item);
  void FreeAll();
  void SetCapacity(int32_t NewCapacity);
  void SetCount(int32_t NewCount);
  virtual void ReadData(rtl::TStream& Stream);
  virtual void WriteData(rtl::TStream& Stream) const;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  bool OwnsObjects = true;

 protected:
  [[noreturn]] virtual void Error(int32_t Value) const;
  virtual void Grow();
  TObject** Items() const { return items_.get(); }
  // Appends Count items at the end, growing the array once.
  void AppendAll(TObject* const* NewItems, int32_t Count);

 private:
  std::unique_ptr<TObject*[]> items_;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

class TSortedObjectList : public TObjectList {
 public:
  explicit TSortedObjectList(uint8_t Dup);
  const char* ClassName() const override { return "TSortedObjectList"; }

  virtual const TObject* KeyOf(const TObject* Item) const { return Item; }
  virtual int32_t Compare(const TObject* Key1, const TObject* Key2) const = 0;
  virtual bool Find(const TObject* Key, int32_t& Index) const;
  // The Index argument is ignored: the item goes where its key sorts.
  void Insert(int32_t Index, TObject* Item) override;
  int32_t Add(TObject* Item) override;  // always 0
  // Adds Count items in one step, in the order that adding them one by one
  // in that sequence gives (equal keys included), with one allocation and
  // O(n log n) comparisons rather than a block move per item. With
  // Duplicates ignore or error an equal key makes it add them one by one,
  // so that the same items are dropped or the same error is raised.
  void AddAll(TObject* const* NewItems, int32_t Count);
  int32_t IndexOf(TObject* Item) const override;
  [[noreturn]] void Put(int32_t Index, TObject* Item) override;
  void ReadData(rtl::TStream& Stream) override;
  void WriteData(rtl::TStream& Stream) const override;

  uint8_t Duplicates;  // dupIgnore, dupAccept, dupError
};

// Class registry.
using TObjectIOProc = std::function<void(TObject* Obj, rtl::TStream& Stream)>;
struct tRegisterRec {
  std::function<std::unique_ptr<TObject>()> RecClass;  // makes a blank instance
  TObjectIOProc ReadProc;
  TObjectIOProc WriteProc;
};
// nullptr when no class of that name (compared without ASCII case) is registered.
const tRegisterRec* FindRegisterRec(const std::string& ClassName);
std::unique_ptr<TObject> CreateRegistered(const std::string& ClassName, TObjectIOProc& ReadProc);
void WriteObject(const TObject* Obj, rtl::TStream& Stream);
std::unique_ptr<TObject> ReadObject(rtl::TStream& Stream);

}  // namespace archive

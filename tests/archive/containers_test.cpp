// Object lists: growth, index errors, neighbours, duplicates and ownership.
#include "archive/containers.h"

#include <gtest/gtest.h>

#include "rtl/exception.h"

using namespace archive;

namespace {

struct Item : rtl::TPersistent {
  explicit Item(int k, int* deaths = nullptr) : key(k), deaths_(deaths) {}
  ~Item() override {
    if (deaths_ != nullptr) ++*deaths_;
  }
  const char* ClassName() const override { return "TItem"; }
  int key;
  int* deaths_;
};

class IntList : public TSortedObjectList {
 public:
  using TSortedObjectList::TSortedObjectList;
  // Negative, zero or positive orders a before, equal to or after b. The difference must fit an
  // int, as it does for the small keys used here.
  int32_t Compare(const TObject* a, const TObject* b) const override {
    return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
  }
};

std::string ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const rtl::Exception& e) {
    return std::string(e.ClassName()) + ": " + e.what();
  }
  return "no error";
}

}  // namespace

TEST(ObjectList, GrowthSeries) {
  TObjectList list;
  // The same stack object is added 105 times, so the list must not own it and delete it.
  list.OwnsObjects = false;
  std::vector<int32_t> capacities;
  Item dummy(0);
  for (int i = 0; i < 105; ++i) {
    const int32_t before = list.Capacity();
    list.Add(&dummy);
    if (list.Capacity() != before) capacities.push_back(list.Capacity());
  }
  // After the doubling to 16 each step is used twice: 4, 4, 5, 5, 6, 6 and so on up to 10, 10. The
  // 105th item finds 104 slots full and brings 114.
  EXPECT_EQ(capacities,
            (std::vector<int32_t>{4, 8, 16, 20, 24, 29, 34, 40, 46, 53, 60, 68, 76, 85, 94, 104, 114}));
  list.Clear();
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(ObjectList, IndexErrorsWithTheirTexts) {
  TObjectList list;
  list.Add(new Item(1));
  list.Add(new Item(2));
  EXPECT_EQ(ErrorText([&] { list.GetItem(-1); }), "EListError: List index out of bounds (-1)");
  EXPECT_EQ(ErrorText([&] { list.GetItem(2); }), "EListError: List index out of bounds (2)");
  EXPECT_EQ(ErrorText([&] { list.Insert(3, nullptr); }), "EListError: List index out of bounds (3)");
  // Two items are held, so a capacity of 1 would cut one off.
  EXPECT_EQ(ErrorText([&] { list.SetCapacity(1); }), "EListError: List index out of bounds (1)");
  EXPECT_EQ(ErrorText([&] { list.SetCount(-5); }), "EListError: List index out of bounds (-5)");
  EXPECT_EQ(ErrorText([&] { list.SetCapacity(0x1FFFFFFF); }),
            "EListError: List index out of bounds (536870911)");
  TObjectList empty;
  // Asking for the first item of an empty list means index 0, while Last computes Count - 1 = -1.
  EXPECT_EQ(ErrorText([&] { empty.GetNeighbour(nullptr, true); }),
            "EListError: List index out of bounds (0)");
  EXPECT_EQ(ErrorText([&] { empty.Last(); }), "EListError: List index out of bounds (-1)");
}

TEST(ObjectList, Neighbours) {
  TObjectList list;
  auto* a = new Item(1);
  auto* b = new Item(2);
  list.Add(a);
  list.Add(b);
  // nullptr stands for the outside of the list: forwards from there is the first item, backwards
  // the last.
  EXPECT_EQ(list.GetNeighbour(nullptr, true), a);
  EXPECT_EQ(list.GetNeighbour(nullptr, false), b);
  EXPECT_EQ(list.GetNeighbour(a, true), b);
  EXPECT_EQ(list.GetNeighbour(b, true), nullptr);
  EXPECT_EQ(list.GetNeighbour(a, false), nullptr);
  // An item that was never added raises an error, unlike a known item at either end, which yields
  // nullptr.
  Item stranger(9);
  EXPECT_EQ(ErrorText([&] { list.GetNeighbour(&stranger, true); }),
            "EListError: tObject TItem not in item list");
}

TEST(ObjectList, ClearKeepsItemsFreeAllFreesEachOnce) {
  int deaths = 0;
  Item a(1, &deaths), b(2, &deaths);
  {
    TObjectList list;
    list.Add(&a);
    list.Add(&b);
    list.Clear();  // owning, but Clear frees nothing
    EXPECT_EQ(deaths, 0);
  }
  TObjectList owning;
  owning.Add(new Item(3, &deaths));
  owning.Add(new Item(4, &deaths));
  owning.FreeAll();
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(owning.Count(), 0);
}

TEST(SortedObjectList, DuplicateModes) {
  int deaths = 0;
  {
    IntList ignore(dupIgnore);
    ignore.Add(new Item(1));
    // A stack object works here because a skipped duplicate stays with the caller.
    Item second(1, &deaths);
    ignore.Add(&second);
    EXPECT_EQ(ignore.Count(), 1);
    EXPECT_EQ(deaths, 0);  // neither inserted nor freed
  }
  IntList accept(dupAccept);
  auto* a = new Item(1);
  auto* b = new Item(1);
  accept.Add(new Item(0));
  accept.Add(a);
  accept.Add(b);
  EXPECT_EQ(accept.GetItem(1), b);  // in front of the equal one
  EXPECT_EQ(accept.GetItem(2), a);
  // IndexOf compares keys, not addresses: asked for a, it finds b at 1, though a itself sits at 2.
  EXPECT_EQ(accept.IndexOf(a), 1);  // the leftmost equal key
  IntList error(dupError);
  error.Add(new Item(1));
  Item dup(1);
  EXPECT_EQ(ErrorText([&] { error.Add(&dup); }), "EListError: Duplicate Object index");
  EXPECT_EQ(error.Count(), 1);
  // Put is refused even for a valid index, since placing an item by index could break the order.
  EXPECT_EQ(ErrorText([&] { error.Put(0, &dup); }), "EListError: Cannot <Put> an Object in a sorted list!");
}

TEST(SortedObjectList, SortsOnInsertAndFinds) {
  IntList list(dupError);
  for (int k : {5, 1, 4, 2, 3}) list.Add(new Item(k));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<Item*>(list.GetItem(i))->key, i + 1);
  Item probe(4), missing(9);
  int32_t index = -1;
  EXPECT_TRUE(list.Find(&probe, index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list.Find(&missing, index));
  // On a miss, index is where the item would be inserted: 9 sorts behind all five keys, so 5.
  EXPECT_EQ(index, 5);
  EXPECT_EQ(list.IndexOf(&missing), -1);
}

TEST(ClassRegistry, NothingIsRegistered) {
  rtl::TMemoryStream m;
  EXPECT_EQ(ErrorText([&] { WriteObject(nullptr, m); }), "EClassNotFound: Nil Source Class!");
  Item item(1);
  EXPECT_EQ(ErrorText([&] { WriteObject(&item, m); }), "EClassNotFound: Source Class <TItem> not registered");
  // The class name is stored with a length byte in front: 5, then TItem, six bytes in all.
  rtl::TMemoryStream in(std::string("\x05TItem", 6));
  EXPECT_EQ(ErrorText([&] { ReadObject(in); }), "EClassNotFound: Class <TItem> not registered");
  // An empty list streams as its header only.
  TObjectList list;
  list.WriteData(m);
  // The explicit length 5 keeps the zero bytes in the string. That m holds nothing else shows that
  // the refused WriteObject calls above wrote nothing.
  EXPECT_EQ(m.Bytes(), std::string("\x01\x00\x00\x00\x00", 5));
}

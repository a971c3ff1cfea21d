// Ordered string lists (TStrings / TStringList), with an optional object per item.
#pragma once

#include <string>
#include <vector>

namespace rtl {

// What Add does on a sorted list that already holds the text: dupIgnore returns the existing
// index, dupAccept inserts before the equal items, dupError throws. Unsorted lists accept
// duplicates whatever the setting.
enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings {
 public:
  virtual ~TStrings() = default;
  virtual int Count() const = 0;
  virtual const std::string& Get(int index) const = 0;
  virtual void Put(int index, const std::string& s) = 0;
  virtual void* GetObject(int index) const = 0;
  virtual void PutObject(int index, void* object) = 0;
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  // Returns the item's index, which on a sorted TStringList need not be the last.
  virtual int Add(const std::string& s);
  int AddObject(const std::string& s, void* object);
  // Case-insensitive (ASCII letters) search, as the platform's lists do.
  virtual int IndexOf(const std::string& s) const;
  // Replaces the contents with the source's texts and object pointers; the objects themselves are
  // shared, not copied.
  void Assign(const TStrings& source);
  // Lines joined with "\n" each (Text) / split on CR, LF or CRLF (SetText).
  std::string Text() const;
  void SetText(const std::string& text);
  const std::string& operator[](int index) const { return Get(index); }
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> items);

  int Count() const override { return static_cast<int>(items_.size()); }
  // The reference points into the list, so adding or deleting items can invalidate it.
  const std::string& Get(int index) const override;
  void Put(int index, const std::string& s) override;
  void* GetObject(int index) const override;
  void PutObject(int index, void* object) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override { items_.clear(); }
  int Add(const std::string& s) override;
  int IndexOf(const std::string& s) const override;

  bool Sorted() const { return sorted_; }
  // Sorts when switched on; switching it off leaves the items in their current order.
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates value) { duplicates_ = value; }
  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool value) { case_sensitive_ = value; }
  // Orders the items once without turning on sorted mode, so later additions go to the end.
  void Sort();

 private:
  struct Item {
    std::string text;
    // Not owned: Delete and Clear drop the pointer without freeing what it points to.
    void* object = nullptr;
  };
  int Compare(const std::string& a, const std::string& b) const;
  // Valid on sorted items; index is set whether or not s is found.
  bool Find(const std::string& s, int& index) const;
  void CheckIndex(int index, bool allow_end = false) const;

  std::vector<Item> items_;
  bool sorted_ = false;
  bool case_sensitive_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

// ASCII-only case folding and comparison: never touches multi-byte characters.
std::string AsciiLower(std::string s);
std::string AsciiUpper(std::string s);
int AsciiCompareText(const std::string& a, const std::string& b);
bool AsciiSameText(const std::string& a, const std::string& b);

}  // namespace rtl

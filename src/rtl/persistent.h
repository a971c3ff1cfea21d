// Persistent and component bases: Assign/AssignTo, owner, name, tag, Loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rtl {

class TPersistent {
 public:
  virtual ~TPersistent() = default;
  // Copies Source into this object. The default hands the work to
  // Source.AssignTo, which raises EConvertError for a foreign class.
  virtual void Assign(const TPersistent* Source);
  virtual const char* ClassName() const { return "TPersistent"; }

 protected:
  virtual void AssignTo(TPersistent* Dest) const;
};

// A component belongs to its owner, which destroys it with itself.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const char* ClassName() const override { return "TComponent"; }
  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string value) { name_ = std::move(value); }
  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t value) { tag_ = value; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }

  // Called once the component's stored settings have been applied.
  virtual void Loaded() {}

 private:
  void Insert(TComponent* child) { components_.push_back(child); }
  void Remove(TComponent* child);

  TComponent* owner_;
  std::vector<TComponent*> components_;  // owned; freed in reverse order
  std::string name_;
  std::intptr_t tag_ = 0;
};

}  // namespace rtl

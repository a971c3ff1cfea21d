/*
 * Implements the default copying between objects and the ownership of components. Construction
 * enters a component in its owner's list and destruction takes it out.
 */
#include "rtl/persistent.h"

#include <algorithm>

#include "rtl/exception.h"
#include "rtl/format.h"

namespace rtl {

void TPersistent::Assign(const TPersistent* Source) {
  if (Source != nullptr) {
    // The source decides whether it can fill this class.
    Source->AssignTo(this);
    return;
  }
  throw EConvertError(Format("Cannot assign a nil to a %s", ClassName()));
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  throw EConvertError(Format("Cannot assign a %s to a %s", ClassName(),
                             Dest != nullptr ? Dest->ClassName() : "nil"));
}

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_ != nullptr) owner_->Insert(this);
}

TComponent::~TComponent() {
  // Children remove themselves from our list as they go.
  while (!components_.empty()) delete components_.back();
  // The owner's destructor loop relies on this; otherwise it would delete the same child again.
  if (owner_ != nullptr) owner_->Remove(this);
}

void TComponent::Remove(TComponent* child) {
  auto it = std::find(components_.begin(), components_.end(), child);
  if (it != components_.end()) components_.erase(it);
}

}  // namespace rtl

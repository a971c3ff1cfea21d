// The data-access layer's own error: SQL it does not accept, fields it cannot
// find or convert, a dataset used in the wrong state. Engine failures keep
// their own class (jet::JetError) and pass through unchanged.
#pragma once

#include "rtl/exception.h"

namespace ado {

class EDatabaseError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
  const char* ClassName() const noexcept override { return "EDatabaseError"; }
};

}  // namespace ado

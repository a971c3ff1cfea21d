// The exception tree every layer raises. Messages are UTF-8 text.
#pragma once

#include <stdexcept>
#include <string>

namespace rtl {

// Root of every exception the program raises.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  // The class name as the platform reports it ("EListError"), for messages.
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string message_;
};

#define RTL_EXCEPTION_CLASS(Name, Base)                               \
  class Name : public Base {                                          \
   public:                                                            \
    using Base::Base;                                                 \
    const char* ClassName() const noexcept override { return #Name; } \
  }

RTL_EXCEPTION_CLASS(EListError, Exception);
RTL_EXCEPTION_CLASS(EClassNotFound, Exception);
RTL_EXCEPTION_CLASS(EStreamError, Exception);
RTL_EXCEPTION_CLASS(EFOpenError, EStreamError);
RTL_EXCEPTION_CLASS(EFCreateError, EStreamError);
RTL_EXCEPTION_CLASS(EReadError, EStreamError);
RTL_EXCEPTION_CLASS(EWriteError, EStreamError);
RTL_EXCEPTION_CLASS(EConvertError, Exception);
RTL_EXCEPTION_CLASS(ERangeError, Exception);
RTL_EXCEPTION_CLASS(EOutOfMemory, Exception);

// An operating-system I/O failure; ErrorCode is the errno value.
class EInOutError : public Exception {
 public:
  EInOutError(std::string message, int error_code)
      : Exception(std::move(message)), error_code_(error_code) {}
  const char* ClassName() const noexcept override { return "EInOutError"; }
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

}  // namespace rtl

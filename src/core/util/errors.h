#pragma once
// The system's exceptions. Each carries the text the player or operator sees, as it is to be shown.

#include <stdexcept>
#include <string>

namespace tolvane {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that is not a number of the asked kind: "'%s' is not a valid integer value".
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a list: "List index out of bounds (%d)".
class EListError : public Exception {
 public:
  explicit EListError(int index);
};

// A file or folder operation the system refused; carries the platform's error code.
class EInOutError : public Exception {
 public:
  explicit EInOutError(int error_code);
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

// A settings write the system refused: "Unable to write to %s".
class EIniFileException : public Exception {
 public:
  explicit EIniFileException(const std::string& path);
};

}  // namespace tolvane

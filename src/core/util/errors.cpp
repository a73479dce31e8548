/*
 * Composes the messages of three exceptions from an index, an error code or a path; the error code
 * is also kept as a number.
 */
#include "util/errors.h"

#include <string>

namespace tolvane {

EListError::EListError(int index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

EInOutError::EInOutError(int error_code)
    : Exception("I/O error " + std::to_string(error_code)), error_code_(error_code) {}

EIniFileException::EIniFileException(const std::string& path)
    : Exception("Unable to write to " + path) {}

}  // namespace tolvane

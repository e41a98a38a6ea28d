#pragma once
// The companion tool's one error type.
#include <stdexcept>

namespace surfdpa::prep {

// Any error of the companion tool: one line for the user, naming what is at fault. main writes
// it after "surfdpa-prep: " and exits with status 1.
class PrepError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace surfdpa::prep

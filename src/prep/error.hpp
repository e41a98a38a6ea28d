#pragma once
// The companion tool's one error type.
#include <cstdio>
#include <stdexcept>
#include <string>

namespace surfdpa::prep {

// Any error of the companion tool: one line for the user, naming what is at fault. main writes
// it after "surfdpa-prep: " and exits with status 1.
class PrepError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A distance for messages: "0.3 A".
inline std::string angstroms(double distance) {
  char text[32];
  std::snprintf(text, sizeof text, "%g A", distance);
  return text;
}

}  // namespace surfdpa::prep

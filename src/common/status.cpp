#include "common/status.hpp"

namespace surfdpa {

std::string fit_text(std::string_view text, std::size_t width) {
  std::string fitted(text.substr(0, width));
  fitted.resize(width, ' ');
  return fitted;
}

void Status::fail(std::int32_t code, std::string_view text) {
  ierr = code;
  errmsg = fit_text(text, errmsg_length);
}

}  // namespace surfdpa

/*
 * Sets the status pair: fit_text gives the message its fixed width, and fail stores it with the
 * code.
 */
#include "common/status.hpp"

namespace surfdpa {

std::string fit_text(std::string_view text, std::size_t width) {
  std::string fitted(text.substr(0, width));
  fitted.resize(width, ' ');
  return fitted;
}

void Status::fail(const Failure& failure) {
  ierr = failure.code;
  errmsg = fit_text(failure.message, errmsg_length);
}

}  // namespace surfdpa

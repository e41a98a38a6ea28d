// surfdpa: scores the probe points on a protein's surface by the shift of the elastic network's
// vibrational eigenvalues that a probe bound there would cause. The run parameters come from
// standard input; see README.md.
#include <iostream>
#include <new>

#include "common/status.hpp"
#include "driver/run_driver.hpp"

int main() {
  try {
    surfdpa::TextInput deck = surfdpa::TextInput::standard_input();
    return surfdpa::run_surfdpa(deck);
  } catch (const surfdpa::IoError& error) {
    std::cout.flush();
    std::cerr << "surfdpa: " << error.what() << '\n';
    return 2;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "surfdpa: out of memory\n";
    return 2;
  }
}

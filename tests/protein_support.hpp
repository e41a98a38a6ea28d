#pragma once
// Proteins for the network tests: hand-made bead sets and the shipped real proteins.
#include <fstream>
#include <string>
#include <vector>

namespace surfdpa::test {

struct Protein {
  std::vector<double> crd;
  std::vector<char> chain;
  void add(double x, double y, double z, char label = 'A') {
    crd.insert(crd.end(), {x, y, z});
    chain.push_back(label);
  }
  std::int64_t natom() const { return static_cast<std::int64_t>(chain.size()); }
};

// Reads a "x y z RESNAME CHAIN" file of the test data folder (independently of the program's
// own reader).
inline Protein load_protein(const std::string& name) {
  std::ifstream in(std::string(SURFDPA_TEST_DATA) + "/" + name + "/" + name + ".cacrd");
  Protein p;
  double x, y, z;
  std::string resname, label;
  while (in >> x >> y >> z >> resname >> label) p.add(x, y, z, label[0]);
  return p;
}

}  // namespace surfdpa::test

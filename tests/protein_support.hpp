#pragma once
// Proteins for the network tests and benchmarks: hand-made bead sets and the shipped real
// proteins.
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

// Reads a "x y z RESNAME CHAIN" file (independently of the program's own reader).
inline Protein read_protein_file(const std::string& path) {
  std::ifstream in(path);
  Protein p;
  double x, y, z;
  std::string resname, label;
  while (in >> x >> y >> z >> resname >> label) p.add(x, y, z, label[0]);
  return p;
}

// Reads an "x y z" file of probe points.
inline std::vector<double> read_points_file(const std::string& path) {
  std::ifstream in(path);
  std::vector<double> xyz;
  double x, y, z;
  while (in >> x >> y >> z) xyz.insert(xyz.end(), {x, y, z});
  return xyz;
}

// A shipped real protein of the test data folder, by name.
inline std::string data_file(const std::string& name, const std::string& extension) {
  return std::string(SURFDPA_TEST_DATA) + "/" + name + "/" + name + extension;
}

inline Protein load_protein(const std::string& name) {
  return read_protein_file(data_file(name, ".cacrd"));
}

}  // namespace surfdpa::test

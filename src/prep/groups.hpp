#pragma once
// Groups of things joined pair by pair: the pieces of a spring network, the pockets of probe
// points.
#include <cstddef>
#include <numeric>
#include <vector>

namespace surfdpa::prep {

// The groups of the items 0 .. n-1 that `pairs` joins, each in item order, the groups in the
// order of their first items. `pairs` is called once with a function join(a, b) to call for
// every joined pair.
template <typename Pairs>
std::vector<std::vector<std::size_t>> joined_groups(std::size_t n, Pairs pairs) {
  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  const auto root = [&](std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  pairs([&](std::size_t a, std::size_t b) { parent[root(a)] = root(b); });
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> group_of_root(n, n);
  for (std::size_t a = 0; a < n; ++a) {
    std::size_t& g = group_of_root[root(a)];
    if (g == n) {
      g = groups.size();
      groups.emplace_back();
    }
    groups[g].push_back(a);
  }
  return groups;
}

}  // namespace surfdpa::prep

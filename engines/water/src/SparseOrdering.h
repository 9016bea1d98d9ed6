#pragma once
// Orders of elimination for the sparse solver (TSparseSolver) of a
// symmetric pattern given by its pairs of coupled rows, and the rows'
// neighbours it works from.

#include <utility>
#include <vector>

namespace sparseorder {

// Neighbours of every row of a symmetric pattern given by its pairs,
// renumbered by iperm (old -> new; empty: none), as compressed rows.
void Neighbours(int n, const std::vector<std::pair<int, int>> &pairs, const std::vector<int> &iperm,
                std::vector<int> &start, std::vector<int> &adj);

// Approximate minimum degree order: perm[new] = old.
std::vector<int> MinimumDegreeOrder(int n, const std::vector<std::pair<int, int>> &pairs);

// An order that splits long chains of rows: each connected part is laid
// out in levels by distance from a row farthest from another, the level
// that halves its rows (or a narrower one leaving a quarter of them or
// more on either side) goes after everything else of the part, and the
// two sides are split the same way until a part is too shallow, whose
// rows then go fewest neighbours in the part first. A line of junctions (a main with
// a junction every few hundred metres) that a minimum degree order
// eliminates as one chain, each pivot waiting on the one before, becomes
// a tree of short chains at the cost of a few entries more. perm[new] =
// old.
std::vector<int> SeparatorOrder(int n, const std::vector<std::pair<int, int>> &pairs);

}  // namespace sparseorder

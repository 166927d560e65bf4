// Affine planes of a utility's future-cost function: each plane is a constant plus one coefficient
// per reservoir volume; the future cost at a state is the largest plane value there.
#pragma once

#include <memory>
#include <vector>

#include "numerics/xmatdefs.h"

class TRecCFMP {
 public:
  NInt nivel = 0;  // plane number as written in the file
  NReal mu = 0.0;
  // Coefficients and levels named by the reservoir number of the line they come from.
  NReal pi_2 = 0.0, pi_4 = 0.0, pi_1 = 0.0, pi_3 = 0.0;
  NReal cota_2 = 0.0, cota_4 = 0.0, cota_1 = 0.0, cota_3 = 0.0;

  explicit TRecCFMP(NInt nivel_) : nivel(nivel_) {}
  virtual ~TRecCFMP() = default;

  NReal Valor(NReal a, NReal b, NReal c, NReal d) const {
    return mu + pi_2 * a + pi_4 * b + pi_1 * c + pi_3 * d;
  }
};

// The planes in file order (owned).
class TListaRecCFMP {
 public:
  std::vector<std::unique_ptr<TRecCFMP>> items;

  void Add(std::unique_ptr<TRecCFMP> r) { items.push_back(std::move(r)); }
  size_t Count() const { return items.size(); }

  // Largest plane value at (a, b, c, d) and the plane giving it (the first one on ties). The list
  // must not be empty.
  NReal CFMax(NReal a, NReal b, NReal c, NReal d, const TRecCFMP*& ganador) const;
};

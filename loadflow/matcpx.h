// 1-based complex vector: n + 1 values of which 1 .. n are used.
#pragma once

#include <cstdint>
#include <vector>

#include "loadflow/ecuacs.h"

class TVectComplex {
 public:
  TVectComplex() : v_(1) {}
  // A negative n counts as 0, so a new vector has at least slot 0 and n() gives 0.
  explicit TVectComplex(int32_t n) : v_(static_cast<size_t>(n < 0 ? 0 : n) + 1) {}
  int32_t n() const { return static_cast<int32_t>(v_.size()) - 1; }
  // No bounds check: k must lie in 0 .. n().
  TComplejo& operator[](int32_t k) { return v_[static_cast<size_t>(k)]; }
  const TComplejo& operator[](int32_t k) const { return v_[static_cast<size_t>(k)]; }
  void Ceros();
  void Redimensionar(int32_t n);

 private:
  std::vector<TComplejo> v_;
};

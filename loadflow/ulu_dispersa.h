// Sparse LU of square real matrices held in compressed columns: the linear solve of every Newton
// step of the load flow. One small interface, so the factorisation method can change without
// touching the solver that calls it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A square matrix of order n in compressed columns: the entries of column c are at positions
// inicio[c] .. inicio[c + 1] - 1 of filas (0-based row numbers, increasing) and valores.
struct TMatrizCSC {
  int32_t n = 0;
  std::vector<int32_t> inicio, filas;
  std::vector<double> valores;
};

class TLUDispersa {
 public:
  TLUDispersa();
  ~TLUDispersa();
  TLUDispersa(const TLUDispersa&) = delete;
  TLUDispersa& operator=(const TLUDispersa&) = delete;

  // Factorises A; the ordering is worked out again only when the pattern changed. False when A
  // is singular: a zero or non-finite entry pattern that leaves no pivot, or a smallest pivot
  // below pivoteMin times the largest.
  bool Factorizar(const TMatrizCSC& A, double pivoteMin);
  // b := A^-1 b with the last successful factorisation.
  void Resolver(std::vector<double>& b);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A list of 32-bit integers.
#pragma once

#include <cstdint>
#include <vector>

class TIntList {
 public:
  void Agregar(int32_t v) { v_.push_back(v); }
  // Position of the first equal item, or -1.
  int32_t IndiceDe(int32_t v) const;
  int32_t Cantidad() const { return static_cast<int32_t>(v_.size()); }
  // Raises std::out_of_range("Invalid list index.") outside 0 .. Cantidad() - 1.
  int32_t Item(int32_t i) const;
  void Limpiar() { v_.clear(); }

 private:
  std::vector<int32_t> v_;
};

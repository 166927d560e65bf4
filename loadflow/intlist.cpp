/*
 * Searches a list of integers from the front and reads items by position, rejecting positions
 * outside it.
 */
#include "loadflow/intlist.h"

#include <stdexcept>

int32_t TIntList::IndiceDe(int32_t v) const {
  for (size_t k = 0; k < v_.size(); ++k)
    if (v_[k] == v) return static_cast<int32_t>(k);
  return -1;
}

int32_t TIntList::Item(int32_t i) const {
  if (i < 0 || i >= Cantidad()) throw std::out_of_range("Invalid list index.");
  return v_[static_cast<size_t>(i)];
}

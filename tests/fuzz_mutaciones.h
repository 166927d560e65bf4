// Helpers of the fuzz tests: a fixture read whole, a text cut into lines and joined back, and a
// text changed a few lines at a time (lines dropped, doubled or swapped, pieces inserted,
// characters erased or overwritten).
#pragma once

#include <cstddef>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

// The whole file, byte for byte (empty when it cannot be opened).
inline std::string leerArchivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::vector<std::string> lineas(const std::string& t) {
  std::vector<std::string> r;
  std::istringstream in(t);
  std::string l;
  while (std::getline(in, l)) r.push_back(l);
  return r;
}

inline std::string unir(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l + "\n";
  return s;
}

// One to four changes of base, each on a line drawn by rnd; the pieces inserted come from trozos.
inline std::string mutarLineas(const std::string& base, std::mt19937& rnd, std::span<const std::string> trozos) {
  auto L = lineas(base);
  auto al = [&](size_t n) { return n == 0 ? size_t(0) : static_cast<size_t>(rnd() % n); };
  const int cambios = 1 + static_cast<int>(rnd() % 4);
  for (int k = 0; k < cambios && !L.empty(); ++k) {
    switch (rnd() % 6) {
      case 0:
        L.erase(L.begin() + static_cast<std::ptrdiff_t>(al(L.size())));
        break;
      case 1: {
        const size_t i = al(L.size());
        L.insert(L.begin() + static_cast<std::ptrdiff_t>(al(L.size())), L[i]);
        break;
      }
      case 2:
        std::swap(L[al(L.size())], L[al(L.size())]);
        break;
      case 3: {
        std::string& l = L[al(L.size())];
        l.insert(al(l.size() + 1), trozos[al(trozos.size())]);
        break;
      }
      case 4: {
        std::string& l = L[al(L.size())];
        if (!l.empty()) l.erase(al(l.size()), 1 + al(3));
        break;
      }
      default: {
        std::string& l = L[al(L.size())];
        if (!l.empty()) l[al(l.size())] = static_cast<char>(rnd() % 256);
        break;
      }
    }
  }
  return unir(L);
}

}  // namespace fuzz

/*
 * Puts the random sources into an order where each one comes after the sources it reads, with a
 * parallel array of records that keeps who reads whom. The search for a cycle runs first, because
 * the exchange loop is only sure to end without one. The split runs later, on the same records: it
 * spreads levels down the reading links and sends each list item to A or B by the level at its
 * position. List and records must therefore keep matching positions between the two calls.
 */
#include "engine/uordenfuentes.h"

#include <stdexcept>

#include "sources/uFuentesAleatorias.h"

// The base class is built before the members, so the message copies f1 and f2 before they are
// moved from.
ECicloDeFuentes::ECicloDeFuentes(std::string f1, std::string f2)
    : std::runtime_error("TSalaDeJuego.ordenarFuentes: hay un ciclo entre las fuentes.Las fuentes " + f1 + " y " + f2 +
                         " se referencian mutuamente."),
      fuente1(std::move(f1)),
      fuente2(std::move(f2)) {}

// nivel must be final before this runs, so the records are visited in list order. A source reached
// by two paths from one resampled source gets 2.
void TFuenteRefRec::PropagarNivel() {
  const int32_t d = nivel + (fuente && fuente->esclavizador ? 1 : 0);
  for (TFuenteRefRec* r : dependientes) r->nivel += d;
}

namespace {

// Depth-first search over "reads" edges (self-reads ignored). Returns false and the two items of
// a cycle's first edge found, in visiting order.
bool buscarCiclo(int32_t n, const std::function<bool(int32_t, int32_t)>& lee, int32_t& a, int32_t& b) {
  // 0 unvisited, 1 on the current path, 2 done.
  std::vector<uint8_t> marca(static_cast<size_t>(n), 0);
  std::vector<std::pair<int32_t, int32_t>> pila;  // (item, next candidate)
  for (int32_t s = 0; s < n; ++s) {
    if (marca[s]) continue;
    pila.push_back({s, 0});
    marca[s] = 1;
    while (!pila.empty()) {
      // v and k refer to the top of the stack and are invalid after a push or pop. k moves on
      // before a push, so the item later resumes at its next candidate.
      auto& [v, k] = pila.back();
      if (k >= n) {
        marca[v] = 2;
        pila.pop_back();
        continue;
      }
      const int32_t w = k++;
      if (w == v || marca[w] == 2 || !lee(v, w)) continue;
      if (marca[w] == 1) {
        // w is on the path: the path from w on is a cycle; w reads the item after it.
        size_t p = 0;
        while (pila[p].first != w) ++p;
        // With path 0, 1, 2 and item 2 reading 1, p is 1, so a = 1 and b = 2.
        a = w;
        b = p + 1 < pila.size() ? pila[p + 1].first : v;
        return true;
      }
      marca[w] = 1;
      pila.push_back({w, 0});
    }
  }
  return false;
}

}  // namespace

void OrdenarPorDependencias(int32_t n, const std::function<bool(int32_t, int32_t)>& lee,
                            const std::function<void(int32_t, int32_t)>& intercambiar,
                            const std::function<std::string(int32_t)>& nombre) {
  int32_t a = -1, b = -1;
  if (buscarCiclo(n, lee, a, b)) throw ECicloDeFuentes(nombre(a), nombre(b));
  // Without cycles the chain of items brought to one position never repeats, so this ends.
  int32_t j = 0;
  while (j < n - 1) {
    int32_t k = j + 1;
    while (k < n && !lee(j, k)) ++k;
    // j stays put after an exchange, since the item brought there may itself read a later one. If
    // 0 reads 2 and 2 reads 1, the order goes 0 1 2, 2 1 0, 1 2 0.
    if (k < n) intercambiar(j, k);
    else ++j;
  }
}

void ordenarFuentes(TListaDeCosas& listaFuentes, TDAOfFuenteRerfRec& res) {
  const int32_t n = listaFuentes.Count();
  auto fuente = [&](int32_t i) { return static_cast<TFuenteAleatoria*>(listaFuentes.Items(i)); };
  res.clear();
  res.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) res.push_back(std::make_unique<TFuenteRefRec>(fuente(i)));
  OrdenarPorDependencias(
      n, [&](int32_t i, int32_t j) { return fuente(i)->DependeDe(fuente(j)); },
      [&](int32_t j, int32_t k) {
        std::swap(listaFuentes.items[static_cast<size_t>(j)], listaFuentes.items[static_cast<size_t>(k)]);
        std::swap(res[static_cast<size_t>(j)], res[static_cast<size_t>(k)]);
      },
      [&](int32_t i) { return fuente(i)->nombre; });
  // After the sort only later items can read item i, so looking forward finds every dependant.
  for (int32_t i = 0; i < n; ++i)
    for (int32_t k = i + 1; k < n; ++k)
      if (res[k]->fuente->DependeDe(res[i]->fuente)) res[i]->AgregarDependiente(res[k].get());
}

void SepararFuentesAyB(const TListaDeCosas& listaFuentes, TDAOfFuenteRerfRec& recs,
                       std::vector<TFuenteAleatoria*>& ListaFuentes_A, std::vector<TFuenteAleatoria*>& ListaFuentes_B) {
  for (auto& r : recs) r->PropagarNivel();
  ListaFuentes_A.clear();
  ListaFuentes_B.clear();
  for (int32_t i = 0; i < listaFuentes.Count(); ++i) {
    auto* f = static_cast<TFuenteAleatoria*>(listaFuentes.Items(i));
    // The level leaves out a source's own slave, so a resampled source with nothing resampled
    // upstream goes to A.
    const bool b = static_cast<size_t>(i) < recs.size() && recs[static_cast<size_t>(i)]->nivel != 0;
    (b ? ListaFuentes_B : ListaFuentes_A).push_back(f);
  }
  recs.clear();
}

// Order of the case's random sources: every source after the sources it reads, and the split of
// the ordered sources into those computed in the ordinary way (A) and those that depend, directly
// or through other sources, on a source replaced by a resampling slave (B).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TFuenteAleatoria;
class TListaDeCosas;

// One record per source of the case, in the list's order.
class TFuenteRefRec {
 public:
  TFuenteAleatoria* fuente;                    // not owned
  std::vector<TFuenteRefRec*> dependientes;   // records of the sources that read this one
  int32_t nivel = 0;                           // resampled sources upstream, counted along every path

  explicit TFuenteRefRec(TFuenteAleatoria* fuente_) : fuente(fuente_) {}
  void AgregarDependiente(TFuenteRefRec* rec) { dependientes.push_back(rec); }
  // Adds this record's level to every dependant, plus 1 when this source has a resampling slave.
  void PropagarNivel();
};

using TDAOfFuenteRerfRec = std::vector<std::unique_ptr<TFuenteRefRec>>;

// Raised when sources read each other, directly or along a longer cycle; names two of them.
class ECicloDeFuentes : public std::runtime_error {
 public:
  std::string fuente1, fuente2;
  ECicloDeFuentes(std::string f1, std::string f2);
};

// Reorders n items so that every item comes after the items it reads: lee(i, j) tells whether
// the item now at position i reads the one at position j; intercambiar(j, k) exchanges two
// positions. An item reading itself is allowed. Items already in order keep their places; the
// moves are those of the pairwise exchange rule (the first later item read by the one at j is
// brought to j). A cycle raises ECicloDeFuentes with the names of two consecutive items of it
// (nombre(i) names the item at i), and leaves the order as it was.
void OrdenarPorDependencias(int32_t n, const std::function<bool(int32_t, int32_t)>& lee,
                            const std::function<void(int32_t, int32_t)>& intercambiar,
                            const std::function<std::string(int32_t)>& nombre);

// Reorders listaFuentes (items are TFuenteAleatoria) and returns one record per source, in the
// new order, with its dependants.
void ordenarFuentes(TListaDeCosas& listaFuentes, TDAOfFuenteRerfRec& res);

// After the resampling slaves took the place of their sources in listaFuentes: levels, then the
// two lists (references, not owned), then the records are freed and the array emptied.
void SepararFuentesAyB(const TListaDeCosas& listaFuentes, TDAOfFuenteRerfRec& recs,
                       std::vector<TFuenteAleatoria*>& ListaFuentes_A, std::vector<TFuenteAleatoria*>& ListaFuentes_B);

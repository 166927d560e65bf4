// Shared pieces of the actor tests: globals for a small case, a registered test actor that
// generates at a node, and reading an object from text.
#pragma once

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "actors/uActorNodal.h"
#include "actors/uActores.h"
#include "actors/uDemandas.h"
#include "actors/uGeneradores.h"
#include "actors/udemandas01.h"
#include "actors/unodos.h"
#include "model/ucosa.h"
#include "model/ufechas.h"
#include "model/uglobs.h"
#include "numerics/umipsimplex.h"
#include "tests/registro_operaciones.h"

// Dates are reals counted in days, with the hour as a fraction of one, so adding 30 to a result
// gives the same hour thirty days later.
inline NReal fechaDt(int anio, int mes, int dia, int hora = 0) { return EncodeDate(anio, mes, dia) + EncodeTime(hora, 0, 0); }

// Globals of a run from ini, 30 days, with the given blocks.
inline std::unique_ptr<TGlobs> globsDePrueba(const TDAofNReal& durpos, NReal ini = fechaDt(2020, 1, 1)) {
  // Each date is a separate TFecha because every unique_ptr hands its own object over; the run
  // ends at ini + 30.
  auto g = std::make_unique<TGlobs>("globs", 0, std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini + 30),
                                    std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini),
                                    std::make_unique<TFecha>(ini + 30), durpos);
  g->CalcularHorasPorPoste();
  return g;
}

// A generator at a node: one power column per block bounded by pmax, cost cv [USD/MWh].
class TActorPrueba : public TActorUniNodal {
 public:
  NReal cv = 0.0;
  NReal pmax = 0.0;
  // Returned by FactorDisponibilidad for every index, so a test sets the availability directly. It
  // does not reach the LP: FijarCotasLP uses pmax alone.
  NReal fdPrueba = 1.0;
  NReal tRepPrueba = 0.0;

  TActorPrueba() = default;
  TActorPrueba(std::string n, TNodo* nodo_, NReal cv_ = 0.0, NReal pmax_ = 0.0,
               std::unique_ptr<TFichasLPD> unidades = nullptr)
      : TActorUniNodal(0, std::move(n), nullptr, nullptr, std::move(unidades), nodo_), cv(cv_), pmax(pmax_) {}

  // Adds no key of its own, so an actor read from text has cv and pmax at their defaults of 0.
  static void Rec(Schema<TActorPrueba> s) { TActorUniNodal::Rec(s); }

  NReal FactorDisponibilidad(int32_t) const override { return fdPrueba; }
  NReal TiempoDeReparacionHoras(int32_t) const override { return tRepPrueba; }

  // Takes NPostes consecutive columns and leaves the counter at the next free one: with 2 blocks
  // and ivar_ = 1 it keeps ivar = 1 and leaves 3. The integer and row counters stay as they came.
  void ReservarIndicesLP(int32_t& ivar_, int32_t&, int32_t&) override {
    ivar = ivar_;
    ivar_ += globs->NPostes;
  }
  // Power enters the node's row of its block with +1. The objective is maximised, so the cost goes
  // in negative: cv = 20 over a block of 5 hours gives -100 per MW.
  void CargarCoeficientesLP(TSimplex& spx) override {
    const int32_t fila0 = iresNodo();
    for (int32_t k = 0; k < globs->NPostes; ++k) {
      spx.ponerElemento(fila0 + k, ivar + k, 1.0);
      spx.ponerElemento(spx.nf, ivar + k, -cv * globs->durpos[static_cast<size_t>(k)]);
    }
  }
  void FijarCotasLP(TSimplex& spx) override {
    for (int32_t k = 0; k < globs->NPostes; ++k) spx.set_cotaSuperior(ivar + k, pmax);
  }
  // cdp is accumulated over the blocks, so it starts from zero; otherwise a second dispatch would
  // add to the cost of the first.
  void LeerSolucionLP(TSimplex& spx) override {
    cdp = 0;
    for (int32_t k = 0; k < globs->NPostes; ++k) {
      P[static_cast<size_t>(k)] = spx.valorVariable(ivar + k);
      cdp += P[static_cast<size_t>(k)] * cv * globs->durpos[static_cast<size_t>(k)];
    }
  }
  // Answers only for its own columns, and false lets the caller ask the next actor. Blocks are
  // named from 1: with ivar = 3, column 4 is block 2.
  bool NombreColumnaLP(int32_t j, std::string& s) const override {
    if (!EnRango(j, ivar, globs->NPostes)) return false;
    s = nombre + "_P" + std::to_string(j - ivar + 1);
    return true;
  }
};

// Registered kinds of the abstract bases, for reading their keys.
class TGeneradorPrueba : public TGenerador {
 public:
  static void Rec(Schema<TGeneradorPrueba> s) { TGenerador::Rec(s); }
};
class TArcoPrueba : public TActorBiNodal {
 public:
  static void Rec(Schema<TArcoPrueba> s) { TActorBiNodal::Rec(s); }
};
// Being inline, this is one variable however many test files include the header, and its
// initialiser does the registration during static initialisation.
inline const bool kOperacionesActoresPrueba = registrarOperaciones<TActorPrueba, TGeneradorPrueba, TArcoPrueba>();


// Safe to repeat from each test's set-up: the once_flag lets the registrations run a single time
// per process.
inline void registrarClasesActoresPrueba() {
  static std::once_flag una;
  std::call_once(una, [] {
    ufichasLPD_Inicializar();
    uFuentesAleatorias_Inicializar();
    unodos_Inicializar();
    udemandas01_Inicializar();
    uDemandas_Inicializar();
    uGeneradores_Inicializar();
    RegistrarClase<TActorPrueba>("TActorPrueba");
    RegistrarClase<TGeneradorPrueba>("TGeneradorPrueba");
    RegistrarClase<TArcoPrueba>("TArcoPrueba");
  });
}

// Reads the object under "_" from a text.
inline std::unique_ptr<TCosa> leerCosa(const std::string& texto, TCatalogo* catalogo = nullptr) {
  // The reader owns a stream over the string, so no file is opened under the name given here.
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "prueba.txt", 0, catalogo);
  r.avisosEnConsola = false;
  std::unique_ptr<TCosa> c;
  r.ReadCosa("_", c);
  return c;
}

// Returns null when the object read is not a T; the object is then freed here, so callers check
// the pointer before using it.
template <class T>
std::unique_ptr<T> leerComo(const std::string& texto, TCatalogo* catalogo = nullptr) {
  std::unique_ptr<TCosa> c = leerCosa(texto, catalogo);
  T* t = dynamic_cast<T*>(c.get());
  if (t == nullptr) return nullptr;
  // Ownership is released only after the cast has succeeded, so exactly one pointer ever deletes
  // the object.
  c.release();
  return std::unique_ptr<T>(t);
}

// The step dispatch of a list of actors, as the case runs it: claims, a fresh solver, coefficients,
// bounds, solve, read-back. Returns the solver's result.
inline int32_t despachar(const std::vector<TActor*>& actores, std::unique_ptr<TMIPSimplex>& spx) {
  // Indices count from 1. After the claims each counter is one past the last index taken, so ires
  // serves as the objective row, ivar as the constants column, and ivae - 1 is the number of
  // integer variables.
  int32_t ivar = 1, ivae = 1, ires = 1;
  for (TActor* a : actores) a->ReservarIndicesLP(ivar, ivae, ires);
  auto nombreCol = [&](std::string& s, int32_t j) {
    for (TActor* a : actores)
      if (a->NombreColumnaLP(j, s)) return;
    s = "??_x" + std::to_string(j);
  };
  auto nombreFila = [&](std::string& s, int32_t i) {
    for (TActor* a : actores)
      if (a->NombreFilaLP(i, s)) return;
    s = "??_y" + std::to_string(i);
  };
  // The solver is kept only when rows, columns and integer count all match. The tableau is reset
  // because loads add to the constants with sumarElemento, and leftovers would be counted twice.
  if (spx && spx->nf == ires && spx->nc == ivar && spx->NEnteras == ivae - 1)
    spx->reiniciarTablero();
  else
    spx = TMIPSimplex::Create_init(ires, ivar, ivae - 1, nombreCol, nombreFila);
  for (TActor* a : actores) a->CargarCoeficientesLP(*spx);
  for (TActor* a : actores) a->FijarCotasLP(*spx);
  const int32_t r = spx->Solucionar();
  // On a negative result nothing is read back, so the actors keep the values of their previous
  // dispatch.
  if (r < 0) return r;
  for (TActor* a : actores) a->LeerSolucionLP(*spx);
  return r;
}

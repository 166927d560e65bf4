// Shared pieces of the thermal tests: globals of a small case, unit sheets, a fixed load at one
// node, and a dispatch of a list of actors on a real mixed-integer solver, as the case does it.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actors/uActorNodal.h"
#include "actors/uforzamientos.h"
#include "actors/unodos.h"
#include "actors/uunidades.h"
#include "model/uglobs.h"
#include "numerics/umipsimplex.h"
#include "thermal/ugter_basico.h"

namespace termicas_prueba {

// Dates count in days, so ini + 30 is thirty days after the start. The hours per block are
// computed here, so callers get an object ready to use.
inline std::unique_ptr<TGlobs> crearGlobs(const TDAofNReal& durpos) {
  uglobs_Inicializar();
  const NReal ini = EncodeDate(2030, 1, 1);
  auto g = std::make_unique<TGlobs>("globs", 0, std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini + 30),
                                    std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini),
                                    std::make_unique<TFecha>(ini + 30), durpos);
  g->CalcularHorasPorPoste();
  return g;
}

// A list with one sheet of n units, dated 0 and so earlier than the 2030 start of the case.
inline std::unique_ptr<TFichasLPD> unidades(int n, bool inicioIncierto = false) {
  auto l = std::make_unique<TFichasLPD>(0, "lpdUnidades", nullptr, typeid(TFichaUnidades));
  l->Add(std::make_unique<TFichaUnidades>(0, std::make_unique<TFecha>(0.0), nullptr, TDAofNInt{n}, nullptr,
                                          TDAOfBoolean{0}, TDAOfBoolean{static_cast<uint8_t>(inicioIncierto)}));
  return l;
}

template <class Ficha>
std::unique_ptr<TFichasLPD> fichas(std::unique_ptr<Ficha> f) {
  // The list is created for exactly the class of the sheet it receives, and takes ownership of it.
  auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(Ficha));
  l->Add(std::move(f));
  return l;
}

// A sheet of class clase read from a file of that version holding cuerpo.
template <class T>
std::unique_ptr<T> leerComoDeTexto(int version, const std::string& clase, const std::string& cuerpo) {
  // fecha is already written, so cuerpo holds only the fields after it, in file syntax. The
  // closing tag is appended straight after cuerpo, which should therefore end its last line.
  const std::string texto = "VERSION=" + std::to_string(version) + "\n_= <+" + clase + ">\nfecha= 0;\n" + cuerpo +
                            "<-" + clase + ">;\n";
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "ficha.txt", 0, nullptr);
  r.avisosEnConsola = false;
  std::unique_ptr<T> f;
  r.ReadCosa("_", f);
  return f;
}

inline std::unique_ptr<TFecha> fecha0() { return std::make_unique<TFecha>(0.0); }

// A fixed load at the node.
class TCargaFija : public TActorUniNodal {
 public:
  TDAofNReal D;
  TCargaFija(TNodo* n, TDAofNReal d) : TActorUniNodal(0, "carga", nullptr, nullptr, nullptr, n), D(std::move(d)) {}
  // The load adds no variable: it writes -D[k] in column nc of the node's row for block k, so a
  // load of 50 appears as -50. D needs at least NPostes values.
  void CargarCoeficientesLP(TSimplex& spx) override {
    for (int32_t k = 0; k < globs->NPostes; ++k) spx.ponerElemento(iresNodo() + k, spx.nc, -D[static_cast<size_t>(k)]);
  }
};

// One node, a load, the plant under test and an expensive basic backup plant.
struct Sistema {
  // Declared first and therefore destroyed last, because the actors are handed its raw pointer.
  std::unique_ptr<TGlobs> g;
  TNodo nodo{0, "N1"};
  std::unique_ptr<TCargaFija> carga;
  // A plain view of the plant owned by duena, null until preparar runs, so preparar must come
  // before cargar or sortear.
  TGTer* planta = nullptr;
  std::unique_ptr<TGTer> duena;
  std::unique_ptr<TGTer_Basico> respaldo;
  std::unique_ptr<TMIPSimplex> spx;
  int32_t columnas = 0, filas = 0, enteras = 0;

  Sistema(const TDAofNReal& durpos, TDAofNReal D, NReal cvRespaldo = 1000) : g(crearGlobs(durpos)) {
    carga = std::make_unique<TCargaFija>(&nodo, std::move(D));
    auto lpd = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaGTer_Basico));
    lpd->Add(std::make_unique<TFichaGTer_Basico>(0, fecha0(), nullptr, 10000, cvRespaldo, 0, nullptr, "", 1, 0, false,
                                                 0, 0, 0, 0));
    respaldo = std::make_unique<TGTer_Basico>(0, "Respaldo", nullptr, nullptr, unidades(1), std::move(lpd), &nodo, false,
                                              0.0, false, false);
  }
  // Takes the plant and prepares every actor as a run does.
  void preparar(std::unique_ptr<TGTer> p, const TDAofNReal* forzamiento = nullptr) {
    duena = std::move(p);
    planta = duena.get();
    planta->nodo = &nodo;
    // The forcing sheet has to enter the list before the sheets are registered below.
    if (forzamiento)
      planta->lpdForzamientos->Add(std::make_unique<TFichaForzamientos>(0, fecha0(), nullptr, true, *forzamiento, false,
                                                                         false, false, 0.0, 0.0));
    // Two separate passes: memory is prepared for the whole set before the first sheet is
    // registered. Only then are the sheets sorted, initialised over the simulation span and
    // brought to its first date.
    for (TActor* a : actores()) a->PrepararMemoria(nullptr, g.get());
    for (TActor* a : actores()) a->RegistrarFichas(nullptr);
    g->actualizadorFichas->Ordenar(true);
    g->actualizadorFichas->Inicializar(*g->fechaIniSim, *g->fechaFinSim);
    g->actualizadorFichas->ActualizarA(*g->fechaIniSim);
  }
  // One fixed order for each pass, with the node first, so its rows are numbered before those of
  // the other actors.
  std::vector<TActor*> actores() { return {&nodo, carga.get(), planta, respaldo.get()}; }
  void sortear(bool s) {
    planta->SortearDisponibilidad(s);
    respaldo->SortearDisponibilidad(s);
  }
  // Fills the problem (without solving it).
  void cargar() {
    for (TActor* a : actores()) a->PrepararPaso_ps();
    int32_t ivar = 1, ivae = 1, ires = 1;
    for (TActor* a : actores()) {
      const int32_t c = ivar, f = ires, e = ivae;
      // Each actor advances the three counters by what it uses, so the differences give the
      // plant's share: ivar going from 3 to 5 means two columns.
      a->ReservarIndicesLP(ivar, ivae, ires);
      if (a == planta) {
        columnas = ivar - c;
        filas = ires - f;
        enteras = ivae - e;
      }
    }
    // The counters start at 1 and end one past the last index handed out, so ivae - 1 is the
    // number of integer variables. A new solver replaces the previous one on each call.
    spx = TMIPSimplex::Create_init(ires, ivar, ivae - 1);
    for (TActor* a : actores()) a->CargarCoeficientesLP(*spx);
    for (TActor* a : actores()) a->FijarCotasLP(*spx);
  }
  int32_t despachar() {
    cargar();
    const int32_t r = spx->Solucionar();
    // On a negative result the actors do not read the solution, so what they hold is not from this
    // dispatch.
    if (r < 0) return r;
    for (TActor* a : actores()) a->LeerSolucionLP(*spx);
    return r;
  }
  // The solver's objective has the opposite sign to the cost. Needs a solver, so despachar must
  // have run.
  NReal costo() const { return -spx->valorObjetivo(); }
};

}  // namespace termicas_prueba

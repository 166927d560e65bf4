/*
 * Presents a case to the load flow without copying its results: small adapters hold references to
 * the actors and links, and their getters read the powers of the current dispatch when asked. The
 * view builds these adapters once, from the case's lists, and hands them out as spans of plain
 * pointers. Zones and class names, in contrast, are taken at construction, so the nodes must
 * already be linked and zoned by then. The step iterator owns the view and the load-flow iterator
 * built on it, and forwards the step calls.
 */
#include "engine/uiteradorflucarsala.h"

#include <filesystem>
#include <stdexcept>

#include "actors/uActorNodal.h"
#include "actors/uArcoCombustible.h"
#include "actors/uArcos.h"
#include "actors/uDemandas.h"
#include "actors/unodos.h"
#include "engine/usalasdejuego.h"

namespace {

int32_t zonaDe(const TNodo* n, const std::string& actor) {
  if (n == nullptr) throw std::runtime_error("TIteradorFlucar: el actor " + actor + " no tiene nodo");
  return n->ZonaFlucar;
}

// Adapter of a one-node actor. It serves generators, demands, managed loads and trade actors
// alike; the deficit getters give zero for those that are not a TDemanda.
class TActorFlucarDeSala final : public TActorVistaFlucar {
 public:
  // The class name is kept in a member because Clase returns a reference. An actor without a node
  // raises here, at construction, and not in the middle of a step.
  explicit TActorFlucarDeSala(TActorUniNodal& a)
      : a_(a), clase_(a.NombreClase()), demanda_(dynamic_cast<TDemanda*>(&a)), zona_(zonaDe(a.nodo.get(), a.nombre)) {}
  const std::string& Nombre() const override { return a_.nombre; }
  const std::string& Clase() const override { return clase_; }
  int32_t ZonaFlucar() const override { return zona_; }
  double P(int32_t poste) const override { return a_.P[static_cast<size_t>(poste)]; }
  const TDAofNInt& Barras() const override { return a_.barras_flucar; }
  const TDAofString& Codigos() const override { return a_.codigos_flucar; }
  int32_t UnidadesOperables() const override { return a_.nUnidadesOperables(0); }
  int32_t NFallas() const override { return demanda_ != nullptr ? demanda_->nEscalonesDeFalla() : 0; }
  double PFalla(int32_t k, int32_t poste) const override {
    // Deficit steps are counted from 1 while PF is indexed from 0: k = 1 reads PF[0]. A k outside
    // the range gives 0, as does a block the row does not hold.
    if (demanda_ == nullptr || k < 1 || static_cast<size_t>(k) > demanda_->PF.size()) return 0.0;
    const TDAofNReal& f = demanda_->PF[static_cast<size_t>(k - 1)];
    return static_cast<size_t>(poste) < f.size() ? f[static_cast<size_t>(poste)] : 0.0;
  }

 private:
  TActorUniNodal& a_;
  std::string clase_;
  const TDemanda* demanda_;
  int32_t zona_;
};

// Adapter of a link. Unlike the actor adapter it also lets the load flow write: Limites hands out
// the link's own limits, so a change made through it acts on the case itself.
class TArcoFlucarDeSala final : public TArcoVistaFlucar {
 public:
  explicit TArcoFlucarDeSala(TArco& a)
      : a_(a), zonaA_(zonaDe(a.nodoA.get(), a.nombre)), zonaB_(zonaDe(a.nodoB.get(), a.nombre)) {}
  const std::string& Nombre() const override { return a_.nombre; }
  int32_t ZonaA() const override { return zonaA_; }
  int32_t ZonaB() const override { return zonaB_; }
  double IngresoA(int32_t poste) const override { return a_.P_nodoA[static_cast<size_t>(poste)]; }
  double IngresoB(int32_t poste) const override { return a_.P_nodoB[static_cast<size_t>(poste)]; }
  double Flujo(int32_t poste) const override { return a_.P[static_cast<size_t>(poste)]; }
  double PDisponible(int32_t poste) const override { return a_.PMaxDisponible[static_cast<size_t>(poste)]; }
  void ReiniciarLimites() override { a_.ReiniciarLimites(); }
  TLimitesArco& Limites() override { return a_.limites; }

 private:
  TArco& a_;
  int32_t zonaA_, zonaB_;
};

}  // namespace

std::string SufijoFlucarDeCopia(int32_t idHilo) { return idHilo != 0 ? "_h" + std::to_string(idHilo) : std::string(); }

class TVistaFlucarDeSala final : public TVistaCasoFlucar {
 public:
  // The case must have its globs before this runs. A null list is skipped, which leaves the
  // matching span empty.
  explicit TVistaFlucarDeSala(TSalaDeJuego& sala) : sala_(sala), g_(*sala.globs) {
    actores(sala.gens.get(), gens_);
    actores(sala.dems.get(), dems_);
    // A managed load moves part of a demand between the step's blocks: its power is node load
    // like the demand's own, and a network without it would carry flows the dispatch never placed.
    actores(sala.UsosGestionables.get(), dems_);
    actores(sala.ComercioInternacional.get(), comercio_);
    if (TListaDeCosasConNombre* l = sala.arcs.get())
      for (int32_t i = 0; i < l->Count(); ++i) {
        // Fuel pipelines share the list and carry no electrical power: the network never sees them.
        if (dynamic_cast<TArcoCombustible*>(l->Items(i)) != nullptr) continue;
        auto* a = dynamic_cast<TArco*>(l->Items(i));
        // Any other object in the list raises, since a link dropped in silence would leave the
        // network without a branch that the dispatch uses.
        if (a == nullptr) throw std::runtime_error("TIteradorFlucar: la lista de arcos tiene un objeto que no es arco");
        propiosArcos_.push_back(std::make_unique<TArcoFlucarDeSala>(*a));
        // The plain pointer stays good while propiosArcos_ grows, because the vector moves its
        // unique_ptrs and not the adapters they point to.
        arcos_.push_back(propiosArcos_.back().get());
      }
  }

  std::string Nombre() const override { return sala_.nombre; }
  std::string ArchivoRaw() const override {
    const std::filesystem::path p(g_.iteracion_flucar_Archivo_Flucar);
    // An empty name is returned empty: joined to the folder it would turn into the folder's own
    // path and no longer read as missing. An absolute path is taken as it is.
    if (p.empty() || p.is_absolute() || sala_.carpetaSala.empty()) return p.string();
    return (std::filesystem::path(sala_.carpetaSala) / p).string();
  }
  std::string CarpetaSalida() const override { return sala_.carpetaCorrida; }
  std::string SufijoCopia() const override { return SufijoFlucarDeCopia(g_.idHilo); }
  TContadoresFlucar Contadores() const override {
    // Filled from the globals at each call, so the caller gets a snapshot and must ask again after
    // the step, draw or iteration moves on.
    TContadoresFlucar c;
    c.kPaso = g_.kpaso_;
    c.kCronica = g_.kcronica;
    c.cntIteraciones = g_.cntIteracionesDelPaso;
    // The limit in force follows the run's state, while limiteSim gives the simulation's limit
    // even during an optimisation.
    c.limite = g_.estado == CES_OPTIMIZANDO ? g_.NMAX_ITERACIONESDELPASO_OPT : g_.NMAX_ITERACIONESDELPASO_SIM;
    c.limiteSim = g_.NMAX_ITERACIONESDELPASO_SIM;
    c.nPostes = g_.NPostes;
    c.optimizando = g_.estado == CES_OPTIMIZANDO;
    return c;
  }
  bool ModificarRendimiento() const override { return g_.iteracion_flucar_modificar_rendimiento; }
  bool ModificarCapacidad() const override { return g_.iteracion_flucar_modificar_capacidad; }
  bool ModificarPeaje() const override { return g_.iteracion_flucar_modificar_peaje; }
  bool GenerarRaws() const override { return sala_.GenerarRaws; }
  std::span<TActorVistaFlucar* const> Generadores() const override { return gens_; }
  std::span<TActorVistaFlucar* const> Demandas() const override { return dems_; }
  std::span<TActorVistaFlucar* const> Comercio() const override { return comercio_; }
  std::span<TArcoVistaFlucar* const> Arcos() const override { return arcos_; }
  // The trace of every block's load flow is not kept (it would flood the run's lines).
  void Traza(const std::string&) override {}
  bool ConTraza() const override { return false; }
  void Alerta(const std::string& texto) override {
    // Copies write to the run's context too, so the prefix tells which one raised the alert; the
    // master, with idHilo 0, writes the bare text.
    sala_.Contexto().Linea(g_.idHilo != 0 ? "copia " + std::to_string(g_.idHilo) + ": " + texto : texto);
  }

 private:
  void actores(TListaDeCosasConNombre* l, std::vector<TActorVistaFlucar*>& destino) {
    if (l == nullptr) return;
    for (int32_t i = 0; i < l->Count(); ++i) {
      auto* a = dynamic_cast<TActorUniNodal*>(l->Items(i));
      if (a == nullptr) continue;  // only one-node actors inject at a RAW element
      propios_.push_back(std::make_unique<TActorFlucarDeSala>(*a));
      destino.push_back(propios_.back().get());
    }
  }

  TSalaDeJuego& sala_;
  const TGlobs& g_;
  // These two vectors own the adapters; the pointer vectors below them are views in list order,
  // which the spans expose.
  std::vector<std::unique_ptr<TActorFlucarDeSala>> propios_;
  std::vector<std::unique_ptr<TArcoFlucarDeSala>> propiosArcos_;
  std::vector<TActorVistaFlucar*> gens_, dems_, comercio_;
  std::vector<TArcoVistaFlucar*> arcos_;
};

TIteradorFlucarDeSala::TIteradorFlucarDeSala(TSalaDeJuego& sala) : vista_(std::make_unique<TVistaFlucarDeSala>(sala)) {
  // The folder must exist before the next line, since building the iterator already writes files
  // into it.
  if (!sala.carpetaCorrida.empty()) std::filesystem::create_directories(sala.carpetaCorrida);
  // Built from the view, so the view has to come first; members are destroyed in reverse order, so
  // the iterator also goes before the view.
  iterador_ = std::make_unique<TIteradorFlucar>(*vista_);
}

// Defined here because the header merely declares TVistaFlucarDeSala, and the unique_ptr needs the
// complete type to delete it.
TIteradorFlucarDeSala::~TIteradorFlucarDeSala() = default;

TVistaCasoFlucar& TIteradorFlucarDeSala::Vista() { return *vista_; }
void TIteradorFlucarDeSala::InicioDelPaso() { iterador_->InicioDelPaso(); }
bool TIteradorFlucarDeSala::NecesitaIterar() { return iterador_->NecesitaIterar(); }
void TIteradorFlucarDeSala::PrepararNuevaIteracion() { iterador_->PrepararNuevaIteracion(); }

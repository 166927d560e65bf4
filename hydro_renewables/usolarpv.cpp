/*
 * Turns an hourly clearness index into the generable power of a photovoltaic plant.
 * PrepararMemoria registers on the random source a function built on granja, the irradiance model,
 * with potenciaHorariaPorUnidad as its buffer; the inherited block logic continues from there. The
 * model holds the address of pa, so a sheet change by the updater reaches it without a new
 * registration. In each step SortearDisponibilidad has to run first, because PrepararPaso_ps and
 * ReservarIndicesLP depend on the sinPotencia it sets.
 */
#include "hydro_renewables/usolarpv.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "actors/uDemandas.h"
#include "model/uactualizadorlpd.h"
#include "model/uauxiliares.h"

TSolarPV::TSolarPV(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                   std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, TFuenteAleatoria* fuente_,
                   std::string borne_, std::unique_ptr<TFichasLPD> lpd_)
    : TGeneradorPorPostes(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_),
      indiceClaridad(fuente_),
      borneIndiceClaridad(std::move(borne_)) {
  lpd = std::move(lpd_);
  // A null list is replaced by a new one typed for TFichaSolarPV, so later methods use lpd without
  // checking it.
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa_, "fichasLPD", this, typeid(TFichaSolarPV));
  lpd->propietario = this;
}

TSolarPV::~TSolarPV() = default;

void TSolarPV::Rec(Schema<TSolarPV> s) {
  TGeneradorPostizador::Rec(s);
  s.add("indiceClaridad", &TSolarPV::indiceClaridad, {0});
  s.add("borneIndiceClaridad", &TSolarPV::borneIndiceClaridad, {0});
  s.add("lpd", &TSolarPV::lpd, {0});
}

void TSolarPV::AntesDeLeer(int32_t version, int32_t idHilo) {
  TGeneradorPorPostes::AntesDeLeer(version, idHilo);
  // Neither field is in Rec, so reading would not reset them. The -1 makes PrepararMemoria resolve
  // the terminal and register the function.
  pa = nullptr;
  idBorne = -1;
}

void TSolarPV::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGeneradorPorPostes::DespuesDeLeer(version, idHilo);
  // A case without the list, or with one that lacks its sheet class, ends with the same setup as
  // the constructor gives.
  if (!lpd) lpd = std::make_unique<TFichasLPD>(capa, "fichasLPD", this, typeid(TFichaSolarPV));
  lpd->propietario = this;
  if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &typeid(TFichaSolarPV);
}

void TSolarPV::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGeneradorPorPostes::PrepararMemoria(catalogo, globs_);
  if (!indiceClaridad) throw std::runtime_error("SolarPV: la planta \"" + nombre + "\" no tiene indiceClaridad");
  TFuenteAleatoria& f = *indiceClaridad;
  verificarPasoDeSorteo(f, "SolarPV, necesita una fuente aleatoria con paso de sorteo = 1h. ", false);
  // Once the terminal is resolved, a second call skips this block, so the source does not receive
  // the function twice.
  if (idBorne < 0) {
    idBorne = ResolverBorneDeActor(f, borneIndiceClaridad, *this);
    // Takes the address of pa, not its value, because the updater changes the sheet in force
    // during the run.
    granja = std::make_unique<TFRenR_GranjaSolar>(capa, &pa, borneIndiceClaridad, globs);
    // The function borrows granja through a raw pointer, so granja must live as long as the source
    // can evaluate it.
    auto fn = std::make_unique<TFf_xmult_conSelectorYBuffer>(capa, granja.get(), TDAofNReal(12, 1.0), 1.0, &globs->mes,
                                                             &potenciaHorariaPorUnidad, &globs->iHoraDelPaso);
    idFuncion = f.RegistrarFuncion(std::move(fn), borneIndiceClaridad, -1);
  }
  fijarModoDeMuestreo(f);
}

void TSolarPV::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TGeneradorPorPostes::RegistrarFichas(catalogo);
  lpd->expandirFichas(catalogo, globs);
  lpd->RegistrarEnActualizador<TFichaSolarPV>(this, *globs->actualizadorFichas, &pa);
}

// Ten units of 2 MW with disp 0.9 give 20 MW when forced or with availability 1. Without a draw
// they give 18 MW, still counting ten units. A draw that leaves eight gives 16 MW, with no further
// derating.
void TSolarPV::SortearDisponibilidad(bool sortear) {
  const NReal pmax = pa->PMax_Inversor;
  if (ForzamientoActivo() || globs->ObligarDisponibilidad_1_Vigente) {
    unidadesDisponibles = nUnidadesOperables(0);
    Pdisp = unidadesDisponibles * pmax;
  } else if (sortear) {
    FijarParametrosDeFalla(pa->disp, pa->tRepHoras, 0);
    unidadesDisponibles = SortearUnidades();
    Pdisp = unidadesDisponibles * pmax;
  } else {
    unidadesDisponibles = nUnidadesOperables(0);
    Pdisp = unidadesDisponibles * (pmax * pa->disp);
  }
  nMaqsDisponibles = static_cast<NInt>(unidadesDisponibles);
  sinPotencia = std::fabs(Pdisp) <= EpsilonMaquina;
  cotaMaxima = Pdisp;
  PostSorteoDisponibilidad(sortear);
}

void TSolarPV::PrepararPaso_ps() {
  TGeneradorPorPostes::PrepararPaso_ps();
  // Copies the model's last values into the fields whose addresses PubliVars publishes.
  if (granja) {
    IndiceClaridad = granja->indiceClaridad;
    Irradiancia_p_horizontal = granja->irradianciaHorizontal;
    Irradiancia_p_inclinado = granja->irradianciaInclinada;
  }
  // Comes after the base step so that its block powers cannot survive when no inverter is
  // available.
  if (sinPotencia) std::fill(potenciaPorPoste.begin(), potenciaPorPoste.end(), 0.0);
}

void TSolarPV::ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) {
  TGeneradorPorPostes::ReservarIndicesLP(ivar_, ivae_, ires_);
  // Without power the columns just reserved are handed back: the counter returns to this plant's
  // first index and the next actor starts there.
  if (conColumnas && sinPotencia) {
    conColumnas = false;
    ivar_ = ivar;
  }
}

void TSolarPV::PubliVars() {
  TGeneradorPorPostes::PubliVars();
  PublicarVariableNI("NMaquinasDisponibles", "-", &nMaqsDisponibles, true);
  PublicarVariableVNR("PotenciaGenerable", "[MW]", 6, 2, &potenciaPorPoste, true, true);
  PublicarVariableNR("IndiceClaridad", "-", 6, 2, &IndiceClaridad, true);
  PublicarVariableNR("Irradiancia_p_inclinado", "kWh/m2", 6, 2, &Irradiancia_p_inclinado, true);
  PublicarVariableNR("Irradiancia_p_horizontal", "kWh/m2", 6, 2, &Irradiancia_p_horizontal, true);
  PublicarVariableNR("CostoDirectoDelPaso", "[USD]", 12, 2, &cdp, true);
}

void TSolarPV::VolcarDatosDelPaso(std::ostream& f, char sep) {
  TGeneradorPorPostes::VolcarDatosDelPaso(f, sep);
  // Before the updater sets a sheet there are no parameters to print.
  if (pa == nullptr) return;
  f << sep << "PPico_Modulo[MW]= " << NRealToStrFixed(pa->PMax_1000_W_m2, 10, 3) << "\n";
  f << sep << "PMax_Modulo[MW]= " << NRealToStrFixed(pa->PMax_Inversor, 10, 3) << "\n";
  f << sep << "disp= " << NRealToStrPorDefecto(pa->disp) << "\n";
  f << sep << "latitud[°]= " << NRealToStrPorDefecto(pa->latitud) << "\n";
  f << sep << "longitud[°]= " << NRealToStrPorDefecto(pa->longitud) << "\n";
  f << sep << "inclinacion[°]= " << NRealToStrPorDefecto(pa->inclinacion) << "\n";
  f << sep << "azimut[°]= " << NRealToStrPorDefecto(pa->azimut) << "\n";
  f << sep << "fPerdidas[p.u.]= " << NRealToStrPorDefecto(pa->fPerdidas_pu) << "\n";
  f << sep << "reflexion del suelo= " << NRealToStrPorDefecto(pa->reflexion_suelo) << "\n\n";
}

void usolarpv_Inicializar() {
  // Repeated calls register the class once, after the units it depends on.
  static std::once_flag una;
  std::call_once(una, [] {
    uGeneradores_Inicializar();
    uFuncionesReales_Inicializar();
    ufichasolarpv_Inicializar();
    RegistrarClase<TSolarPV>("TSolarPV");
  });
}

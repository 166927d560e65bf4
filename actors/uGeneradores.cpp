/*
 * Holds the shared behaviour of generators: the investment-gradient calculation, the conversion of
 * hourly curves into block power, and the water and head relations of hydro plants. For
 * curve-based generators a derived kind fills the power of one unit at the step start, the curve
 * is multiplied by the available units, and the result is reduced to one power per block plus the
 * step's energy. Hydro plants reuse the coefficients of their own row to pass released water to
 * other rows, and precompute the peak of the head-loss curve so that each evaluation is a
 * comparison and a product.
 */
#include "actors/uGeneradores.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>

#include "actors/unodos.h"

// ---------------------------------------------------------------------------------------------
// TGenerador
// ---------------------------------------------------------------------------------------------

TGenerador::TGenerador(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                       std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, NReal TonCO2xMWh_,
                       bool LowCostMustRun_, bool CleanDevelopmentMechanism_, bool flg_CalcularGradienteDeInversion_)
    : TActorUniNodal(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_),
      TonCO2xMWh(TonCO2xMWh_),
      LowCostMustRun(LowCostMustRun_),
      CleanDevelopmentMechanism(CleanDevelopmentMechanism_),
      flg_CalcularGradienteDeInversion(flg_CalcularGradienteDeInversion_) {}

void TGenerador::Rec(Schema<TGenerador> s) {
  TActorUniNodal::Rec(s);
  s.add("TonCO2xMWh", &TGenerador::TonCO2xMWh, {62}, "0.0");
  s.add("LowCostMustRun", &TGenerador::LowCostMustRun, {62}, "F");
  s.add("CleanDevelopmentMechanism", &TGenerador::CleanDevelopmentMechanism, {67}, "F");
  s.add("flg_CalcularGradienteDeInversion", &TGenerador::flg_CalcularGradienteDeInversion, {112}, "F");
}

void TGenerador::AntesDeLeer(int32_t version, int32_t idHilo) {
  TActorUniNodal::AntesDeLeer(version, idHilo);
  TonCO2xMWh = 0.0;
  LowCostMustRun = true;
  CleanDevelopmentMechanism = false;
  flg_CalcularGradienteDeInversion = false;
}

void TGenerador::PubliVars() {
  TActorUniNodal::PubliVars();
  if (flg_CalcularGradienteDeInversion) {
    // Publishing hands over the addresses of the two fields, and is done only for generators that
    // ask for the gradient.
    PublicarVariableNR("E*cmg", "USD", 12, 1, &E_cmg, true);
    PublicarVariableNR("GradInv", "p.u.", 12, 4, &GradInv, true);
  }
}

bool TGenerador::OfertaEnSpot(int32_t poste, NReal& potencia) const {
  // The sign is tested before the cast, since a negative block would otherwise become a huge
  // index.
  potencia = poste >= 0 && static_cast<size_t>(poste) < P.size() ? P[static_cast<size_t>(poste)] : 0.0;
  return true;
}

// Reads P, cdp and the node prices, so it needs the solution of the current step. A missing node
// or price counts as 0.
void TGenerador::CalcularGradienteDeInversion() {
  E_cmg = 0.0;
  const size_t n = std::min(P.size(), globs->durpos.size());
  for (size_t k = 0; k < n; ++k) {
    const NReal cmg = nodo && k < nodo->cmg.size() ? nodo->cmg[k] : 0.0;
    E_cmg += P[k] * globs->durpos[k] * cmg;
  }
  // Compares the margin with the availability income, which is also the divisor, hence the
  // threshold. With E_cmg 1200, cdp 100, availability 800 and energy 50, the result is (1200 - 100
  // - 800 - 50) / 800 = 0.3125.
  if (std::fabs(Ingreso_PorDisponibilidad) > 0.01)
    GradInv = (E_cmg - cdp - Ingreso_PorDisponibilidad - Ingreso_PorEnergia) / Ingreso_PorDisponibilidad;
  else
    GradInv = 0.0;
}

void TGenerador::ImprimirNUnidades(std::ostream& f) const { f << '\t' << nUnidadesOperables(0); }

// ---------------------------------------------------------------------------------------------
// TGeneradorPostizador
// ---------------------------------------------------------------------------------------------

void TGeneradorPostizador::Rec(Schema<TGeneradorPostizador> s) {
  TGenerador::Rec(s);
  s.add("flg_RestarParaPostizado", &TGeneradorPostizador::flg_RestarParaPostizado, {110}, "F");
}

void TGeneradorPostizador::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TGenerador::DespuesDeLeer(version, idHilo);
  // Averaging is the default after reading; a kind that wants drawn hours has to clear the flag
  // after this call.
  promediarHoras = true;
}

void TGeneradorPostizador::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGenerador::PrepararMemoria(catalogo, globs_);
  const size_t nh = static_cast<size_t>(HorasDeCurvaDelPaso(*globs));
  potenciaHorariaPorUnidad.assign(nh, 0.0);
  potenciaHoraria.assign(nh, 0.0);
  potenciaPorPoste.assign(static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0)), 0.0);
  energiaDelPaso = 0.0;
}

void TGeneradorPostizador::InicioPaso() {
  TGenerador::InicioPaso();
  // Wipes the unit curve, so a derived kind must call this before writing its own hours. Hours it
  // leaves unwritten count as zero.
  std::fill(potenciaHorariaPorUnidad.begin(), potenciaHorariaPorUnidad.end(), 0.0);
}

void TGeneradorPostizador::CalcularCurvaHoraria() {
  for (size_t h = 0; h < potenciaHoraria.size(); ++h)
    potenciaHoraria[h] = unidadesDisponibles * (h < potenciaHorariaPorUnidad.size() ? potenciaHorariaPorUnidad[h] : 0.0);
  if (flg_RestarParaPostizado) SumarCurvaADemandaNetaHoraria(*globs, potenciaHoraria, true);
}

void TGeneradorPostizador::PrepararPaso_ps() {
  const TGlobs& g = *globs;
  const size_t nP = potenciaPorPoste.size();
  if (g.SalaMinutal) {
    if (nP > 0) potenciaPorPoste[0] = potenciaHoraria.empty() ? 0.0 : potenciaHoraria[0];
    // A minute-scale step has a single power value, so its energy is that power times the step's
    // length.
    energiaDelPaso = (nP > 0 ? potenciaPorPoste[0] : 0.0) * g.HorasDelPaso;
    return;
  }
  if (promediarHoras) {
    std::fill(potenciaPorPoste.begin(), potenciaPorPoste.end(), 0.0);
    const size_t nh = std::min(potenciaHoraria.size(), g.posteDeHora.size());
    for (size_t h = 0; h < nh; ++h) {
      const auto j = static_cast<size_t>(g.posteDeHora[h]);
      if (j < nP) potenciaPorPoste[j] += potenciaHoraria[h];
    }
    energiaDelPaso = 0.0;
    for (size_t j = 0; j < nP; ++j) {
      // Before the division the entry is still a sum of hourly MW, that is, MWh, so energy must be
      // added first. Hours of 10, 20 and 30 in a 3 h block give 60 MWh and then 20 MW.
      energiaDelPaso += potenciaPorPoste[j];
      potenciaPorPoste[j] /= g.durpos[j];
    }
    return;
  }
  energiaDelPaso = 0.0;
  for (size_t j = 0; j < nP; ++j) {
    // The drawn value is a rank, not an hour: rank 5 reads ordenDeHoras[5], and if that holds 18
    // the block takes the power of hour 18. Missing entries fall back to 0.
    const auto rango = static_cast<size_t>(j < g.horaSorteadaDelPoste.size() ? g.horaSorteadaDelPoste[j] : 0);
    const auto h = static_cast<size_t>(rango < g.ordenDeHoras.size() ? g.ordenDeHoras[rango] : 0);
    potenciaPorPoste[j] = h < potenciaHoraria.size() ? potenciaHoraria[h] : 0.0;
    // The drawn hour's power is held for the whole block, so energy is power times duration and
    // may differ from the sum of the hourly curve.
    energiaDelPaso += potenciaPorPoste[j] * g.durpos[j];
  }
}

// ---------------------------------------------------------------------------------------------
// TGeneradorHidraulico
// ---------------------------------------------------------------------------------------------

void TGeneradorHidraulico::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TGenerador::PrepararMemoria(catalogo, globs_);
  Dual_QErogadoMin.assign(static_cast<size_t>(std::max<int32_t>(globs->NPostes, 0)), 0.0);
}

// This method and the four below it have no general answer: a plant kind that reaches one without
// its own definition gets an error with the method's name.
NReal TGeneradorHidraulico::cotaToma() const { errorAbstracto("TGeneradorHidraulico.cotaToma"); }
NReal TGeneradorHidraulico::cotaDescarga() const { errorAbstracto("TGeneradorHidraulico.cotaDescarga"); }
void TGeneradorHidraulico::cargarAportesAguasArriba(TSimplex&) {
  errorAbstracto("TGeneradorHidraulico.cargarAportesAguasArriba");
}
TGeneradorHidraulico* TGeneradorHidraulico::centralLagoDescarga() const {
  errorAbstracto("TGeneradorHidraulico.centralLagoDescarga");
}
bool TGeneradorHidraulico::erogadoPorPoste() const { errorAbstracto("TGeneradorHidraulico.erogadoPorPoste"); }

int32_t TGeneradorHidraulico::nColumnasDePotencia() const { return globs->NPostes; }

void TGeneradorHidraulico::cargarErogadoEnFila(int32_t fila, NReal coef, NReal cvAgua, TSimplex& spx) const {
  const int32_t n = nColumnasDePotencia();
  // Spill follows the power columns directly, with one column per block or a single one for the
  // step. The loop below relies on that order starting at ivar.
  const int32_t nVertido = erogadoPorPoste() ? globs->NPostes : 1;
  for (int32_t c = ivar; c < ivar + n + nVertido; ++c) {
    // Takes the water use of each column from the plant's own row, so that row must be loaded
    // first. With a = 2 and coef = 0.5, the target row gains -1, and a water value of 3 adds -3 to
    // the objective.
    const NReal a = spx.leerElemento(ires, c);
    spx.sumarElemento(fila, c, -coef * a);
    if (cvAgua > 0) spx.sumarElemento(spx.nf, c, -coef * a * cvAgua);
  }
}

void TGeneradorHidraulico::setCoeficientesRedQE(NReal caQE_, NReal cbQE_) {
  caQE = caQE_;
  cbQE = cbQE_;
  // Without a clearly negative quadratic term the curve has no peak; the huge vertex keeps
  // calcular_dhRedQE on the formula for ordinary flows.
  if (cbQE >= -EpsilonMaquina) {
    QErogadoVertice = 1e30;
    dhQEVertice = 1e30;
    return;
  }
  // Peak of (cbQE * Q + caQE) * Q. With caQE 0.01 and cbQE -0.00001 it lies at Q = 500, where the
  // reduction is 2.5. A peak at zero or below gives a reduction of 0 for positive flows.
  QErogadoVertice = -0.5 * caQE / cbQE;
  dhQEVertice = QErogadoVertice > 0 ? (cbQE * QErogadoVertice + caQE) * QErogadoVertice : 0.0;
}

NReal TGeneradorHidraulico::calcular_dhRedQE(NReal QE) const {
  // Holds the peak value for larger flows, where the parabola would fall again: with those
  // figures, a flow of 800 returns 2.5 and not 1.6. The coefficients must have been set
  // beforehand.
  if (QE > QErogadoVertice) return dhQEVertice;
  return (cbQE * QE + caQE) * QE;
}

// ---------------------------------------------------------------------------------------------
// Upstream plants and the generator list
// ---------------------------------------------------------------------------------------------

void TFichaCentralAguasArriba::Rec(Schema<TFichaCentralAguasArriba> s) {
  TCosa::Rec(s);
  s.add("central", &TFichaCentralAguasArriba::central, {0});
  s.add("coef", &TFichaCentralAguasArriba::coef, {0}, "0.0");
}

void TListaCentralesAguasArriba::Create_ReadFromText(TArchiTexto& f) {
  // Tested before the base class reads anything, so a file that is too old is refused without
  // being partly loaded.
  if (f.version < 3) throw std::runtime_error("Imposible leer el archivo, la versión es muy antigua.");
  TListaDeCosas::Create_ReadFromText(f);
}

void uGeneradores_Inicializar() {
  // Repeated or concurrent calls register the classes a single time, after the node actor unit has
  // been started.
  static std::once_flag una;
  std::call_once(una, [] {
    uActorNodal_Inicializar();
    RegistrarClase<TListaCentralesAguasArriba>("TListaCentralesAguasArriba");
    RegistrarClase<TFichaCentralAguasArriba>("TFichaCentralAguasArriba");
    RegistrarClase<TListGenerador>("TListGenerador");
  });
}

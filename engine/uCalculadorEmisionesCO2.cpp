/*
 * Sums each step's energy, emissions and block power in memory and turns every year of a chronicle
 * into one line of factors. The constructor sorts the actors into three lists whose order fixes
 * the columns, and InicioCronica writes the headings in that order. AcumularPaso adds steps and,
 * on meeting a later year, has escribirAnio write the finished one with the figures of
 * CalcularAnio. FinCronica writes the last year, and Cerrar must come after all chronicles because
 * it gives up the output file.
 */
#include "engine/uCalculadorEmisionesCO2.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "actors/uGeneradores.h"
#include "engine/usalasdejuego.h"
#include "model/uauxiliares.h"
#include "model/uglobs.h"

namespace {
constexpr const char* kFin = "\r\n";
constexpr NReal kDenominadorMinimo = 0.01;  // [MWh] below this a factor is written as 0
constexpr int32_t kMuestrasCurva = 100;
constexpr int32_t kPlantasMinimasBM = 5;
constexpr NReal kFraccionEnergiaBM = 0.2;
constexpr int32_t kAniosRecientesBM = 10;
}  // namespace

// The folder is joined as it stands, so carpetaCorrida has to bring its own separator. Seed 31
// with 100 chronicles in copy 2 ends in quoral_CO2_31x100h2.xlt.
std::string NombreArchivoCO2(const TSalaDeJuego& sala, int32_t idCopia) {
  const TGlobs& g = *sala.globs;
  return sala.carpetaCorrida + "quoral_CO2_" + std::to_string(g.semilla_inicial_sim) + "x" +
         std::to_string(g.NCronicasSim) + (idCopia != 0 ? "h" + std::to_string(idCopia) : std::string()) + ".xlt";
}

// Entries that are not of the expected class are skipped by the casts. The lists hold plain
// pointers into the room's actors, which must outlive this object.
TCalculadorEmisionesCO2::TCalculadorEmisionesCO2(TSalaDeJuego& sala, int32_t idCopia) : sala_(sala) {
  const TGlobs& g = *sala.globs;
  if (sala.gens)
    for (int32_t i = 0; i < sala.gens->Count(); ++i)
      if (auto* gen = dynamic_cast<TGenerador*>(sala.gens->Items(i))) (gen->LowCostMustRun ? lcmr_ : hcmr_).push_back(gen);
  if (sala.ComercioInternacional)
    for (int32_t i = 0; i < sala.ComercioInternacional->Count(); ++i)
      if (auto* a = dynamic_cast<TActor*>(sala.ComercioInternacional->Items(i))) impo_.push_back(a);
  energiaL_.assign(lcmr_.size(), 0.0);
  emisionL_.assign(lcmr_.size(), 0.0);
  energiaH_.assign(hcmr_.size(), 0.0);
  emisionH_.assign(hcmr_.size(), 0.0);
  energiaI_.assign(impo_.size(), 0.0);
  // One row per step of a leap year, rounded up: steps of 168 h give 8784 / 168 = 52.3, so 53
  // rows.
  const size_t pasosAnio = static_cast<size_t>(std::ceil(8784.0 / std::max(g.HorasDelPaso, 1e-9)));
  buffer_.assign(pasosAnio, TDAofNReal(static_cast<size_t>(g.NPostes), 0.0));
  serie_.reserve(8784 + 1);
  archivo_ = NombreArchivoCO2(sala, idCopia);
  // The folder has to exist before the writer opens its file in it.
  std::filesystem::create_directories(std::filesystem::path(archivo_).parent_path());
  f_ = std::make_unique<TArchivoSeguro>(archivo_);
  if (!f_->abierto()) throw std::runtime_error("No se pudo crear el archivo: " + archivo_);
  reset();
}

// Does not call Cerrar: a pending year is neither written nor confirmed if the object is destroyed
// without it.
TCalculadorEmisionesCO2::~TCalculadorEmisionesCO2() = default;

// Without a date the year is 0 at each step, so no year change is ever seen.
int32_t TCalculadorEmisionesCO2::anioDelPaso() const {
  const TGlobs& g = *sala_.globs;
  return g.FechaInicioDelPaso ? g.FechaInicioDelPaso->anio() : 0;
}

// The rows must be zeroed because AcumularPaso adds onto them. The year is read from the globals'
// current date, so that date must already be in the year about to be accumulated.
void TCalculadorEmisionesCO2::reset() {
  for (auto& b : buffer_) std::fill(b.begin(), b.end(), 0.0);
  std::fill(energiaL_.begin(), energiaL_.end(), 0.0);
  std::fill(emisionL_.begin(), emisionL_.end(), 0.0);
  std::fill(energiaH_.begin(), energiaH_.end(), 0.0);
  std::fill(emisionH_.begin(), emisionH_.end(), 0.0);
  std::fill(energiaI_.begin(), energiaI_.end(), 0.0);
  nPasos_ = 0;
  anio_ = anioDelPaso();
}

// Writes two heading lines, units and then names. Their columns must stay in step with the order
// in which escribirAnio writes its values.
void TCalculadorEmisionesCO2::InicioCronica() {
  reset();
  const TGlobs& g = *sala_.globs;
  std::ostream& o = *f_;
  o << kFin << "CRONICA:\t" << g.kcronica << "\tSemillaAleatoria:\t"
    << (g.madresUniformes ? g.madresUniformes->getSemilla() : 0) << kFin;
  o << "Año\tHoras";
  for (size_t k = 0; k < lcmr_.size(); ++k) o << "\tMWh*";
  for (size_t k = 0; k < hcmr_.size(); ++k) o << "\tMWh";
  for (size_t k = 0; k < impo_.size(); ++k) o << "\tMWh";
  for (size_t k = 0; k < lcmr_.size(); ++k) o << "\tTon-CO2*";
  for (size_t k = 0; k < hcmr_.size(); ++k) o << "\tTon-CO2";
  o << "\tMWh*\tMWh\tMWh**\tTon-CO2*\tTon-CO2";
  for (int k = 0; k < 5; ++k) o << "\tTon-CO2/MWh";
  o << "\tpu";
  for (int k = 0; k < kMuestrasCurva; ++k) o << "\tMW";
  // This tab leaves the columns of year and hours without a name; every name brings its own tab,
  // so the first one falls in the third column.
  o << kFin << '\t';
  for (TGenerador* gen : lcmr_) o << '\t' << gen->nombre;
  for (TGenerador* gen : hcmr_) o << '\t' << gen->nombre;
  for (TActor* a : impo_) o << '\t' << a->nombre;
  for (TGenerador* gen : lcmr_) o << '\t' << gen->nombre;
  for (TGenerador* gen : hcmr_) o << '\t' << gen->nombre;
  for (const char* t : {"LCMR", "HCMR", "IMPO", "LCMR", "HCMR", "EF_OM_Average", "EF_OM_Simple", "EF_OM_SimpleAdjusted",
                        "EF_BM", "EF_CM", "Lambda"})
    o << '\t' << t;
  for (int k = 1; k <= kMuestrasCurva; ++k) o << '\t' << k;
  o << kFin;
}

void TCalculadorEmisionesCO2::AcumularPaso() {
  const TGlobs& g = *sala_.globs;
  // Only a later year closes the current one. The line is written before reset, which would wipe
  // the sums and replace anio_.
  if (anioDelPaso() > anio_) {
    escribirAnio();
    reset();
  }
  // A step beyond the buffer (a year of more steps than a leap year holds) is left out.
  if (static_cast<size_t>(nPasos_) >= buffer_.size()) return;
  // A step left out above also stays out of the energy and emission sums, so the curve and the
  // totals cover the same steps.
  TDAofNReal& b = buffer_[static_cast<size_t>(nPasos_)];
  const size_t nb = std::min(b.size(), g.durpos.size());
  // Power times block hours gives MWh: 50 MW for 10 h and 20 MW for 5 h add 600 MWh, and at 0.4
  // t/MWh 240 t.
  auto generador = [&](TGenerador* gen, NReal& energia, NReal& emision) {
    NReal e = 0;
    for (size_t i = 0; i < nb && i < gen->P.size(); ++i) {
      b[i] += gen->P[i];
      e += gen->P[i] * g.durpos[i];
    }
    energia += e;
    emision += e * gen->TonCO2xMWh;
  };
  for (size_t k = 0; k < lcmr_.size(); ++k) generador(lcmr_[k], energiaL_[k], emisionL_[k]);
  for (size_t k = 0; k < hcmr_.size(); ++k) generador(hcmr_[k], energiaH_[k], emisionH_[k]);
  for (size_t k = 0; k < impo_.size(); ++k) {
    const auto* nodal = dynamic_cast<const TActorUniNodal*>(impo_[k]);
    // An actor without a single node has no power to read here; its column remains, with 0.
    if (nodal == nullptr) continue;
    NReal e = 0;
    for (size_t i = 0; i < nb && i < nodal->P.size(); ++i) {
      // Negative power is cut to 0 block by block, so an export in one block does not offset an
      // import in another.
      const NReal p = std::max(0.0, nodal->P[i]);
      b[i] += p;
      e += p * g.durpos[i];
    }
    energiaI_[k] += e;
  }
  ++nPasos_;
}

// The argument only decides which plants exist and how old they are; the sums are those
// accumulated so far. Being const does not make it reentrant, since it rewrites serie_.
TFactoresCO2 TCalculadorEmisionesCO2::CalcularAnio(int32_t anio) const {
  const TGlobs& g = *sala_.globs;
  TFactoresCO2 r;
  for (size_t k = 0; k < lcmr_.size(); ++k) {
    r.EL += energiaL_[k];
    r.CL += emisionL_[k];
  }
  for (size_t k = 0; k < hcmr_.size(); ++k) {
    r.EH += energiaH_[k];
    r.CH += emisionH_[k];
  }
  for (NReal e : energiaI_) r.EI += e;
  const NReal total = r.EL + r.EH + r.EI;
  // Imports enter the denominator with no emissions. With EL 600, EH 300, EI 100, CL 0 and CH 240
  // the average is 0.24 and the simple factor 0.8.
  r.EF_OM_Average = total > kDenominadorMinimo ? (r.CL + r.CH) / total : 0.0;
  r.EF_OM_Simple = r.EH > kDenominadorMinimo ? r.CH / r.EH : 0.0;

  // The year's hourly supply, sorted down; Lambda from the low-cost energy under the curve.
  const size_t n = static_cast<size_t>(std::ceil(nPasos_ * g.HorasDelPaso - 1e-9));
  serie_.assign(n, 0.0);
  size_t h = 0;
  for (int32_t s = 0; s < nPasos_ && h < n; ++s)
    for (size_t i = 0; i < g.durpos.size() && h < n; ++i) {
      // Rounds to whole hours with halves going down: 2.5 gives 2 and 2.6 gives 3. Hours not
      // filled keep 0 and sort to the end; any excess is cut at n.
      const int64_t veces = static_cast<int64_t>(std::trunc(g.durpos[i] + 0.49));
      for (int64_t v = 0; v < veces && h < n; ++v) serie_[h++] = buffer_[static_cast<size_t>(s)][i];
    }
  std::sort(serie_.begin(), serie_.end(), std::greater<NReal>());
  if (n > 0) {
    const NReal T = r.EL + r.EI;
    // A is the energy below a level that starts at the lowest supply and climbs the curve until it
    // covers T. For supplies 10, 8, 6, 4 and T = 25, A goes 16, 23, 28 and stops at k = 2, so
    // Lambda is (4 - 2) / 4 = 0.5.
    NReal A = static_cast<NReal>(n) * serie_[n - 1];
    size_t k = n;
    while (k > 1 && T > A) {
      A += (static_cast<NReal>(k) - 0.5) * (serie_[k - 2] - serie_[k - 1]);
      --k;
    }
    r.Lambda = (k == 1 && T > A) ? 1.0 : static_cast<NReal>(n - k) / static_cast<NReal>(n);
    r.curva.resize(kMuestrasCurva);
    for (int32_t c = 0; c < kMuestrasCurva; ++c) {
      // Spreads the samples evenly from the first hour (c = 0) to the last (c = 99). With fewer
      // than 100 hours some values repeat.
      const size_t j = 1 + static_cast<size_t>(std::llround(static_cast<NReal>(n - 1) * c / 99.0));
      r.curva[static_cast<size_t>(c)] = serie_[std::min(j, n) - 1];
    }
  } else {
    r.curva.assign(kMuestrasCurva, 0.0);
  }
  r.EF_OM_SimpleAdjusted = (r.EL + r.EI > kDenominadorMinimo ? r.Lambda * r.CL / (r.EL + r.EI) : 0.0) +
                           (r.EH > kDenominadorMinimo ? (1.0 - r.Lambda) * r.CH / r.EH : 0.0);

  // Build margin: the newest plants (of up to 10 years, then those of the clean development
  // mechanism, then the older ones) until five plants and 20% of the year's generation.
  struct Cand {
    const TGenerador* g;
    NReal energia, emision, nacimiento;
  };
  // con takes the plants flagged CleanDevelopmentMechanism, sin the others. secuencia points into
  // both, so they must not change once it is being filled.
  std::vector<Cand> sin, con;
  auto candidatos = [&](const std::vector<TGenerador*>& gs, const std::vector<NReal>& en, const std::vector<NReal>& em) {
    for (size_t k = 0; k < gs.size(); ++k) {
      // A plant without a date counts as born in year 0: it passes the check below and sorts as
      // the oldest.
      const NReal nac = gs[k]->nacimiento ? gs[k]->nacimiento->dt : 0.0;
      const int32_t anioNac = gs[k]->nacimiento && gs[k]->nacimiento->dt != 0 ? gs[k]->nacimiento->anio() : 0;
      if (anioNac > anio) continue;
      (gs[k]->CleanDevelopmentMechanism ? con : sin).push_back(Cand{gs[k], en[k], em[k], nac});
    }
  };
  candidatos(lcmr_, energiaL_, emisionL_);
  candidatos(hcmr_, energiaH_, emisionH_);
  auto masNuevo = [](const Cand& a, const Cand& b) { return a.nacimiento > b.nacimiento; };
  std::stable_sort(sin.begin(), sin.end(), masNuevo);
  std::stable_sort(con.begin(), con.end(), masNuevo);
  auto anioDe = [](const Cand& c) { return c.g->nacimiento && c.g->nacimiento->dt != 0 ? c.g->nacimiento->anio() : 0; };
  std::vector<const Cand*> secuencia;
  // For 2030 a plant of 2020 still goes ahead of the con group, while one of 2019 waits until
  // after it.
  size_t corte = 0;
  while (corte < sin.size() && anio - anioDe(sin[corte]) <= kAniosRecientesBM) secuencia.push_back(&sin[corte++]);
  for (const Cand& c : con) secuencia.push_back(&c);
  for (size_t k = corte; k < sin.size(); ++k) secuencia.push_back(&sin[k]);
  // Imports are not part of the generation on which the 20% is measured.
  const NReal x = r.EL + r.EH;
  NReal eBM = 0, cBM = 0;
  int32_t tomadas = 0;
  for (const Cand* c : secuencia) {
    eBM += c->energia;
    cBM += c->emision;
    ++tomadas;
    // Both conditions must hold: with x = 1000, five plants adding 150 are not enough, and a sixth
    // with 100 closes the group at 250. If the list runs out first, hayBM stays false.
    if (tomadas >= kPlantasMinimasBM && eBM >= kFraccionEnergiaBM * x) {
      r.hayBM = true;
      break;
    }
  }
  const int tipo = g.FactorEmisiones_MargenOperativoTipo;
  const NReal EF_OM = tipo == 1 ? r.EF_OM_Simple : tipo == 2 ? r.EF_OM_SimpleAdjusted : r.EF_OM_Average;
  if (r.hayBM) {
    r.EF_BM = eBM > kDenominadorMinimo ? cBM / eBM : 0.0;
    // With EF_OM 0.8 and EF_BM 0.4 this gives 0.7 for a wind or solar project and 0.6 otherwise.
    r.EF_CM = g.FactorEmisiones_ProyectoEolicoSolar ? 0.75 * EF_OM + 0.25 * r.EF_BM : 0.5 * EF_OM + 0.5 * r.EF_BM;
  }
  return r;
}

void TCalculadorEmisionesCO2::escribirAnio() {
  const TGlobs& g = *sala_.globs;
  const TFactoresCO2 r = CalcularAnio(anio_);
  std::ostream& o = *f_;
  const auto horas = static_cast<int64_t>(std::ceil(nPasos_ * g.HorasDelPaso - 1e-9));
  o << anio_ << '\t' << horas;
  auto v = [&](NReal x) { o << '\t' << NRealToStrPorDefecto(x); };
  for (NReal e : energiaL_) v(e);
  for (NReal e : energiaH_) v(e);
  for (NReal e : energiaI_) v(e);
  for (NReal e : emisionL_) v(e);
  for (NReal e : emisionH_) v(e);
  for (NReal x : {r.EL, r.EH, r.EI, r.CL, r.CH, r.EF_OM_Average, r.EF_OM_Simple, r.EF_OM_SimpleAdjusted}) v(x);
  if (r.hayBM) {
    v(r.EF_BM);
    v(r.EF_CM);
  } else {
    // Too few plants for the build margin: both margins stay empty and the run goes on.
    o << "\t\t";
    sala_.Contexto().Linea("Aviso: no hay generadores suficientes para determinar el grupo del margen de construcción "
                           "(BM) del año " + std::to_string(anio_) + ": EF_BM y EF_CM quedan vacíos en " + archivo_);
  }
  v(r.Lambda);
  for (NReal c : r.curva) v(c);
  o << kFin;
}

// The last year has no later step to trigger its line, so it is written here; a chronicle without
// steps writes none.
void TCalculadorEmisionesCO2::FinCronica() {
  if (nPasos_ > 0) escribirAnio();
  reset();
}

void TCalculadorEmisionesCO2::Cerrar() {
  if (!f_) return;
  if (nPasos_ > 0) escribirAnio();
  nPasos_ = 0;
  // The pending year needs f_, so it is written before this move. Emptying f_ before confirming
  // makes a repeated call return at once, even after a failure.
  auto f = std::move(f_);
  if (!f->Confirmar()) throw std::runtime_error("No se pudo escribir el archivo: " + archivo_);
}

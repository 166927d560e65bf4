/*
 * Drives the load flow of one network case held in sala_: it numbers the active buses, sizes and
 * defines the equation system, solves it, and turns the voltages left on the buses into reports
 * and zone-to-zone figures. Whoever changes loads or generators must call PrepararProblema again
 * before Resolver, which builds a problem only when there is none. Reports and zonal elements are
 * computed from the state the buses hold when asked, so they should follow the solve they are
 * meant to describe. Flows leave sala_ in per unit and are multiplied by SBASE for the texts and
 * the zonal elements.
 */
#include "loadflow/uflucar.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "loadflow/utextoflucar.h"
#include "model/uarchivoseguro.h"
#include "model/uauxiliares.h"
#include "model/ucosa.h"

namespace {
constexpr char TAB = '\t';
// TextoFlujos cuts this ending off by its length of two characters, so a change here must be
// carried there too.
constexpr const char* EOL = "\r\n";
std::string r(double x, int w, int d) { return rFlucar(x, w, d); }
std::string booleano(bool b) { return b ? "TRUE" : "FALSE"; }
}  // namespace

TFlucar::TFlucar(const std::string& archivo, TTrazaFlucar traza) : sala_(std::make_unique<TSalaFlucar>()) {
  // The trace goes in before the read so that the reading itself can already use it; the slack can
  // only be looked up once the buses exist.
  sala_->traza = std::move(traza);
  sala_->LeerArchivoRaw(archivo);
  slack_ = sala_->BuscarBarraSlack();
  sala_->conTaps = false;
}

TFlucar::TFlucar(std::unique_ptr<TSalaFlucar> sala) : sala_(std::move(sala)) {
  slack_ = sala_->BuscarBarraSlack();
  sala_->conTaps = false;
}

void TFlucar::PrepararProblema() {
  // Numbering comes first because it settles nBarrasActivas, which sizes everything below.
  sala_->NumerarBarras();
  const int32_t N = sala_->nBarrasActivas;
  if (sala_->conTaps) sala_->CargarTaps();
  // Each active bus brings two unknowns, or three when taps are solved as well: 100 buses give n =
  // 200 or n = 300. Both constructors leave conTaps false, so taps enter only if a caller turns
  // them on through Sala().
  const int32_t n = sala_->conTaps ? 3 * N : 2 * N;
  // The problem object is kept while its dimensions hold and is only redefined below; a change in
  // the number of active buses or in conTaps replaces it, which invalidates references obtained
  // from Problema().
  if (!problema_ || problema_->m() != N || problema_->n() != n) problema_ = std::make_unique<TProblemaCPX>(N, n);
  sala_->CargarMY();
  sala_->DefinirProblema(*problema_);
}

void TFlucar::AnularCargas() {
  for (TRaw_Load* c : sala_->cargas) c->PL = c->QL = 0.0;
}

void TFlucar::ArranquePlano() {
  for (TRaw_Bus* b : sala_->barrasActivas) {
    // The slack (IDE 3) keeps both its magnitude and its angle, as they are the reference. A bus
    // with IDE 2 keeps its VM, which is its set point, and only loses its angle.
    if (b->IDE == 3) continue;
    b->VA = 0.0;
    if (b->IDE != 2) b->VM = 1.0;
  }
  // A problem already built is defined again after the buses change, so that it does not go on
  // with the earlier voltages.
  if (problema_) sala_->DefinirProblema(*problema_);
}

bool TFlucar::Resolver(double tol, int32_t maxIter) {
  if (!problema_) PrepararProblema();
  const bool ok = problema_->ResolverSistema(tol, maxIter, error_, iteraciones_);
  sala_->LeerSolucion(*problema_, ok);
  return ok;
}

// Turns a zone number into its position in sala_->zonas, the index used by the zone vectors and
// matrices. An unknown number throws, so this also serves as an existence check.
int32_t TFlucar::IndiceDeZona(int32_t z) const {
  const auto& zs = sala_->zonas;
  for (size_t k = 0; k < zs.size(); ++k)
    if (zs[k]->I == z) return static_cast<int32_t>(k);
  throw std::runtime_error("No encontré la zona: " + std::to_string(z));
}

int32_t TFlucar::zonaDeCarga(const TRaw_Load& c) const {
  const auto& zs = sala_->zonas;
  for (size_t k = 0; k < zs.size(); ++k)
    if (zs[k]->I == c.ZONE) return static_cast<int32_t>(k);
  throw EErrorDeLectura("Archivo RAW " + sala_->archivo + ", línea " + std::to_string(c.lineaRaw) +
                            ", campo ZONE: No encontré la zona: " + std::to_string(c.ZONE) + " (carga " + c.ID +
                            " de la barra " + std::to_string(c.I) + ")",
                        sala_->archivo, c.lineaRaw, "ZONE");
}

std::string TFlucar::PeorDesbalance() const {
  if (!problema_ || !problema_->Ecuaciones() || sala_->nBarrasActivas == 0) return {};
  const int32_t N = sala_->nBarrasActivas;
  TVectComplex F(N);
  // The mismatches are evaluated afresh at the problem's current x, so the answer is also
  // available after a solve that did not converge.
  problema_->Ecuaciones()->Evaluar(problema_->x, F, nullptr);
  int32_t peor = 1;
  for (int32_t i = 1; i <= N; ++i) {
    const double a = std::abs(F[i]);
    if (!(a <= std::abs(F[peor]))) peor = i;  // a mismatch that is not a number is the worst
  }
  // F counts buses from 1 and barrasActivas from 0. With SBASE 100, a mismatch of 0.05 per unit is
  // reported as 5 MW.
  const TRaw_Bus& b = *sala_->barrasActivas[static_cast<size_t>(peor - 1)];
  const double sb = sala_->SBASE;
  std::string nombre;
  for (char ch : b.NAME)
    if (ch != '\'' && ch != '"') nombre += ch;
  nombre = Trim(nombre);
  return "barra " + std::to_string(b.I) + (nombre.empty() ? std::string() : " (" + nombre + ")") + ": " + r(F[peor].real() * sb, 1, 2) + " MW, " +
         r(F[peor].imag() * sb, 1, 2) + " Mvar de desbalance";
}

// Adds each zone's scalable, in-service load onto w, so w must arrive zeroed with one entry per
// zone. It has to run while the loads still hold the file's values, since AnularCargas would leave
// nothing to share out.
void TFlucar::InicializarParticipaciones(TDAofNReal& w) {
  for (TRaw_Load* c : sala_->cargas)
    if (c->SCALE == 1 && c->STATUS == 1) w[static_cast<size_t>(zonaDeCarga(*c))] += c->PL;
  for (TRaw_Load* c : sala_->cargas) {
    if (c->SCALE == 1 && c->STATUS == 1) {
      const double total = w[static_cast<size_t>(zonaDeCarga(*c))];
      // The share of the load in its zone: loads of 30 and 10 MW get 0.75 and 0.25. A zone whose
      // total is zero gives shares of zero instead of dividing by it.
      c->participacion = total != 0.0 ? c->PL / total : 0.0;
    }
    // A negative load is really an injection, so it takes no part in the zone's demand.
    if (c->PL < 0.0) c->participacion = 0.0;
  }
}

// Adds to the loads rather than setting them, so AnularCargas must come first or the demand of
// successive calls piles up.
void TFlucar::EscalarCargasPorZona(const TDAofNReal& w) {
  for (TRaw_Load* c : sala_->cargas) {
    // Demand arrives in w as a negative power. With w = -200 and a share of 0.25, PL grows by 50
    // MW and QL by 50 times razonQP. The zone is looked up before the filter, so even a load that
    // is not scaled needs a zone the case knows.
    const double x = -w[static_cast<size_t>(zonaDeCarga(*c))];
    if (c->SCALE == 1 && c->STATUS == 1) {
      c->PL += x * c->participacion;
      c->QL += x * c->participacion * c->razonQP;
    }
  }
}

TRaw_Bus* TFlucar::BuscarBarra(int32_t I) const {
  for (TRaw_Bus* b : sala_->barrasActivas)
    if (b->I == I) return b;
  return nullptr;
}

std::string TFlucar::nombreBarra(int32_t I) const {
  const TRaw_Bus* b = BuscarBarra(I);
  // A number that is not among the active buses is looked for through Unir; if that yields nothing
  // either, the number itself is printed.
  if (!b) b = sala_->Unir(nullptr, I);
  return b ? b->NAME : std::to_string(I);
}

int32_t TFlucar::zonaDeBarra(int32_t I) const {
  const TRaw_Bus* b = BuscarBarra(I);
  if (!b) b = sala_->I_To_TodasLasBarras(nullptr, I);
  // An unknown bus yields zone 0, which IndiceDeZona then rejects unless the case has a zone with
  // that number.
  return b ? b->ZONE : 0;
}

std::string TFlucar::TextoResumenCaso() const {
  std::ostringstream f;
  const TSalaFlucar& s = *sala_;
  f << "Numero Barras: " << s.barrasActivas.size() << EOL;
  for (const TRaw_Bus* b : s.barrasActivas)
    f << b->I << TAB << b->NAME << TAB << b->ZONE << TAB << b->IDE << TAB << booleano(b->fusionada) << EOL;
  f << EOL << "Numero cargas: " << s.cargas.size() << EOL;
  for (const TRaw_Load* c : s.cargas)
    f << c->I << TAB << c->ID << TAB << c->ZONE << TAB << r(c->PL, 3, 2) << TAB << r(c->QL, 3, 2) << TAB << c->STATUS
      << TAB << c->SCALE << TAB << r(c->participacion, 3, 2) << EOL;
  f << EOL << "Numero Generadores: " << s.generadores.size() << EOL;
  for (const TRaw_Generator* g : s.generadores)
    f << g->I << TAB << g->ID << TAB << g->nombreGen << TAB << r(g->PG, 3, 2) << TAB << r(g->QG, 3, 2) << TAB << g->STAT
      << EOL;
  return f.str();
}

std::string TFlucar::TextoFlujos() const {
  std::ostringstream f;
  const TSalaFlucar& s = *sala_;
  const double sb = s.SBASE;
  f << "Numero Barras: " << s.barrasActivas.size() << EOL;
  for (const TRaw_Bus* b : s.barrasActivas)
    f << b->I << TAB << b->NAME << TAB << b->ZONE << TAB << b->IDE << TAB << r(b->VM, 5, 5) << TAB << r(b->VA, 5, 5)
      << EOL;
  // The load and generator lines of the summary.
  const std::string resumen = TextoResumenCaso();
  const size_t p = resumen.find("Numero cargas: ");
  const size_t q = resumen.find("Numero Generadores: ");
  // The summary separates its sections with an empty line, and here that line carries a space
  // instead: the -2 drops the empty line's ending before " " is written. The section titles
  // searched above must match those of TextoResumenCaso.
  f << " " << EOL << resumen.substr(p, q - p - 2) << " " << EOL << resumen.substr(q);
  f << " " << EOL << "FLUJO POR LAS LINEAS - FLUJO DE CARGAS " << EOL;
  for (const TRaw_Branch* e : s.ramas) {
    const TFlujoElemento fl = s.Flujo(e->Modelo(), e);
    f << nombreBarra(e->I) << TAB << nombreBarra(e->J) << TAB << TAB << e->CKT << TAB << r(fl.Sij.real() * sb, 3, 2)
      << TAB << r(fl.Sji.real() * sb, 3, 2) << TAB << r(e->RATEA, 3, 0) << EOL;
  }
  f << " " << EOL << "FLUJO POR LOS TRANSFORMADORES - FLUJO DE CARGAS " << EOL;
  for (const TRaw_TransformerAdjust* t : s.trafos) {
    if (!t->ConImpedancia()) continue;
    const TFlujoElemento fl = s.Flujo(t->ModeloFlujo(), t);
    f << nombreBarra(t->I) << TAB << nombreBarra(t->J) << TAB << r(fl.Sij.real() * sb, 3, 2) << TAB
      << r(fl.Sji.real() * sb, 3, 2) << TAB << r(t->RATA1, 3, 0) << EOL;
  }
  return f.str();
}

std::string TFlucar::TextoLogTensiones(int32_t paso, int32_t cronica, int32_t poste, int32_t iter) const {
  std::ostringstream f;
  const TSalaFlucar& s = *sala_;
  const double sb = s.SBASE;
  f << "Caso Paso: " << paso << " Cronica: " << cronica << " Poste: " << poste << " Iter " << iter << EOL;
  f << TAB << "LOG DE TENSIONES FUERA DE RANGO EN BARRAS" << EOL;
  for (const TRaw_Bus* b : s.barrasActivas) {
    const char* etiqueta = nullptr;
    // Voltage is checked only at these two nominal levels: 0.95 to 1.05 per unit at 500 kV and
    // 0.93 to 1.07 at 150 kV. A bus at any other BASKV is never listed.
    if (b->BASKV == 500.0) {
      if (b->VM < 0.95) etiqueta = "INFERIOR A MIN  ";
      if (b->VM > 1.05) etiqueta = "SUPERIOR A MIN  ";
    } else if (b->BASKV == 150.0) {
      if (b->VM < 0.93) etiqueta = "INFERIOR A MIN  ";
      if (b->VM > 1.07) etiqueta = "SUPERIOR A MAX  ";
    }
    if (etiqueta)
      f << TAB << TAB << etiqueta << TAB << b->I << TAB << b->NAME << TAB << r(b->VM * b->BASKV, 5, 5) << TAB
        << r(b->VA, 5, 5) << EOL;
  }
  f << TAB << "SOBRECARGA POR LAS LINEAS" << EOL;
  for (const TRaw_Branch* e : s.ramas) {
    // A rating of zero means unrated, so there is nothing to exceed.
    if (e->RATEA == 0.0) continue;
    const TFlujoElemento fl = s.Flujo(e->Modelo(), e);
    // Either end may exceed the rating, and the test uses apparent power while the text shows only
    // MW. With 90 MW and 60 Mvar the flow is about 108 MVA, so a line rated 100 is listed although
    // it prints 90.
    if (std::abs(fl.Sij) * sb > e->RATEA || std::abs(fl.Sji) * sb > e->RATEA)
      f << TAB << TAB << "SOBRECARGA EN LINEA  " << TAB << nombreBarra(e->I) << TAB << nombreBarra(e->J) << TAB << TAB
        << e->CKT << TAB << r(fl.Sij.real() * sb, 3, 2) << TAB << r(fl.Sji.real() * sb, 3, 2) << TAB
        << r(e->RATEA, 3, 0) << EOL;
  }
  f << TAB << "SOBRECARGA POR LOS TRANSFORMADORES" << EOL;
  for (const TRaw_TransformerAdjust* t : s.trafos) {
    if (t->RATA1 == 0.0 || !t->ConImpedancia()) continue;
    const TFlujoElemento fl = s.Flujo(t->ModeloFlujo(), t);
    if (std::abs(fl.Sij) * sb > t->RATA1 || std::abs(fl.Sji) * sb > t->RATA1)
      f << TAB << TAB << "SOBRECARGA EN TRAFO  " << TAB << nombreBarra(t->I) << TAB << nombreBarra(t->J) << TAB
        << r(fl.Sij.real() * sb, 3, 2) << TAB << r(fl.Sji.real() * sb, 3, 2) << TAB << r(t->RATA1, 3, 0) << EOL;
  }
  f << " " << EOL;
  return f.str();
}

std::string TFlucar::TextoLineasEntreZonas(int32_t a, int32_t b) const {
  std::ostringstream f;
  const TSalaFlucar& s = *sala_;
  const double sb = s.SBASE;
  // Matches in both directions, since a and b are zone positions without an order; with a equal to
  // b it selects the elements inside that zone.
  auto une = [&](int32_t I, int32_t J) {
    const int32_t zi = IndiceDeZona(zonaDeBarra(I)), zj = IndiceDeZona(zonaDeBarra(J));
    return (zi == a && zj == b) || (zi == b && zj == a);
  };
  for (const TRaw_Branch* e : s.ramas) {
    if (!une(e->I, e->J)) continue;
    const TFlujoElemento fl = s.Flujo(e->Modelo(), e);
    f << TAB << TAB << "LINEA  " << TAB << nombreBarra(e->I) << TAB << nombreBarra(e->J) << TAB << e->CKT << TAB
      << r(fl.Sij.real() * sb, 3, 2) << TAB << r(fl.Sji.real() * sb, 3, 2) << TAB << r(e->RATEA, 3, 0) << EOL;
  }
  for (const TRaw_TransformerAdjust* t : s.trafos) {
    if (!t->ConImpedancia() || !une(t->I, t->J)) continue;
    const TFlujoElemento fl = s.Flujo(t->ModeloFlujo(), t);
    f << TAB << TAB << "TRAFO  " << TAB << nombreBarra(t->I) << TAB << nombreBarra(t->J) << TAB
      << r(fl.Sij.real() * sb, 3, 2) << TAB << r(fl.Sji.real() * sb, 3, 2) << TAB << r(t->RATA1, 3, 0) << EOL;
  }
  f << " " << EOL;
  return f.str();
}

void TFlucar::EscribirResumenCaso(const std::string& archivo) const {
  // The text is composed in full before the file is written, so a failure while composing leaves
  // the file untouched.
  const std::string t = TextoResumenCaso();
  EscribirArchivoSeguro(archivo, [&](std::ostream& f) { f << t; }, "No pude escribir el archivo: " + archivo);
}

void TFlucar::EscribirFlujos(const std::string& archivo) const {
  const std::string t = TextoFlujos();
  EscribirArchivoSeguro(archivo, [&](std::ostream& f) { f << t; }, "No pude escribir el archivo: " + archivo);
}

double TFlucar::CapacidadEntreZonas(int32_t za, int32_t zb) const {
  double c = 0.0;
  // Takes zone numbers and accepts either orientation. Ratings of 100 and 150 add up to 250, one
  // unrated element makes the sum infinite, and zones with nothing between them get 0.
  auto sumar = [&](int32_t I, int32_t J, double rating) {
    const int32_t a = zonaDeBarra(I), b = zonaDeBarra(J);
    if ((a == za && b == zb) || (a == zb && b == za))
      c += rating > 0.0 ? rating : std::numeric_limits<double>::infinity();
  };
  for (const TRaw_Branch* e : sala_->ramas) sumar(e->I, e->J, e->RATEA);
  for (const TRaw_TransformerAdjust* t : sala_->trafos)
    if (t->ConImpedancia()) sumar(t->I, t->J, t->RATA1);
  return c;
}

std::vector<TElementoZonal> TFlucar::ElementosZonales() const {
  std::vector<TElementoZonal> r;
  ElementosZonales(r);
  return r;
}

void TFlucar::ElementosZonales(std::vector<TElementoZonal>& r) const {
  r.clear();
  const TSalaFlucar& s = *sala_;
  const double sb = s.SBASE;
  r.reserve(s.ramas.size() + s.trafos.size());
  for (const TRaw_Branch* e : s.ramas) {
    // Elements out of service are left out, so the list can be shorter than the memory reserved
    // for it.
    if (!e->activo()) continue;
    const TFlujoElemento fl = s.Flujo(e->Modelo(), e);
    r.push_back({IndiceDeZona(zonaDeBarra(e->I)), IndiceDeZona(zonaDeBarra(e->J)), fl.Sij.real() * sb,
                 fl.Sji.real() * sb, e->RATEA});
  }
  for (const TRaw_TransformerAdjust* t : s.trafos) {
    if (!t->ConImpedancia() || !t->activo()) continue;
    const TFlujoElemento fl = s.Flujo(t->ModeloFlujo(), t);
    r.push_back({IndiceDeZona(zonaDeBarra(t->I)), IndiceDeZona(zonaDeBarra(t->J)), fl.Sij.real() * sb,
                 fl.Sji.real() * sb, t->RATA1});
  }
}

void TFlucar::FlujosEntreZonas(TMatOfNReal& enviado, TMatOfNReal& recibido) const {
  // The member function hides the free one of the same name, so the call below needs the leading
  // :: to reach it.
  const auto e = ElementosZonales();
  ::FlujosEntreZonas(e, enviado, recibido);
}

void TFlucar::AnalizarSobrecargas(TMatOfNReal& capacidad, TMatOfNReal& sobrecarga) const {
  const auto e = ElementosZonales();
  ::AnalizarSobrecargas(e, capacidad, sobrecarga);
}

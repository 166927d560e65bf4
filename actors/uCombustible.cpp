/*
 * Turns a fuel's density and heating values into energy per volume and converts fuel prices to USD
 * per MWh. The sheet in force feeds everything: when it changes, its values are checked and the
 * derived fields recomputed, while price conversions read the sheet directly. RegistrarFichas must
 * run before a price is converted, since it puts the first sheet in force.
 */
#include "actors/uCombustible.h"

#include <mutex>
#include <ostream>
#include <stdexcept>

#include "model/uactualizadorlpd.h"
#include "model/uauxiliares.h"

namespace {

// One MWh is 3.6e9 J.
constexpr NReal kMWh_por_J = 2.7777777777777777e-10;
constexpr NReal kMWh_por_MBTU = 3.4121416331279417;  // USD/MBTU to USD/MWh

}  // namespace

TFichaCombustible::TFichaCombustible(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                     std::unique_ptr<TPeriodicidad> periodicidad_, NReal ro_, NReal PCI_, NReal PCS_)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)), ro(ro_), PCI(PCI_), PCS(PCS_) {}

void TFichaCombustible::Rec(Schema<TFichaCombustible> s) {
  TFichaLPD::Rec(s);
  // The current key first: the default it gets in older files comes before the older key's value.
  s.add("ro", &TFichaCombustible::ro, {114}, "0.0");
  // Older files name the density differently; both keys fill the same member, so the rest of the
  // code sees just ro.
  s.add("densidad", &TFichaCombustible::ro, {0, 114}, "0.0");
  s.add("PCI", &TFichaCombustible::PCI, {0}, "0.0");
  s.add("PCS", &TFichaCombustible::PCS, {0}, "0.0");
}

std::string TFichaCombustible::InfoAd() const {
  return "ro[kg/m3]= " + NRealToStrGeneral(ro, 10) + ", PCI[J/kg]= " + NRealToStrGeneral(PCI, 10) +
         ", PCS[J/kg]= " + NRealToStrGeneral(PCS, 10);
}

void TFichaCombustible::EscribirFilaParametros(std::ostream& f) const {
  f << NRealToStrFixed(ro, 8, 1) << '\t' << NRealToStrFixed(PCI, 8, 1) << '\t' << NRealToStrFixed(PCS, 8, 2) << '\t';
}

// A null lpd is accepted at this point; RegistrarFichas refuses it later.
TCombustible::TCombustible(int32_t capa_, std::string nombre_, std::unique_ptr<TFichasLPD> lpd_)
    : TCosaParticipeDeMercado(capa_, std::move(nombre_)) {
  lpd = std::move(lpd_);
  if (lpd) lpd->propietario = this;
}

void TCombustible::Rec(Schema<TCombustible> s) {
  TCosaParticipeDeMercado::Rec(s);
  s.add("lpd", &TCombustible::lpd, {0});
}

void TCombustible::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TCosaParticipeDeMercado::DespuesDeLeer(version, idHilo);
  if (lpd) {
    lpd->propietario = this;
    if (lpd->claseDeFicha == nullptr) lpd->claseDeFicha = &typeid(TFichaCombustible);
  }
}

// Expansion comes before registration and before GetFicha(0), so pa points into the final list.
// The empty case is refused first because GetFicha(0) needs a sheet.
void TCombustible::RegistrarFichas(TCatalogoReferencias* catalogo) {
  TCosaParticipeDeMercado::RegistrarFichas(catalogo);
  if (!lpd || lpd->Count() == 0)
    throw std::runtime_error("TCombustible.RegistrarFichas: el combustible " + nombre + " no tiene fichas");
  lpd->expandirFichas(catalogo, globs);
  lpd->RegistrarEnActualizador<TFichaCombustible>(this, *globs->actualizadorFichas, &pa);
  lpd->metodoCambioFicha = [this] { cambioFichaPD(); };
  // The cast is unchecked: the list must hold TFichaCombustible sheets.
  pa = static_cast<TFichaCombustible*>(lpd->GetFicha(0));
  cambioFichaPD();
}

// The test v > 0.0 also refuses NaN. PCI and PCS are divisors in ConvertirPrecioCombustible, so
// they are checked here once per sheet change.
void TCombustible::cambioFichaPD() {
  if (pa == nullptr) return;
  auto positivo = [this](const char* clave, NReal v) {
    if (v > 0.0) return;
    const std::string fecha = pa->fecha ? pa->fecha->AsStr() : std::string("?");
    throw std::runtime_error("TCombustible: combustible \"" + nombre + "\", ficha del " + fecha + ": " + clave +
                             " debe ser positivo (vale " + NRealToStrGeneral(v, 10) + ")");
  };
  positivo("ro", pa->ro);
  positivo("PCI", pa->PCI);
  positivo("PCS", pa->PCS);
  // With ro = 0.75 and PCI = 48e6 this gives 36e6 J/m3, then 0.01 MWh/m3, then 36 MW for a flow of
  // 1 m3/s; 3600 is the seconds in an hour.
  PCI_J_m3 = pa->ro * pa->PCI;
  PCI_MWh_m3 = PCI_J_m3 * kMWh_por_J;
  PCI_MW_Q = PCI_MWh_m3 * 3600.0;
}

const TFichaCombustible& TCombustible::Ficha() const {
  if (pa == nullptr) throw std::logic_error("TCombustible: el combustible " + nombre + " no tiene ficha vigente");
  return *pa;
}

// Exact, case-sensitive match. A unit added here needs its branch in ConvertirPrecioCombustible,
// and the reverse.
bool UnidadDePrecioCombustibleValida(const std::string& u) {
  return u == "USD/MBTU" || u == "USD/m3" || u == "USD/Ton" || u == "USD/kg" || u == "USD/MWh";
}

// Needs a sheet in force for any unit, even USD/MWh. Volume and mass prices are divided by the MWh
// that one unit of fuel holds at PCS.
NReal TCombustible::ConvertirPrecioCombustible(NReal precio, const std::string& unidades, bool aPCS,
                                               const std::string& quien) const {
  const TFichaCombustible& f = Ficha();
  NReal r;
  if (unidades == "USD/MBTU")
    r = precio * kMWh_por_MBTU;
  else if (unidades == "USD/m3")
    r = precio / (f.ro * f.PCS * kMWh_por_J);
  else if (unidades == "USD/Ton")
    r = precio / (1000.0 * f.PCS * kMWh_por_J);
  else if (unidades == "USD/kg")
    r = precio / (f.PCS * kMWh_por_J);
  else if (unidades == "USD/MWh")
    r = precio;
  else
    throw std::runtime_error("Unidades de precio de combustible desconocidas: \"" + unidades + "\"" +
                             (quien.empty() ? std::string() : ", en " + quien) +
                             ". Use USD/MBTU, USD/m3, USD/Ton, USD/kg o USD/MWh");
  // The same fuel counts fewer MWh at PCI than at PCS, so each one costs more. With PCS/PCI = 1.1,
  // 10 USD/MBTU becomes 34.12 and then 37.53 USD/MWh.
  if (aPCS) r *= f.PCS / f.PCI;
  return r;
}

void uCombustible_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    ucosa_Inicializar();
    uCosaConNombre_Inicializar();
    RegistrarClase<TFichaCombustible>("TFichaCombustible");
    RegistrarClase<TCombustible>("TCombustible");
  });
}

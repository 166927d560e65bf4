/*
 * Evaluates real functions: curves sampled at even steps, wrappers around another function, and
 * the output of a photovoltaic farm. A curve depends on dx and evaluable_, which calcularDx
 * derives from the interval and the samples and which must be refreshed when these change. The
 * wrappers scale the argument, and some of them also scale the result and store it in a buffer at
 * an index asked for on each call. The farm turns a clearness index and the time of the step into
 * plane irradiance and then into power, leaving its intermediate values in members.
 */
#include "model/uFuncionesReales.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "model/ufichasolarpv.h"
#include "model/uglobs.h"

namespace {

// Gives the shortest text that reads back as the same value. to_chars writes no closing zero, so
// the length comes from r.ptr.
std::string realATexto(NReal x) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

constexpr NReal GradosARadianes = DosPi / 360.0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFVectR
// ---------------------------------------------------------------------------------------------

TFVectR::TFVectR(int32_t capa_, const TDAofNReal& muestras, NReal xmin_, NReal xmax_)
    : TFRenR(capa_), xmin(xmin_), xmax(xmax_), vector(std::make_unique<TVectR>(TVectR::Create_FromDAofR(muestras, 1))) {
  // Unlike the reading path, construction fails at once on samples or limits that cannot form a
  // curve.
  const std::string motivo = calcularDx();
  if (!motivo.empty()) throw std::runtime_error("TFVectR: " + motivo);
}

// Only the interval and the samples are declared; dx and evaluable_ are derived again after a
// read.
void TFVectR::Rec(Schema<TFVectR> s) {
  TCosa::Rec(s);
  s.add("xmin", &TFVectR::xmin, {0}, "0.0");
  s.add("xmax", &TFVectR::xmax, {0}, "0.0");
  s.add("vector", &TFVectR::vector, {0});
}

void TFVectR::Create_ReadFromText(TArchiTexto& f) {
  // Taken before the base reads the block, since nLinea moves on as reading proceeds; a later
  // error can then say where the curve came from.
  origen = f.claveDelBloque() + " (archivo: " + f.archivo + ", línea: " + std::to_string(f.nLinea) + ")";
  TFRenR::Create_ReadFromText(f);
}

void TFVectR::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFRenR::DespuesDeLeer(version, idHilo);
  // The reason is dropped on purpose of loading: a bad curve can be read, and raises only when it
  // is evaluated.
  calcularDx();
}

// A curve needs two samples and a non-empty interval; otherwise dx is 0, infinite or undefined.
std::string TFVectR::motivoNoEvaluable() const {
  // A missing vector counts as zero samples. xmax below xmin is accepted and simply gives a
  // negative dx.
  const int32_t n = vector ? vector->n : 0;
  if (n < 2) return "la clave \"vector\" debe tener al menos dos muestras y tiene " + std::to_string(n) + ".";
  if (xmax == xmin)
    return "las claves \"xmin\" y \"xmax\" tienen el mismo valor (" + realATexto(xmin) +
           "); la curva necesita xmax distinto de xmin.";
  return {};
}

std::string TFVectR::calcularDx() {
  std::string motivo = motivoNoEvaluable();
  evaluable_ = motivo.empty();
  // n samples bound n - 1 intervals: 5 samples from 0 to 20 give dx = 5.
  dx = evaluable_ ? (xmax - xmin) / static_cast<NReal>(vector->n - 1) : 0.0;
  return motivo;
}

void TFVectR::rechazar() const {
  const std::string motivo = motivoNoEvaluable();
  throw std::runtime_error("TFVectR" + (origen.empty() ? std::string() : " " + origen) + ": " + motivo);
}

std::unique_ptr<TCosa> TFVectR::Clonar(TCatalogo*, int32_t) const {
  auto c = std::make_unique<TFVectR>();
  c->capa = capa;
  c->xmin = xmin;
  c->xmax = xmax;
  c->origen = origen;
  // The samples are copied, not shared, so the clone can change apart from the original. A curve
  // that cannot be evaluated is cloned without an error.
  if (vector) c->vector = std::make_unique<TVectR>(*vector);
  c->calcularDx();
  return c;
}

NReal TFVectR::Evaluar(NReal x) {
  if (!evaluable_) rechazar();
  const int32_t n = vector->n;
  const NReal* v = vector->pv.data();  // v[1..n]
  // s is the position counted in samples, starting at 1. With samples 2, 4, 8 from 0 to 10, dx is
  // 5 and x = 7.5 gives s = 2.5, hence 4 + 0.5 * (8 - 4) = 6. Outside the interval the end samples
  // hold: x = -3 gives 2 and x = 12 gives 8.
  const NReal s = (x - xmin) / dx + 1.0;
  // Comparing s itself (not its integer part) keeps far-out x from overflowing the conversion;
  // the outcome is that of truncating s, since n is an integer.
  if (s < 1.0) return v[1];
  if (s >= static_cast<NReal>(n)) return v[n];
  if (!(s >= 1.0)) return s;  // NaN
  // The returns above leave i in 1..n-1, so v[i + 1] exists.
  const int32_t i = static_cast<int32_t>(s);
  return v[i] + (s - i) * (v[i + 1] - v[i]);
}

// ---------------------------------------------------------------------------------------------
// Wrappers
// ---------------------------------------------------------------------------------------------

NReal TFf_xmult::Evaluar(NReal x) { return f->Evaluar(x * multiplicador); }

// The stored value is the one returned; the index must be set for this result before the call.
NReal TFf_xmult_Buffer::Evaluar(NReal x) {
  const NReal y = f->Evaluar(x * multiplicador);
  (*pBuffer)[pIndice()] = y;
  return y;
}

NReal TFf_xmult_conSelectorYBuffer::Evaluar(NReal x) {
  // The selector counts from 1, so it must lie in 1..size; 0 would wrap round to a huge index. The
  // multiplier acts on the argument, factor on the result.
  const NReal m = multiplicadores[static_cast<size_t>(pSelector()) - 1];
  const NReal y = f->Evaluar(x * m) * factor;
  (*pBuffer)[pIndice()] = y;
  return y;
}

int32_t TFf_xmult_ConSelectorYBuffer_vxy::Sector(NReal vx, NReal vy, int32_t n) {
  int32_t k;
  if (std::abs(vy) < 0.0001) {
    // With vy near zero the quotient below would blow up, so the sector is fixed. 4 and 12 are a
    // quarter and three quarters of 16 sectors. Both components at zero give 12.
    k = vx > 0 ? 4 : 12;
  } else {
    const NReal a = std::atan(vx / vy) / DosPi;
    // Truncated toward zero, not rounded down: every s in (-1, 1) is sector 0, so the north
    // sector is twice as wide and the western ones are shifted by one.
    const NReal s = vy > 0 ? n * a + 0.49 : n * (0.5 + a) + 0.49;
    k = static_cast<int32_t>(std::trunc(s));
    while (k < 0) k += n;
  }
  return k;
}

NReal TFf_xmult_ConSelectorYBuffer_vxy::Evaluar(NReal vx, NReal vy) {
  const NReal velocidad = std::sqrt(vx * vx + vy * vy);
  // The number of multipliers sets the number of sectors, and curvas needs a curve for each.
  // Sectors count from 0, so k is used without the shift of the selector above.
  const int32_t n = static_cast<int32_t>(multiplicadores.size());
  const size_t k = static_cast<size_t>(Sector(vx, vy, n));
  const NReal y = (*curvas)[k]->Evaluar(velocidad * multiplicadores[k]) * factor;
  (*pBuffer)[pIndice()] = y;
  return y;
}

// ---------------------------------------------------------------------------------------------
// Photovoltaic farm
// ---------------------------------------------------------------------------------------------

NReal TFRenR_GranjaSolar::FraccionDifusa(NReal kt) {
  // The three pieces nearly meet: at 0.22 the line gives 0.9802 and the polynomial about 0.980,
  // and at 0.8 the polynomial gives about 0.165.
  if (kt <= 0.22) return 1.0 - 0.09 * kt;
  if (kt <= 0.8) {
    const NReal kt2 = kt * kt;
    return 0.9511 - 0.1604 * kt + 4.388 * kt2 - 16.638 * kt2 * kt + 12.336 * kt2 * kt2;
  }
  return 0.165;
}

NReal TFRenR_GranjaSolar::Evaluar(NReal kt) {
  // The sheet is reached through two pointers at each call, so a change of the active sheet takes
  // effect at the next evaluation.
  return Calcular(kt, globs->horaDelDiaDelPaso, globs->diaDelAnio, globs->husoHorario_UTC, **pFicha);
}

NReal TFRenR_GranjaSolar::Calcular(NReal kt, int32_t h, int32_t d, NReal husoHorario_UTC, TFichaSolarPV& ficha) {
  indiceClaridad = kt;
  // The solar constant in kW/m2, which sets the unit of the irradiances below.
  Gsc = 1.367;

  // The middle of the hour represents it: h = 9 gives 9.5.
  horaSolar = h + 0.5;
  meridianoEstandar = 15.0 * husoHorario_UTC;
  latitudRad = ficha.latitud * GradosARadianes;
  const NReal phi = latitudRad;

  B = (d - 1) * DosPi / 365.2425;
  declinacion = 0.006918 - 0.399912 * std::cos(B) + 0.070257 * std::sin(B) - 0.006758 * std::cos(2 * B) +
                0.000907 * std::sin(2 * B) - 0.002697 * std::cos(3 * B) + 0.00148 * std::sin(3 * B);
  const NReal delta = declinacion;
  factorExcentricidad = 1.0 + 0.033 * std::cos(d * DosPi / 365.2425);
  ecuacionDelTiempo = (0.0000075 + 0.001868 * std::cos(B) - 0.032077 * std::sin(B) - 0.014615 * std::cos(2 * B) -
                       0.04089 * std::sin(2 * B)) *
                      229.18;
  // Hours from noon, corrected for longitude (15 degrees an hour) and for the equation of time in
  // minutes, then turned into radians at pi / 12 an hour. On the standard meridian with no
  // equation of time, h = 12 gives 0.5 h, or 0.1309.
  anguloHorario = ((ficha.longitud - meridianoEstandar) / 15.0 + (horaSolar - 12.0) + ecuacionDelTiempo / 60.0) *
                  0.2617993877991494;
  const NReal omega = anguloHorario;

  const NReal sinDelta = std::sin(delta), cosDelta = std::cos(delta);
  const NReal sinPhi = std::sin(phi), cosPhi = std::cos(phi);
  const NReal cosOmega = std::cos(omega), sinOmega = std::sin(omega);

  // cos of the zenith angle; the extraterrestrial horizontal irradiance is built from the same value
  cosZ = cosDelta * cosPhi * cosOmega + sinDelta * sinPhi;
  irradianciaExtraterrestre = cosZ * Gsc * factorExcentricidad;
  // At night cosZ is negative; the cut makes the horizontal components zero.
  if (irradianciaExtraterrestre < 0) irradianciaExtraterrestre = 0;
  irradianciaHorizontal = irradianciaExtraterrestre * kt;

  fraccionDifusa = FraccionDifusa(kt);
  difusaHorizontal = fraccionDifusa * irradianciaHorizontal;
  directaHorizontal = irradianciaHorizontal - difusaHorizontal;

  inclinacionRad = ficha.inclinacion * GradosARadianes;
  azimutRad = ficha.azimut * GradosARadianes;
  const NReal beta = inclinacionRad, gamma = azimutRad;
  const NReal cosBeta = std::cos(beta);

  // For a horizontal plane the sine term vanishes and this equals cosZ, so Rb is 1.
  cosTheta = std::sin(beta) * (std::cos(gamma) * (cosPhi * sinDelta - sinPhi * cosDelta * cosOmega) +
                               std::sin(gamma) * cosDelta * sinOmega) +
             cosBeta * (cosPhi * cosDelta * cosOmega + sinPhi * sinDelta);
  // With the sun at or below the horizon there is no beam: the ratio would be 0 x infinity there.
  Rb = cosZ > EpsilonMaquina ? cosTheta / cosZ : 0.0;

  directaInclinada = directaHorizontal * Rb;
  // Equals the direct horizontal part over the extraterrestrial one. It is the share of diffuse
  // light treated as coming from the sun's direction and so scaled by Rb; the rest is spread
  // evenly over the sky.
  indiceAnisotropia = (1.0 - fraccionDifusa) * kt;
  difusaInclinada = (1.0 + cosBeta) / 2.0 * (1.0 - indiceAnisotropia) * difusaHorizontal +
                    Rb * indiceAnisotropia * difusaHorizontal;
  // The ground fills (1 - cosBeta) / 2 of the plane's view: nothing when horizontal, half when
  // vertical.
  reflejadaInclinada = (1.0 - cosBeta) / 2.0 * irradianciaHorizontal * ficha.reflexion_suelo;
  irradianciaInclinada = directaInclinada + difusaInclinada + reflejadaInclinada;
  if (irradianciaInclinada < 0) irradianciaInclinada = 0;

  potenciaModulos = irradianciaInclinada * ficha.PMax_1000_W_m2_Neta;
  // The inverter caps the output: 12 from the modules with a limit of 10 gives 10. The result is
  // also left in the sheet, so the call changes it.
  const NReal res = potenciaModulos < ficha.PMax_Inversor ? potenciaModulos : ficha.PMax_Inversor;
  ficha.PUltimaCalculada = res;
  return res;
}

// ---------------------------------------------------------------------------------------------

void uFuncionesReales_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    // The persistence core starts before the classes are registered.
    ucosa_Inicializar();
    RegistrarClase<TFVectR>("TFVectR");
    RegistrarClase<TFf_xmult>("TFf_xmult");
  });
}

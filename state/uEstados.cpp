/*
 * Keeps a table of future costs over a grid of state points and time points, and answers what a
 * state costs and how that changes when one variable moves. Variables are registered first,
 * ClearElEspacioTiempo then builds the grid and Enganchar fills its final frame, or a whole table
 * is loaded from its binary file. The EnEstrella queries read the grid indices idxC and idxD; the
 * others read the values xr and xd. Both are shared state that some queries move and put back, so
 * one object serves one thread. One derived class blends two time points and another evaluates
 * planes.
 */
#include "state/uEstados.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include "model/uauxiliares.h"
#include "model/uarchivoseguro.h"
#include "model/ubuscaarchivos.h"
#include "model/uglobs.h"
#include "model/uparseadorsupersimple.h"
#include "model/usellos.h"

namespace {

// The 24 characters hold the longest 64-bit value, 20 with its sign, so the conversion cannot run
// out of room and its error code needs no test.
std::string aTexto(int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

std::string textoFecha(NReal dt) { return DateTimeToStrSistema(dt, FormatosVigentes().fechas); }

// Failures whose message already names the file and must reach the caller as they are.
class ECFArchivo : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws instead of returning a flag, so a caller can index right after the call. The valid range
// is 0 to n - 1; with n = 0 every index is refused.
void verificarIndice(NInt i, NInt n, const char* op) {
  if (i < 0 || i >= n) throw std::out_of_range(std::string(op) + ": índice de variable fuera de rango");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Coupling values
// ---------------------------------------------------------------------------------------------

void TEngancheCFReal::Rec(Schema<TEngancheCFReal> s) {
  TCosa::Rec(s);
  s.add("nombreVar", &TEngancheCFReal::nombreVar, {0});
  // The units are a field of their own from version 94 on. For an older text DespuesDeLeer takes
  // them out of the name, and the 94 here must stay equal to the one in separarUnidades.
  s.add("unidades", &TEngancheCFReal::unidades, {94});
  s.add("valor", &TEngancheCFReal::valor, {0}, "0.0");
}

void TEngancheCFEntero::Rec(Schema<TEngancheCFEntero> s) {
  TCosa::Rec(s);
  s.add("nombreVar", &TEngancheCFEntero::nombreVar, {0});
  s.add("unidades", &TEngancheCFEntero::unidades, {94});
  s.add("valor", &TEngancheCFEntero::valor, {0}, "0");
}

namespace {

// Splits an older name that carries its units in brackets: "cota [m]" becomes the name "cota" and
// the units "m", both trimmed, and text after the closing bracket is dropped. Without a bracket
// pair in the right order the name stays whole and the units are emptied. From version 94 on
// nothing is touched, so a bracket in a newer name is part of the name.
void separarUnidades(int32_t version, std::string& nombre, std::string& unidades) {
  if (version >= 94) return;
  size_t p = nombre.find('[');
  size_t q = nombre.find(']');
  if (p != std::string::npos && q != std::string::npos && p < q) {
    unidades = Trim(std::string_view(nombre).substr(p + 1, q - p - 1));
    nombre = Trim(std::string_view(nombre).substr(0, p));
  } else {
    unidades.clear();
  }
}

}  // namespace

void TEngancheCFReal::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TCosa::DespuesDeLeer(version, idHilo);
  separarUnidades(version, nombreVar, unidades);
}

void TEngancheCFEntero::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TCosa::DespuesDeLeer(version, idHilo);
  separarUnidades(version, nombreVar, unidades);
}

// Registers the two coupling classes by name. The once flag makes repeated or concurrent calls
// harmless: later callers wait for the first registration to finish and then do nothing.
void uEstados_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    RegistrarClase<TEngancheCFReal>("TEngancheCFReal");
    RegistrarClase<TEngancheCFEntero>("TEngancheCFEntero");
  });
}

// ---------------------------------------------------------------------------------------------
// Building the space
// ---------------------------------------------------------------------------------------------

TAdminEstados::TAdminEstados(NInt nvc, NInt nvd, NInt nPasos)
    : nVarsContinuas(nvc), nVarsDiscretas(nvd), nPuntosT(nPasos + 2) {
  // nPuntosT is the number of steps plus 2, so 52 steps give rows 0 to 53: time points 1 to 53,
  // the last one being the final frame that the coupling methods fill. The counts are tested
  // before the vectors are sized with them. The definitions start out null, and
  // ClearElEspacioTiempo refuses to build the grid while one still is.
  if (nvc < 0 || nvd < 0 || nPasos < 0)
    throw std::runtime_error("TAdminEstados.Create: cantidades negativas");
  defsContinuas.resize(nvc);
  defsDiscretas.resize(nvd);
  xr.assign(nvc, 0.0);
  xd.assign(nvd, 0);
  idxC.assign(nvc, 0);
  idxD.assign(nvd, 0);
}

// Defines continuous variable ixr with NPuntos grid points from xmin to xmax. At least two points
// are required because the slopes divide by the distance between neighbours. The range test is
// written as a negation so that a NaN limit is refused too.
void TAdminEstados::Registrar_Continua(NInt ixr, NReal xmin, NReal xmax, NInt NPuntos,
                                       const std::string& nombre, const std::string& unidades,
                                       const std::string& clave) {
  // The key is stored by variable name, not by index, because DescribirGrilla looks it up with the
  // name held in the definition.
  if (!clave.empty()) clavesDePuntos[nombre] = clave;
  if (NPuntos < 2)
    throw std::runtime_error("TAdminEstados.Registrar_Continua, Nombre: " + nombre + " NPuntos :" +
                             aTexto(NPuntos) + ". Tiene que ser > 1");
  // An empty or reversed range gives no grid (NaN or zero future costs), as the file reader refuses.
  if (!(xmin < xmax))
    throw std::runtime_error("TAdminEstados.Registrar_Continua, Nombre: " + nombre + " xmin: " +
                             NRealToStrGeneral(xmin, 10) + " xmax: " + NRealToStrGeneral(xmax, 10) +
                             ". Tiene que ser xmin < xmax");
  verificarIndice(ixr, nVarsContinuas, "TAdminEstados.Registrar_Continua");
  // The grid values, those of an auxiliary variable, and at least one real per point and time point
  // in the table's matrix: refused before any of it is taken.
  ExigirMemoria(BytesDe({static_cast<uint64_t>(NPuntos), (2 + static_cast<uint64_t>(std::max<NInt>(nPuntosT, 0))) * sizeof(NReal)}),
                "TAdminEstados.Registrar_Continua, Nombre: " + nombre + " NPuntos: " + aTexto(NPuntos));
  // Registering an index again replaces its definition and with it any auxiliary variable already
  // attached, so auxiliaries have to be registered after their main variable.
  defsContinuas[ixr] = std::make_shared<TDefVarContinua>(nombre, unidades, xmin, xmax, NPuntos);
}

// Builds one line for messages, continuous variables first, such as "lago: 10 puntos (clave),
// estado: 3 puntos". Variables not registered yet are skipped, so it can be called before the
// space is complete.
std::string TAdminEstados::DescribirGrilla() const {
  std::string r;
  auto agregar = [&r](const std::string& nombre, NInt n, const std::string& clave) {
    r += (r.empty() ? "" : ", ") + nombre + ": " + aTexto(n) + " puntos" + (clave.empty() ? "" : " (" + clave + ")");
  };
  for (const auto& d : defsContinuas)
    if (d) {
      const auto c = clavesDePuntos.find(d->nombre);
      agregar(d->nombre, d->NPuntos, c == clavesDePuntos.end() ? std::string() : c->second);
    }
  for (const auto& d : defsDiscretas)
    if (d) agregar(d->nombre, d->NPuntos, "");
  return r;
}

// Attaches to variable ixr another scale of the same grid: point i of the auxiliary is f applied
// to point i of the main variable. The main variable must be registered already. Several
// auxiliaries form a chain through aux, in order of registration.
void TAdminEstados::Registrar_ContinuaAux(NInt ixr, const std::string& nombre, const std::string& unidades,
                                          const std::function<NReal(NReal)>& f) {
  verificarIndice(ixr, nVarsContinuas, "TAdminEstados.Registrar_ContinuaAux");
  TDefVarContinua* d = defsContinuas[ixr].get();
  if (d == nullptr) throw std::runtime_error("TAdminEstados.Registrar_ContinuaAux: variable sin registrar");
  auto a = std::make_unique<TDefVarContinua>(nombre, unidades, f(d->x[0]), f(d->x[d->NPuntos - 1]), d->NPuntos);
  // The constructor was given only the two end values, so every point is set here from f, which
  // need not be linear. This has to happen before d walks down the chain below, since the points
  // come from the main variable and not from the last auxiliary.
  for (NInt i = 0; i < d->NPuntos; ++i) a->x[i] = f(d->x[i]);
  while (d->aux) d = d->aux.get();
  d->aux = std::move(a);
}

// Unlike a continuous variable, the count is not tested here against a minimum; the memory check
// is skipped for zero or less, where the conversion to an unsigned size would turn a negative
// count into a huge one.
void TAdminEstados::Registrar_Discreta(NInt ixd, NInt NPuntos, const std::string& nombre,
                                       const std::string& unidades) {
  verificarIndice(ixd, nVarsDiscretas, "TAdminEstados.Registrar_Discreta");
  if (NPuntos > 0)
    ExigirMemoria(BytesDe({static_cast<uint64_t>(NPuntos), sizeof(NInt)}),
                  "TAdminEstados.Registrar_Discreta, Nombre: " + nombre + " NPuntos: " + aTexto(NPuntos));
  defsDiscretas[ixd] = std::make_shared<TDefVarDiscreta>(nombre, unidades, NPuntos);
}

// Builds the grid and the cost matrix for the registered variables, or stands the grid on the
// matrix CF when one is handed in. Deterministic mode keeps its costs in the controller's records,
// so it needs only two rows and cannot be combined with a given matrix.
void TAdminEstados::ClearElEspacioTiempo(const TFecha& fIni, const TFecha& fFin, NReal horas, PMatOfNReal CF,
                                         bool det) {
  for (NInt i = 0; i < nVarsContinuas; ++i)
    if (!defsContinuas[i])
      throw std::runtime_error("TAdminEstados.ClearElEspacioTiempo: falta registrar la variable continua " +
                               aTexto(i));
  for (NInt j = 0; j < nVarsDiscretas; ++j)
    if (!defsDiscretas[j])
      throw std::runtime_error("TAdminEstados.ClearElEspacioTiempo: falta registrar la variable discreta " +
                               aTexto(j));
  if (det && CF)
    throw std::runtime_error(
        "TAdminEstados.ClearElEspacioTiempo ... deterministico  and ( costofuturo <> nil ) no es posible");
  // A matrix handed in already occupies its memory, so the check applies only when a new one has
  // to be made. With variables of 10 and 5 points and 54 rows, it asks for 50 x 54 = 2700 reals.
  if (!CF) {
    // The whole matrix: one real per state point and time point.
    uint64_t nEstrellas = 1;
    for (const auto& d : defsContinuas) nEstrellas = BytesDe({nEstrellas, static_cast<uint64_t>(std::max(d->NPuntos, 0))});
    for (const auto& d : defsDiscretas) nEstrellas = BytesDe({nEstrellas, static_cast<uint64_t>(std::max(d->NPuntos, 0))});
    const uint64_t filas = static_cast<uint64_t>(det ? 2 : nPuntosT);
    ExigirMemoria(BytesDe({nEstrellas, filas, sizeof(NReal)}),
                  "TAdminEstados.ClearElEspacioTiempo: la tabla de costo futuro de " + std::to_string(nEstrellas) +
                      " puntos de estado por " + std::to_string(filas) + " puntos de tiempo");
  }
  // The grid is built in a local before any member changes, so a failure here leaves the dates,
  // the mode and the previous grid of the table as they were.
  auto grilla = std::make_unique<TConstelacion>(defsContinuas, defsDiscretas, det ? 2 : nPuntosT, std::move(CF));
  fechaIni = std::make_unique<TFecha>(fIni.dt);
  fechaFin = std::make_unique<TFecha>(fFin.dt);
  horasDelPaso = horas;
  deterministico = det;
  constelacion = std::move(grilla);
  // One record per time point from 1 to nPuntosT - 1, which is why the readers use registros[kT -
  // 1]. Leaving deterministic mode drops the records, so they cannot outlive the grid they belong
  // to.
  if (det)
    controlador = std::make_unique<TControladorDeterministico>(nVarsContinuas, nVarsDiscretas, nPuntosT - 1);
  else
    controlador.reset();
}

// ---------------------------------------------------------------------------------------------
// Lookup and the current state point
// ---------------------------------------------------------------------------------------------

NInt TAdminEstados::BuscarContinua(const std::string& nombre) const {
  for (NInt i = 0; i < static_cast<NInt>(defsContinuas.size()); ++i)
    if (defsContinuas[i] && defsContinuas[i]->nombre == nombre) return i;
  return -1;
}

NInt TAdminEstados::BuscarDiscreta(const std::string& nombre) const {
  for (NInt j = 0; j < static_cast<NInt>(defsDiscretas.size()); ++j)
    if (defsDiscretas[j] && defsDiscretas[j]->nombre == nombre) return j;
  return -1;
}

// Moves the current point to index 0 in every variable. The loops that visit the grid with
// IncEstrella start from here; xr and xd do not follow until SetEstadoDeEstrella is called.
void TAdminEstados::SetEstrellaCero() {
  std::fill(idxC.begin(), idxC.end(), 0);
  std::fill(idxD.begin(), idxD.end(), 0);
  ordinalEstrellaActual = 0;
}

void TAdminEstados::SetOrdinalEstrella(NInt k) {
  constelacion->IndicesDeOrdinal(k, idxC, idxD);
  ordinalEstrellaActual = k;
}

// Steps to the next grid point and returns false once the last one has been passed, with the
// ordinal back at 0. Visits are written as do ... while (IncEstrella()), so that the first point
// is handled before the first step. Only indices move; xr and xd keep the old point until
// SetEstadoDeEstrella.
bool TAdminEstados::IncEstrella() {
  bool r = constelacion->IncIndices(idxC, idxD);
  ordinalEstrellaActual = r ? constelacion->Ordinal(idxC, idxD) : 0;
  return r;
}

void TAdminEstados::SetEstadoDeEstrella() { constelacion->ValoresDeIndices(xr, xd, idxC, idxD); }

// Writes a subset of the grid indices: valsC[i] goes to the variable whose position is posC[i],
// and the rest keep their value. Two disjoint subsets can therefore be walked by nested loops, as
// Uniformizar does.
void TAdminEstados::FijarIndicesParciales(const TDAofNInt& valsC, const TDAofNInt& valsD, const TDAofNInt& posC,
                                          const TDAofNInt& posD) {
  for (size_t i = 0; i < posC.size(); ++i) idxC[posC[i]] = valsC[i];
  for (size_t j = 0; j < posD.size(); ++j) idxD[posD[j]] = valsD[j];
}

void TAdminEstados::LimpiarIndices(TDAofNInt& a, TDAofNInt& b) {
  std::fill(a.begin(), a.end(), 0);
  std::fill(b.begin(), b.end(), 0);
}

bool TAdminEstados::IncEstrellaParcial(TDAofNInt& valsC, TDAofNInt& valsD, const TDAofNInt& posC,
                                       const TDAofNInt& posD) const {
  return constelacion->IncIndicesParciales(valsC, valsD, posC, posD);
}

// Stores at the point given by idxC and idxD, computing the ordinal afresh. It does not use
// ordinalEstrellaActual, which FijarIndicesParciales leaves behind.
void TAdminEstados::SetCF(NInt kT, NReal valor) {
  constelacion->SetCF(kT, constelacion->Ordinal(idxC, idxD), valor);
}

void TAdminEstados::AcumCF(NInt kT, NReal valor) { constelacion->AcumCFEnIndices(kT, idxC, idxD, valor); }

void TAdminEstados::InterpolarVector(TDAofNReal& destino, NInt offset, const TMatOfNReal& tabla) {
  constelacion->InterpolarVector(destino, offset, tabla, xr, xd);
}

// ---------------------------------------------------------------------------------------------
// Valuation
// ---------------------------------------------------------------------------------------------

void TAdminEstados::copiarEnClon(TAdminEstados& c) const {
  // The target must have been built with the same variable counts, since its vectors are indexed
  // without a size test. Definitions are cloned and dates rebuilt, so changing them in one table
  // does not reach the other; writing a cost does, because the matrix is shared.
  c.nPuntosT = nPuntosT;
  if (fechaIni) c.fechaIni = std::make_unique<TFecha>(fechaIni->dt);
  if (fechaFin) c.fechaFin = std::make_unique<TFecha>(fechaFin->dt);
  c.horasDelPaso = horasDelPaso;
  for (NInt i = 0; i < nVarsContinuas; ++i)
    if (defsContinuas[i]) c.defsContinuas[i] = defsContinuas[i]->Clonar();
  for (NInt j = 0; j < nVarsDiscretas; ++j)
    if (defsDiscretas[j]) c.defsDiscretas[j] = defsDiscretas[j]->Clonar();
  c.xr = xr;
  c.xd = xd;
  c.idxC = idxC;
  c.idxD = idxD;
  c.ordinalEstrellaActual = ordinalEstrellaActual;
  // The clone's grid stands on the clone's own definitions: only the matrix is shared, so no object
  // but the matrix is reachable from two threads.
  if (constelacion)
    c.constelacion = std::make_unique<TConstelacion>(c.defsContinuas, c.defsDiscretas, constelacion->nPuntosT,
                                                     constelacion->CF);
  // The controller is not copied, so the clone must answer from its grid.
  c.deterministico = false;
}

std::unique_ptr<TAdminEstados> TAdminEstados::Clonar() const {
  // A deterministic table's grid has two rows only: a clone without the controller would read
  // rows that do not exist.
  if (deterministico)
    throw std::runtime_error("TAdminEstados.Clonar: no es posible clonar una tabla en modo determinístico");
  // The constructor adds 2 to the number of steps, so 2 is taken off here to arrive at the same
  // nPuntosT.
  auto c = std::make_unique<TAdminEstados>(nVarsContinuas, nVarsDiscretas, nPuntosT - 2);
  copiarEnClon(*c);
  return c;
}

void TAdminEstados::AbrirMemoriaDeMuestras(NInt filaEscrita) {
  // Numbers never repeat across tables and threads, so a valuation's kept samples of an earlier
  // opening (or of another table at the same address) are never taken for this one's.
  static std::atomic<uint64_t> aperturas{0};
  // fetch_add gives every opening a different number even when threads open at once, and relaxed
  // order is enough because nothing but the uniqueness of the number matters. The added 1 makes
  // the first number 1, so 0 is never handed out and can stand for no opening.
  memoriaDeMuestras_ = aperturas.fetch_add(1, std::memory_order_relaxed) + 1;
  filaEscrita_ = filaEscrita;
}

NReal TAdminEstados::costoFuturoEnEstrella(NInt kT) {
  return constelacion->CFEnOrdinal(kT, constelacion->Ordinal(idxC, idxD));
}

// Cost at the current values xr and xd, interpolated in row kT. In deterministic mode time points
// 1 to nPuntosT - 1 come straight from the controller's records, whatever xr holds, and a later kT
// is interpolated in row 1 of the two-row grid.
NReal TAdminEstados::costoFuturo(NInt kT) {
  if (deterministico) {
    if (kT < nPuntosT) {
      TARVEX_CHECK_RANGO(kT >= 1, "TAdminEstados.costoFuturo: kT < 1 en modo determinístico");
      return controlador->registros[kT - 1]->valorCF;
    }
    return interp(1);
  }
  return interp(kT);
}

// Slopes of the cost towards the next and the previous grid point, from the exact grid indices and
// without interpolation. For points at 10 and 20 with costs 100 and 80, the forward slope at 10 is
// (80 - 100) / 10 = -2. borde returns 1 at the last point, -1 at the first and 0 between them; at
// an edge the slope that has no neighbour is copied from the other side, for a border rule to
// adjust.
void TAdminEstados::derivadaEnEstrellaConBorde(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos, NInt& borde) {
  TARVEX_CHECK_RANGO(ixr >= 0 && ixr < nVarsContinuas, "derivadaEnEstrellaConBorde: ixr fuera de rango");
  const TDefVarContinua& d = *defsContinuas[ixr];
  const TDAofNReal& x = d.x;
  const NInt N = d.NPuntos;
  const NInt k = idxC[ixr];
  // The stride is read from the grid's own definition of the variable. Adding or subtracting it
  // moves the ordinal by one point in this variable alone, without touching idxC.
  const NInt stride = constelacion->defsContinuas[ixr]->stride;
  const NInt o = constelacion->Ordinal(idxC, idxD);
  const NReal vk = constelacion->CFEnOrdinal(kT, o);
  borde = 0;
  if (k < N - 1) {
    dMas = (constelacion->CFEnOrdinal(kT, o + stride) - vk) / (x[k + 1] - x[k]);
  } else {
    borde = 1;
  }
  // The order of the two blocks matters. At the last point dMas has no value until dMenos is
  // known, and at the first point dMenos is taken from the dMas computed above. Both cannot be
  // missing, because a registered variable has at least two points.
  if (k > 0) {
    dMenos = (constelacion->CFEnOrdinal(kT, o - stride) - vk) / (x[k - 1] - x[k]);
    if (borde == 1) dMas = dMenos;
  } else {
    dMenos = dMas;
    borde = -1;
  }
}

// Adjusts the slopes at an edge of the grid: below the first point the backward slope is twice the
// forward one, so -2 gives -4, and beyond the last point the forward slope is 0. Inner points are
// left alone.
void TAdminEstados::reglaBordeEstrella(NReal& dMas, NReal& dMenos, NInt borde) {
  if (borde < 0)
    dMenos = dMas * 2;
  else if (borde > 0)
    dMas = 0;
}

// The same border rule for a state between grid points, where f is the position inside the cell.
// In the first cell the doubled slope fades out as f grows: with dMas = -10, dMenos = -14 and f =
// 0.25 the result is 0.75 x -20 + 0.25 x -14 = -18.5.
void TAdminEstados::reglaBorde(NReal& dMas, NReal& dMenos, NInt borde, NReal f) {
  if (borde < 0) {
    if (f > 0) {
      dMenos = (1 - f) * dMas * 2 + dMenos * f;
      // Keeps the backward slope from exceeding the forward one. With dMas = 10, dMenos = 12 and f
      // = 0.25 the blend gives 18, which is cut back to 10.
      if (dMenos > dMas) dMenos = dMas;
    } else {
      dMenos = dMas * 2;
    }
  } else if (borde > 0) {
    // Inside the last cell the forward slope is raised to the backward one if it is lower; only at
    // the very end of the grid, f = 1 or more, does it become 0.
    if (f < 1) {
      if (dMas < dMenos) dMas = dMenos;
    } else {
      dMas = 0;
    }
  }
}

void TAdminEstados::derivadaEnEstrella(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos) {
  NInt borde;
  derivadaEnEstrellaConBorde(ixr, kT, dMas, dMenos, borde);
  reglaBordeEstrella(dMas, dMenos, borde);
}

// Slopes at the current xr by moving variable ixr one grid step h up and down and interpolating
// again. xr[ixr] is changed on the way and put back before each return that follows a change, so
// the caller sees the same state. At an edge, where the step would leave the grid, the missing
// cost is extrapolated with a parabola and borde tells which side it was.
void TAdminEstados::derivadaConBorde(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos, NInt& borde,
                                     NReal& fraccion) {
  TARVEX_CHECK_RANGO(ixr >= 0 && ixr < nVarsContinuas, "derivadaConBorde: ixr fuera de rango");
  if (deterministico) {
    if (kT < nPuntosT) {
      TARVEX_CHECK_RANGO(kT >= 1, "TAdminEstados.derivadaConBorde: kT < 1 en modo determinístico");
      // The controller keeps a single derivative per variable, so both sides are equal and no
      // border rule has to act: borde 0 leaves them untouched in reglaBorde.
      dMas = dMenos = controlador->registros[kT - 1]->dCostoContinuas[ixr];
      borde = 0;
      fraccion = 0;
      return;
    }
    // Past the controller's records the only frame left is row 1 of the two-row grid, the same one
    // costoFuturo uses.
    kT = 1;
  }
  const TDefVarContinua& d = *defsContinuas[ixr];
  const TDAofNReal& x = d.x;
  const NInt N = d.NPuntos;
  const NReal h = d.dx;
  const NReal x0 = xr[ixr];
  // Only variable ixr moves below: the others keep the location of this first interpolation.
  const NReal c0 = interp(kT);
  // These are taken right after interp(kT), because they are state of the grid that the location
  // of another point would overwrite. They describe the cell of the original x0, on which the edge
  // tests below depend.
  const NInt bajo = constelacion->idxBajo[ixr];
  const NInt alto = constelacion->idxAlto[ixr];
  fraccion = constelacion->fraccion[ixr];

  // Parabolas need three points, so a grid of two is handled apart. With points 0 and 50 and costs
  // 200 and 100, h is 50 and both slopes are -2 for every x0 in the cell. borde stays 0, hence
  // reglaBorde does not alter them.
  if (N < 3) {
    // A single cell: both slopes are the cell's own.
    xr[ixr] = x[0];
    NReal y0 = interpVariando(kT, ixr);
    xr[ixr] = x[1];
    NReal y1 = interpVariando(kT, ixr);
    xr[ixr] = x0;
    dMas = dMenos = (y1 - y0) / h;
    borde = 0;
    return;
  }

  borde = 0;
  // A step up is possible only if the cell's upper point is not the last one. The points are h
  // apart, so x0 + h falls at the same fraction of the next cell.
  if (alto < N - 1) {
    xr[ixr] = x0 + h;
    dMas = (interpVariando(kT, ixr) - c0) / h;
  } else {
    borde = 1;
  }
  if (bajo > 0) {
    xr[ixr] = x0 - h;
    dMenos = (c0 - interpVariando(kT, ixr)) / h;
    // Upper edge: the costs at the last three points define a parabola that is evaluated at x0 +
    // h. The argument t counts steps from the third last point, so x0 on the last point gives 2 +
    // 1 = 3, one step past the data.
    if (borde == 1) {
      xr[ixr] = x[N - 3];
      NReal y0 = interpVariando(kT, ixr);
      xr[ixr] = x[N - 2];
      NReal y1 = interpVariando(kT, ixr);
      xr[ixr] = x[N - 1];
      NReal y2 = interpVariando(kT, ixr);
      NReal t = (x0 - x[N - 3]) / h + 1;
      dMas = (interpolarCuadratica3(y0, y1, y2, t) - c0) / h;
    }
  } else {
    // Lower edge: the parabola goes through the first three points and is evaluated at x0 - h. An
    // x0 a quarter into the first cell gives t = 0.25 - 1 = -0.75, three quarters of a step before
    // the grid starts.
    borde = -1;
    xr[ixr] = x[0];
    NReal y0 = interpVariando(kT, ixr);
    xr[ixr] = x[1];
    NReal y1 = interpVariando(kT, ixr);
    xr[ixr] = x[2];
    NReal y2 = interpVariando(kT, ixr);
    NReal t = (x0 - x[0]) / h - 1;
    dMenos = (c0 - interpolarCuadratica3(y0, y1, y2, t)) / h;
  }
  xr[ixr] = x0;
}

void TAdminEstados::derivada(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos) {
  NInt borde;
  NReal f;
  derivadaConBorde(ixr, kT, dMas, dMenos, borde, f);
  reglaBorde(dMas, dMenos, borde, f);
}

// Cost difference of moving a discrete variable by delta grid indices, with everything else fixed.
// idxD is changed for the second reading and restored after it; the caller has to choose a delta
// that keeps the index inside the variable's grid, as no test is made here.
NReal TAdminEstados::deltaCostoDiscretoEnEstrella(NInt ixd, NInt kT, NInt delta) {
  TARVEX_CHECK_RANGO(ixd >= 0 && ixd < nVarsDiscretas, "deltaCostoDiscretoEnEstrella: ixd fuera de rango");
  const NInt k = idxD[ixd];
  NReal c0 = constelacion->CFEnIndices(kT, idxC, idxD);
  idxD[ixd] = k + delta;
  NReal c1 = constelacion->CFEnIndices(kT, idxC, idxD);
  idxD[ixd] = k;
  return c1 - c0;
}

// The same difference at the current values instead of the grid indices. In deterministic mode the
// recorded difference is returned as it is and delta plays no part, since the controller holds one
// number per variable.
NReal TAdminEstados::deltaCostoDiscreto(NInt ixd, NInt kT, NInt delta) {
  TARVEX_CHECK_RANGO(ixd >= 0 && ixd < nVarsDiscretas, "deltaCostoDiscreto: ixd fuera de rango");
  if (deterministico) {
    if (kT < nPuntosT) {
      TARVEX_CHECK_RANGO(kT >= 1, "TAdminEstados.deltaCostoDiscreto: kT < 1 en modo determinístico");
      return controlador->registros[kT - 1]->dCostoDiscretas[ixd];
    }
    kT = 1;
  }
  const NInt v = xd[ixd];
  NReal c0 = interp(kT);
  xd[ixd] = v + delta;
  NReal c1 = interp(kT);
  xd[ixd] = v;
  return c1 - c0;
}

// Effect of moving ixr1 by dx1 once ixr2 has already moved by dx2: both costs are taken with the
// second variable displaced, so the cost of moving ixr2 itself is not in the result. The original
// values are saved first and restored at the end.
NReal TAdminEstados::deltaCostoContinuoCruzado(NInt ixr1, NInt ixr2, NInt kT, NReal dx1, NReal dx2) {
  const NReal v1 = xr[ixr1], v2 = xr[ixr2];
  xr[ixr2] = v2 + dx2;
  NReal c0 = interp(kT);
  xr[ixr1] = xr[ixr1] + dx1;
  NReal c1 = interp(kT);
  xr[ixr1] = v1;
  xr[ixr2] = v2;
  return c1 - c0;
}

// Exact difference of two interpolations, not a slope times dx, so it stays right when the move
// crosses several cells. xr is restored before returning.
NReal TAdminEstados::deltaCostoContinuo(NInt ixr, NInt kT, NReal dx) {
  const NReal v = xr[ixr];
  NReal c0 = interp(kT);
  xr[ixr] = v + dx;
  NReal c1 = interp(kT);
  xr[ixr] = v;
  return c1 - c0;
}

// ---------------------------------------------------------------------------------------------
// Final-frame coupling
// ---------------------------------------------------------------------------------------------

void TAdminEstados::Enganchar(TAdminEstados& cfFinal, const TListaDeCosas* enganchesContinuos,
                              const TListaDeCosas* enganchesDiscretos, bool promediar,
                              const std::string& uniformizar, bool usarMapeo, const std::string& archivoMapeo,
                              TCosa* cosa, NReal factor) {
  // The two ways of filling the final frame differ in how a state of this table becomes a state of
  // cfFinal: by equal variable names, or by a script. The lists of fixed values and the averaging
  // flag are used only by the first way.
  if (usarMapeo)
    InicializarFrameFinal_Mapeo(cfFinal, archivoMapeo, uniformizar, cosa, factor);
  else
    InicializarFrameFinal(cfFinal, enganchesContinuos, enganchesDiscretos, promediar, uniformizar, factor);
}

// Turns this table's end date into a position among C's time points. With C in steps of 168 hours
// and an end 73 days after its start, e = 73 x 24 / 168 + 1 = 11.43, so the frames are 11 and 12
// and f is 0.43.
void TAdminEstados::puntoDeEnganche(TAdminEstados& C, NInt& k1_, NInt& k2_, NReal& f) const {
  NReal e = (fechaFin->dt - C.fechaIni->dt) * 24.0 / C.horasDelPaso + 1;
  NReal te = std::trunc(e);
  f = e - te;
  // Both frames around the date must lie in 1 to nPuntosT - 1, because valorEnganche may read the
  // second one too. The plane table is let through with any date.
  bool dentro = te >= 1 && te + 1 <= C.nPuntosT - 1;
  if (!dentro && dynamic_cast<TAdminEstados_CFMPVantel*>(&C) == nullptr)
    throw std::runtime_error("TAdminEstados.InicializarFrameFinal: se desea enganchar el " + textoFecha(fechaFin->dt) +
                             " y el archivo de costo futuro con que desea enganchar va desde el " +
                             textoFecha(C.fechaIni->dt) + " hasta el " + textoFecha(C.fechaFin->dt) + "." +
                             "\n" +
                             "La fecha de enganche debe estar contenida dentro del período de optimización del "
                             "archivo CF.bin");
  // The plane table ignores the time point: any value does.
  k1_ = dentro ? static_cast<NInt>(te) : 1;
  k2_ = k1_ + 1;
}

// Linear blend in time of the two frames. A fraction within rounding of zero reads one frame only,
// which halves the work for aligned dates. costoFuturo is virtual, so C may be any kind of table.
NReal TAdminEstados::valorEnganche(TAdminEstados& C, NInt k1_, NInt k2_, NReal f) {
  if (std::fabs(f) > EpsilonMaquina) return (1 - f) * C.costoFuturo(k1_) + f * C.costoFuturo(k2_);
  return C.costoFuturo(k1_);
}

// Mean cost over every combination of grid points of the variables that only C has, each
// combination with equal weight. Missing variables of 3 and 2 points give 6 evaluations. The
// caller sets the matched variables in C.xr and C.xd beforehand and they are not touched; the
// missing ones are left at their last grid point. valsC and valsD are scratch space from the
// caller, which avoids an allocation per state.
NReal TAdminEstados::promedioFaltantes(TAdminEstados& C, NInt k1_, NInt k2_, NReal f, const TDAofNInt& faltC,
                                       const TDAofNInt& faltD, TDAofNInt& valsC, TDAofNInt& valsD) {
  std::fill(valsC.begin(), valsC.end(), 0);
  std::fill(valsD.begin(), valsD.end(), 0);
  NReal suma = 0.0;
  int64_t n = 0;
  while (true) {
    for (size_t i = 0; i < faltC.size(); ++i) C.xr[faltC[i]] = C.defsContinuas[faltC[i]]->x[valsC[i]];
    for (size_t j = 0; j < faltD.size(); ++j) C.xd[faltD[j]] = C.defsDiscretas[faltD[j]]->x[valsD[j]];
    suma += valorEnganche(C, k1_, k2_, f);
    ++n;
    // Odometer over the missing variables (continuous first); C may have no grid object.
    size_t i = 0;
    // Each digit that passes its last point goes back to 0 and carries to the next one. The loop
    // ends when the carry runs through the last discrete variable.
    for (; i < faltC.size(); ++i) {
      if (++valsC[i] < C.defsContinuas[faltC[i]]->NPuntos) break;
      valsC[i] = 0;
    }
    if (i < faltC.size()) continue;
    size_t j = 0;
    for (; j < faltD.size(); ++j) {
      if (++valsD[j] < C.defsDiscretas[faltD[j]]->NPuntos) break;
      valsD[j] = 0;
    }
    if (j == faltD.size()) break;
  }
  return suma / static_cast<NReal>(n);
}

void TAdminEstados::InicializarFrameFinal(TAdminEstados& C, const TListaDeCosas* enganchesContinuos,
                                          const TListaDeCosas* enganchesDiscretos, bool promediar,
                                          const std::string& uniformizar, NReal factor) {
  NInt kc1, kc2;
  NReal f;
  puntoDeEnganche(C, kc1, kc2, f);

  // Pairs (k of this table, m of C) by exact name; C's unmatched variables are missing.
  TDAofNInt parK, parM, parKD, parMD, faltC, faltD;
  for (NInt m = 0; m < C.nVarsContinuas; ++m) {
    NInt k = BuscarContinua(C.defsContinuas[m]->nombre);
    if (k >= 0) {
      parK.push_back(k);
      parM.push_back(m);
    } else {
      faltC.push_back(m);
    }
  }
  for (NInt m = 0; m < C.nVarsDiscretas; ++m) {
    NInt k = BuscarDiscreta(C.defsDiscretas[m]->nombre);
    if (k >= 0) {
      parKD.push_back(k);
      parMD.push_back(m);
    } else {
      faltD.push_back(m);
    }
  }

  SetEstrellaCero();

  // Fixed values of C's state: the case's entry for the name, else the midpoint (first value).
  for (NInt m = 0; m < C.nVarsContinuas; ++m) {
    const std::string& nom = C.defsContinuas[m]->nombre;
    // Every variable of C gets a value first, so none keeps whatever C's state held before. For
    // matched variables it is replaced at each grid point, and for averaged ones by
    // promedioFaltantes. If the list repeats a name, its first entry counts.
    C.xr[m] = C.defsContinuas[m]->PuntoMedio();
    if (enganchesContinuos)
      for (const auto& it : enganchesContinuos->items)
        if (auto* e = dynamic_cast<const TEngancheCFReal*>(it.get()); e && e->nombreVar == nom) {
          C.xr[m] = e->valor;
          break;
        }
  }
  for (NInt m = 0; m < C.nVarsDiscretas; ++m) {
    const std::string& nom = C.defsDiscretas[m]->nombre;
    C.xd[m] = C.defsDiscretas[m]->x[0];
    if (enganchesDiscretos)
      for (const auto& it : enganchesDiscretos->items)
        if (auto* e = dynamic_cast<const TEngancheCFEntero*>(it.get()); e && e->nombreVar == nom) {
          C.xd[m] = e->valor;
          break;
        }
  }

  const bool promediarFaltantes = promediar && (!faltC.empty() || !faltD.empty());
  TDAofNInt valsC(faltC.size()), valsD(faltD.size());
  // The last row is time point nPuntosT - 1, this table's end date, where the recursion over the
  // earlier rows would start.
  const NInt ultimo = nPuntosT - 1;
  do {
    SetEstadoDeEstrella();
    for (size_t p = 0; p < parK.size(); ++p) C.xr[parM[p]] = xr[parK[p]];
    for (size_t p = 0; p < parKD.size(); ++p) C.xd[parMD[p]] = xd[parKD[p]];
    NReal v = promediarFaltantes ? promedioFaltantes(C, kc1, kc2, f, faltC, faltD, valsC, valsD)
                                 : valorEnganche(C, kc1, kc2, f);
    // ordinalEstrellaActual is valid here because SetEstrellaCero and IncEstrella keep it in step
    // with the indices; the partial index methods are not used in this loop.
    constelacion->SetCF(ultimo, ordinalEstrellaActual, v);
  } while (IncEstrella());

  Uniformizar(uniformizar);
  if (factor != 1.0) constelacion->MultiplicarCF(factor);
}

// Like InicializarFrameFinal, but a script computes C's state: it reads this table's variables as
// $X_ plus the name and assigns C's as $Y_ plus the name. Variables of C that the script does not
// assign are averaged in all cases, as there is no flag or list of fixed values here.
void TAdminEstados::InicializarFrameFinal_Mapeo(TAdminEstados& C, const std::string& archivoMapeo,
                                                const std::string& uniformizar, TCosa* cosa, NReal factor) {
  NInt kc1, kc2;
  NReal f;
  puntoDeEnganche(C, kc1, kc2, f);
  SetEstrellaCero();

  TEvaluadorExpresionesSimples ev(true);
  if (cosa) cosa->RegistrarFunciones(ev);
  // The inputs are declared before the script is compiled so that its expressions can refer to
  // them. The literals 0.0 and 0 give them real and integer type, to match SetFloat and SetInt
  // below.
  for (NInt k = 0; k < nVarsContinuas; ++k) ev.EvaluarSentencias("$X_" + defsContinuas[k]->nombre + ":= 0.0");
  for (NInt k = 0; k < nVarsDiscretas; ++k) ev.EvaluarSentencias("$X_" + defsDiscretas[k]->nombre + ":= 0");

  std::unique_ptr<TExprLst> script = ev.Compilar(TEvaluadorExpresionesSimples::LeerArchivoDeSentencias(archivoMapeo));
  std::vector<TVar*> varsXC(nVarsContinuas), varsXD(nVarsDiscretas);
  for (NInt k = 0; k < nVarsContinuas; ++k) varsXC[k] = ev.BuscarVariable("$X_" + defsContinuas[k]->nombre);
  for (NInt k = 0; k < nVarsDiscretas; ++k) varsXD[k] = ev.BuscarVariable("$X_" + defsDiscretas[k]->nombre);
  auto ponerX = [&] {
    for (NInt k = 0; k < nVarsContinuas; ++k)
      if (varsXC[k]) varsXC[k]->SetFloat(xr[k]);
    for (NInt k = 0; k < nVarsDiscretas; ++k)
      if (varsXD[k]) varsXD[k]->SetInt(xd[k]);
  };
  ponerX();
  // This first run is for its side effect: it makes the $Y_ variables exist, so that the searches
  // below can tell which variables of C the script provides. Its numbers are not used, since the
  // script runs again for every grid point.
  script->Evaluar();

  std::vector<TVar*> yC, yD;
  TDAofNInt parM, parMD, faltC, faltD;
  for (NInt m = 0; m < C.nVarsContinuas; ++m) {
    if (TVar* v = ev.BuscarVariable("$Y_" + C.defsContinuas[m]->nombre)) {
      yC.push_back(v);
      parM.push_back(m);
    } else {
      faltC.push_back(m);
    }
  }
  for (NInt m = 0; m < C.nVarsDiscretas; ++m) {
    if (TVar* v = ev.BuscarVariable("$Y_" + C.defsDiscretas[m]->nombre)) {
      yD.push_back(v);
      parMD.push_back(m);
    } else {
      faltD.push_back(m);
    }
  }

  const bool hayFaltantes = !faltC.empty() || !faltD.empty();
  TDAofNInt valsC(faltC.size()), valsD(faltD.size());
  const NInt ultimo = nPuntosT - 1;
  do {
    SetEstadoDeEstrella();
    // Order within the pass: the grid point sets xr and xd, these go into the script's inputs, the
    // script runs, and only then are its outputs read into C's state. Changing it would pair a
    // point with the cost of the previous one.
    ponerX();
    script->Evaluar();
    for (size_t p = 0; p < yC.size(); ++p) C.xr[parM[p]] = yC[p]->AsFloat();
    for (size_t p = 0; p < yD.size(); ++p) C.xd[parMD[p]] = yD[p]->AsInt();
    NReal v = hayFaltantes ? promedioFaltantes(C, kc1, kc2, f, faltC, faltD, valsC, valsD)
                           : valorEnganche(C, kc1, kc2, f);
    constelacion->SetCF(ultimo, ordinalEstrellaActual, v);
  } while (IncEstrella());

  script.reset();
  Uniformizar(uniformizar);
  if (factor != 1.0) constelacion->MultiplicarCF(factor);
}

// Removes the dependence of the last frame on the named variables, separated by semicolons: every
// cost is replaced by the mean over those variables with the others fixed. For a variable with
// costs 10, 20 and 60 at its three points, all three become 30. An empty list does nothing, and an
// unknown name is an error before any cost has changed.
void TAdminEstados::Uniformizar(const std::string& nombres) {
  std::string t = Trim(nombres);
  if (t.empty()) return;
  std::vector<uint8_t> nomC(nVarsContinuas, 0), nomD(nVarsDiscretas, 0);
  size_t desde = 0;
  // The search runs one step past each separator, and at the last name desde becomes size + 1,
  // which ends the loop. Empty pieces, as in "A;;B" or after a final semicolon, are skipped.
  while (desde <= t.size()) {
    size_t hasta = t.find(';', desde);
    if (hasta == std::string::npos) hasta = t.size();
    std::string nom = Trim(std::string_view(t).substr(desde, hasta - desde));
    desde = hasta + 1;
    if (nom.empty()) continue;
    NInt k = BuscarContinua(nom);
    if (k >= 0) {
      nomC[k] = 1;
      continue;
    }
    k = BuscarDiscreta(nom);
    if (k >= 0) {
      nomD[k] = 1;
      continue;
    }
    throw std::runtime_error("No enonctré: " + nom +
                             ", en la función de CF. Imposible aplicar uniformizador sobre dicha variable");
  }
  // Splits the variables into those to be averaged (U) and the rest (R). Each pair of lists holds
  // positions, which lets two independent counters walk the same idxC and idxD.
  TDAofNInt posCU, posDU, posCR, posDR;
  for (NInt i = 0; i < nVarsContinuas; ++i) (nomC[i] ? posCU : posCR).push_back(i);
  for (NInt j = 0; j < nVarsDiscretas; ++j) (nomD[j] ? posDU : posDR).push_back(j);
  if (posCU.empty() && posDU.empty()) return;

  const NInt R = nPuntosT - 1;
  TDAofNInt vCR(posCR.size(), 0), vDR(posDR.size(), 0), vCU(posCU.size()), vDU(posDU.size());
  do {
    FijarIndicesParciales(vCR, vDR, posCR, posDR);
    NReal suma = 0.0;
    int64_t n = 0;
    LimpiarIndices(vCU, vDU);
    do {
      FijarIndicesParciales(vCU, vDU, posCU, posDU);
      // The qualified call reads row R of the table itself. A virtual call could reach the
      // resampled table's version, which takes kT as a simulation time point and not as a row.
      suma += TAdminEstados::costoFuturoEnEstrella(R);
      ++n;
    } while (IncEstrellaParcial(vCU, vDU, posCU, posDU));
    const NReal prom = suma / static_cast<NReal>(n);
    // The mean is written in a second pass, since writing it during the first would change costs
    // still to be summed. This pass starts without clearing the counters, so it relies on
    // IncEstrellaParcial leaving them at zero when it returns false.
    do {
      FijarIndicesParciales(vCU, vDU, posCU, posDU);
      SetCF(R, prom);
    } while (IncEstrellaParcial(vCU, vDU, posCU, posDU));
  } while (IncEstrellaParcial(vCR, vDR, posCR, posDR));
  // The partial walks wrote idxC and idxD directly, so the indices and the ordinal are brought
  // together again at point 0.
  SetEstrellaCero();
}

// Copies the final frame to time points 1 to nPuntosT - 2, which gives a table that does not vary
// in time. Row 0 is left as it is.
void TAdminEstados::LlenarConUltimoFrame() {
  TMatOfNReal& m = *constelacion->CF;
  for (NInt k = 1; k <= nPuntosT - 2; ++k) m[k] = m[nPuntosT - 1];
}

// Moving average in time: each row becomes the mean of itself and the nPasos - 1 rows after it.
// With nPuntosT = 10 and nPasos = 3, rows 1 to 7 are averaged, row 7 over rows 7 to 9, and rows 8
// and 9 repeat row 7. If the window is as long as the table or longer, every row from 1 on gets
// the mean of them all.
void TAdminEstados::Ecualizar(NInt nPasos) {
  if (nPasos < 1) throw std::runtime_error("TAdminEstados.Ecualizar nPasos <= 0 ");
  TMatOfNReal& M = *constelacion->CF;
  NInt m = nPuntosT - nPasos;
  NInt n;
  if (m < 1) {
    n = nPuntosT - 1;
    m = 1;
  } else {
    n = nPasos;
  }
  const NInt nE = constelacion->nEstrellas;
  // Rows are overwritten in place, which works only in ascending order: the window of row j starts
  // at j, so the rows it reads have not been averaged yet.
  for (NInt j = 1; j <= m; ++j)
    for (NInt i = 0; i < nE; ++i) {
      NReal s = 0.0;
      for (NInt r = j; r <= j + n - 1; ++r) s += M[r][i];
      M[j][i] = s / n;
    }
  for (NInt j = m + 1; j <= nPuntosT - 1; ++j) M[j] = M[j - 1];
}

// ---------------------------------------------------------------------------------------------
// Future-cost file
// ---------------------------------------------------------------------------------------------

void TAdminEstados::GuardarCFEnArchivo(const std::string& archivo, const std::string& archivoSala) const {
  // A deterministic table keeps its costs in the controller and has just two rows, so its grid
  // would not match the nPuntosT written in the header.
  if (deterministico)
    throw std::runtime_error(
        "TAdminEstados.GuardarCFEnArchivo: una tabla en modo determinístico no se puede guardar en archivo: " +
        archivo);
  if (!constelacion)
    throw std::runtime_error("TAdminEstados.GuardarCFEnArchivo: la tabla no tiene espacio-tiempo: " + archivo);

  try {
    {
      TArchivoSeguro s(archivo);
      const std::string& tmp = s.temporal();
      if (!s.abierto()) throw EArchivoBinario("no se pudo crear el archivo temporal " + tmp);
      TEscritorBinario f(s);
      // The leading -1.0 announces that a version number follows. The reader takes any other first
      // value as the start date of a version 1 file. From here on the order and the width of every
      // field must mirror cargarTabla.
      f.EscribirReal(-1.0);
      f.EscribirInt(2);
      f.EscribirReal(fechaIni->dt);
      f.EscribirReal(fechaFin->dt);
      f.EscribirReal(horasDelPaso);
      f.EscribirInt(nVarsContinuas);
      // The number of continuous variables is written twice on purpose: the format has two fields
      // for it, and the reader refuses a file in which they differ.
      f.EscribirInt(nVarsContinuas);
      f.EscribirInt(nVarsDiscretas);
      f.EscribirInt(nPuntosT);
      f.EscribirInt(static_cast<NInt>(defsContinuas.size()));
      for (const auto& d : defsContinuas) d->GuardarEnArchivo(f);
      f.EscribirInt(static_cast<NInt>(defsDiscretas.size()));
      for (const auto& d : defsDiscretas) d->GuardarEnArchivo(f);
      constelacion->GuardarEnArchivo(f);
      f.EscribirInt(static_cast<NInt>(xr.size()));
      f.EscribirReales(xr.data(), xr.size());
      f.EscribirInt(static_cast<NInt>(xd.size()));
      f.EscribirInts(xd.data(), xd.size());
      f.EscribirInt(static_cast<NInt>(idxC.size()));
      f.EscribirInts(idxC.data(), idxC.size());
      f.EscribirInt(static_cast<NInt>(idxD.size()));
      f.EscribirInts(idxD.data(), idxD.size());
      f.EscribirInt(ordinalEstrellaActual);
      s.flush();
      f.Verificar();
      // The previous table's seal goes first: a table never stands beside another one's seal.
      std::error_code ec;
      std::filesystem::remove(ArchivoSelloCF(archivo), ec);
      // Synced and moved into place; on failure the previous file stays.
      if (!s.Confirmar()) throw EArchivoBinario("error al cerrar el archivo temporal " + tmp);
    }
    // The seal is written outside the inner block, once the table is in place under its final
    // name, because it is computed by reading that file back. If this step fails the table stays
    // on disk without a seal, and the caller gets the error.
    EscribirSelloCF(archivo, archivoSala);
  } catch (const std::exception& e) {
    throw std::runtime_error("Error al escribir el archivo de costo futuro: " + archivo + ". " + e.what());
  }
}

namespace {

std::string realATexto(NReal x) { return NRealToStrGeneral(x, 10); }

// A date of the file: a number of days within the calendar (years 1 to 9999).
void exigirFecha(NReal dt, const char* campo) {
  static const NReal kMin = static_cast<NReal>(DiaDeFechaCivil(1, 1, 1));
  static const NReal kMax = static_cast<NReal>(DiaDeFechaCivil(10000, 1, 1));
  if (!(dt >= kMin && dt < kMax))
    throw EArchivoBinario(std::string(campo) + " inválida: " + realATexto(dt) +
                          " (debe ser una fecha de los años 1 a 9999)");
}

// Reads a table into class T, checking each field before it is used to size, index or divide. An
// error carries the file name once: messages that already have it pass through as ECFArchivo, and
// the rest are wrapped with it. The table is returned only when the whole file has been accepted,
// so no half-read object gets out.
template <class T>
std::unique_ptr<T> cargarTabla(const std::string& archivo) {
  std::ifstream s(archivo, std::ios::binary);
  if (!s) throw ECFArchivo("Error, no pude abrir el archivo: " + archivo);
  try {
    TLectorBinario f(s);
    NInt version = 1;
    NReal fIni = f.LeerReal();
    if (fIni == -1.0) {
      version = f.LeerInt();
      if (version != 1 && version != 2)
        throw ECFArchivo("Versión desconocida del archivo de costo futuro: " + aTexto(version) +
                         ". Archivo: " + archivo);
      fIni = f.LeerReal();
    }
    NReal fFin = f.LeerReal();
    // Version 1 stored the hours of the step as an integer and version 2 stores a real. Reading
    // the wrong width would shift every field after it.
    NReal horas = version > 1 ? f.LeerReal() : static_cast<NReal>(f.LeerInt());
    exigirFecha(fIni, "fechaIni");
    exigirFecha(fFin, "fechaFin");
    if (!(horas > 0.0 && horas <= kMaxHorasDelPaso))
      throw EArchivoBinario("horasDelPaso inválido: " + realATexto(horas) + " (debe ser positivo y no mayor que " +
                            realATexto(kMaxHorasDelPaso) + ")");
    NInt nvc1 = f.LeerInt();
    NInt nvc = f.LeerInt();
    NInt nvd = f.LeerInt();
    NInt npt = f.LeerInt();
    auto exigir = [](bool ok, const std::string& que) {
      if (!ok) throw EArchivoBinario(que);
    };
    exigir(nvc1 == nvc, "las dos cantidades de variables continuas difieren");
    // The counts are held against the bytes left before vectors are sized with them, so a damaged
    // count cannot request huge memory. With 290 bytes left, at most 290 / 29 = 10 continuous
    // variables are accepted.
    exigir(nvc >= 0 && static_cast<uint64_t>(nvc) <= f.Restantes() / 29, "cantidad de variables continuas inválida");
    exigir(nvd >= 0 && static_cast<uint64_t>(nvd) <= f.Restantes() / 17, "cantidad de variables discretas inválida");
    // At least 2, because the constructor below receives npt - 2 steps and refuses a negative
    // number.
    exigir(npt >= 2, "nPuntosT inválido: " + aTexto(npt));

    auto t = std::make_unique<T>(nvc, nvd, npt - 2);
    t->fechaIni = std::make_unique<TFecha>(fIni);
    t->fechaFin = std::make_unique<TFecha>(fFin);
    t->horasDelPaso = horas;
    exigir(f.LeerCantidad(29, "nContinuas") == nvc, "nContinuas no coincide con nVarsContinuas");
    for (auto& d : t->defsContinuas) d = TDefVarContinua::Create_CargarDesdeArchivo(f);
    exigir(f.LeerCantidad(17, "nDiscretas") == nvd, "nDiscretas no coincide con nVarsDiscretas");
    for (auto& d : t->defsDiscretas) d = TDefVarDiscreta::Create_CargarDesdeArchivo(f);

    t->constelacion = TConstelacion::Create_CargarDesdeArchivo(f);
    // The file holds the variables twice, in the table and in the grid. Names and point counts
    // must agree in both, and for continuous variables the grid values as well, exactly; otherwise
    // interpolation on the grid would not match what the table says about itself.
    const TConstelacion& g = *t->constelacion;
    exigir(g.NContinuas == nvc && g.NDiscretas == nvd, "las variables de la grilla no coinciden con las de la tabla");
    exigir(g.nPuntosT == npt, "nPuntosT de la grilla no coincide con el de la tabla");
    for (NInt i = 0; i < nvc; ++i)
      exigir(g.defsContinuas[i]->nombre == t->defsContinuas[i]->nombre &&
                 g.defsContinuas[i]->NPuntos == t->defsContinuas[i]->NPuntos &&
                 g.defsContinuas[i]->x == t->defsContinuas[i]->x,
             "la variable continua " + t->defsContinuas[i]->nombre + " de la grilla no coincide");
    for (NInt j = 0; j < nvd; ++j)
      exigir(g.defsDiscretas[j]->nombre == t->defsDiscretas[j]->nombre &&
                 g.defsDiscretas[j]->NPuntos == t->defsDiscretas[j]->NPuntos,
             "la variable discreta " + t->defsDiscretas[j]->nombre + " de la grilla no coincide");

    exigir(f.LeerCantidad(8, "nXR") == nvc, "largo de xr inválido");
    f.LeerReales(t->xr.data(), t->xr.size());
    for (NReal v : t->xr) exigir(std::isfinite(v), "xr no finito");
    exigir(f.LeerCantidad(4, "nXD") == nvd, "largo de xd inválido");
    f.LeerInts(t->xd.data(), t->xd.size());
    exigir(f.LeerCantidad(4, "nIdxC") == nvc, "largo de idxC inválido");
    f.LeerInts(t->idxC.data(), t->idxC.size());
    exigir(f.LeerCantidad(4, "nIdxD") == nvd, "largo de idxD inválido");
    f.LeerInts(t->idxD.data(), t->idxD.size());
    // idxC and idxD are used later to compute ordinals into the matrix without another test, so a
    // value outside its variable is refused here.
    for (NInt i = 0; i < nvc; ++i)
      exigir(t->idxC[i] >= 0 && t->idxC[i] < t->defsContinuas[i]->NPuntos, "idxC fuera de la grilla");
    for (NInt j = 0; j < nvd; ++j)
      exigir(t->idxD[j] >= 0 && t->idxD[j] < t->defsDiscretas[j]->NPuntos, "idxD fuera de la grilla");
    // A discrete state value is a grid index of its variable.
    for (NInt j = 0; j < nvd; ++j)
      exigir(t->xd[j] >= 0 && t->xd[j] < t->defsDiscretas[j]->NPuntos, "xd fuera de la grilla");
    t->ordinalEstrellaActual = f.LeerInt();
    exigir(t->ordinalEstrellaActual >= 0 && t->ordinalEstrellaActual < g.nEstrellas,
           "ordinalEstrellaActual fuera de la grilla");
    // Leftover bytes mean the file does not have the structure that was read, even if every field
    // looked valid.
    exigir(f.Restantes() == 0, "datos sobrantes al final del archivo");
    return t;
  } catch (const ECFArchivo&) {
    throw;
  } catch (const std::exception& e) {
    throw ECFArchivo("Error al leer el archivo de costo futuro: " + archivo + ". " + e.what());
  }
}

}  // namespace

std::unique_ptr<TAdminEstados> TAdminEstados::CargarCFDesdeArchivo(const std::string& archivo) {
  return cargarTabla<TAdminEstados>(archivo);
}

// Tries the path as given and, if nothing exists there, the bare file name inside carpeta. The
// message of a failure shows the path that was tried last. An empty carpeta leaves the bare name,
// which is looked up in the working directory.
std::unique_ptr<TAdminEstados> TAdminEstados::CargarCFAux(const std::string& archivo, const std::string& carpeta) {
  std::string path = archivo;
  if (!std::filesystem::exists(path)) {
    path = carpeta;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += NombreDesnudo(archivo);
  }
  try {
    return CargarCFDesdeArchivo(path);
  } catch (const std::exception& e) {
    throw std::runtime_error("Error al intentar leer CFaux: " + path + ". Capaz deba optimizar la otra sala primero." +
                             " Causa: " + e.what());
  }
}

// Returns true or throws; it never returns false. All the differences are gathered first, so the
// message lists them together. Both tables must have their dates set, as they are read without a
// null test.
bool TAdminEstados::CompararConCFAux(const TAdminEstados& otra) const {
  std::string lista;
  auto agregar = [&lista](bool difiere, const char* texto) {
    if (!difiere) return;
    if (!lista.empty()) lista += ", ";
    lista += texto;
  };
  agregar(nPuntosT != otra.nPuntosT, "nPuntosT <> CFAux.nPuntosT");
  agregar(fechaIni->dt != otra.fechaIni->dt, "fechaIni.dt <> CFAux.fechaIni.dt");
  agregar(fechaFin->dt != otra.fechaFin->dt, "fechaFin.dt <> CFAux.fechaFin.dt");
  agregar(horasDelPaso != otra.horasDelPaso, "horasDelPaso <> CFAux.horasDelPaso");
  agregar(nVarsContinuas != otra.nVarsContinuas, "nVarsContinuas <> CFAux.nVarsContinuas");
  agregar(nVarsDiscretas != otra.nVarsDiscretas, "nVarsDiscretas <> CFAux.nVarsDiscretas");
  if (!lista.empty()) throw std::runtime_error("CFAux incompatible!!! : " + lista);
  return true;
}

// Describes how this loaded table departs from the declaration d of the case, and returns an empty
// text when nothing differs. Missing dates count as 0 and variables missing on either side are
// skipped, so it also works on incomplete tables. Variables are compared by position, numbered
// from 1 in the text.
std::string TAdminEstados::DiferenciasConDeclaracion(const TAdminEstados& d) const {
  std::string lista;
  auto agregar = [&lista](const std::string& que, const std::string& enTabla, const std::string& enSala) {
    if (!lista.empty()) lista += "; ";
    lista += que + ": " + enTabla + " en el archivo y " + enSala + " en la sala";
  };
  const NReal fi = fechaIni ? fechaIni->dt : 0.0, ff = fechaFin ? fechaFin->dt : 0.0;
  const NReal dfi = d.fechaIni ? d.fechaIni->dt : 0.0, dff = d.fechaFin ? d.fechaFin->dt : 0.0;
  if (fi != dfi) agregar("fechaIni", textoFecha(fi), textoFecha(dfi));
  if (ff != dff) agregar("fechaFin", textoFecha(ff), textoFecha(dff));
  if (nPuntosT != d.nPuntosT) agregar("nPuntosT", aTexto(nPuntosT), aTexto(d.nPuntosT));
  if (horasDelPaso != d.horasDelPaso)
    agregar("horasDelPaso", realATexto(horasDelPaso), realATexto(d.horasDelPaso));
  if (nVarsContinuas != d.nVarsContinuas)
    agregar("nVarsContinuas", aTexto(nVarsContinuas), aTexto(d.nVarsContinuas));
  if (nVarsDiscretas != d.nVarsDiscretas)
    agregar("nVarsDiscretas", aTexto(nVarsDiscretas), aTexto(d.nVarsDiscretas));
  for (size_t i = 0; i < defsContinuas.size() && i < d.defsContinuas.size(); ++i) {
    const TDefVarContinua* a = defsContinuas[i].get();
    const TDefVarContinua* b = d.defsContinuas[i].get();
    if (a == nullptr || b == nullptr) continue;
    const std::string que = "variable continua " + aTexto(static_cast<NInt>(i + 1));
    // Different names mean different variables, so comparing their points would only add noise.
    if (a->nombre != b->nombre) {
      agregar(que, "\"" + a->nombre + "\"", "\"" + b->nombre + "\"");
      continue;
    }
    if (a->NPuntos != b->NPuntos) agregar(que + " (" + a->nombre + ") NPuntos", aTexto(a->NPuntos), aTexto(b->NPuntos));
    auto rango = [](const TDefVarContinua& v) {
      return v.x.empty() ? std::string("[]") : "[" + realATexto(v.x.front()) + ", " + realATexto(v.x.back()) + "]";
    };
    // The end points are compared exactly. When they differ, the inner points differ too as a
    // consequence, and are not reported one by one.
    if (!a->x.empty() && !b->x.empty() && (a->x.front() != b->x.front() || a->x.back() != b->x.back())) {
      agregar(que + " (" + a->nombre + ") rango", rango(*a), rango(*b));
      continue;
    }
    // The points between the ends are the declaration's too (a peer may round them apart).
    if (a->x.size() == b->x.size() && !b->x.empty()) {
      // The tolerance follows the size of the range but never drops below 1e-9: a range from 0 to
      // 1000 allows 1e-6. Only the first point outside it is reported. The negated test also
      // reports a NaN.
      const NReal tol = 1e-9 * std::max<NReal>(std::abs(b->x.back() - b->x.front()), 1.0);
      for (size_t k = 0; k < a->x.size(); ++k)
        if (!(std::abs(a->x[k] - b->x[k]) <= tol)) {
          agregar(que + " (" + a->nombre + ") punto " + aTexto(static_cast<NInt>(k + 1)), realATexto(a->x[k]),
                  realATexto(b->x[k]));
          break;
        }
    }
  }
  for (size_t j = 0; j < defsDiscretas.size() && j < d.defsDiscretas.size(); ++j) {
    const TDefVarDiscreta* a = defsDiscretas[j].get();
    const TDefVarDiscreta* b = d.defsDiscretas[j].get();
    if (a == nullptr || b == nullptr) continue;
    const std::string que = "variable discreta " + aTexto(static_cast<NInt>(j + 1));
    if (a->nombre != b->nombre)
      agregar(que, "\"" + a->nombre + "\"", "\"" + b->nombre + "\"");
    else if (a->NPuntos != b->NPuntos)
      agregar(que + " (" + a->nombre + ") NPuntos", aTexto(a->NPuntos), aTexto(b->NPuntos));
  }
  return lista;
}

// ---------------------------------------------------------------------------------------------
// Integrity seal
// ---------------------------------------------------------------------------------------------

namespace {

constexpr const char* kMarcaSello = "TarvexSelloCF 1";
// The seal that also records the case the table was made for.
constexpr const char* kMarcaSelloConSala = "TarvexSelloCF 2";

// Size and FNV-1a (64 bits) of a whole file; false when it cannot be read.
bool huellaDeArchivo(const std::string& archivo, uint64_t& bytes, uint64_t& huella) {
  std::ifstream f(archivo, std::ios::binary);
  if (!f) return false;
  THuellaArchivo h = HuellaInicial();
  char buf[1 << 16];
  while (f) {
    f.read(buf, sizeof buf);
    AcumularHuella(h, std::string_view(buf, static_cast<size_t>(f.gcount())));
  }
  bytes = h.bytes;
  huella = h.fnv1a64;
  return f.eof();
}

}  // namespace

std::string ArchivoSelloCF(const std::string& archivo) { return archivo + ".sello"; }

// An empty text means that the file could not be read; EscribirSelloCF uses this to leave the case
// out of the seal.
std::string HuellaDeArchivoCF(const std::string& archivo) {
  uint64_t bytes = 0, huella = 0;
  return huellaDeArchivo(archivo, bytes, huella) ? Hexadecimal64(huella) : std::string();
}

// Writes beside the table a small text with its size and checksum, and with the path and checksum
// of the case when there is one. The table is required to be readable, while a problem with the
// case only leads to a seal without it.
void EscribirSelloCF(const std::string& archivo, const std::string& archivoSala) {
  uint64_t bytes = 0, huella = 0;
  if (!huellaDeArchivo(archivo, bytes, huella))
    throw std::runtime_error("No se pudo leer el archivo de costo futuro para sellarlo: " + archivo);
  TSalaDelSello sala;
  if (!archivoSala.empty()) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(archivoSala, ec).lexically_normal();
    sala.archivo = ec ? std::string() : p.string();
    // The seal has one field per line, so a path with a line break could not be read back and is
    // dropped. After these tests the path and its checksum are either both present or both empty.
    if (sala.archivo.find_first_of("\r\n") != std::string::npos) sala.archivo.clear();
    if (!sala.archivo.empty()) sala.huella = HuellaDeArchivoCF(sala.archivo);
    if (sala.huella.empty()) sala.archivo.clear();
  }
  const std::string sello = ArchivoSelloCF(archivo);
  EscribirArchivoSeguro(
      sello,
      [&](std::ostream& o) {
        // The first line tells the reader whether the two case lines follow, so it is chosen by
        // the same condition that writes them. The labels, with their "= " ending, are compared
        // literally in VerificarSelloCF.
        o << (sala.archivo.empty() ? kMarcaSello : kMarcaSelloConSala) << "\n"
          << "bytes= " << bytes << "\n"
          << "fnv1a64= " << Hexadecimal64(huella) << "\n";
        if (!sala.archivo.empty()) o << "sala= " << sala.archivo << "\n" << "sala_fnv1a64= " << sala.huella << "\n";
      },
      "No se pudo escribir el sello del archivo de costo futuro: " + sello);
}

// Returns false when there is no seal, true when size and checksum agree, and throws when a seal
// exists but is malformed or does not match. salaDelSello is filled only on success; its fields
// are empty for a seal without a case.
bool VerificarSelloCF(const std::string& archivo, TSalaDelSello* salaDelSello) {
  const std::string sello = ArchivoSelloCF(archivo);
  std::error_code ec;
  if (!std::filesystem::exists(sello, ec)) return false;
  const std::string borrar = ". Si el archivo de costo futuro se reemplazó a propósito, borre el sello " + sello;
  // Always throws, so the code after a call to it can rely on the condition just tested.
  auto falla = [&](const std::string& por) {
    throw std::runtime_error("El archivo de costo futuro " + archivo + " no coincide con su sello " + sello + ": " +
                             por + borrar);
  };
  std::ifstream f(sello, std::ios::binary);
  std::string marca, claveBytes, claveHuella, textoHuella;
  uint64_t bytesSello = 0;
  if (!f || !std::getline(f, marca) || (marca != kMarcaSello && marca != kMarcaSelloConSala) ||
      !(f >> claveBytes >> bytesSello) || claveBytes != "bytes=" || !(f >> claveHuella >> textoHuella) ||
      claveHuella != "fnv1a64=")
    falla("el sello no tiene el formato esperado");
  TSalaDelSello sala;
  if (marca == kMarcaSelloConSala) {
    // The case's path is the rest of its line, blanks and all.
    std::string resto, linea, claveSala;
    const std::string kClave = "sala= ";
    // The extraction of the checksum stops before its line end, so the rest of that line is
    // consumed first and must be blank. Only then does getline deliver the whole case line, which
    // must begin with its label.
    if (!std::getline(f, resto) || !Trim(resto).empty() || !std::getline(f, linea) ||
        linea.compare(0, kClave.size(), kClave) != 0 || !(f >> claveSala >> sala.huella) ||
        claveSala != "sala_fnv1a64=")
      falla("el sello no tiene el formato esperado");
    sala.archivo = linea.substr(kClave.size());
    // The seal is opened in binary, so a file saved with CR LF lines would leave a CR at the end
    // of the path.
    if (!sala.archivo.empty() && sala.archivo.back() == '\r') sala.archivo.pop_back();
    if (sala.archivo.empty() || sala.huella.size() != 16) falla("el sello no tiene el formato esperado");
  }
  // After its last line only blanks and line ends.
  f >> std::ws;
  if (f.peek() != std::char_traits<char>::eof()) falla("el sello tiene datos después de su suma de verificación");
  uint64_t bytes = 0, huella = 0;
  if (!huellaDeArchivo(archivo, bytes, huella)) falla("no se pudo leer el archivo");
  // The size is compared before the checksum because a cut or extended file then gets a message
  // that says so, instead of two checksums.
  if (bytes != bytesSello)
    falla("el archivo tiene " + std::to_string(bytes) + " bytes y el sello dice " + std::to_string(bytesSello));
  if (Hexadecimal64(huella) != textoHuella) falla("la suma de verificación difiere (" + Hexadecimal64(huella) + " y " + textoHuella + ")");
  if (salaDelSello != nullptr) *salaDelSello = sala;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Resampled table
// ---------------------------------------------------------------------------------------------

std::unique_ptr<TAdminEstados_sobremuestreado> TAdminEstados_sobremuestreado::CargarCFDesdeArchivo(
    const std::string& archivo, NReal fIniSim, NReal fFinSim, NReal horasSim) {
  // The table keeps its own dates and step; the simulation's are stored beside them, and the shift
  // between both starts is kept in hours for Ubicar.
  auto t = cargarTabla<TAdminEstados_sobremuestreado>(archivo);
  t->fechaIniSim = fIniSim;
  t->fechaFinSim = fFinSim;
  t->horasDelPasoSim = horasSim;
  t->horasDesplazamiento = (fIniSim - t->fechaIni->dt) * 24.0;
  // Every simulation time point, from the start to the end of its horizon, must find its table
  // time points inside the table: positions 0 .. nPuntosT - 2 in table steps from time point 1.
  const NReal tol = 1e-6;
  // Positions of the simulation's start and end in steps of the table. A table with nPuntosT = 54
  // accepts 0 to 52. The small tolerance forgives rounding in the dates, and the negated
  // comparisons refuse a NaN.
  const NReal xIni = t->horasDesplazamiento / t->horasDelPaso;
  const NReal xFin = (fFinSim - t->fechaIni->dt) * 24.0 / t->horasDelPaso;
  if (!(t->horasDelPaso > 0) || !(xIni >= -tol) || !(xFin <= t->nPuntosT - 2 + tol) || !(fFinSim >= fIniSim))
    throw std::runtime_error("TAdminEstados_sobremuestreado.CargarCFDesdeArchivo: el horizonte de simulación, del " +
                             textoFecha(fIniSim) + " al " + textoFecha(fFinSim) +
                             ", no está contenido en el del archivo de costo futuro, del " +
                             textoFecha(t->fechaIni->dt) + " al " + textoFecha(t->fechaFin->dt) + ": " + archivo);
  return t;
}

// Finds the table rows around simulation time point kT and leaves them, with their weights, in k1,
// k2, w1 and w2. With table steps of 168 hours, simulation steps of 24 and no shift, kT = 4 gives
// x = 72 / 168 = 0.43: rows 1 and 2 with weights 0.57 and 0.43. Since it writes members, each
// thread needs its own clone.
NInt TAdminEstados_sobremuestreado::Ubicar(NInt kT) {
  NReal x = ((kT - 1) * horasDelPasoSim + horasDesplazamiento) / horasDelPaso;
  NReal tx = std::trunc(x);
  k1 = static_cast<NInt>(tx) + 1;
  k2 = k1 + 1;
  w2 = x - tx;
  w1 = 1 - w2;
  // A weight under 0.1 is ignored and the other row is used alone: 1 means only k1, 2 only k2 and
  // 0 both. x = 0.95 gives code 2, and so does a position just short of a whole step through
  // rounding.
  NInt codigo = w1 < 0.1 ? 2 : (w2 < 0.1 ? 1 : 0);
  // Only the rows that will be read have to exist. At the end of the table k2 is one past the last
  // row, which is fine as long as the code is 1.
  TARVEX_CHECK_RANGO((codigo == 2 || (k1 >= 1 && k1 < nPuntosT)) && (codigo == 1 || (k2 >= 1 && k2 < nPuntosT)),
                     "TAdminEstados_sobremuestreado: paso de simulación fuera de la tabla");
  return codigo;
}

// Has its own version so that the clone keeps the resampled behaviour and its horizon; a plain
// TAdminEstados would take simulation time points as table rows.
std::unique_ptr<TAdminEstados> TAdminEstados_sobremuestreado::Clonar() const {
  auto c = std::make_unique<TAdminEstados_sobremuestreado>(nVarsContinuas, nVarsDiscretas, nPuntosT - 2);
  copiarEnClon(*c);
  c->fechaIniSim = fechaIniSim;
  c->fechaFinSim = fechaFinSim;
  c->horasDelPasoSim = horasDelPasoSim;
  c->horasDesplazamiento = horasDesplazamiento;
  c->k1 = k1;
  c->k2 = k2;
  c->w1 = w1;
  c->w2 = w2;
  return c;
}

// Evaluates f on the table rows for simulation time point kT and blends the results by weight. f
// must call the base class method by its qualified name: through the virtual one it would come
// back here and translate the row as if it were a time point. f must also leave k1, k2, w1 and w2
// alone, since they are used after it runs.
template <class F>
NReal TAdminEstados_sobremuestreado::mezclar(NInt kT, F&& f) {
  switch (Ubicar(kT)) {
    case 1:
      return f(k1);
    case 2:
      return f(k2);
    default: {
      NReal r1 = f(k1);
      NReal r2 = f(k2);
      return w2 * r2 + w1 * r1;
    }
  }
}

// The counterpart of mezclar for a pair of slopes. borde and fraccion may be null when the caller
// does not want them. When two rows are blended the flags come from the second one, for a flag
// cannot be averaged.
template <class F>
void TAdminEstados_sobremuestreado::mezclarDerivadas(NInt kT, NReal& dMas, NReal& dMenos, NInt* borde,
                                                     NReal* fraccion, F&& f) {
  NInt b1 = 0, b2 = 0;
  NReal f1 = 0, f2 = 0;
  switch (Ubicar(kT)) {
    case 1:
      f(k1, dMas, dMenos, b1, f1);
      break;
    case 2:
      f(k2, dMas, dMenos, b1, f1);
      break;
    default: {
      NReal mas1, menos1, mas2, menos2;
      f(k1, mas1, menos1, b1, f1);
      f(k2, mas2, menos2, b2, f2);
      dMas = w2 * mas2 + w1 * mas1;
      dMenos = w2 * menos2 + w1 * menos1;
      b1 = b2;
      f1 = f2;
    }
  }
  if (borde) *borde = b1;
  if (fraccion) *fraccion = f1;
}

NReal TAdminEstados_sobremuestreado::costoFuturoEnEstrella(NInt kT) {
  return mezclar(kT, [this](NInt k) { return TAdminEstados::costoFuturoEnEstrella(k); });
}

NReal TAdminEstados_sobremuestreado::costoFuturo(NInt kT) {
  return mezclar(kT, [this](NInt k) { return TAdminEstados::costoFuturo(k); });
}

void TAdminEstados_sobremuestreado::derivadaEnEstrellaConBorde(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos,
                                                               NInt& borde) {
  mezclarDerivadas(kT, dMas, dMenos, &borde, nullptr, [&](NInt k, NReal& a, NReal& b, NInt& br, NReal&) {
    TAdminEstados::derivadaEnEstrellaConBorde(ixr, k, a, b, br);
  });
}

void TAdminEstados_sobremuestreado::derivadaEnEstrella(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos) {
  mezclarDerivadas(kT, dMas, dMenos, nullptr, nullptr, [&](NInt k, NReal& a, NReal& b, NInt& br, NReal&) {
    TAdminEstados::derivadaEnEstrellaConBorde(ixr, k, a, b, br);
    // The border rule is applied to each row before blending, not to the blended slopes, so each
    // row is adjusted with its own border flag.
    reglaBordeEstrella(a, b, br);
  });
}

void TAdminEstados_sobremuestreado::derivadaConBorde(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos, NInt& borde,
                                                     NReal& fraccion) {
  mezclarDerivadas(kT, dMas, dMenos, &borde, &fraccion, [&](NInt k, NReal& a, NReal& b, NInt& br, NReal& fr) {
    TAdminEstados::derivadaConBorde(ixr, k, a, b, br, fr);
  });
}

void TAdminEstados_sobremuestreado::derivada(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos) {
  mezclarDerivadas(kT, dMas, dMenos, nullptr, nullptr, [&](NInt k, NReal& a, NReal& b, NInt& br, NReal& fr) {
    TAdminEstados::derivadaConBorde(ixr, k, a, b, br, fr);
    // As at the grid points, the rule acts on each row with that row's own flag and fraction, and
    // the adjusted slopes are then weighted.
    reglaBorde(a, b, br, fr);
  });
}

NReal TAdminEstados_sobremuestreado::deltaCostoDiscretoEnEstrella(NInt ixd, NInt kT, NInt delta) {
  return mezclar(kT, [&](NInt k) { return TAdminEstados::deltaCostoDiscretoEnEstrella(ixd, k, delta); });
}

NReal TAdminEstados_sobremuestreado::deltaCostoDiscreto(NInt ixd, NInt kT, NInt delta) {
  return mezclar(kT, [&](NInt k) { return TAdminEstados::deltaCostoDiscreto(ixd, k, delta); });
}

NReal TAdminEstados_sobremuestreado::deltaCostoContinuoCruzado(NInt ixr1, NInt ixr2, NInt kT, NReal dx1, NReal dx2) {
  return mezclar(kT, [&](NInt k) { return TAdminEstados::deltaCostoContinuoCruzado(ixr1, ixr2, k, dx1, dx2); });
}

NReal TAdminEstados_sobremuestreado::deltaCostoContinuo(NInt ixr, NInt kT, NReal dx) {
  return mezclar(kT, [&](NInt k) { return TAdminEstados::deltaCostoContinuo(ixr, k, dx); });
}

// ---------------------------------------------------------------------------------------------
// Table of affine planes
// ---------------------------------------------------------------------------------------------

namespace {

// Reads a real that must take up the whole trimmed text, so "12,5" or "3 4" is an error and not 12
// or 3. from_chars always takes a point as the decimal mark, whatever the locale, and does not
// accept a leading plus sign, which is therefore skipped first.
NReal realDeTexto(const std::string& texto, const std::string& archivo) {
  std::string t = Trim(texto);
  const char* p = t.data();
  const char* fin = p + t.size();
  if (p != fin && *p == '+') ++p;
  NReal v = 0;
  auto r = std::from_chars(p, fin, v);
  if (t.empty() || r.ec != std::errc() || r.ptr != fin)
    throw std::runtime_error("Número inválido \"" + t + "\" en el archivo: " + archivo);
  return v;
}

NInt enteroDeTexto(const std::string& texto, const std::string& archivo) {
  int32_t v = 0;
  if (!TryStrToIntDecimal(Trim(texto), v))
    throw std::runtime_error("Entero inválido \"" + texto + "\" en el archivo: " + archivo);
  return v;
}

// First blank-separated token of s, removed from s.
std::string primerToken(std::string& s) {
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
  size_t j = i;
  while (j < s.size() && static_cast<unsigned char>(s[j]) > 32) ++j;
  std::string tok = s.substr(i, j - i);
  s.erase(0, j);
  return tok;
}

}  // namespace

TAdminEstados_CFMPVantel::TAdminEstados_CFMPVantel(const std::string& archivoPis, const std::string& archivoMus,
                                                   const TFecha& fIni, const TFecha& fFin, NReal horas)
    : TAdminEstados(3, 0, 0) {
  // The two files are read in parallel: after two heading lines in each, a line of the first gives
  // a plane's level and constant term, and four lines of the second give its coefficients. The
  // base is built with three continuous variables and no grid, so the inherited methods that need
  // constelacion do not apply here.
  std::ifstream pis(archivoPis);
  if (!pis) throw std::runtime_error("No pude abrir archivo: " + archivoPis);
  std::ifstream mus(archivoMus);
  if (!mus) throw std::runtime_error("No pude abrir archivo: " + archivoMus);
  std::string linea;
  for (int k = 0; k < 2; ++k) {
    std::getline(pis, linea);
    std::getline(mus, linea);
  }
  // Every non-empty data line of pis.txt is a plane, the last one included whether or not the
  // file ends with a line break; each takes the next four lines of mus.txt.
  while (std::getline(pis, linea)) {
    if (Trim(linea).empty()) continue;
    // The level is the first token and everything after it has to be one real, so an extra column
    // is an error.
    std::string resto = linea;
    auto plano = std::make_unique<TRecCFMP>(enteroDeTexto(primerToken(resto), archivoPis));
    plano->mu = realDeTexto(resto, archivoPis);
    uint8_t vistos = 0;
    for (int k = 0; k < 4; ++k) {
      std::string lm;
      if (!std::getline(mus, lm))
        throw std::runtime_error("Faltan líneas en el archivo: " + archivoMus + " para el plano " +
                                 aTexto(plano->nivel));
      std::string n = primerToken(lm);
      // The second column is read only to be passed over; what follows are the level of the
      // reservoir and its coefficient.
      primerToken(lm);
      NReal cota = realDeTexto(primerToken(lm), archivoMus);
      NReal pi = realDeTexto(lm, archivoMus);
      if (n == "1") {
        plano->pi_1 = pi;
        plano->cota_1 = cota;
        vistos |= 1;
      } else if (n == "2") {
        plano->pi_2 = pi;
        plano->cota_2 = cota;
        vistos |= 2;
      } else if (n == "3") {
        plano->pi_3 = pi;
        plano->cota_3 = cota;
        vistos |= 4;
      } else if (n == "4") {
        plano->pi_4 = pi;
        plano->cota_4 = cota;
        vistos |= 8;
      }
    }
    // Each reservoir found sets one bit, and 15 means that all four were seen, in any order. A
    // block with 1, 1, 2 and 3 gives 7 and is refused, which also reveals that the two files are
    // out of step.
    if (vistos != 15)
      throw std::runtime_error("El bloque del plano " + aTexto(plano->nivel) + " en el archivo: " + archivoMus +
                               " no tiene los embalses 1 a 4");
    planos.Add(std::move(plano));
  }
  // At least one plane is needed: pendiente reads the coefficients of the winning plane through a
  // pointer that has to refer to one.
  if (planos.Count() == 0) throw std::runtime_error("No hay planos en el archivo: " + archivoPis);

  // The value of the planes does not depend on these grids. They supply the names that the
  // coupling matches, and the points and midpoint used for a variable that the other table lacks.
  for (NInt i = 0; i < 3; ++i) defsContinuas[i] = std::make_shared<TDefVarContinua>(kNombresVarsCFMP[i], "Hm3", 0.0, 100.0, 100);
  fechaIni = std::make_unique<TFecha>(fIni.dt);
  fechaFin = std::make_unique<TFecha>(fFin.dt);
  horasDelPaso = horas;
}

std::unique_ptr<TAdminEstados> TAdminEstados::CargarCF_MP_Vantel(const std::string& archivoPis,
                                                                 const std::string& archivoMus, const TFecha& fIni,
                                                                 const TFecha& fFin, NReal horas) {
  try {
    return std::make_unique<TAdminEstados_CFMPVantel>(archivoPis, archivoMus, fIni, fFin, horas);
  } catch (const std::exception& e) {
    throw std::runtime_error("Error al intentar leer CF_MP_Vantel: " + archivoPis + " o " + archivoMus +
                             ". Causa: " + e.what());
  }
}

// The cost is linear within the plane that wins at the current xr, and ganador returns that plane
// for its slopes. The third volume enters doubled, a factor that pendiente has to repeat.
NReal TAdminEstados_CFMPVantel::valor(const TRecCFMP*& ganador) const {
  return planos.CFMax(xr[0], xr[1], 2 * xr[2], 0, ganador);
}

// Slope of the winning plane for one variable. The variable order is not the coefficient order, 0
// to pi_2, 1 to pi_4 and 2 to pi_1, so a change in the arguments passed by valor must be carried
// over here.
NReal TAdminEstados_CFMPVantel::pendiente(NInt ixr) {
  const TRecCFMP* p;
  valor(p);
  switch (ixr) {
    case 0:
      return p->pi_2;
    case 1:
      return p->pi_4;
    case 2:
      return 2 * p->pi_1;  // the third volume counts twice in the value
    default:
      throw std::out_of_range("TAdminEstados_CFMPVantel: variable fuera de rango");
  }
}

std::unique_ptr<TAdminEstados> TAdminEstados_CFMPVantel::Clonar() const {
  throw std::runtime_error("TAdminEstados_CFMPVantel.Clonar: no soportado");
}

// The time point is ignored, as the planes describe a single moment. There are no grid indices
// either, so this returns the same as costoFuturo: the value at xr.
NReal TAdminEstados_CFMPVantel::costoFuturoEnEstrella(NInt) {
  const TRecCFMP* p;
  return valor(p);
}

NReal TAdminEstados_CFMPVantel::costoFuturo(NInt) {
  const TRecCFMP* p;
  return valor(p);
}

void TAdminEstados_CFMPVantel::derivadaEnEstrella(NInt ixr, NInt, NReal& dMas, NReal& dMenos) {
  dMas = dMenos = pendiente(ixr);
}

void TAdminEstados_CFMPVantel::derivada(NInt ixr, NInt, NReal& dMas, NReal& dMenos) {
  dMas = dMenos = pendiente(ixr);
}

// The planes have no grid edge, so borde is always 0 and both slopes are the same.
void TAdminEstados_CFMPVantel::derivadaEnEstrellaConBorde(NInt ixr, NInt, NReal& dMas, NReal& dMenos, NInt& borde) {
  dMas = dMenos = pendiente(ixr);
  borde = 0;
}

void TAdminEstados_CFMPVantel::derivadaConBorde(NInt ixr, NInt, NReal& dMas, NReal& dMenos, NInt& borde,
                                                NReal& fraccion) {
  dMas = dMenos = pendiente(ixr);
  borde = 0;
  fraccion = 0;
}

NReal TAdminEstados_CFMPVantel::deltaCostoDiscretoEnEstrella(NInt, NInt, NInt) {
  throw std::runtime_error("Esta clase no soporta variables de estado discretas.");
}

NReal TAdminEstados_CFMPVantel::deltaCostoDiscreto(NInt, NInt, NInt) {
  throw std::runtime_error("Esta clase no soporta variables de estado discretas.");
}

NReal TAdminEstados_CFMPVantel::deltaCostoContinuoCruzado(NInt ixr1, NInt ixr2, NInt, NReal dx1, NReal dx2) {
  const TRecCFMP* p;
  const NReal c0 = valor(p);
  const NReal v1 = xr[ixr1], v2 = xr[ixr2];
  xr[ixr1] = v1 + dx1;
  xr[ixr2] = xr[ixr2] + dx2;
  const NReal c1 = valor(p);
  xr[ixr1] = v1;
  xr[ixr2] = v2;
  return c1 - c0;
}

// Both values are taken in full, so the result is right even if the move changes the winning
// plane, where slope times dx would not be. xr is restored before returning.
NReal TAdminEstados_CFMPVantel::deltaCostoContinuo(NInt ixr, NInt, NReal dx) {
  const TRecCFMP* p;
  const NReal c0 = valor(p);
  const NReal v = xr[ixr];
  xr[ixr] = v + dx;
  const NReal c1 = valor(p);
  xr[ixr] = v;
  return c1 - c0;
}

/*
 * Loads a synthetic series model from a text file, or from a binary cache of it kept beside the
 * text, and shares the loaded models between callers. The text parser and the cache reader fill
 * the same fields and both finish in calcularDerivadas, which builds the derived matrices, so that
 * step needs the pairs A, B and the reductor R already in place. Loading from a file picks the
 * source by hashes or file times and falls back to the text when the cache is rejected. A
 * process-wide list under one mutex counts references for each file name. Series and matrix
 * indices start at 1, periods at 0.
 */
#include "sources/umodelosintcegh.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <sstream>
#include <string_view>

#include "model/uarchivoseguro.h"
#include "model/uauxiliares.h"
#include "model/uconsola.h"
#include "model/usellos.h"
#include "state/uodt_types.h"

namespace fs = std::filesystem;

namespace {

std::string txt(int64_t n) { return std::to_string(n); }

// Number formats of the file while a text is parsed, restored also on failure.
struct TSeparadoresArchivo {
  TSeparadoresArchivo() { SetSeparadoresArchivo(); }
  ~TSeparadoresArchivo() { RestaurarSeparadores(); }
  // Copying is disabled because a second object would restore the separators twice, the first time
  // while the parse still needs them.
  TSeparadoresArchivo(const TSeparadoresArchivo&) = delete;
  TSeparadoresArchivo& operator=(const TSeparadoresArchivo&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Text reading with line numbers
// ---------------------------------------------------------------------------------------------

class TLectorTexto {
 public:
  // The text is held by reference and not copied, so it must outlive the reader. The file name is
  // copied, as it is needed for the error messages.
  TLectorTexto(const std::string& texto, const std::string& archivo) : t_(texto), archivo(archivo) {}

  bool fin() const { return pos_ >= t_.size(); }

  // Next line without its end; false at the end of the text.
  bool leer(std::string& l) {
    if (fin()) return false;
    size_t e = t_.find('\n', pos_);
    if (e == std::string::npos) e = t_.size();
    l.assign(t_, pos_, e - pos_);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // Stepping past the line end means that a text ending in a newline yields no extra empty line.
    // When the last line has no newline the position ends at size + 1, which is why fin compares
    // with >= and not ==.
    pos_ = e + 1;
    ++linea;
    return true;
  }
  // A whole line read and ignored (nothing at the end of the text).
  void saltar() {
    std::string l;
    leer(l);
  }
  // Leaves l trimmed on success, which lets callers compare it with a whole tag such as the one
  // that opens the Raux block. Blank lines skipped here still count in linea.
  bool leerNoVacia(std::string& l) {
    while (leer(l)) {
      l = Trim(l);
      if (!l.empty()) return true;
    }
    return false;
  }
  // An empty line is accepted and returned as it is, since the format is positional and a blank
  // line takes the place of a real one. Running out of text is the failure here.
  std::string requerida(const std::string& campo) {
    std::string l;
    if (!leer(l)) fallo(campo, "fin de archivo inesperado");
    return l;
  }
  std::string requeridaNoVacia(const std::string& campo) {
    std::string l;
    if (!leerNoVacia(l)) fallo(campo, "fin de archivo inesperado");
    return l;
  }

  // Reports the last line read, so a caller must raise the error before reading further or the
  // number will point past the fault. Being noreturn, it lets the callers below end without a
  // return value after a catch.
  [[noreturn]] void fallo(const std::string& campo, const std::string& msg) const {
    throw ECEGHArchivo("TModeloCEGH: " + msg + " (archivo: " + archivo + ", línea: " + txt(linea) +
                           ", campo: " + campo + ")",
                       archivo, linea, campo);
  }

  // Takes the number off the front of s, so repeated calls walk along a row. Conversion errors are
  // rethrown with file, line and field.
  int32_t entero(std::string& s, const std::string& campo) {
    try {
      return NextInt(s);
    } catch (const std::exception& e) {
      fallo(campo, e.what());
    }
  }
  NReal real(std::string& s, const std::string& campo) {
    NReal x;
    try {
      x = NextFloat(s);
    } catch (const std::exception& e) {
      fallo(campo, e.what());
    }
    // A text such as a NaN or an infinity may convert without error, yet it would spoil the
    // sorting of the samples and the sums built on them, so it is refused here.
    if (!std::isfinite(x)) fallo(campo, "valor no finito");
    return x;
  }
  // A count that must be at least minimo and cannot exceed what a text of this size can describe.
  int32_t cantidad(std::string& s, const std::string& campo, int32_t minimo) {
    const int32_t n = entero(s, campo);
    // Each item counted takes at least one character, so a count above the text size cannot be
    // true. Checking it here stops a damaged number from causing a huge allocation. The negative
    // case is tested first because the cast to unsigned would turn it into a very large value.
    if (n < minimo || static_cast<uint64_t>(n) > t_.size())
      fallo(campo, "valor fuera de rango: " + txt(n));
    return n;
  }

  const std::string& t_;
  std::string archivo;
  int32_t linea = 0;

 private:
  size_t pos_ = 0;
};

// Both loads go through the quantised samples, so the text and its cache give the same model.
using TCuantizado = TDeformadorCuantizado;

// Stores sorted samples as 16-bit codes around the centre c with step e. Samples running from 0 to
// 65000 give e = 1 and c = 32500, so 40000 becomes trunc(7500 + 0.5) = 7500 and restaurar returns
// 7500 * 1 + 32500 = 40000. The first and last samples are taken as the extremes, hence the input
// must be sorted in ascending order and hold at least one value.
TCuantizado cuantizar(const TVectR& ordenadas) {
  TCuantizado r;
  const int n = ordenadas.n;
  const NReal y1 = ordenadas.pv[1], yn = ordenadas.pv[static_cast<size_t>(n)];
  r.e = (yn - y1) / 65000.0;
  // Equal samples would give a zero step and a division by zero below. With step 1 their codes
  // become 0 and they are restored as c, their common value. It also keeps the scale positive, as
  // the cache reader demands.
  if (std::abs(r.e) < 1e-12) r.e = 1.0;
  r.c = (yn + y1) / 2.0;
  const NReal inv = 1.0 / r.e;
  r.q.resize(static_cast<size_t>(n));
  for (int k = 1; k <= n; ++k) {
    NReal t = std::trunc((ordenadas.pv[static_cast<size_t>(k)] - r.c) * inv + 0.5);
    // The limits are applied while the value is still a real, because converting a real outside
    // the range of int16_t is undefined behaviour.
    t = std::clamp(t, -32768.0, 32767.0);
    r.q[static_cast<size_t>(k - 1)] = static_cast<int16_t>(t);
  }
  return r;
}

// Inverse of cuantizar up to the rounding to a step. The codes start at index 0 and the vector at
// index 1.
TVectR restaurar(const TCuantizado& z) {
  TVectR v(static_cast<int32_t>(z.q.size()));
  for (size_t k = 0; k < z.q.size(); ++k) v.pv[k + 1] = z.q[k] * z.e + z.c;
  return v;
}

std::unique_ptr<Tf_ddp_VectDeMuestras> deformador(TVectR muestras) {
  return std::make_unique<Tf_ddp_VectDeMuestras>(std::move(muestras), nullptr, 0);
}

// The callback fallo is expected to throw: if it returned, the loop would go on and the sum would
// still be tested. The sum is compared with a tolerance because probabilities written in decimal
// seldom add up to exactly 1.
void comprobarProbabilidades(const TDAofNReal& q, const std::function<void(const std::string&)>& fallo) {
  NReal s = 0.0;
  for (NReal p : q) {
    // Written as a negation so that a NaN, for which every comparison is false, is refused too.
    if (!(p > 0.0)) fallo("las probabilidades de las celdas deben ser positivas");
    s += p;
  }
  if (std::abs(s - 1.0) > kToleranciaProbabilidadesCEGH)
    fallo("las probabilidades de las celdas deben sumar 1 (suman " + NRealToStrGeneral(s, 10) + ")");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Matriz_RUIDA
// ---------------------------------------------------------------------------------------------

std::unique_ptr<TMatR> Matriz_RUIDA(const TMatR& A, const TMatR& B, TMatR* RT, TMatR* R) {
  // Solves the stationary covariance Sigma = A Sigma A' + B B' as the linear system (I - A x A)
  // vec(Sigma) = vec(B B'), with x the Kronecker product. For A = [0.5] and B = [1], K is 1 - 0.25
  // = 0.75 and Sigma is 1 / 0.75 = 1.333. A must be square, and the system has n * n unknowns, so
  // its matrix grows with the fourth power of n.
  const int32_t n = A.nf;
  const int32_t n2 = n * n;
  TMatR K = TMatR::Kron(A, A);
  for (int32_t i = 1; i <= n2; ++i)
    for (int32_t j = 1; j <= n2; ++j) K.ponerElemento(i, j, (i == j ? 1.0 : 0.0) - K.leerElemento(i, j));
  // S is B B', summed over the columns of B. It is symmetric, so stacking it by rows or by columns
  // gives the same vector.
  TMatR S(n, n);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= n; ++j) {
      NReal s = 0.0;
      for (int32_t m = 1; m <= B.nc; ++m) s += B.leerElemento(i, m) * B.leerElemento(j, m);
      S.ponerElemento(i, j, s);
    }
  const TVectR v = S.Vec();
  TMatR Y(n2, 1);
  for (int32_t i = 1; i <= n2; ++i) Y.ponerElemento(i, 1, v.pv[static_cast<size_t>(i)]);
  bool ok = false;
  int32_t exponente = 0;
  K.Escalonar(Y, ok, exponente);
  // A null result tells the caller that there is no usable stationary covariance, for instance
  // with A = [1], where K is 0. This happens before the rescaling, so R and RT are left untouched.
  if (!ok) return nullptr;
  TVectR y(n2);
  for (int32_t i = 1; i <= n2; ++i) {
    y.pv[static_cast<size_t>(i)] = Y.leerElemento(i, 1);
    if (!std::isfinite(y.pv[static_cast<size_t>(i)])) return nullptr;
  }
  const TMatR Sigma = y.reshape(n, n);
  int32_t k = 0;
  // L is a root of Sigma, so independent unit noise multiplied by L has covariance Sigma. Without
  // a reductor that root is the whole answer.
  TMatR L = Sigma.RaizPotenciaIterada(k, true);
  if (R == nullptr) return std::make_unique<TMatR>(std::move(L));

  // Each reduced variable gets unit stationary variance.
  for (int32_t r = 1; r <= R->nf; ++r) {
    NReal s = 0.0;
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) s += R->leerElemento(r, i) * Sigma.leerElemento(i, j) * R->leerElemento(r, j);
    // The negated test catches NaN as well as zero or negative variance, any of which would ruin
    // the division by the root.
    if (!(s > EpsilonMaquina) || !std::isfinite(s))
      throw std::runtime_error("Error de modelo CEGH, la fila: " + txt(r) +
                               " del reductor de estado tiene varianza estacionaria nula.");
    const NReal rs = std::sqrt(s);
    for (int32_t j = 1; j <= R->nc; ++j) R->ponerElemento(r, j, R->leerElemento(r, j) / rs);
    if (RT != nullptr)
      for (int32_t j = 1; j <= RT->nf; ++j) RT->ponerElemento(j, r, RT->leerElemento(j, r) * rs);
  }
  // The noise directions that leave the reduced variables unmoved are those in the kernel of R L.
  // Multiplying L by an orthonormal basis of that kernel gives a matrix whose product with R is
  // zero, so noise added through it keeps the reduced state fixed.
  TMatR M(R->nf, n);
  M.Mult(*R, L);
  TMatR Nn;
  const int32_t d = M.Nucleo(Nn);
  // An empty kernel means that the reduced variables fix the full state. The result is then a
  // matrix with no columns, which callers can tell apart from the null returned when the
  // covariance cannot be computed.
  if (d <= 0) return std::make_unique<TMatR>(n, 0);
  Nn.OrtoNormalizarFilas();
  Nn.transponer();  // n x d
  auto res = std::make_unique<TMatR>(n, d);
  res->Mult(L, Nn);
  return res;
}

// ---------------------------------------------------------------------------------------------
// The model
// ---------------------------------------------------------------------------------------------

TModeloCEGH::TModeloCEGH() : Gaussiana(std::make_unique<Tf_ddp_GaussianaNormal>(nullptr, 31)) {}

TModeloCEGH::~TModeloCEGH() = default;

// A single pair takes precedence over the pairs by period. Among the latter the first one speaks
// for the rest, since both loaders refuse pairs of different dimensions. A model with no matrices
// gives 0.
int32_t TModeloCEGH::DimensionEstado() const {
  if (A) return A->nc;
  return A_Periodo.empty() ? 0 : A_Periodo[0].nc;
}

int32_t TModeloCEGH::DimensionRuido() const {
  if (B) return B->nc;
  return B_Periodo.empty() ? 0 : B_Periodo[0].nc;
}

// With a single pair the period is ignored, even one out of range. Otherwise it counts from 0 and
// is checked before indexing.
const TMatR& TModeloCEGH::matA(int32_t periodo) const {
  if (A) return *A;
  if (periodo < 0 || static_cast<size_t>(periodo) >= A_Periodo.size())
    throw std::out_of_range("TModeloCEGH: período fuera de rango: " + txt(periodo));
  return A_Periodo[static_cast<size_t>(periodo)];
}

const TMatR& TModeloCEGH::matB(int32_t periodo) const {
  if (B) return *B;
  if (periodo < 0 || static_cast<size_t>(periodo) >= B_Periodo.size())
    throw std::out_of_range("TModeloCEGH: período fuera de rango: " + txt(periodo));
  return B_Periodo[static_cast<size_t>(periodo)];
}

// The plain step is the biased one with bias 0 and noise factor 1.
NReal TModeloCEGH::GaussSiguiente(int32_t serie, std::span<const NReal> X, std::span<const NReal> W,
                                  int32_t periodo) const {
  return GaussSiguienteConSesgo(serie, X, W, 0.0, 1.0, periodo);
}

// Computes one series of the next state as sesgo + factor * (B row times W) + (A row times X). The
// factor scales the noise alone, so a factor of 0 gives the deterministic part plus the bias.
NReal TModeloCEGH::GaussSiguienteConSesgo(int32_t serie, std::span<const NReal> X, std::span<const NReal> W,
                                          NReal sesgo, NReal factor, int32_t periodo) const {
  const TMatR& a = matA(periodo);
  const TMatR& b = matB(periodo);
  const TVectR& fa = a.fila(serie);
  const TVectR& fb = b.fila(serie);
  // Series number serie uses at most the first serie columns of B, so W needs just that many
  // values: series 2 with three noise columns reads W[0] and W[1]. This allows the noises to be
  // supplied one series at a time.
  const int32_t mB = std::min(serie, b.nc);
  if (X.size() < static_cast<size_t>(a.nc) || W.size() < static_cast<size_t>(mB))
    throw std::out_of_range("TModeloCEGH.GaussSiguiente: estado o ruido de dimensión insuficiente");
  NReal ruido = 0.0;
  // Matrix rows start at index 1 and the spans at 0, hence the shift by one here and in the sum
  // over X.
  for (int32_t m = 1; m <= mB; ++m) ruido += fb.pv[static_cast<size_t>(m)] * W[static_cast<size_t>(m - 1)];
  NReal s = 0.0;
  for (int32_t j = 1; j <= a.nc; ++j) s += fa.pv[static_cast<size_t>(j)] * X[static_cast<size_t>(j - 1)];
  return sesgo + factor * ruido + s;
}

// Maps a Gaussian value to the series' own scale by equal probability: the area below w under the
// normal is looked up in the deformer of that series and period. An index out of range throws
// through at().
NReal TModeloCEGH::GaussAValor(NReal w, int32_t serie, int32_t periodo) const {
  const auto& d = Deformadores.at(static_cast<size_t>(serie - 1)).at(static_cast<size_t>(periodo));
  return d->inversaArea(Gaussiana->areaDesdeXmin(w));
}

// The reverse path of GaussAValor: area below x in the deformer, then the Gaussian value with that
// area.
NReal TModeloCEGH::ValorAGauss(NReal x, int32_t serie, int32_t periodo) const {
  const auto& d = Deformadores.at(static_cast<size_t>(serie - 1)).at(static_cast<size_t>(periodo));
  return Gaussiana->inversaArea(d->areaDesdeXmin(x));
}

// Turns a date into the 0-based period index used with Deformadores and the matrices, choosing the
// calendar unit by the length of the step in hours. A step length not listed throws.
int32_t TModeloCEGH::kSelectorDeformador(const TFecha& fecha) const {
  int32_t k = 0;
  switch (DurPasoDeSorteoEnHoras) {
    case 1:
      k = fecha.HorasDesdeInicioDelAnio();
      break;
    case 24:
      // Seven periods with a daily step mean one deformer per weekday. In the other case the day
      // of the year is used, and day 366 of a leap year shares index 364 with day 365.
      if (NPeriodos == 7)
        k = DiaDeLaSemanaDeDia(DecodificarFecha(fecha.dt).diaN);
      else
        k = std::min(fecha.diaDelAnio() - 1, 364);
      break;
    case 168:
      k = fecha.semanaDelAnio() - 1;
      break;
    case 336:
      // The integer division groups weeks in pairs: weeks 1 and 2 give 0, weeks 3 and 4 give 1.
      // The next case does the same in groups of four, so week 9 gives 8 / 4 = 2.
      k = (fecha.semanaDelAnio() - 1) / 2;
      break;
    case 672:
      k = (fecha.semanaDelAnio() - 1) / 4;
      break;
    case 730:
      k = fecha.mes() - 1;
      break;
    default:
      throw std::runtime_error(std::string(rs_kselectordeformador) + txt(DurPasoDeSorteoEnHoras));
  }
  // Keeps the index within the periods the model has, whatever the calendar gives: k = 52 with 52
  // periods wraps to 0.
  return modPositivo(k, NPeriodos);
}

// Builds RT and the noise matrices from the matrices as read. Both loaders call it last, and it
// depends on their checks: with pairs by period there must be at least NPeriodos of them.
void TModeloCEGH::calcularDerivadas() {
  const int32_t N = DimensionEstado();
  // Saved before anything else because Matriz_RUIDA rescales R in place. BytesCache writes this
  // copy, so the cache holds the rows as they came from the text and a reload starts from the same
  // numbers.
  RLeido_ = R;
  RT = TMatR(N, NReducidas);
  for (int32_t r = 1; r <= NReducidas; ++r) {
    const NReal n2 = R.fila(r).normaCuadrado();
    if (n2 < EpsilonMaquina)
      throw std::runtime_error("Error de modelo CEGH, la fila: " + txt(r) + " del redutor de estado tiene norma nula.");
    // Each column of RT is the matching row of R divided by its squared norm, so their product is
    // 1. The row [3, 4] has squared norm 25 and gives [0.12, 0.16], and 3 * 0.12 + 4 * 0.16 = 1.
    for (int32_t j = 1; j <= N; ++j) RT.ponerElemento(j, r, R.leerElemento(r, j) / n2);
  }
  if (A) {
    // A has NSeries rows and a multiple of NSeries columns, so it is square just when the order is
    // 1. For higher orders the noise matrices stay null and R and RT keep their scale.
    if (A->nf == A->nc) {
      MRuidoReducido = Matriz_RUIDA(*A, *B, &RT, &R);
      MRuido = Matriz_RUIDA(*A, *B, nullptr, nullptr);
    }
    return;
  }
  // Each period gets its own copies because the rescaling depends on the stationary variance of
  // that period's pair. The shared R and RT stay unscaled in this case.
  R_Periodo.assign(static_cast<size_t>(NPeriodos), R);
  RT_Periodo.assign(static_cast<size_t>(NPeriodos), RT);
  MRuidoReducido_Periodo.clear();
  MRuido_Periodo.clear();
  // The fresh entries are null pointers, and they stay so for periods whose A is not square or
  // whose covariance cannot be solved.
  MRuidoReducido_Periodo.resize(static_cast<size_t>(NPeriodos));
  MRuido_Periodo.resize(static_cast<size_t>(NPeriodos));
  for (size_t p = 0; p < static_cast<size_t>(NPeriodos); ++p) {
    if (A_Periodo[p].nf != A_Periodo[p].nc) continue;
    MRuidoReducido_Periodo[p] = Matriz_RUIDA(A_Periodo[p], B_Periodo[p], &RT_Periodo[p], &R_Periodo[p]);
    MRuido_Periodo[p] = Matriz_RUIDA(A_Periodo[p], B_Periodo[p], nullptr, nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// The text file
// ---------------------------------------------------------------------------------------------

std::unique_ptr<TModeloCEGH> TModeloCEGH::Create_LoadFromText(const std::string& texto,
                                                              const std::string& nombreArchivo) {
  // Held for the whole parse, so the separators are restored on return and also when a check
  // throws. The format goes by line position: labels are mostly dropped unread, and a line too
  // many or too few shifts everything after it.
  TSeparadoresArchivo separadores;
  auto m = std::make_unique<TModeloCEGH>();
  TLectorTexto f(texto, nombreArchivo);
  std::string l;

  l = f.requerida("VERSION_FORMATO_CEGH");
  if (l.find("VERSION_FORMATO_CEGH") != std::string::npos) {
    NextPal(l);
    m->VersionFormato = f.entero(l, "VERSION_FORMATO_CEGH");
    f.saltar();
    l = f.requerida("NSeries");
  } else {
    // The first line has no version label here, so it is passed over as a heading and NSeries is
    // expected on the next one. In the other branch the version line is followed by one line that
    // is skipped.
    m->VersionFormato = 0;
    l = f.requerida("NSeries");
  }
  NextPal(l);
  m->NSeries = f.cantidad(l, "NSeries", 1);
  l = f.requerida("NPeriodos");
  NextPal(l);
  m->NPeriodos = f.cantidad(l, "NPeriodos", 1);
  l = f.requerida("NPuntosDeformador");
  NextPal(l);
  m->NPuntosDeformador = f.cantidad(l, "NPuntosDeformador", 1);
  l = f.requerida("DurPasoDeSorteoEnHoras");
  NextPal(l);
  m->DurPasoDeSorteoEnHoras = f.entero(l, "DurPasoDeSorteoEnHoras");

  for (int32_t i = 1; i <= m->NSeries; ++i) {
    l = f.requeridaNoVacia("serie " + txt(i));
    // The first word of the heading is dropped and the second is the name of the series.
    NextPal(l);
    std::string nombre = NextPal(l);
    if (nombre.empty()) f.fallo("serie " + txt(i), "falta el nombre de la serie");
    m->NombresDeBornes.push_back(nombre);
    f.saltar();
    TDAOf_ddp_VectDeMuestras fila;
    std::vector<TCuantizado> filaQ;
    for (int32_t p = 0; p < m->NPeriodos; ++p) {
      const std::string campo = "deformador " + nombre + " período " + txt(p + 1);
      l = f.requerida(campo);
      // Two leading words of the row are dropped before the samples begin.
      NextPal(l);
      NextPal(l);
      TVectR muestras(m->NPuntosDeformador);
      for (int32_t k = 1; k <= m->NPuntosDeformador; ++k) muestras.pv[static_cast<size_t>(k)] = f.real(l, campo);
      // Sorting has to come before cuantizar, which takes the ends of the vector as its extremes.
      // The deformer is then built from the restored codes and not from the values read, so that a
      // later load from the cache yields identical samples.
      muestras.Ordenar(true);
      filaQ.push_back(cuantizar(muestras));
      fila.push_back(deformador(restaurar(filaQ.back())));
    }
    m->Deformadores.push_back(std::move(fila));
    m->cuantizados_.push_back(std::move(filaQ));
  }
  f.saltar();

  int32_t nPares = 1;
  if (m->VersionFormato >= 1) {
    l = f.requerida("número de pares de matrices");
    NextPal(l);
    nPares = f.cantidad(l, "número de pares de matrices", 1);
    // One pair serves all periods; otherwise there must be at least one per period. With 12
    // periods, 1 and 12 are accepted and 2 is refused, since periods 2 to 11 would have no
    // matrices.
    if (nPares > 1 && nPares < m->NPeriodos)
      f.fallo("número de pares de matrices", "el archivo tiene " + txt(nPares) + " pares de matrices y " +
                                                 txt(m->NPeriodos) + " períodos; se precisa un par por período");
  }
  int32_t N = 0, nB = 0;
  for (int32_t k = 0; k < nPares; ++k) {
    const std::string par = nPares > 1 ? " (par " + txt(k + 1) + ")" : std::string();
    f.saltar();
    l = f.requerida("nB" + par);
    NextPal(l);
    const int32_t nBk = f.cantidad(l, "nB" + par, 1);
    f.saltar();
    // The column count of A is optional. If this line lacks the label, A is taken as square with
    // NSeries columns and the line itself counts as the heading; if it has the label, one more
    // non-blank line is read so that both forms leave the reader at the same place.
    l = f.requeridaNoVacia("NCOLSA" + par);
    int32_t Nk = m->NSeries;
    if (l.find("NCOLSA") != std::string::npos) {
      NextPal(l);
      Nk = f.cantidad(l, "NCOLSA" + par, 1);
      if (Nk % m->NSeries != 0)
        f.fallo("NCOLSA" + par, "la cantidad de columnas de A (" + txt(Nk) + ") no es múltiplo de NSeries (" +
                                    txt(m->NSeries) + ")");
      f.requeridaNoVacia("NCOLSA" + par);
    }
    // DimensionEstado and DimensionRuido look just at the first pair, and R has a single width N,
    // so the pairs must agree.
    if (k > 0 && (Nk != N || nBk != nB))
      f.fallo("NCOLSA" + par, "las dimensiones de los pares de matrices difieren");
    N = Nk;
    nB = nBk;
    f.saltar();
    std::vector<TDAofNReal> filasA, filasB;
    for (int32_t i = 1; i <= m->NSeries; ++i) {
      const std::string campo = "fila " + txt(i) + " de A y B" + par;
      l = f.requerida(campo);
      // Three leading words precede the values of A, and one more word separates them from the
      // values of B on the same line.
      NextPal(l);
      NextPal(l);
      NextPal(l);
      TDAofNReal fa, fb;
      for (int32_t j = 0; j < N; ++j) fa.push_back(f.real(l, campo));
      NextPal(l);
      for (int32_t j = 0; j < nB; ++j) fb.push_back(f.real(l, campo));
      filasA.push_back(std::move(fa));
      filasB.push_back(std::move(fb));
    }
    f.saltar();
    TMatR a(m->NSeries, N), b(m->NSeries, nB);
    for (int32_t i = 1; i <= m->NSeries; ++i) {
      for (int32_t j = 1; j <= N; ++j) a.ponerElemento(i, j, filasA[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]);
      for (int32_t j = 1; j <= nB; ++j) b.ponerElemento(i, j, filasB[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]);
    }
    if (nPares == 1) {
      m->A = std::make_unique<TMatR>(std::move(a));
      m->B = std::make_unique<TMatR>(std::move(b));
    } else {
      m->A_Periodo.push_back(std::move(a));
      m->B_Periodo.push_back(std::move(b));
    }
    // The state holds NSeries values for each lag, so 3 series with 6 columns in A give order 2.
    m->Orden = N / m->NSeries;
  }

  // A text may end after the matrices. R then has no rows but still the right width, which
  // calcularDerivadas relies on.
  m->R = TMatR(0, N);
  if (f.leerNoVacia(l)) {
    NextPal(l);
    m->NReducidas = f.cantidad(l, "NReducidas", 0);
    std::vector<TDAofNReal> filasR;
    for (int32_t r = 1; r <= m->NReducidas; ++r) {
      const std::string campo = "variable reducida " + txt(r);
      l = f.requerida(campo);
      NextPal(l);
      const int32_t n = f.entero(l, campo);
      const std::string nombre = NextPal(l);
      // Checked apart from the upper bound because it has its own message. A reduced variable
      // needs at least two cells.
      if (n < 2)
        throw ECEGHArchivo(std::string(rs_errordimdiscretizacion_vare) + " CEGH: " + nombreArchivo +
                               ", variable: " + nombre,
                           nombreArchivo, f.linea, campo);
      if (static_cast<uint64_t>(n) > texto.size()) f.fallo(campo, "valor fuera de rango: " + txt(n));
      TDAofNReal fr;
      for (int32_t j = 0; j < N; ++j) fr.push_back(f.real(l, campo));
      l = f.requerida("probabilidades de " + nombre);
      NextPal(l);
      TDAofNReal q;
      for (int32_t j = 0; j < n; ++j) q.push_back(f.real(l, "probabilidades de " + nombre));
      // The lambda adds file, line and field to the message and throws, as comprobarProbabilidades
      // expects.
      comprobarProbabilidades(q, [&](const std::string& msg) { f.fallo("probabilidades de " + nombre, msg); });
      m->NPuntosReducidas.push_back(n);
      m->NombresReducidas.push_back(nombre);
      m->ProbabilidadesReducidas.push_back(std::move(q));
      filasR.push_back(std::move(fr));
    }
    m->R = TMatR(m->NReducidas, N);
    for (int32_t r = 1; r <= m->NReducidas; ++r)
      for (int32_t j = 1; j <= N; ++j) m->R.ponerElemento(r, j, filasR[static_cast<size_t>(r - 1)][static_cast<size_t>(j - 1)]);

    // The block of auxiliary rows is optional and is looked for only after the reduced variables.
    // Any other line at this point ends the parse without an error.
    if (f.leerNoVacia(l) && l == "<+Raux>") {
      l = f.requeridaNoVacia("nVE");
      try {
        m->NAux = NextParamInt(l, "nVE");
      } catch (const std::exception& e) {
        f.fallo("nVE", e.what());
      }
      if (m->NAux < 0 || static_cast<uint64_t>(m->NAux) > texto.size())
        f.fallo("nVE", "valor fuera de rango: " + txt(m->NAux));
      std::vector<TDAofNReal> filas;
      for (int32_t r = 1; r <= m->NAux; ++r) {
        const std::string campo = "fila " + txt(r) + " de Raux";
        l = f.requeridaNoVacia(campo);
        TDAofNReal fr;
        for (int32_t j = 0; j < N; ++j) fr.push_back(f.real(l, campo));
        filas.push_back(std::move(fr));
      }
      m->Raux = std::make_unique<TMatR>(m->NAux, N);
      for (int32_t r = 1; r <= m->NAux; ++r)
        for (int32_t j = 1; j <= N; ++j) m->Raux->ponerElemento(r, j, filas[static_cast<size_t>(r - 1)][static_cast<size_t>(j - 1)]);
    }
  }
  try {
    m->calcularDerivadas();
  } catch (const std::exception& e) {
    throw ECEGHArchivo(std::string(e.what()) + " (archivo: " + nombreArchivo + ")", nombreArchivo, 0, "modelo");
  }
  return m;
}

// ---------------------------------------------------------------------------------------------
// The binary cache
// ---------------------------------------------------------------------------------------------

std::string TModeloCEGH::BytesCache() const {
  // Writes the layout that Create_LoadFromCache reads; a change in order or width here has to be
  // made there as well. RLeido_ must be filled, so calcularDerivadas has to run first when there
  // are reduced variables.
  std::ostringstream s(std::ios::binary);
  TEscritorBinario f(s);
  // The -1 cannot be a number of series, so it tells this layout apart from the one that starts
  // directly with NSeries. The 4 after it is the layout version that the reader requires.
  f.EscribirInt(-1);
  f.EscribirInt(4);
  f.EscribirInt(NSeries);
  f.EscribirInt(NPeriodos);
  f.EscribirInt(NPuntosDeformador);
  f.EscribirInt(DurPasoDeSorteoEnHoras);
  for (int32_t i = 0; i < NSeries; ++i) {
    f.EscribirStr(NombresDeBornes[static_cast<size_t>(i)]);
    for (int32_t p = 0; p < NPeriodos; ++p) {
      // A loaded model writes the codes it already has, since quantising restored samples again
      // could shift them. A model without codes has them computed from its samples.
      const TCuantizado z = cuantizados_.empty()
                                ? cuantizar(Deformadores[static_cast<size_t>(i)][static_cast<size_t>(p)]->muestras)
                                : cuantizados_[static_cast<size_t>(i)][static_cast<size_t>(p)];
      f.EscribirReal(z.e);
      f.EscribirReal(z.c);
      for (int16_t q : z.q) {
        // Samples are written low byte first, whatever the byte order of the machine. Going
        // through uint16_t makes the split well defined for negative codes: -2 is 0xFFFE and gives
        // FE, then FF.
        const uint16_t u = static_cast<uint16_t>(q);
        f.EscribirByte(static_cast<uint8_t>(u & 0xFF));
        f.EscribirByte(static_cast<uint8_t>(u >> 8));
      }
    }
  }
  auto escribirPar = [&](const TMatR& a, const TMatR& b) {
    f.EscribirInt(b.nc);
    f.EscribirInt(a.nc);
    for (int32_t i = 1; i <= NSeries; ++i) {
      // Row vectors keep their first value at index 1, so the data starts one place after data().
      f.EscribirReales(a.fila(i).data() + 1, static_cast<size_t>(a.nc));
      f.EscribirReales(b.fila(i).data() + 1, static_cast<size_t>(b.nc));
    }
  };
  if (A) {
    f.EscribirInt(1);
    escribirPar(*A, *B);
  } else {
    f.EscribirInt(static_cast<NInt>(A_Periodo.size()));
    for (size_t k = 0; k < A_Periodo.size(); ++k) escribirPar(A_Periodo[k], B_Periodo[k]);
  }
  f.EscribirInt(NReducidas);
  for (int32_t r = 0; r < NReducidas; ++r) f.EscribirInt(NPuntosReducidas[static_cast<size_t>(r)]);
  for (int32_t r = 0; r < NReducidas; ++r) {
    f.EscribirStr(NombresReducidas[static_cast<size_t>(r)]);
    // The rows as read, not R, whose scale may have changed in calcularDerivadas.
    f.EscribirReales(RLeido_.fila(r + 1).data() + 1, static_cast<size_t>(RLeido_.nc));
    const auto& q = ProbabilidadesReducidas[static_cast<size_t>(r)];
    f.EscribirReales(q.data(), q.size());
  }
  f.EscribirInt(Raux ? Raux->nf : 0);
  if (Raux)
    for (int32_t r = 1; r <= Raux->nf; ++r) f.EscribirReales(Raux->fila(r).data() + 1, static_cast<size_t>(Raux->nc));
  f.Verificar();
  return s.str();
}

// Rebuilds a model from the bytes of BytesCache, or from the similar layout without mark and pair
// count. Counts are checked against the bytes left before the large allocations, so a damaged file
// ends in ECEGHArchivo. The bytes must hold nothing but the model: a checksum ending has to be
// taken off beforehand.
std::unique_ptr<TModeloCEGH> TModeloCEGH::Create_LoadFromCache(const std::string& bytes,
                                                               const std::string& nombreArchivo) {
  // Shared by the lambdas below and updated as the reading advances, so that an error names the
  // part being read.
  std::string campo = "marca";
  auto fallo = [&](const std::string& msg) -> void {
    throw ECEGHArchivo("TModeloCEGH: archivo binario inválido: " + msg + " (archivo: " + nombreArchivo +
                           ", campo: " + campo + ")",
                       nombreArchivo, 0, campo);
  };
  try {
    std::istringstream s(bytes, std::ios::binary);
    TLectorBinario f(s);
    auto m = std::make_unique<TModeloCEGH>();
    auto positivo = [&](const char* que, NInt n) {
      campo = que;
      if (n < 1) fallo("valor fuera de rango: " + txt(n));
      return n;
    };
    auto finito = [&](NReal x) {
      if (!std::isfinite(x)) fallo("valor no finito");
      return x;
    };
    auto reales = [&](size_t n) {
      // Tested before the vector is created, so a false count fails here and not in the
      // allocation. Reals take 8 bytes.
      if (static_cast<uint64_t>(n) * 8 > f.Restantes()) fallo("fin de archivo inesperado");
      TDAofNReal v(n);
      if (n > 0) f.LeerReales(v.data(), n);
      for (NReal x : v) finito(x);
      return v;
    };

    const NInt primero = f.LeerInt();
    bool conPares = true;
    if (primero == -1) {
      campo = "versión";
      const NInt version = f.LeerInt();
      if (version != 4) fallo("versión desconocida: " + txt(version));
      m->NSeries = positivo("NSeries", f.LeerInt());
    } else {
      conPares = false;
      // In the layout without a mark the integer just read is already NSeries, and the file holds
      // a single pair with no count before it.
      m->NSeries = positivo("NSeries", primero);
    }
    m->VersionFormato = 0;
    m->NPeriodos = positivo("NPeriodos", f.LeerInt());
    m->NPuntosDeformador = positivo("NPuntosDeformador", f.LeerInt());
    campo = "DurPasoDeSorteoEnHoras";
    m->DurPasoDeSorteoEnHoras = f.LeerInt();
    campo = "deformadores";
    // Every deformer takes at least its scale, centre and samples.
    const uint64_t porSerie = static_cast<uint64_t>(m->NPeriodos) * (16 + 2 * static_cast<uint64_t>(m->NPuntosDeformador)) + 4;
    if (static_cast<uint64_t>(m->NSeries) * porSerie > f.Restantes()) fallo("cantidades mayores que el archivo");
    for (int32_t i = 1; i <= m->NSeries; ++i) {
      campo = "serie " + txt(i);
      m->NombresDeBornes.push_back(f.LeerStr());
      TDAOf_ddp_VectDeMuestras fila;
      std::vector<TCuantizado> filaQ;
      for (int32_t p = 0; p < m->NPeriodos; ++p) {
        TCuantizado z;
        z.e = finito(f.LeerReal());
        z.c = finito(f.LeerReal());
        z.q.resize(static_cast<size_t>(m->NPuntosDeformador));
        for (auto& q : z.q) {
          const uint16_t lo = f.LeerByte();
          const uint16_t hi = f.LeerByte();
          q = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
        }
        // Codes in ascending order with a positive scale give samples in ascending order, the same
        // state that the text loader reaches by sorting. Either test alone would let a reversed
        // deformer through.
        if (!std::is_sorted(z.q.begin(), z.q.end())) fallo("muestras del deformador desordenadas");
        if (!(z.e > 0.0)) fallo("escala del deformador no positiva");
        fila.push_back(deformador(restaurar(z)));
        filaQ.push_back(std::move(z));
      }
      m->Deformadores.push_back(std::move(fila));
      m->cuantizados_.push_back(std::move(filaQ));
    }
    campo = "número de pares de matrices";
    const NInt nPares = conPares ? positivo("número de pares de matrices", f.LeerInt()) : 1;
    if (nPares > 1 && nPares < m->NPeriodos) fallo("menos pares de matrices que períodos");
    int32_t N = 0, nB = 0;
    for (int32_t k = 0; k < nPares; ++k) {
      const NInt nBk = positivo("nB", f.LeerInt());
      const NInt Nk = positivo("N", f.LeerInt());
      if (Nk % m->NSeries != 0) fallo("N no es múltiplo de NSeries");
      if (k > 0 && (Nk != N || nBk != nB)) fallo("las dimensiones de los pares de matrices difieren");
      N = Nk;
      nB = nBk;
      campo = "pares de matrices";
      if (static_cast<uint64_t>(m->NSeries) * (static_cast<uint64_t>(N) + nB) * 8 > f.Restantes())
        fallo("fin de archivo inesperado");
      TMatR a(m->NSeries, N), b(m->NSeries, nB);
      for (int32_t i = 1; i <= m->NSeries; ++i) {
        TDAofNReal fa = reales(static_cast<size_t>(N));
        TDAofNReal fb = reales(static_cast<size_t>(nB));
        std::copy(fa.begin(), fa.end(), a.fila(i).data() + 1);
        std::copy(fb.begin(), fb.end(), b.fila(i).data() + 1);
      }
      if (nPares == 1) {
        m->A = std::make_unique<TMatR>(std::move(a));
        m->B = std::make_unique<TMatR>(std::move(b));
      } else {
        m->A_Periodo.push_back(std::move(a));
        m->B_Periodo.push_back(std::move(b));
      }
      m->Orden = N / m->NSeries;
    }
    campo = "NReducidas";
    m->NReducidas = f.LeerCantidad(4, "NReducidas");
    for (int32_t r = 0; r < m->NReducidas; ++r) {
      const NInt n = f.LeerInt();
      // The point counts come together before the variables, and each one sets how many
      // probabilities are read further down.
      if (n < 2) fallo(std::string(rs_errordimdiscretizacion_vare));
      m->NPuntosReducidas.push_back(n);
    }
    m->R = TMatR(m->NReducidas, N);
    for (int32_t r = 0; r < m->NReducidas; ++r) {
      campo = "variable reducida " + txt(r + 1);
      m->NombresReducidas.push_back(f.LeerStr());
      TDAofNReal fr = reales(static_cast<size_t>(N));
      std::copy(fr.begin(), fr.end(), m->R.fila(r + 1).data() + 1);
      TDAofNReal q = reales(static_cast<size_t>(m->NPuntosReducidas[static_cast<size_t>(r)]));
      comprobarProbabilidades(q, [&](const std::string& msg) { fallo(msg); });
      m->ProbabilidadesReducidas.push_back(std::move(q));
    }
    campo = "NAux";
    const NInt nAux = f.LeerInt();
    // The product is formed in 64 bits, since nAux * N may not fit in 32.
    if (nAux < 0 || static_cast<uint64_t>(nAux) * static_cast<uint64_t>(N) * 8 > f.Restantes())
      fallo("valor fuera de rango: " + txt(nAux));
    m->NAux = nAux;
    if (nAux > 0) {
      m->Raux = std::make_unique<TMatR>(nAux, N);
      for (int32_t r = 1; r <= nAux; ++r) {
        TDAofNReal fr = reales(static_cast<size_t>(N));
        std::copy(fr.begin(), fr.end(), m->Raux->fila(r).data() + 1);
      }
    }
    campo = "final";
    // Bytes left over mean that the file does not have the layout just read, even if every value
    // looked plausible.
    if (f.Restantes() != 0) fallo("bytes sobrantes al final del archivo");
    m->calcularDerivadas();
    m->leidoDeCache = true;
    return m;
  } catch (const ECEGHArchivo&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    fallo(e.what());
  }
  // Not reached, since fallo throws; it is needed because the compiler cannot see that in the
  // lambda's void type.
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loading from a file
// ---------------------------------------------------------------------------------------------

std::string NombreArchivoCacheCEGH(const std::string& nombreArchivo) {
  // Replaces the extension with bin: "m.txt" gives "m.bin". A dot that belongs to a folder does
  // not count, so "a.b/modelo" gives "a.b/modelo.bin".
  const size_t barra = nombreArchivo.find_last_of("/\\:");
  const size_t inicio = barra == std::string::npos ? 0 : barra + 1;
  const size_t punto = nombreArchivo.find_last_of('.');
  if (punto == std::string::npos || punto < inicio) return nombreArchivo + ".bin";
  std::string ext = nombreArchivo.substr(punto + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A model text that itself ends in .bin gets a second extension, "m.bin.bin", because replacing
  // it would make the cache overwrite the text.
  if (ext == "bin") return nombreArchivo + ".bin";
  return nombreArchivo.substr(0, punto + 1) + "bin";
}

namespace {

constexpr std::string_view kCierreAnteriorCEGH = "TVXSUMA1";
constexpr const char* kMarcaSelloCEGH = "TarvexSelloCEGH 1";
// The order matters: Create_LoadFromFile takes hash 0 as that of the cache and hash 1 as that of
// the text, the same order in which TextoSelloCacheCEGH writes them.
const std::vector<std::string> kPrefijosSelloCEGH = {"", "texto_"};

}  // namespace

std::string ArchivoSelloCacheCEGH(const std::string& cache) { return cache + ".sello"; }

// Ties a cache to the text it came from by recording the hashes of both. bytesCache must be
// exactly the content of the file on disk, or the next load will reject it.
std::string TextoSelloCacheCEGH(std::string_view bytesCache, std::string_view texto) {
  return TextoDeSello({kMarcaSelloCEGH, {{"", HuellaDeBytes(bytesCache)}, {"texto_", HuellaDeBytes(texto)}}});
}

// Looks for a 16-byte ending, the mark followed by a 64-bit checksum with its low byte first, and
// cuts it off. Returns false and leaves contenido untouched when the mark is absent or the content
// is shorter than that. A mark with the wrong checksum throws.
bool QuitarCierreAnteriorCEGH(std::string& contenido, const std::string& nombreArchivo) {
  const size_t nCola = kCierreAnteriorCEGH.size() + 8;
  if (contenido.size() < nCola ||
      std::string_view(contenido).substr(contenido.size() - nCola, kCierreAnteriorCEGH.size()) != kCierreAnteriorCEGH)
    return false;
  const std::string_view bytes = std::string_view(contenido).substr(0, contenido.size() - nCola);
  uint64_t h = 0;
  for (int k = 0; k < 8; ++k)
    h |= static_cast<uint64_t>(static_cast<unsigned char>(contenido[contenido.size() - 8 + static_cast<size_t>(k)]))
         << (8 * k);
  if (h != HuellaDeBytes(bytes).fnv1a64)
    throw ECEGHArchivo("TModeloCEGH: archivo binario inválido: la suma de verificación de su cierre no coincide con su "
                       "contenido (archivo: " + nombreArchivo + ", campo: suma de verificación)",
                       nombreArchivo, 0, "suma de verificación");
  // Done last because the views above point into contenido.
  contenido.resize(contenido.size() - nCola);
  return true;
}

void LiberarDeformadores(TMatOf_ddp_VectDeMuestras& tabla) { tabla.clear(); }

namespace {

std::string leerBytes(const std::string& archivo) {
  std::ifstream in(archivo, std::ios::binary);
  if (!in) throw std::runtime_error("no se puede abrir el archivo: " + archivo);
  // An empty file sets the fail bit of s and not of in, so it is returned as an empty string and
  // not as an error. The binary mode keeps the bytes as they are on disk, which the hashes need.
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) throw std::runtime_error("error de lectura en el archivo: " + archivo);
  return s.str();
}

// The calendar day is converted from the system clock to the file clock, whose epoch depends on
// the implementation, so that it can be compared with file times.
fs::file_time_type limiteCacheValida() {
  using namespace std::chrono;
  return file_clock::from_sys(time_point_cast<system_clock::duration>(sys_days{year{2013} / October / 14}));
}

// The side file of a cache, as read; raises ECEGHArchivo naming it when it is not one.
TSelloArchivo leerSelloCEGH(const std::string& sello) {
  try {
    return LeerTextoDeSello(leerBytes(sello), kMarcaSelloCEGH, kPrefijosSelloCEGH);
  } catch (const std::exception& e) {
    throw ECEGHArchivo("TModeloCEGH: el archivo de verificación " + sello + " no es válido: " + e.what(), sello, 0,
                       "archivo de verificación");
  }
}

// Writes the cache (unless soloSello) and then its side file for the text texto; a failure is a
// warning. The side file of an earlier cache goes first: a cache never stands beside another's.
void escribirCacheYSello(const std::string& cache, const std::string& bytes, const std::string& texto, bool soloSello,
                         std::vector<std::string>& avisos) {
  const std::string sello = ArchivoSelloCacheCEGH(cache);
  if (!soloSello) {
    try {
      std::error_code ec;
      fs::remove(sello, ec);
      EscribirArchivoSeguro(
          cache, [&](std::ostream& o) { o.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); },
          "no se puede escribir el archivo " + cache);
    } catch (const std::exception& e) {
      avisos.push_back(std::string("TModeloCEGH: no se pudo escribir el archivo binario ") + cache + ": " + e.what());
      // Without a written cache there is nothing for the side file to describe, so it is not
      // written either.
      return;
    }
  }
  try {
    const std::string t = TextoSelloCacheCEGH(bytes, texto);
    EscribirArchivoSeguro(
        sello, [&](std::ostream& o) { o << t; }, "no se puede escribir el archivo " + sello);
  } catch (const std::exception& e) {
    avisos.push_back(std::string("TModeloCEGH: no se pudo escribir el archivo de verificación ") + sello + ": " +
                     e.what());
  }
}

}  // namespace

// Tries the cache first and reads the text when the cache is absent, not usable or rejected.
// Problems with the cache become warnings in avisos, while a missing model file or an error in the
// text reaches the caller. After reading the text the cache and its side file are written anew.
std::unique_ptr<TModeloCEGH> TModeloCEGH::Create_LoadFromFile(const std::string& nombreArchivo) {
  std::error_code ec;
  if (!fs::is_regular_file(nombreArchivo, ec))
    throw std::runtime_error("Datos sintetizador, NO Encuentro el archivo:" + nombreArchivo);
  const std::string cache = NombreArchivoCacheCEGH(nombreArchivo);
  const std::string sello = ArchivoSelloCacheCEGH(cache);
  // Read once, so the hash recorded in the side file belongs to the very bytes that are parsed,
  // even if the file changes meanwhile.
  const std::string texto = leerBytes(nombreArchivo);
  std::vector<std::string> avisos;
  // Puts the warnings gathered here ahead of the model's own and prints them. The successful paths
  // go through it.
  auto terminar = [&](std::unique_ptr<TModeloCEGH> m) {
    m->avisos.insert(m->avisos.begin(), avisos.begin(), avisos.end());
    for (const auto& a : m->avisos) ConsolaEscribirLinea(a);
    return m;
  };
  if (fs::is_regular_file(cache, ec)) {
    try {
      if (fs::exists(sello, ec)) {
        // The side file decides: the cache it vouches for, written from this very text.
        const TSelloArchivo s = leerSelloCEGH(sello);
        const std::string contenido = leerBytes(cache);
        const THuellaArchivo hCache = HuellaDeBytes(contenido), hTexto = HuellaDeBytes(texto);
        if (hCache != s.huellas[0].second)
          throw ECEGHArchivo("TModeloCEGH: el archivo binario " + cache + " no coincide con su archivo de verificación " +
                                 sello + " (tiene " + TextoHuella(hCache) + "; el archivo de verificación dice " +
                                 TextoHuella(s.huellas[0].second) + ")",
                             cache, 0, "suma de verificación");
        if (hTexto != s.huellas[1].second)
          throw ECEGHArchivo("TModeloCEGH: el archivo binario " + cache + " se escribió desde otro texto del modelo: " +
                                 nombreArchivo + " tiene " + TextoHuella(hTexto) + " y su archivo de verificación " +
                                 sello + " dice " + TextoHuella(s.huellas[1].second),
                             cache, 0, "texto del modelo");
        return terminar(Create_LoadFromCache(contenido, cache));
      }
      const auto tCache = fs::last_write_time(cache, ec);
      // The second query is skipped after a failure because, if it succeeded, it would clear ec
      // and hide the first error.
      const auto tTexto = ec ? fs::file_time_type::max() : fs::last_write_time(nombreArchivo, ec);
      // The cache must be strictly newer: with equal times the order of writing is unknown and the
      // text is read.
      if (!ec && tCache > tTexto && tCache > limiteCacheValida()) {
        // No side file: trusted as the layout it should hold, being newer than its text; the side
        // file written now records that text.
        std::string contenido = leerBytes(cache);
        // Has to come before the load, which refuses any bytes after the model.
        const bool anterior = QuitarCierreAnteriorCEGH(contenido, cache);
        auto m = Create_LoadFromCache(contenido, cache);
        if (anterior)
          avisos.push_back("TModeloCEGH: el archivo binario " + cache +
                           " tiene el cierre con suma de verificación de una versión anterior: se reescribe sin él, "
                           "con su archivo de verificación " + sello + ".");
        else
          avisos.push_back("TModeloCEGH: el archivo binario " + cache + " no tiene archivo de verificación (" + sello +
                           "): se usa por ser más nuevo que " + nombreArchivo + " y se escribe ese archivo.");
        // When an ending was removed, contenido no longer matches the file, so the cache is
        // rewritten too. Otherwise the side file is enough.
        escribirCacheYSello(cache, contenido, texto, !anterior, avisos);
        return terminar(std::move(m));
      }
    } catch (const std::exception& e) {
      avisos.push_back(std::string("TModeloCEGH: se ignora el archivo binario y se lee el texto. ") + e.what());
    }
  }
  auto m = Create_LoadFromText(texto, nombreArchivo);
  escribirCacheYSello(cache, m->BytesCache(), texto, false, avisos);
  return terminar(std::move(m));
}

// ---------------------------------------------------------------------------------------------
// The cache of loaded models
// ---------------------------------------------------------------------------------------------

namespace {

// The list of loaded models and the mutex that guards it. Access to entradas requires holding mtx.
struct TCacheModelos {
  std::mutex mtx;
  std::vector<TRecModeloCargado> entradas;
};

// As the object is never destroyed, a model released from the destructor of another static object
// still finds the mutex and the list.
TCacheModelos& cacheModelos() {
  static TCacheModelos* c = new TCacheModelos();  // lives for the whole process
  return *c;
}

// Returns the model of that name and adds one reference, loading it on the first request. The
// caller must hold the mutex, so two threads asking for the same file load it once. Names are
// compared as text: "m.txt" and "./m.txt" are two entries. A file changed on disk is not read
// again while its entry lasts.
TModeloCEGH* getSinLock(TCacheModelos& c, const std::string& nombreArchivo) {
  for (auto& e : c.entradas)
    if (e.nombreArchivo == nombreArchivo) {
      ++e.referencias;
      return e.modelo.get();
    }
  // The entry is added after the load, so a load that throws leaves the list as it was.
  auto m = TModeloCEGH::Create_LoadFromFile(nombreArchivo);
  TRecModeloCargado e;
  e.nombreArchivo = nombreArchivo;
  e.modelo = std::move(m);
  e.referencias = 1;
  c.entradas.push_back(std::move(e));
  // The pointer stays valid when the vector grows or loses other entries, since the model lives on
  // the heap and just its owner moves.
  return c.entradas.back().modelo.get();
}

// Drops one reference and destroys the model with the last one. The caller's pointer is set to
// null in either outcome, so it cannot be used or released again. A null or unlisted pointer
// throws. The caller must hold the mutex.
void freeSinLock(TCacheModelos& c, TModeloCEGH*& modelo) {
  auto it = std::find_if(c.entradas.begin(), c.entradas.end(),
                         [&](const TRecModeloCargado& e) { return e.modelo.get() == modelo; });
  if (it == c.entradas.end()) {
    modelo = nullptr;
    throw std::runtime_error("Free_ModeloCEGH ... el modelo no está en la lista.");
  }
  if (--it->referencias <= 0) c.entradas.erase(it);
  modelo = nullptr;
}

}  // namespace

TModeloCEGH* Get_ModeloCEGH(const std::string& nombreArchivo) {
  TCacheModelos& c = cacheModelos();
  std::lock_guard<std::mutex> lock(c.mtx);
  return getSinLock(c, nombreArchivo);
}

void Free_ModeloCEGH(TModeloCEGH*& modelo) {
  TCacheModelos& c = cacheModelos();
  std::lock_guard<std::mutex> lock(c.mtx);
  freeSinLock(c, modelo);
}

// Makes modelo point to the model of the given file. If it already does, nothing changes, not even
// the count, so repeated calls need a single Free_ModeloCEGH. It uses the functions without lock
// because std::mutex cannot be locked twice by the same thread.
void Asegurar_ModeloCEGH(const std::string& nombreArchivo, TModeloCEGH*& modelo) {
  TCacheModelos& c = cacheModelos();
  std::lock_guard<std::mutex> lock(c.mtx);
  if (modelo == nullptr) {
    modelo = getSinLock(c, nombreArchivo);
    return;
  }
  for (const auto& e : c.entradas)
    if (e.nombreArchivo == nombreArchivo) {
      if (e.modelo.get() == modelo) return;
      break;
    }
  // The old reference goes before the new model is loaded. If that load throws, modelo stays null
  // and the old model has already been released.
  freeSinLock(c, modelo);
  modelo = getSinLock(c, nombreArchivo);
}

// Compares addresses without reading the model, so a pointer already released can be asked about;
// it gives 0 unless a listed model now has that address.
int32_t ReferenciasModeloCEGH(const TModeloCEGH* modelo) {
  TCacheModelos& c = cacheModelos();
  std::lock_guard<std::mutex> lock(c.mtx);
  for (const auto& e : c.entradas)
    if (e.modelo.get() == modelo) return e.referencias;
  return 0;
}

// Counts distinct file names in the list, not references.
int32_t CantidadModelosCEGHCargados() {
  TCacheModelos& c = cacheModelos();
  std::lock_guard<std::mutex> lock(c.mtx);
  return static_cast<int32_t>(c.entradas.size());
}

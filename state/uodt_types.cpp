/*
 * Holds a future-cost table over a grid of continuous and discrete variables, with one row per
 * time point, and interpolates in it. Strides turn a set of grid indices into one ordinal, the
 * position within a row. A query locates each continuous value in its grid cell, turns the
 * positions into vertex weights and sums the weighted entries. Positions and weights stay in the
 * object between calls, so concurrent queries need separate objects. The binary reader and writer
 * keep definitions and table in little-endian form, and must agree on field order.
 */
#include "state/uodt_types.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

namespace {

// The literal 8 and 4 byte counts in the stream code below depend on these sizes.
static_assert(sizeof(NReal) == 8 && sizeof(NInt) == 4);

template <class T>
T aLittleEndian(T v) {
  // Serves both writing and reading, since reversing the bytes twice gives back the original
  // value.
  if constexpr (std::endian::native == std::endian::little) {
    return v;
  } else {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    std::reverse(b, b + sizeof(T));
    std::memcpy(&v, b, sizeof(T));
    return v;
  }
}

std::string enteroATexto(int64_t n) {
  // A 64-bit integer takes at most 19 digits and a sign, so 24 characters suffice. to_chars adds
  // no terminator, hence the end taken from r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Binary streams
// ---------------------------------------------------------------------------------------------

void TEscritorBinario::EscribirReal(NReal x) {
  x = aLittleEndian(x);
  s_.write(reinterpret_cast<const char*>(&x), 8);
}

void TEscritorBinario::EscribirInt(NInt n) {
  n = aLittleEndian(n);
  s_.write(reinterpret_cast<const char*>(&n), 4);
}

void TEscritorBinario::EscribirByte(uint8_t b) { s_.put(static_cast<char>(b)); }

void TEscritorBinario::EscribirStr(const std::string& s) {
  // The length is stored as a signed 32-bit count, which a longer text would overflow.
  if (s.size() > static_cast<size_t>(std::numeric_limits<NInt>::max()))
    throw EArchivoBinario("Texto demasiado largo para el archivo binario");
  EscribirInt(static_cast<NInt>(s.size()));
  s_.write(s.data(), static_cast<std::streamsize>(s.size()));
}

void TEscritorBinario::EscribirReales(const NReal* a, size_t n) {
  // On a little-endian machine the array in memory already has the file's byte layout, so it goes
  // out as one block; the other branch produces the same bytes value by value.
  if constexpr (std::endian::native == std::endian::little) {
    s_.write(reinterpret_cast<const char*>(a), static_cast<std::streamsize>(n * 8));
  } else {
    for (size_t i = 0; i < n; ++i) EscribirReal(a[i]);
  }
}

void TEscritorBinario::EscribirInts(const NInt* a, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    s_.write(reinterpret_cast<const char*>(a), static_cast<std::streamsize>(n * 4));
  } else {
    for (size_t i = 0; i < n; ++i) EscribirInt(a[i]);
  }
}

void TEscritorBinario::Verificar() {
  // The write methods do not test the stream themselves. A failure stays set in it, so one call
  // after the last write also reports an earlier error.
  if (!s_) throw EArchivoBinario("Error de escritura en el archivo binario");
}

TLectorBinario::TLectorBinario(std::istream& s) : s_(s) {
  // Measures the bytes from the current position to the end, then goes back, so the stream must be
  // seekable. Opened at offset 100 of a 1000-byte stream, tam_ is 900.
  auto inicio = s_.tellg();
  s_.seekg(0, std::ios::end);
  auto fin = s_.tellg();
  s_.seekg(inicio);
  if (!s_ || inicio < 0 || fin < inicio) throw EArchivoBinario("No se puede leer el archivo binario");
  tam_ = static_cast<uint64_t>(fin - inicio);
}

void TLectorBinario::leer(void* p, size_t n) {
  // Tested before reading, and pos_ moves only after a complete read, so the count of consumed
  // bytes stays in step with the stream.
  if (n > Restantes()) throw EArchivoBinario("Fin de archivo inesperado");
  s_.read(static_cast<char*>(p), static_cast<std::streamsize>(n));
  if (!s_) throw EArchivoBinario("Error de lectura en el archivo binario");
  pos_ += n;
}

NReal TLectorBinario::LeerReal() {
  NReal x;
  leer(&x, 8);
  return aLittleEndian(x);
}

NInt TLectorBinario::LeerInt() {
  NInt n;
  leer(&n, 4);
  return aLittleEndian(n);
}

uint8_t TLectorBinario::LeerByte() {
  uint8_t b;
  leer(&b, 1);
  return b;
}

std::string TLectorBinario::LeerStr() {
  // The length is checked against the bytes left before the string is allocated, so a damaged
  // count cannot request a huge buffer.
  NInt n = LeerCantidad(1, "largo de texto");
  std::string s(static_cast<size_t>(n), '\0');
  if (n > 0) leer(s.data(), static_cast<size_t>(n));
  return s;
}

void TLectorBinario::LeerReales(NReal* a, size_t n) {
  leer(a, n * 8);
  if constexpr (std::endian::native != std::endian::little)
    for (size_t i = 0; i < n; ++i) a[i] = aLittleEndian(a[i]);
}

void TLectorBinario::LeerInts(NInt* a, size_t n) {
  leer(a, n * 4);
  if constexpr (std::endian::native != std::endian::little)
    for (size_t i = 0; i < n; ++i) a[i] = aLittleEndian(a[i]);
}

NInt TLectorBinario::LeerCantidad(size_t bytesPorElemento, const char* que) {
  NInt n = LeerInt();
  // The negative test must come first, because the cast would turn a negative count into a huge
  // one. A count of 100 elements of 8 bytes needs 800 bytes, so with 500 left it raises.
  if (n < 0 || static_cast<uint64_t>(n) * bytesPorElemento > Restantes())
    throw EArchivoBinario(std::string("Cantidad inválida (") + que + "): " + enteroATexto(n));
  return n;
}

// ---------------------------------------------------------------------------------------------
// Variable definitions
// ---------------------------------------------------------------------------------------------

std::string NRealToStrCientifico(NReal x) {
  char buf[40];
  // Fourteen decimals and an upper-case exponent, independent of the locale: 1234.5 gives
  // 1.23450000000000E+03.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

TDefVarContinua::TDefVarContinua(const std::string& nombre_, const std::string& unidades_, NReal xmin,
                                 NReal xmax, NInt NPuntos_)
    : nombre(nombre_), unidades(unidades_), NPuntos(NPuntos_) {
  // Two points are the least that form a cell, and the step below divides by NPuntos - 1.
  if (NPuntos < 2)
    throw std::runtime_error("TDefVarContinua.Create, Nombre: " + nombre + " NPuntos :" +
                             enteroATexto(NPuntos) + ". Tiene que ser > 1");
  dx = (xmax - xmin) / (NPuntos - 1);
  x.resize(static_cast<size_t>(NPuntos));
  // Values come from repeated addition, so the last may differ from xmax by rounding. From 0 to
  // 100 with 5 points the step is 25 and the grid is 0, 25, 50, 75, 100.
  NReal v = xmin;
  for (NInt i = 0; i < NPuntos; ++i) {
    x[i] = v;
    v = v + dx;
  }
}

NReal PasoDeGrilla(const TDAofNReal& x) {
  const size_t n = x.size();
  if (n < 2) return 0.0;
  const NReal paso = (x[n - 1] - x[0]) / static_cast<NReal>(n - 1);
  NReal minimo = paso;
  for (size_t i = 1; i < n; ++i) minimo = std::min(minimo, x[i] - x[i - 1]);
  // On an increasing grid this is the mean step unless some gap is clearly smaller: 0, 1, 4 has
  // mean 2 and smallest gap 1, so it gives 1. The relative tolerance keeps rounding in an even
  // grid from counting as a smaller gap.
  return minimo < paso * (1.0 - 1e-9) ? minimo : paso;
}

namespace {

// Frees the links after d one at a time: each one is let go with no link behind it.
template <class Def>
void soltarCadena(Def& d) {
  std::unique_ptr<Def> resto = std::move(d.aux);
  while (resto) resto = std::move(resto->aux);
}

// The chain from d, link by link; unoDe(link) copies one link without its successor.
template <class Def, class F>
std::unique_ptr<Def> clonarCadena(const Def& d, F unoDe) {
  std::unique_ptr<Def> primero = unoDe(d);
  Def* ultimo = primero.get();
  for (const Def* s = d.aux.get(); s != nullptr; s = s->aux.get()) {
    ultimo->aux = unoDe(*s);
    ultimo = ultimo->aux.get();
  }
  return primero;
}

}  // namespace

// Freeing each link runs this destructor again, but its aux has already been moved out, so the
// calls do not nest along the chain.
TDefVarContinua::~TDefVarContinua() { soltarCadena(*this); }

std::unique_ptr<TDefVarContinua> TDefVarContinua::Clonar() const {
  return clonarCadena(*this, [](const TDefVarContinua& d) {
    // The constructor lays out an even grid between the two ends; the real step and values are
    // then copied over it, since the source grid may be uneven.
    auto r = std::make_unique<TDefVarContinua>(d.nombre, d.unidades, d.x[0], d.x[d.NPuntos - 1], d.NPuntos);
    r->dx = d.dx;
    r->x = d.x;
    r->stride = d.stride;
    return r;
  });
}

void TDefVarContinua::GuardarEnArchivo(TEscritorBinario& f) const {
  // The byte after each link tells the reader whether another follows. The step and stride are not
  // stored: the first is recomputed on reading and the second when the grid is built.
  for (const TDefVarContinua* d = this; d != nullptr; d = d->aux.get()) {
    f.EscribirStr(d->nombre);
    f.EscribirStr(d->unidades);
    f.EscribirInt(d->NPuntos);
    f.EscribirReales(d->x.data(), d->x.size());
    f.EscribirByte(d->aux ? 1 : 0);
  }
}

std::unique_ptr<TDefVarContinua> TDefVarContinua::Create_CargarDesdeArchivo(TLectorBinario& f) {
  // The auxiliary chain is read iteratively: a damaged file cannot exhaust the stack.
  std::unique_ptr<TDefVarContinua> primero;
  TDefVarContinua* ultimo = nullptr;
  bool sigue = true;
  while (sigue) {
    std::string nombre = f.LeerStr();
    std::string unidades = f.LeerStr();
    NInt n = f.LeerCantidad(8, "NPuntos");
    if (n < 2)
      throw std::runtime_error("TDefVarContinua.Create, Nombre: " + nombre + " NPuntos :" +
                               enteroATexto(n) + ". Tiene que ser > 1");
    TDAofNReal x(static_cast<size_t>(n));
    f.LeerReales(x.data(), x.size());
    for (NInt i = 0; i < n; ++i) {
      // The main grid must be increasing for the location; auxiliary values need only be numbers.
      bool ok = std::isfinite(x[i]) && (ultimo != nullptr || i == 0 || x[i] > x[i - 1]);
      if (!ok)
        throw EArchivoBinario("Valores de la grilla inválidos en la variable " + nombre);
    }
    // The ends are passed before x is moved into d, which replaces the constructor's even grid
    // with the values read.
    auto d = std::make_unique<TDefVarContinua>(nombre, unidades, x[0], x[n - 1], n);
    d->x = std::move(x);
    d->dx = PasoDeGrilla(d->x);
    uint8_t tieneAux = f.LeerByte();
    if (tieneAux > 1) throw EArchivoBinario("Marca de variable auxiliar inválida en " + nombre);
    sigue = tieneAux == 1;
    // Taken before d is moved into the chain, because d is null afterwards.
    TDefVarContinua* p = d.get();
    if (ultimo == nullptr)
      primero = std::move(d);
    else
      ultimo->aux = std::move(d);
    ultimo = p;
  }
  return primero;
}

namespace {

template <class Def>
void escribirEncabezadoDef(std::ostream& f, const Def& d) {
  // Describes the variable and its first auxiliary side by side; later links of the chain are not
  // printed.
  if (d.aux) {
    f << "Nombre:\t" << d.nombre << '\t' << d.aux->nombre << '\n';
    f << "unidades:\t" << d.unidades << '\t' << d.aux->unidades << '\n';
    f << "NPuntos:\t" << d.NPuntos << '\t' << d.aux->NPuntos << '\n';
  } else {
    f << "Nombre:\t" << d.nombre << '\n';
    f << "unidades:\t" << d.unidades << '\n';
    f << "NPuntos:\t" << d.NPuntos << '\n';
  }
}

void escribirValores(std::ostream& f, const TDAofNReal& x) {
  for (NReal v : x) f << '\t' << NRealToStrCientifico(v);
  f << '\n';
}

void escribirValores(std::ostream& f, const TDAofNInt& x) {
  for (NInt v : x) f << '\t' << v;
  f << '\n';
}

}  // namespace

void TDefVarContinua::EscribirDescripcion(std::ostream& f) const {
  escribirEncabezadoDef(f, *this);
  f << "x[..]:";
  escribirValores(f, x);
  if (aux) {
    f << "xT[..]:";
    escribirValores(f, aux->x);
  }
}

TDefVarDiscreta::TDefVarDiscreta(const std::string& nombre_, const std::string& unidades_, NInt NPuntos_)
    : nombre(nombre_), unidades(unidades_), NPuntos(NPuntos_) {
  if (NPuntos < 1)
    throw std::runtime_error("TDefVarDiscreta.Create, Nombre: " + nombre + " NPuntos :" +
                             enteroATexto(NPuntos) + ". Tiene que ser > 0");
  x.resize(static_cast<size_t>(NPuntos));
  // Each value equals its index, and ordinalDiscreto relies on that for a main variable, using the
  // value directly as an index.
  for (NInt i = 0; i < NPuntos; ++i) x[i] = i;
}

TDefVarDiscreta::~TDefVarDiscreta() { soltarCadena(*this); }

std::unique_ptr<TDefVarDiscreta> TDefVarDiscreta::Clonar() const {
  return clonarCadena(*this, [](const TDefVarDiscreta& d) {
    auto r = std::make_unique<TDefVarDiscreta>(d.nombre, d.unidades, d.NPuntos);
    r->x = d.x;
    r->stride = d.stride;
    return r;
  });
}

void TDefVarDiscreta::GuardarEnArchivo(TEscritorBinario& f) const {
  for (const TDefVarDiscreta* d = this; d != nullptr; d = d->aux.get()) {
    f.EscribirStr(d->nombre);
    f.EscribirStr(d->unidades);
    f.EscribirInt(d->NPuntos);
    f.EscribirInts(d->x.data(), d->x.size());
    f.EscribirByte(d->aux ? 1 : 0);
  }
}

std::unique_ptr<TDefVarDiscreta> TDefVarDiscreta::Create_CargarDesdeArchivo(TLectorBinario& f) {
  std::unique_ptr<TDefVarDiscreta> primero;
  TDefVarDiscreta* ultimo = nullptr;
  bool sigue = true;
  while (sigue) {
    std::string nombre = f.LeerStr();
    std::string unidades = f.LeerStr();
    NInt n = f.LeerCantidad(4, "NPuntos");
    // A count of zero gets past LeerCantidad and is rejected by this constructor.
    auto d = std::make_unique<TDefVarDiscreta>(nombre, unidades, n);
    f.LeerInts(d->x.data(), d->x.size());
    // The main variable's values are its grid indices (they select slices of the matrix);
    // auxiliary values are free.
    for (NInt i = 0; ultimo == nullptr && i < n; ++i)
      if (d->x[i] != i) throw EArchivoBinario("Valores de la grilla inválidos en la variable " + nombre);
    uint8_t tieneAux = f.LeerByte();
    if (tieneAux > 1) throw EArchivoBinario("Marca de variable auxiliar inválida en " + nombre);
    sigue = tieneAux == 1;
    TDefVarDiscreta* p = d.get();
    if (ultimo == nullptr)
      primero = std::move(d);
    else
      ultimo->aux = std::move(d);
    ultimo = p;
  }
  return primero;
}

void TDefVarDiscreta::EscribirDescripcion(std::ostream& f) const {
  escribirEncabezadoDef(f, *this);
  f << "x[..]:";
  escribirValores(f, x);
  if (aux) {
    f << "xT[..]:";
    escribirValores(f, aux->x);
  }
}

// ---------------------------------------------------------------------------------------------
// Grid
// ---------------------------------------------------------------------------------------------

TConstelacion::TConstelacion(const TDAOfDefVarContinua& dc, const TDAOfDefVarDiscreta& dd, NInt nPuntosT_,
                             PMatOfNReal CF_)
    : defsContinuas(dc), defsDiscretas(dd) {
  construir(nPuntosT_, std::move(CF_), true);
}

// Derives sizes, strides and work vectors from the definitions, then adopts or allocates the
// matrix. The first continuous variable varies fastest and the discrete ones follow. Continuous
// sizes 3 and 4 with a discrete size 2 give strides 1, 3 and 12, and nEstrellas 24.
void TConstelacion::construir(NInt nPuntosT_, PMatOfNReal CF_, bool fijarStrides) {
  NContinuas = static_cast<NInt>(defsContinuas.size());
  NDiscretas = static_cast<NInt>(defsDiscretas.size());
  nPuntosT = nPuntosT_;
  // The number of vertices doubles with each variable, and 2^30 is the largest power of two a
  // signed 32-bit integer holds.
  if (NContinuas > 30) throw std::runtime_error("TConstelacion.Create: demasiadas variables continuas");
  idxBajo.assign(NContinuas, 0);
  idxAlto.assign(NContinuas, 0);
  borde.assign(NContinuas, 0);
  idxVertice.assign(NContinuas, 0);
  fraccion.assign(NContinuas, 0.0);
  offC_.assign(NContinuas, 0);
  nC_.assign(NContinuas, 0);
  strideC_.assign(NContinuas, 0);
  nD_.assign(NDiscretas, 0);
  strideD_.assign(NDiscretas, 0);
  uniforme_.assign(NContinuas, 0);
  invDx_.assign(NContinuas, 0.0);
  xs_.clear();

  int64_t s = 1;
  nVertices = 1;
  // Runs after a variable's stride is stored, so that stride is the product of the sizes before
  // it. Both factors fit in 31 bits, so the 64-bit product cannot overflow before the test.
  auto crecer = [&s](NInt n) {
    s *= n;
    if (s > std::numeric_limits<NInt>::max())
      throw std::runtime_error("TConstelacion.Create: demasiados puntos de estado");
  };
  for (NInt i = 0; i < NContinuas; ++i) {
    TDefVarContinua& d = *defsContinuas[i];
    if (fijarStrides) d.stride = static_cast<NInt>(s);
    strideC_[i] = static_cast<NInt>(s);
    nC_[i] = d.NPuntos;
    // The grids lie end to end in xs_, and the offset is where this one starts: sizes 3 and 4 give
    // offsets 0 and 3.
    offC_[i] = static_cast<NInt>(xs_.size());
    xs_.insert(xs_.end(), d.x.begin(), d.x.end());
    // Marks a grid as even when every point lies within a billionth of a step of its ideal place,
    // which lets Ubicar compute the cell instead of searching. A grid that does not increase from
    // first to last keeps the mark at 0.
    if (d.NPuntos >= 2 && d.x[d.NPuntos - 1] > d.x[0]) {
      const NReal paso = (d.x[d.NPuntos - 1] - d.x[0]) / (d.NPuntos - 1);
      bool parejo = true;
      for (NInt k = 0; parejo && k < d.NPuntos; ++k)
        parejo = std::abs(d.x[k] - (d.x[0] + k * paso)) <= 1e-9 * paso;
      uniforme_[i] = parejo ? 1 : 0;
      invDx_[i] = 1.0 / paso;
    }
    crecer(d.NPuntos);
    nVertices *= 2;
  }
  pesos_.assign(static_cast<size_t>(nVertices), 0.0);
  ordVertice_.assign(static_cast<size_t>(nVertices), 0);
  for (NInt j = 0; j < NDiscretas; ++j) {
    TDefVarDiscreta& d = *defsDiscretas[j];
    if (fijarStrides) d.stride = static_cast<NInt>(s);
    strideD_[j] = static_cast<NInt>(s);
    nD_[j] = d.NPuntos;
    crecer(d.NPuntos);
  }
  nEstrellas = static_cast<NInt>(s);

  // A matrix passed in must have nPuntosT rows of nEstrellas values. It is shared, not copied, and
  // propietario records that this object did not allocate it.
  if (CF_) {
    bool ok = static_cast<NInt>(CF_->size()) == nPuntosT;
    for (size_t k = 0; ok && k < CF_->size(); ++k) ok = static_cast<NInt>((*CF_)[k].size()) == nEstrellas;
    if (!ok) throw std::runtime_error(kMsgCFNoCoincide);
    CF = std::move(CF_);
    propietario = false;
  } else {
    if (nPuntosT < 0) throw std::runtime_error("TConstelacion.Create: nPuntosT < 0");
    CF = std::make_shared<TMatOfNReal>(static_cast<size_t>(nPuntosT), TDAofNReal(nEstrellas, 0.0));
    propietario = true;
  }
}

// Makes a second object over the same matrix with its own positions and weights, so two threads
// can interpolate at once. A value written through one is seen through the other.
std::unique_ptr<TConstelacion> TConstelacion::CreateCompartiendoCF(const TConstelacion& otra) {
  std::unique_ptr<TConstelacion> r(new TConstelacion());
  r->defsContinuas = otra.defsContinuas;
  r->defsDiscretas = otra.defsDiscretas;
  // The strides are already in the shared definitions; another thread may be reading them.
  r->construir(otra.nPuntosT, otra.CF, false);
  return r;
}

void TConstelacion::GuardarEnArchivo(TEscritorBinario& f) const {
  f.EscribirInt(NContinuas);
  for (const auto& d : defsContinuas) d->GuardarEnArchivo(f);
  f.EscribirInt(NDiscretas);
  for (const auto& d : defsDiscretas) d->GuardarEnArchivo(f);
  // Row lengths are not stored; the reader derives them from the number of points of each
  // variable.
  f.EscribirInt(nPuntosT);
  for (const auto& fila : *CF) f.EscribirReales(fila.data(), fila.size());
}

std::unique_ptr<TConstelacion> TConstelacion::Create_CargarDesdeArchivo(TLectorBinario& f) {
  // Smallest records: continuous 4 + 4 + 4 + 2 * 8 + 1 bytes, discrete 4 + 4 + 4 + 4 + 1 bytes.
  TDAOfDefVarContinua dc(static_cast<size_t>(f.LeerCantidad(29, "NContinuas")));
  for (auto& d : dc) d = TDefVarContinua::Create_CargarDesdeArchivo(f);
  TDAOfDefVarDiscreta dd(static_cast<size_t>(f.LeerCantidad(17, "NDiscretas")));
  for (auto& d : dd) d = TDefVarDiscreta::Create_CargarDesdeArchivo(f);
  NInt nPT = f.LeerInt();
  // Must precede the division by nPT below, and also rejects negative counts before the cast to
  // unsigned.
  if (nPT < 1) throw EArchivoBinario("Cantidad inválida (nPuntosT): " + enteroATexto(nPT));
  std::unique_ptr<TConstelacion> r(new TConstelacion());
  r->defsContinuas = std::move(dc);
  r->defsDiscretas = std::move(dd);
  // The matrix must fit in what is left before anything is allocated for it.
  // Compared by division: the product of the counts may not fit in 64 bits.
  const uint64_t maxEst = f.Restantes() / 8 / static_cast<uint64_t>(nPT);
  // With 800 bytes left and 4 time points, at most 800 / 8 / 4 = 25 states fit, so a 5 by 6 grid
  // raises at 30. Testing after each factor keeps the running product small enough for the next
  // multiplication.
  uint64_t nEst = 1;
  auto multiplicar = [&](NInt n) {
    nEst *= static_cast<uint64_t>(n);
    if (nEst > maxEst || nEst > static_cast<uint64_t>(std::numeric_limits<NInt>::max()))
      throw EArchivoBinario("La matriz de costo futuro no cabe en el archivo");
  };
  for (const auto& d : r->defsContinuas) multiplicar(d->NPuntos);
  for (const auto& d : r->defsDiscretas) multiplicar(d->NPuntos);
  // With no variables at all the lambda has not run, yet the single state still needs one value
  // per time point.
  if (nEst > maxEst) throw EArchivoBinario("La matriz de costo futuro no cabe en el archivo");
  r->construir(nPT, nullptr, true);
  for (auto& fila : *r->CF) f.LeerReales(fila.data(), fila.size());
  return r;
}

NInt TConstelacion::ordinalDiscreto(const TDAofNInt& xd) const {
  NInt o = 0;
  for (NInt j = 0; j < NDiscretas; ++j) {
    TARVEX_CHECK_RANGO(xd[j] >= 0 && xd[j] < nD_[j], "TConstelacion: valor discreto fuera de rango");
    o += xd[j] * strideD_[j];
  }
  return o;
}

NInt TConstelacion::Ordinal(const TDAofNInt& idxC, const TDAofNInt& idxD) const {
  NInt o = ordinalDiscreto(idxD);
  for (NInt i = 0; i < NContinuas; ++i) {
    TARVEX_CHECK_RANGO(idxC[i] >= 0 && idxC[i] < nC_[i], "TConstelacion: índice fuera de rango");
    o += idxC[i] * strideC_[i];
  }
  return o;
}

// The inverse of Ordinal: each remainder is an index and the quotient passes on to the next
// variable. With sizes 3 and 4, ordinal 7 gives 7 % 3 = 1 and then 2, and back again 1 * 1 + 2 * 3
// = 7.
void TConstelacion::IndicesDeOrdinal(NInt ordinal, TDAofNInt& idxC, TDAofNInt& idxD) const {
  TARVEX_CHECK_RANGO(ordinal >= 0 && ordinal < nEstrellas, "TConstelacion: ordinal fuera de rango");
  idxC.resize(NContinuas);
  idxD.resize(NDiscretas);
  for (NInt i = 0; i < NContinuas; ++i) {
    idxC[i] = ordinal % nC_[i];
    ordinal /= nC_[i];
  }
  for (NInt j = 0; j < NDiscretas; ++j) {
    idxD[j] = ordinal % nD_[j];
    ordinal /= nD_[j];
  }
}

void TConstelacion::ValoresDeIndices(TDAofNReal& xr, TDAofNInt& xd, const TDAofNInt& idxC,
                                     const TDAofNInt& idxD) const {
  // xr and xd are not resized here, so the caller must give them room for the variables.
  for (NInt i = 0; i < NContinuas; ++i) {
    TARVEX_CHECK_RANGO(idxC[i] >= 0 && idxC[i] < nC_[i], "TConstelacion: índice fuera de rango");
    xr[i] = xDe(i)[idxC[i]];
  }
  for (NInt j = 0; j < NDiscretas; ++j) {
    TARVEX_CHECK_RANGO(idxD[j] >= 0 && idxD[j] < nD_[j], "TConstelacion: índice fuera de rango");
    xd[j] = defsDiscretas[j]->x[idxD[j]];
  }
}

// Counts like an odometer, first continuous variable fastest, so starting from zeros it visits the
// ordinals in increasing order. With sizes 3 and 2, (2, 0) becomes (0, 1), while (2, 1) returns to
// (0, 0) and gives false.
bool TConstelacion::IncIndices(TDAofNInt& idxC, TDAofNInt& idxD) const {
  for (NInt i = 0; i < NContinuas; ++i) {
    if (++idxC[i] < nC_[i]) return true;
    idxC[i] = 0;
  }
  for (NInt j = 0; j < NDiscretas; ++j) {
    if (++idxD[j] < nD_[j]) return true;
    idxD[j] = 0;
  }
  return false;
}

bool TConstelacion::IncIndicesParciales(TDAofNInt& valsC, TDAofNInt& valsD, const TDAofNInt& posC,
                                        const TDAofNInt& posD) const {
  // valsC[i] is the index of the variable posC[i], so only the chosen variables move. With both
  // lists empty it returns false at once, which suits a loop that tests after its body.
  for (size_t i = 0; i < posC.size(); ++i) {
    if (++valsC[i] < nC_[posC[i]]) return true;
    valsC[i] = 0;
  }
  for (size_t j = 0; j < posD.size(); ++j) {
    if (++valsD[j] < nD_[posD[j]]) return true;
    valsD[j] = 0;
  }
  return false;
}

NReal TConstelacion::CFEnIndices(NInt kT, const TDAofNInt& idxC, const TDAofNInt& idxD) const {
  return CFEnOrdinal(kT, Ordinal(idxC, idxD));
}

void TConstelacion::SetCF(NInt kT, NInt ordinal, NReal valor) {
  TARVEX_CHECK_RANGO(kT >= 0 && kT < nPuntosT, "TConstelacion: kT fuera de rango");
  TARVEX_CHECK_RANGO(ordinal >= 0 && ordinal < nEstrellas, "TConstelacion: ordinal fuera de rango");
  (*CF)[kT][ordinal] = valor;
}

void TConstelacion::SetCFEnIndices(NInt kT, const TDAofNInt& idxC, const TDAofNInt& idxD, NReal valor) {
  SetCF(kT, Ordinal(idxC, idxD), valor);
}

void TConstelacion::AcumCFEnIndices(NInt kT, const TDAofNInt& idxC, const TDAofNInt& idxD, NReal valor) {
  NInt o = Ordinal(idxC, idxD);
  TARVEX_CHECK_RANGO(kT >= 0 && kT < nPuntosT, "TConstelacion: kT fuera de rango");
  (*CF)[kT][o] += valor;
}

void TConstelacion::ClearFrame(NInt kT, NInt desde, NInt hasta) {
  TARVEX_CHECK_RANGO(kT >= 0 && kT < nPuntosT, "TConstelacion: kT fuera de rango");
  TARVEX_CHECK_RANGO(desde >= 0 && hasta < nEstrellas, "TConstelacion: tramo fuera de rango");
  TDAofNReal& fila = (*CF)[kT];
  // hasta is included in the range; when desde is greater, nothing is cleared.
  for (NInt k = desde; k <= hasta; ++k) fila[k] = 0.0;
}

void TConstelacion::ClearUltimoFrame() {
  if (nPuntosT > 0) std::fill((*CF)[nPuntosT - 1].begin(), (*CF)[nPuntosT - 1].end(), 0.0);
}

void TConstelacion::MultiplicarCF(NReal factor) {
  // Scales the matrix in place, so other objects sharing it see the scaled values too.
  for (auto& fila : *CF)
    for (NReal& v : fila) v *= factor;
}

NInt TConstelacion::Ubicar(NInt i, NReal v, NInt& bajo, NInt& alto, NReal& frac) const {
  const NReal* x = xDe(i);
  const NInt n = nC_[i];
  // Outside the grid the end point gets full weight, so the cost stays constant beyond it, and the
  // result tells the side: -1 below, 1 above, 0 inside.
  if (v < x[0]) {
    bajo = 0;
    alto = 1;
    frac = 0.0;
    return -1;
  }
  if (v > x[n - 1]) {
    bajo = n - 2;
    alto = n - 1;
    frac = 1.0;
    return 1;
  }
  // First k with v <= x[k + 1], or n - 2.
  NInt k;
  // A NaN passes both range tests above, and converting it to an integer is undefined. It
  // therefore takes the search, which leaves it in cell 0 with a NaN fraction.
  if (n > 16 && uniforme_[i] && !std::isnan(v)) {
    // The cell of a long evenly spaced grid, moved to the searched one where rounding put it next to
    // it (a short grid is searched as fast).
    k = std::clamp<NInt>(static_cast<NInt>((v - x[0]) * invDx_[i]), 0, n - 2);
    while (k > 0 && v <= x[k]) --k;
    while (k < n - 2 && v > x[k + 1]) ++k;
  } else {
    k = static_cast<NInt>(std::lower_bound(x + 1, x + n - 1, v) - (x + 1));
  }
  // On the grid 0, 10, 20 the value 15 gives cell 1 and fraction 0.5. The value 10 falls in cell 0
  // with fraction 1, since an inner grid point belongs to the cell below it.
  bajo = k;
  alto = k + 1;
  frac = (v - x[k]) / (x[k + 1] - x[k]);
  return 0;
}

void TConstelacion::ubicarTodas(const TDAofNReal& xr) {
  for (NInt i = 0; i < NContinuas; ++i) borde[i] = Ubicar(i, xr[i], idxBajo[i], idxAlto[i], fraccion[i]);
}

NReal TConstelacion::CostoFuturoInterpolado(NInt kT, const TDAofNReal& xr, const TDAofNInt& xd) {
  TARVEX_CHECK_RANGO(kT >= 0 && kT < nPuntosT, "TConstelacion: kT fuera de rango");
  ubicarTodas(xr);
  return sumarVertices(kT, xd);
}

NReal TConstelacion::sumarVertices(NInt kT, const TDAofNInt& xd) {
  const NReal* fila = (*CF)[kT].data();
  if (NContinuas == 1) {
    // The two vertices of one variable, with the general form's products and sums.
    const NInt base = ordinalDiscreto(xd);
    const NReal f = fraccion[0];
    // With 100 at the lower point, 200 at the upper and f = 0.25, the result is 75 + 50 = 125. The
    // added 0.0 turns a negative zero into zero, as the general sum does.
    NReal suma = fila[base + idxBajo[0] * strideC_[0]] * ((1.0 - f) * 1.0) + 0.0;
    return fila[base + idxAlto[0] * strideC_[0]] * (1.0 * f) + suma;
  }
  // With no continuous variables there is one vertex of weight 1, and the result is the table
  // entry itself.
  pesosDeVertices(ordinalDiscreto(xd));
  NReal suma = 0.0;
  for (NInt v = 0; v < nVertices; ++v) suma = fila[ordVertice_[v]] * pesos_[v] + suma;
  return suma;
}

NReal TConstelacion::CostoFuturoInterpoladoVariando(NInt kT, NInt i, const TDAofNReal& xr, const TDAofNInt& xd) {
  TARVEX_CHECK_RANGO(kT >= 0 && kT < nPuntosT, "TConstelacion: kT fuera de rango");
  // Only variable i is located again. The others keep their positions from the last call on this
  // object, so a full interpolation with the same values for them must come first;
  // InterpolarVector also overwrites those positions.
  borde[i] = Ubicar(i, xr[i], idxBajo[i], idxAlto[i], fraccion[i]);
  return sumarVertices(kT, xd);
}

// Vertex v takes the upper point of variable i when bit i of v is set. Each weight is the product
// of its factors in variable order, as a vertex-by-vertex product would give, in O(2^d).
void TConstelacion::pesosDeVertices(NInt base) {
  NReal* __restrict p = pesos_.data();
  NInt* __restrict ov = ordVertice_.data();
  p[0] = 1.0;
  ov[0] = base;
  NInt m = 1;
  for (NInt i = 0; i < NContinuas; ++i) {
    const NReal f = fraccion[i];
    const NInt oBajo = idxBajo[i] * strideC_[i], oAlto = idxAlto[i] * strideC_[i];
    // Each pass splits every filled entry in two, the lower point staying at v and the upper going
    // to v + m. Fractions 0.25 and 0.5 give 0.75, 0.25 and then 0.375, 0.125, 0.375, 0.125, which
    // add up to 1.
    for (NInt v = 0; v < m; ++v) {
      const NReal w = p[v];
      const NInt o = ov[v];
      p[v + m] = w * f;
      ov[v + m] = o + oAlto;
      p[v] = (1.0 - f) * w;
      ov[v] = o + oBajo;
    }
    m *= 2;
  }
}

void TConstelacion::InterpolarVector(TDAofNReal& destino, NInt offset, const TMatOfNReal& tabla,
                                     const TDAofNReal& xr, const TDAofNInt& xd) {
  // The rows of tabla are states, not time points: the ordinal picks a row, and whole rows are
  // blended with the vertex weights. The first row sets how many values are written.
  const size_t n = tabla.empty() ? 0 : tabla[0].size();
  TARVEX_CHECK_RANGO(offset >= 0 && offset + n <= destino.size(), "InterpolarVector: destino corto");
  NReal* dst = destino.data() + offset;
  // The target range is cleared first because the vertices are accumulated into it; the rest of
  // destino is left untouched.
  for (size_t l = 0; l < n; ++l) dst[l] = 0.0;
  ubicarTodas(xr);
  pesosDeVertices(ordinalDiscreto(xd));
  for (NInt v = 0; v < nVertices; ++v) {
    const NReal w = pesos_[v];
    const NInt o = ordVertice_[v];
    TARVEX_CHECK_RANGO(o < static_cast<NInt>(tabla.size()) && tabla[o].size() >= n,
                       "InterpolarVector: tabla corta");
    const NReal* src = tabla[o].data();
    for (size_t l = 0; l < n; ++l) dst[l] = w * src[l] + dst[l];
  }
}

void TConstelacion::EscribirDescripcion(std::ostream& f, bool incluirUltimo) const {
  f << "NContinuas:\t" << NContinuas << '\n';
  f << "NDiscretas:\t" << NDiscretas << '\n';
  f << "nEstrellas/PuntoT:\t" << nEstrellas << '\n';
  // The figure printed is not the number of rows: 10 stored points are written as 9, or as 8 when
  // incluirUltimo is false.
  f << "nPuntosT:\t" << (incluirUltimo ? nPuntosT - 1 : nPuntosT - 2) << '\n';
  if (NContinuas > 0) {
    f << "-- Descripción variables contínuas --\n";
    for (const auto& d : defsContinuas) d->EscribirDescripcion(f);
  }
  if (NDiscretas > 0) {
    f << "-- Descripción variables discretas --\n";
    for (const auto& d : defsDiscretas) d->EscribirDescripcion(f);
  }
  f << '\n';
}

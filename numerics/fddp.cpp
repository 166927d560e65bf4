/*
 * Produces uniform random numbers from a subtractive table and turns them into normal, empirical
 * and Weibull draws by inverting cumulative probabilities. The base class integrates a density and
 * bisects that integral; subclasses replace these steps with closed forms or tables, and the base
 * rnd reaches their inverse through virtual dispatch. A distribution borrows its uniform stream or
 * owns one, and distributions sharing a stream take turns consuming it. The base areaIncremental
 * keeps a running position and area between calls, whereas the base areaDesdeXmin starts again
 * from xmin. Seeding is lazy: the uniform table is built at the next draw.
 */
#include "numerics/fddp.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "numerics/math01.h"

namespace {

// Shortest text of x with at most 15 significant digits: plain notation for decimal exponents from
// -5 to 14, else mantissa, "E" and the exponent ("-" only when negative, no leading zeros).
std::string textoGeneral(NReal x) {
  // Non-finite values are handled first because their text has no exponent to split at.
  if (std::isnan(x)) return "Nan";
  if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
  char buf[64];
  // Precision 14 means one digit before the point and 14 after it, which makes the 15 significant
  // digits.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  std::string s(buf, r.ptr);
  const auto posE = s.find('e');
  int exponente = 0;
  // from_chars does not accept a plus sign, so it is skipped; a minus sign is left in and parsed.
  std::from_chars(s.data() + posE + (s[posE + 1] == '+' ? 2 : 1), s.data() + s.size(), exponente);
  std::string mantisa = s.substr(0, posE);
  const bool negativo = mantisa[0] == '-';
  if (negativo) mantisa.erase(0, 1);
  // Drops the point, which from here on is implied after the first digit.
  std::string digitos = mantisa.substr(0, 1) + mantisa.substr(2);
  while (digitos.size() > 1 && digitos.back() == '0') digitos.pop_back();
  std::string out;
  if (exponente >= -5 && exponente < 15) {
    if (exponente < 0) {
      // 0.00123 has digits 123 and exponent -3, so two zeros follow the point.
      out = "0." + std::string(-exponente - 1, '0') + digitos;
    } else if (static_cast<int>(digitos.size()) <= exponente + 1) {
      // 1500 has digits 15 and exponent 3, so 3 + 1 - 2 = 2 zeros are appended.
      out = digitos + std::string(exponente + 1 - digitos.size(), '0');
    } else {
      // 12.5 has digits 125 and exponent 1, so the point goes after two digits.
      out = digitos.substr(0, exponente + 1) + "." + digitos.substr(exponente + 1);
    }
  } else {
    out = digitos.substr(0, 1);
    if (digitos.size() > 1) out += "." + digitos.substr(1);
    out += "E" + std::to_string(exponente);
  }
  return negativo ? "-" + out : out;
}

// Integral of a distribution's density; the best estimate is used even when the tableau stops
// before reaching the tolerance.
NReal integrarDensidad(const Tf_ddp& d, NReal a, NReal b, NReal tol) {
  bool ok = false;
  return integrarRombergEstimado([&d](NReal t) { return d.densidad(t); }, a, b, tol, ok);
}

// A NaN fails both tests and comes back unchanged.
NReal recortar01(NReal x) {
  if (x < 0.0) return 0.0;
  if (x >= 1.0) return 1.0;
  return x;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Tf_ddp

Tf_ddp::Tf_ddp(NReal xmin_, NReal area_xmin_, NReal xmax_, NReal area_xmax_, NInt semilla_)
    : semilla(semilla_),
      area_xmin(area_xmin_),
      xmin(xmin_),
      area_xmax(area_xmax_),
      xmax(xmax_),
      area_acum(area_xmin_),
      x_acum(xmin_) {}

// A borrowed madre must outlive this object, because only its pointer is kept; an own one is
// released together with the object.
Tf_ddp::Tf_ddp(NReal xmin_, NReal area_xmin_, NReal xmax_, NReal area_xmax_, Tf_ddp* madre_, NInt semilla_)
    : Tf_ddp(xmin_, area_xmin_, xmax_, area_xmax_, semilla_) {
  if (madre_ != nullptr) {
    madre = madre_;
  } else {
    madreOwned_ = std::make_unique<TMadreUniforme>(semilla_);
    madre = madreOwned_.get();
    madrePropia = true;
  }
}

Tf_ddp::~Tf_ddp() = default;

// Moves the running position, so this call changes x_acum and area_acum unless a subclass
// overrides it.
NReal Tf_ddp::area(NReal x) { return areaIncremental(x); }

// Leaves no state behind, which lets inversaArea probe it at points in any order.
NReal Tf_ddp::areaDesdeXmin(NReal x) const { return area_xmin + integrarDensidad(*this, xmin, x, EpsilonMaquina); }

// Adds to area_acum just the integral between the previous x and this one; moving backwards
// reverses the limits and so subtracts. With x_acum = 0, dx = 1 and x = 2.5 it integrates 0..1,
// 1..2 and then the remainder 2..2.5. The total is right only while area_acum is the area at
// x_acum, which the constructor sets up at xmin.
NReal Tf_ddp::areaIncremental(NReal x) {
  constexpr NReal kTol = 1e-4;
  constexpr NReal kMaxPasos = 1e6;
  // Whole steps of dx first; with no usable step (dx <= 0, or absurdly many steps) the whole piece
  // is integrated at once.
  NReal pasos = 0.0;
  if (dx > 0.0) {
    pasos = std::floor(std::abs(x - x_acum) / dx);
    // Written as a negation so that a NaN also falls back to a single piece before the cast to
    // int.
    if (!(pasos <= kMaxPasos)) pasos = 0.0;
  }
  const NReal paso = x > x_acum ? dx : -dx;
  const NReal x0 = x_acum;
  for (int i = 1; i <= static_cast<int>(pasos); ++i) {
    // Each end is computed from x0 instead of by repeated addition, so rounding errors do not
    // build up.
    const NReal xs = x0 + i * paso;
    area_acum += integrarDensidad(*this, x_acum, xs, kTol);
    x_acum = xs;
  }
  area_acum += integrarDensidad(*this, x_acum, x, kTol);
  x_acum = x;
  return area_acum;
}

// Bisects areaDesdeXmin(t) - p over [xmin, xmax] until the interval is at most 1e-4 wide.
// Probabilities at or beyond the end areas are answered directly. It throws when the difference
// does not change sign over the range, which is also how a NaN p ends, or when 1000 iterations are
// not enough.
NReal Tf_ddp::inversaArea(NReal p) const {
  if (p <= area_xmin) return xmin;
  if (p >= area_xmax) return xmax;
  NReal x = 0.0, fx = 0.0;
  int16_t iteraciones = 0;
  bool convergio = false;
  buscarCeroF([this, p](NReal t) { return areaDesdeXmin(t) - p; }, xmin, xmax, 1e-4, 1000, x, fx, iteraciones,
              convergio);
  if (!convergio) throw std::runtime_error(" Problema de convergencia , area: " + textoGeneral(p));
  return x;
}

// Reads a uniform draw as a cumulative probability and inverts it. The constructor without a
// stream leaves madre null, so TMadreUniforme, which uses that one, overrides this method.
NReal Tf_ddp::rnd() { return inversaArea(madre->rnd()); }

// Both 7 and -7 are stored as -7. Folding towards the negative side cannot overflow, while the
// absolute value of the most negative integer would.
void Tf_ddp::setSemilla(NInt s) { semilla = s <= 0 ? s : -s; }

// ---------------------------------------------------------------------------------------------------
// TMadreUniforme

namespace {
// Modulus of the generator: table entries are kept in [0, MBIG), and rnd scales them by its
// inverse, 1e-9.
constexpr int64_t MBIG = 1000000000;
constexpr int64_t MSEED = 161803398;
}  // namespace

// The base constructor stores the seed as given; setSemilla then folds its sign, so 7 and -7 start
// the same sequence.
TMadreUniforme::TMadreUniforme(NInt semilla_) : Tf_ddp(0.0, 0.0, 1.0, 1.0, semilla_) { setSemilla(semilla_); }

// A negative seed restarts the table at the next draw; seed 0 restarts it only if it was never built.
void TMadreUniforme::setSemilla(NInt s) { Tf_ddp::setSemilla(s); }

// Puts the folded seed in entry 55, scatters a sequence of differences over entries 1..54 and then
// mixes the table in four passes. A negative seed is the request to rebuild, which is why its sign
// is flipped once the table is ready.
void TMadreUniforme::inicializarTabla() {
  // 64-bit folding: same values as the 32-bit form for every stored seed, never overflowing.
  int64_t mj = static_cast<int64_t>(semilla) + MSEED;
  while (mj < 0) mj += MBIG;
  mj %= MBIG;
  ma[55] = static_cast<NInt>(mj);
  int64_t mk = 1;
  for (int i = 1; i <= 54; ++i) {
    // 21 and 55 share no factor, so ii visits each of 1..54 exactly once: 21, 42, 8 (63 - 55) and
    // so on.
    const int ii = (21 * i) % 55;
    ma[ii] = static_cast<NInt>(mk);
    mk = mj - mk;
    if (mk < 0) mk += MBIG;
    // mj takes the value just stored, so each new value is the difference of the two before it,
    // modulo MBIG.
    mj = ma[ii];
  }
  for (int pasada = 1; pasada <= 4; ++pasada) {
    for (int k = 1; k <= 55; ++k) {
      // The partner lies 31 entries ahead with wrap-around: k = 24 uses entry 55 and k = 25 uses
      // entry 1.
      ma[k] -= ma[1 + (k + 30) % 55];
      if (ma[k] < 0) ma[k] += static_cast<NInt>(MBIG);
    }
  }
  // rnd advances both cursors before reading, so the first draw combines entries 1 and 32.
  inext = 0;
  inextp = 31;
  // Negation modulo 2^32: the most negative seed stays as it is, as with 32-bit wrap-around.
  semilla = static_cast<NInt>(0u - static_cast<uint32_t>(semilla));
  tablaLista_ = true;
}

// Subtracts two table entries and stores the result over the first, so the table and the two
// cursors are the whole state of the stream. The result is a multiple of 1e-9, from 0 to
// 0.999999999.
NReal TMadreUniforme::rnd() {
  if (semilla < 0 || !tablaLista_) inicializarTabla();
  if (++inext == 56) inext = 1;
  if (++inextp == 56) inextp = 1;
  NInt mj = ma[inext] - ma[inextp];
  // Both entries lie in [0, MBIG), so a single addition brings the difference back into range.
  if (mj < 0) mj += static_cast<NInt>(MBIG);
  ma[inext] = mj;
  return mj * 1e-9;
}

// Scales a draw by the count of integers in the range: for 1..6 a draw of 0.5 gives 1 + trunc(3.0)
// = 4. The width is computed in 64 bits because kMax - kMin may not fit in 32. Expects kMin <=
// kMax.
NInt TMadreUniforme::rndEntero(NInt kMin, NInt kMax) {
  const int64_t ancho = static_cast<int64_t>(kMax) - kMin + 1;
  const int64_t k = kMin + static_cast<int64_t>(std::trunc(static_cast<NReal>(ancho) * rnd()));
  return static_cast<NInt>(std::min<int64_t>(kMax, k));
}

NReal TMadreUniforme::densidad(NReal x) const { return (x >= 0.0 && x < 1.0) ? 1.0 : 0.0; }
// On the unit interval the cumulative probability and its inverse are both the identity, so
// neither integration nor bisection is needed.
NReal TMadreUniforme::area(NReal x) { return recortar01(x); }
NReal TMadreUniforme::areaDesdeXmin(NReal x) const { return recortar01(x); }
NReal TMadreUniforme::areaIncremental(NReal x) { return recortar01(x); }
NReal TMadreUniforme::inversaArea(NReal p) const { return recortar01(p); }

// ---------------------------------------------------------------------------------------------------
// Tf_ddpUniformeRand3

Tf_ddpUniformeRand3::Tf_ddpUniformeRand3(Tf_ddp* madre_, NInt semilla_) : Tf_ddp(0.0, 0.0, 1.0, 1.0, madre_, semilla_) {}

NReal Tf_ddpUniformeRand3::densidad(NReal x) const { return (x >= 0.0 && x < 1.0) ? 1.0 : 0.0; }
NReal Tf_ddpUniformeRand3::area(NReal x) { return recortar01(x); }
NReal Tf_ddpUniformeRand3::areaDesdeXmin(NReal x) const { return recortar01(x); }
NReal Tf_ddpUniformeRand3::areaIncremental(NReal x) { return recortar01(x); }
NReal Tf_ddpUniformeRand3::inversaArea(NReal p) const { return recortar01(p); }
// Same as inverting the draw, but without clipping, which a stream in [0, 1) does not need.
NReal Tf_ddpUniformeRand3::rnd() { return madre->rnd(); }

// ---------------------------------------------------------------------------------------------------
// Standard normal table: T[i] = Phi(i/100) rounded to six decimals.

namespace {
// Negative x is served by symmetry, so just the upper half is stored. Entries must stay strictly
// ascending, because inversaNormalEstandar searches them in order and divides by the gap between
// neighbours.
constexpr std::array<NReal, 370> kTablaNormal = {
    0.500000, 0.503989, 0.507978, 0.511966, 0.515953, 0.519939,
    0.523922, 0.527903, 0.531881, 0.535856, 0.539828, 0.543795,
    0.547758, 0.551717, 0.555670, 0.559618, 0.563559, 0.567495,
    0.571424, 0.575345, 0.579260, 0.583166, 0.587064, 0.590954,
    0.594835, 0.598706, 0.602568, 0.606420, 0.610261, 0.614092,
    0.617911, 0.621720, 0.625516, 0.629300, 0.633072, 0.636831,
    0.640576, 0.644309, 0.648027, 0.651732, 0.655422, 0.659097,
    0.662757, 0.666402, 0.670031, 0.673645, 0.677242, 0.680822,
    0.684386, 0.687933, 0.691462, 0.694974, 0.698468, 0.701944,
    0.705401, 0.708840, 0.712260, 0.715661, 0.719043, 0.722405,
    0.725747, 0.729069, 0.732371, 0.735653, 0.738914, 0.742154,
    0.745373, 0.748571, 0.751748, 0.754903, 0.758036, 0.761148,
    0.764238, 0.767305, 0.770350, 0.773373, 0.776373, 0.779350,
    0.782305, 0.785236, 0.788145, 0.791030, 0.793892, 0.796731,
    0.799546, 0.802337, 0.805105, 0.807850, 0.810570, 0.813267,
    0.815940, 0.818589, 0.821214, 0.823814, 0.826391, 0.828944,
    0.831472, 0.833977, 0.836457, 0.838913, 0.841345, 0.843752,
    0.846136, 0.848495, 0.850830, 0.853141, 0.855428, 0.857690,
    0.859929, 0.862143, 0.864334, 0.866500, 0.868643, 0.870762,
    0.872857, 0.874928, 0.876976, 0.879000, 0.881000, 0.882977,
    0.884930, 0.886861, 0.888768, 0.890651, 0.892512, 0.894350,
    0.896165, 0.897958, 0.899727, 0.901475, 0.903200, 0.904902,
    0.906582, 0.908241, 0.909877, 0.911492, 0.913085, 0.914657,
    0.916207, 0.917736, 0.919243, 0.920730, 0.922196, 0.923641,
    0.925066, 0.926471, 0.927855, 0.929219, 0.930563, 0.931888,
    0.933193, 0.934478, 0.935745, 0.936992, 0.938220, 0.939429,
    0.940620, 0.941792, 0.942947, 0.944083, 0.945201, 0.946301,
    0.947384, 0.948449, 0.949497, 0.950529, 0.951543, 0.952540,
    0.953521, 0.954486, 0.955435, 0.956367, 0.957284, 0.958185,
    0.959070, 0.959941, 0.960796, 0.961636, 0.962462, 0.963273,
    0.964070, 0.964852, 0.965620, 0.966375, 0.967116, 0.967843,
    0.968557, 0.969258, 0.969946, 0.970621, 0.971283, 0.971933,
    0.972571, 0.973197, 0.973810, 0.974412, 0.975002, 0.975581,
    0.976148, 0.976705, 0.977250, 0.977784, 0.978308, 0.978822,
    0.979325, 0.979818, 0.980301, 0.980774, 0.981237, 0.981691,
    0.982136, 0.982571, 0.982997, 0.983414, 0.983823, 0.984222,
    0.984614, 0.984997, 0.985371, 0.985738, 0.986097, 0.986447,
    0.986791, 0.987126, 0.987455, 0.987776, 0.988089, 0.988396,
    0.988696, 0.988989, 0.989276, 0.989556, 0.989830, 0.990097,
    0.990358, 0.990613, 0.990863, 0.991106, 0.991344, 0.991576,
    0.991802, 0.992024, 0.992240, 0.992451, 0.992656, 0.992857,
    0.993053, 0.993244, 0.993431, 0.993613, 0.993790, 0.993963,
    0.994132, 0.994297, 0.994457, 0.994614, 0.994766, 0.994915,
    0.995060, 0.995201, 0.995339, 0.995473, 0.995604, 0.995731,
    0.995855, 0.995975, 0.996093, 0.996207, 0.996319, 0.996427,
    0.996533, 0.996636, 0.996736, 0.996833, 0.996928, 0.997020,
    0.997110, 0.997197, 0.997282, 0.997365, 0.997445, 0.997523,
    0.997599, 0.997673, 0.997744, 0.997814, 0.997882, 0.997948,
    0.998012, 0.998074, 0.998134, 0.998193, 0.998250, 0.998305,
    0.998359, 0.998411, 0.998462, 0.998511, 0.998559, 0.998605,
    0.998650, 0.998694, 0.998736, 0.998777, 0.998817, 0.998856,
    0.998893, 0.998930, 0.998965, 0.998999, 0.999032, 0.999065,
    0.999096, 0.999126, 0.999155, 0.999184, 0.999211, 0.999238,
    0.999264, 0.999289, 0.999313, 0.999336, 0.999359, 0.999381,
    0.999402, 0.999423, 0.999443, 0.999462, 0.999481, 0.999499,
    0.999517, 0.999534, 0.999550, 0.999566, 0.999581, 0.999596,
    0.999610, 0.999624, 0.999638, 0.999651, 0.999663, 0.999675,
    0.999687, 0.999698, 0.999709, 0.999720, 0.999730, 0.999740,
    0.999749, 0.999758, 0.999767, 0.999776, 0.999784, 0.999792,
    0.999800, 0.999807, 0.999815, 0.999822, 0.999828, 0.999835,
    0.999841, 0.999847, 0.999853, 0.999858, 0.999864, 0.999869,
    0.999874, 0.999879, 0.999883, 0.999888,
};
}  // namespace

// Interpolates linearly between entries: x = 1.005 gives t = 100.5, halfway between 0.841345 and
// 0.843752.
NReal areaNormalEstandar(NReal x) {
  const NReal t = 100.0 * std::abs(x);
  // The limit is strict because entry i + 1 is read below and the last index is 369.
  if (!(t < 369.0)) return x > 0.0 ? 1.0 : 0.0;  // also a NaN, which has no table index
  const int i = static_cast<int>(t);
  const NReal f = t - i;
  const NReal a = kTablaNormal[i] + f * (kTablaNormal[i + 1] - kTablaNormal[i]);
  // Phi(-x) = 1 - Phi(x); x = 0 also comes here and gives 1 - 0.5.
  return x > 0.0 ? a : 1.0 - a;
}

// Solves in the upper half and restores the sign: p = 0.2 becomes q = 0.8, which falls between
// entries 84 and 85, giving z of about 0.8416 and a result of -0.8416.
NReal inversaNormalEstandar(NReal p) {
  const bool negar = p < 0.5;
  const NReal q = negar ? 1.0 - p : p;
  // First i in 0..368 with q <= T[i+1]; the table ascends, so a binary search finds the same i.
  const auto it = std::lower_bound(kTablaNormal.begin() + 1, kTablaNormal.end(), q);
  NReal z;
  // Beyond the last entry z is held at the table's end, so p = 1 and p = 0 still give finite
  // values.
  if (it == kTablaNormal.end()) {
    z = 3.69;
  } else {
    // The search began at entry 1, which keeps i from going below 0.
    const int i = static_cast<int>(it - kTablaNormal.begin()) - 1;
    z = (i + (q - kTablaNormal[i]) / (kTablaNormal[i + 1] - kTablaNormal[i])) * 0.01;
  }
  return negar ? -z : z;
}

NReal densidadNormalEstandar(NReal x) { return 0.398942280401433 * std::exp(-x * x / 2.0); }

// Both limits lie beyond the table, so the areas at xmin and xmax are exactly 0 and 1.
Tf_ddp_GaussianaNormal::Tf_ddp_GaussianaNormal(Tf_ddp* madre_, NInt semilla_)
    : Tf_ddp(-5.0, areaNormalEstandar(-5.0), 5.0, areaNormalEstandar(5.0), madre_, semilla_) {
  dx = 1.0;
}

NReal Tf_ddp_GaussianaNormal::densidad(NReal x) const { return densidadNormalEstandar(x); }
NReal Tf_ddp_GaussianaNormal::area(NReal x) { return areaNormalEstandar(x); }
NReal Tf_ddp_GaussianaNormal::areaDesdeXmin(NReal x) const { return areaNormalEstandar(x); }
NReal Tf_ddp_GaussianaNormal::areaIncremental(NReal x) { return areaNormalEstandar(x); }
NReal Tf_ddp_GaussianaNormal::inversaArea(NReal p) const { return inversaNormalEstandar(p); }
NReal Tf_ddp_GaussianaNormal::rnd() { return inversaNormalEstandar(madre->rnd()); }

// ---------------------------------------------------------------------------------------------------
// Tf_ddp_VectDeMuestras

Tf_ddp_VectDeMuestras::Tf_ddp_VectDeMuestras(TVectR muestras_, Tf_ddp* madre_, NInt semilla_)
    : Tf_ddp(0.0, 0.0, 1.0, 1.0, madre_, semilla_), muestras(std::move(muestras_)) {
  // Must come before the range is read, since the extremes are then the first and last entries;
  // the lookups also rely on this order. At least one sample is needed.
  muestras.Ordenar(true);
  xmin = muestras.pv[1];
  xmax = muestras.pv[muestras.n];
}

// For samples 1, 2, 2, 2, 5 and x = 2, b is 5 and d walks back to 2, so the result is 3, the
// middle of the run. Without a match it is the last sample below x, and n when x lies beyond them
// all.
int Tf_ddp_VectDeMuestras::indice(NReal x) const {
  const TDAofNReal& v = muestras.pv;
  const int n = muestras.n;
  if (x < v[1]) return 0;
  const int b = busquedaBinaria(v, 1, n, x);  // first index with v[b] > x, n + 1 when none
  int d = b;
  while (d > 2 && v[d - 1] == x) --d;
  if (d == b) return b - 1;
  return static_cast<int>((b + d) * 0.5 - 0.5);
}

// Each of the n - 1 gaps carries the same probability, spread evenly over its width: with 5
// samples a gap of width 2 has density 0.25 / 2 = 0.125. Equal neighbours get a large fixed
// density in place of a division by zero.
NReal Tf_ddp_VectDeMuestras::densidad(NReal x) const {
  const TDAofNReal& v = muestras.pv;
  const int n = muestras.n;
  const int a = indice(x);
  if (a >= n || a <= 0) return 0.0;
  const NReal delta = v[a + 1] - v[a];
  return delta > EpsilonMaquina ? 1.0 / (delta * (n - 1)) : 1e6;
}

NReal Tf_ddp_VectDeMuestras::areaDesdeXmin(NReal x) const {
  const TDAofNReal& v = muestras.pv;
  const int n = muestras.n;
  const int a = indice(x);
  if (a >= n) return 1.0;
  if (a < 1) return 0.0;
  const NReal delta = v[a + 1] - v[a];
  if (delta > EpsilonMaquina) return (a + (x - v[a]) / delta) / n;
  return static_cast<NReal>(a) / n;
}

// Places p along the n - 1 gaps and interpolates: with n = 5 and p = 0.3, y is 1.2, so the result
// lies 0.2 of the way from v[2] to v[3].
NReal Tf_ddp_VectDeMuestras::inversaArea(NReal p) const {
  const TDAofNReal& v = muestras.pv;
  const int n = muestras.n;
  const NReal y = (n - 1) * p;
  // Negative, NaN and oversized positions are caught before the conversion to an integer.
  if (!(y >= 0.0 && y <= static_cast<NReal>(std::numeric_limits<int32_t>::max()))) return v[1];
  const NReal ty = std::trunc(y);
  const int64_t j = static_cast<int64_t>(ty) + 1;
  // p = 1 lands on the last sample, which has no upper neighbour to interpolate with.
  if (j >= n) return v[n];
  return v[j] + (y - ty) * (v[j + 1] - v[j]);
}

// ---------------------------------------------------------------------------------------------------
// Weibull

NReal GammaLanczos(NReal x) {
  const NReal ser = 1.000000000190015 + 76.18009172947146 / (x + 1) - 86.50532032941678 / (x + 2) +
                    24.01409824083091 / (x + 3) - 1.231739572450155 / (x + 4) +
                    0.001208650973866179 / (x + 5) - 5.395239384953e-6 / (x + 6);
  // The expression before the division is Gamma(x + 1); dividing by x brings it down to Gamma(x),
  // so x must not be 0.
  return std::exp(-(x + 5.5)) * std::pow(x + 5.5, x + 0.5) * 2.5066282746310005 * ser / x;
}

// The distribution has no upper end, so 1000 times the mean is taken as xmax, with area 1.
Tf_ddp_Weibull::Tf_ddp_Weibull(NReal valorEsperado, NReal k_, Tf_ddp* madre_, NInt semilla_)
    : Tf_ddp(0.0, 0.0, 1000.0 * valorEsperado, 1.0, madre_, semilla_) {
  setParametros(valorEsperado, k_);
}

// The mean is lambda * Gamma(1 + 1/k), so lambda is solved from the mean requested. k_ must not be
// 0. The derived fields are set together here because the density and the inverse use them as a
// set.
void Tf_ddp_Weibull::setParametros(NReal valorEsperado, NReal k_) {
  k = k_;
  inv_k = 1.0 / k_;
  lambda = valorEsperado / GammaLanczos(1.0 + 1.0 / k_);
  k_sobre_lambda = k_ / lambda;
}

NReal Tf_ddp_Weibull::densidad(NReal x) const {
  // Also keeps c / u below from dividing zero by zero.
  if (x <= EpsilonMaquina) return 0.0;
  const NReal u = x / lambda;
  const NReal c = std::pow(u, k);
  // c / u equals u^(k-1), which saves a second call to pow.
  return std::exp(-c) * (c / u) * k_sobre_lambda;
}

NReal Tf_ddp_Weibull::area(NReal x) { return areaDesdeXmin(x); }
NReal Tf_ddp_Weibull::areaIncremental(NReal x) { return areaDesdeXmin(x); }
NReal Tf_ddp_Weibull::areaDesdeXmin(NReal x) const {
  if (!(x > 0.0)) return 0.0;
  return 1.0 - std::exp(-std::pow(x / lambda, k));
}

// Solves p = 1 - exp(-(x / lambda)^k) for x. With positive k, p = 1 gives infinity, which a stream
// in [0, 1) does not produce.
NReal Tf_ddp_Weibull::inversaArea(NReal p) const {
  if (p <= EpsilonMaquina) return 0.0;
  return lambda * std::pow(-std::log(1.0 - p), inv_k);
}

/*
 * Supplies small numeric helpers: a machine epsilon and the zero tests built on it, integer and
 * hash arithmetic, bulk operations on arrays, and number-to-text conversion. The array routines
 * work on storage owned by the caller and do not check bounds, so sizes and index ranges must be
 * right on entry. Array text is built element by element through the scalar formatter, and text
 * evaluation is handed to the expression evaluator. The one shared value, the epsilon, is constant
 * after compilation.
 */
#include "numerics/xmatdefs.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "numerics/uevaluador.h"

namespace {

// Halve until 1 + x is 1 (or give up after 500000 halvings); the epsilon is twice the last x.
constexpr NReal epsilonPorMitades() {
  // With IEEE doubles the loop ends at 2^-53, because 1 + 2^-53 ties to even and gives 1; the
  // result is 2^-52, about 2.22e-16.
  NReal x = 1.0;
  int cnt = 0;
  do {
    x = x * 0.5;
    ++cnt;
  } while (!(1.0 + x == 1.0) && cnt < 500000);
  return 2.0 * x;
}

// Separator between elements: the character and a blank, or one blank.
void agregarSeparador(std::string& res, char sep) {
  res += sep;
  if (sep != ' ') res += ' ';
}

}  // namespace

// Constant-initialised, so it is valid even in other units' static initialisers.
constinit const NReal EpsilonMaquina = epsilonPorMitades();

NReal calcularEpsilonMaquina() { return epsilonPorMitades(); }

// The tolerance is absolute, not relative to the caller's scale: 1e-20 counts as zero. NaN
// compares false and so is not zero.
bool EsCero(NReal x) { return std::fabs(x) < EpsilonMaquina; }

bool EsCeroComplejo(const NComplex& z) { return EsCero(z.re) && EsCero(z.im); }

// The comparison is strict, so a tolerance of 0 rejects even x = 0.
bool menorEnModulo(NReal x, NReal tolerancia) { return tolerancia > std::fabs(x); }

int32_t modPositivo(int32_t a, int32_t b) {
  // The remainder takes the sign of a: -7 % 3 is -1, which becomes 2. For b > 0 the result lies in
  // 0..b-1.
  int32_t r = a % b;
  return r < 0 ? r + b : r;
}

// Parabola through (0,y0), (1,y1), (2,y2); c is half the second difference. For 1, 3, 9: c = 2, b
// = 0, and t = 2 gives back 9.
NReal interpolarCuadratica3(NReal y0, NReal y1, NReal y2, NReal t) {
  NReal c = (y2 - 2.0 * y1 + y0) * 0.5;
  NReal b = y1 - c - y0;
  return (c * t + b) * t + y0;
}

void acumularHashStr(int32_t& h, const std::string& s) {
  uint32_t u = static_cast<uint32_t>(h);
  for (unsigned char b : s) {
    // XOR, then rotate left by one bit, so byte order matters. From h = 0, "a" (97) gives 194.
    // Unsigned arithmetic keeps the shifts free of sign effects.
    u ^= b;
    u = (u << 1) | (u >> 31);
  }
  h = static_cast<int32_t>(u);
}

int32_t absNInt(int32_t h) {
  uint32_t u = static_cast<uint32_t>(h);
  if (h < 0) u = 0u - u;
  return static_cast<int32_t>(u);
}

int IndexOfNInt(std::span<const NInt> a, NInt v) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] == v) return static_cast<int>(i);
  return -1;
}

void vclear(std::span<NReal> a) { std::fill(a.begin(), a.end(), 0.0); }

void vclearNInt(std::span<NInt> a) { std::fill(a.begin(), a.end(), 0); }

void vclearTramoNReal(std::span<NReal> a, int kDesde, int kHasta) {
  // Both ends are inclusive; kHasta < kDesde clears nothing.
  for (int k = kDesde; k <= kHasta; ++k) a[k] = 0.0;
}

void vclearTramoNInt(std::span<NInt> a, int kDesde, int kHasta) {
  for (int k = kDesde; k <= kHasta; ++k) a[k] = 0;
}

void copiarDAofNReal(std::span<NReal> dst, std::span<const NReal> src) {
  // dst must be at least as long as src; elements beyond that length keep their values.
  std::copy(src.begin(), src.end(), dst.begin());
}

void copiarTramoDAofNReal(std::span<NReal> dst, std::span<const NReal> src, int k, int n) {
  for (int i = 0; i < n; ++i) dst[k + i] = src[k + i];
}

void copiarTramoDAofNRealDesde(std::span<NReal> dst, int kDst, std::span<const NReal> src, int kSrc, int n) {
  // Copying runs upwards, so within one array a move to lower indexes works, while an overlapping
  // move to higher ones would read overwritten elements.
  for (int i = 0; i < n; ++i) dst[kDst + i] = src[kSrc + i];
}

void swapDAofNReal(TDAofNReal& a, TDAofNReal& b) { a.swap(b); }
void swapDAofNInt(TDAofNInt& a, TDAofNInt& b) { a.swap(b); }
void swapDAOfBoolean(TDAOfBoolean& a, TDAOfBoolean& b) { a.swap(b); }

NReal vsum(std::span<const NReal> a) {
  NReal s = 0.0;
  for (NReal v : a) s += v;
  return s;
}

NReal vpromedio(std::span<const NReal> a) { return vsum(a) / static_cast<NReal>(a.size()); }

NReal vmin(std::span<const NReal> a) {
  // Needs at least one element, as do vmax and vMinMax.
  NReal m = a[0];
  for (size_t i = 1; i < a.size(); ++i)
    if (a[i] < m) m = a[i];
  return m;
}

NReal vmax(std::span<const NReal> a) {
  NReal m = a[0];
  for (size_t i = 1; i < a.size(); ++i)
    if (a[i] > m) m = a[i];
  return m;
}

void vMinMax(NReal& min, NReal& max, std::span<const NReal> a) {
  min = a[0];
  max = a[0];
  for (size_t i = 1; i < a.size(); ++i) {
    // The else is enough: both limits start at a[0], so a value above max cannot be below min.
    if (a[i] > max)
      max = a[i];
    else if (a[i] < min)
      min = a[i];
  }
}

void vxr(std::span<NReal> a, NReal r) {
  for (NReal& v : a) v *= r;
}

void mxr(TMatOfNReal& m, NReal r) {
  for (auto& fila : m) vxr(fila, r);
}

void liberarMatOfNReal(TMatOfNReal& m) {
  if (m.empty()) return;
  // Swapping with an empty temporary releases the capacity, which clear() would keep.
  for (auto& fila : m) TDAofNReal().swap(fila);
  TMatOfNReal().swap(m);
}

std::string NRealToStrFixed(NReal x, int precision, int decimales) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  precision = std::clamp(precision, 1, 17);
  decimales = std::clamp(decimales, 0, 100);

  // Significant digits and decimal exponent of x rounded to `precision` digits.
  std::array<char, 64> sb;
  auto rs = std::to_chars(sb.data(), sb.data() + sb.size(), x, std::chars_format::scientific, precision - 1);
  std::string_view sci(sb.data(), rs.ptr - sb.data());
  bool negativo = sci.front() == '-';
  if (negativo) sci.remove_prefix(1);
  size_t posE = sci.find('e');
  std::string digitos;
  for (char c : sci.substr(0, posE))
    if (c != '.') digitos += c;
  int e = std::atoi(std::string(sci.substr(posE + 1)).c_str());

  std::string res;
  // For 12345 with precision 3, digitos is "123" and e is 4, so the text is 1.23E+004.
  if (e + 1 > precision) {
    // Too many integer digits for the precision: scientific form.
    res = digitos.substr(0, 1);
    if (precision > 1) res += '.' + digitos.substr(1);
    res += e < 0 ? "E-" : "E+";
    std::string ex = std::to_string(std::abs(e));
    while (ex.size() < 3) ex.insert(ex.begin(), '0');
    res += ex;
  } else if (e - (precision - 1) > -decimales) {
    // The significant-digit limit rounds before the last decimal: render those digits, pad zeros.
    res = e >= 0 ? digitos.substr(0, e + 1) : std::string("0");
    if (decimales > 0) {
      res += '.';
      for (int k = 1; k <= decimales; ++k) {
        int idx = e + k;
        res += (idx >= 0 && idx < static_cast<int>(digitos.size())) ? digitos[idx] : '0';
      }
    }
  } else {
    std::array<char, 512> fb;
    auto rf = std::to_chars(fb.data(), fb.data() + fb.size(), std::fabs(x), std::chars_format::fixed, decimales);
    res.assign(fb.data(), rf.ptr);
  }
  // The sign is dropped when rounding leaves no nonzero digit: -0.001 with 2 decimals gives 0.00.
  if (negativo && res.find_first_of("123456789") != std::string::npos) res.insert(res.begin(), '-');
  return res;
}

std::string TDAofNRealToStr(std::span<const NReal> a, int precision, int decimales, char sep) {
  std::string res;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i > 0) agregarSeparador(res, sep);
    res += NRealToStrFixed(a[i], precision, decimales);
  }
  return res;
}

std::string TDAofNIntToStr(std::span<const NInt> a, char sep) {
  std::string res;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i > 0) agregarSeparador(res, sep);
    res += std::to_string(a[i]);
  }
  return res;
}

NReal evalStrToNReal(const std::string& s) { return EvaluarStrANumero(s); }

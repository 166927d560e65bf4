// Numeric vocabulary of the whole system: element types, dynamic arrays and small array helpers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

using NReal = double;
using NInt = int32_t;

struct NComplex {
  NReal re = 0.0;
  NReal im = 0.0;
};

using TDAofNReal = std::vector<NReal>;
using TDAofNInt = std::vector<NInt>;
using TDAOfDateTime = std::vector<double>;
using TDAofString = std::vector<std::string>;
using TDAOfBoolean = std::vector<uint8_t>;  // one byte per element; elements need addresses
using TMatOfNReal = std::vector<TDAofNReal>;
using TMatOfNInt = std::vector<TDAofNInt>;
using TDAOfMatOfNReal = std::vector<TMatOfNReal>;
using TMatOfString = std::vector<TDAofString>;

// Process-wide constants, fixed before any thread starts.
extern const NReal EpsilonMaquina;
inline constexpr NReal DosPi = 6.283185307179586;

NReal calcularEpsilonMaquina();
bool EsCero(NReal x);
bool EsCeroComplejo(const NComplex& z);
bool menorEnModulo(NReal x, NReal tolerancia);
int32_t modPositivo(int32_t a, int32_t b);
NReal interpolarCuadratica3(NReal y0, NReal y1, NReal y2, NReal t);
void acumularHashStr(int32_t& h, const std::string& s);
// Absolute value of a 32-bit integer with two's-complement wrap-around: the most negative value maps
// to itself (no undefined negation). Used to turn a stream hash into a label.
int32_t absNInt(int32_t h);

int IndexOfNInt(std::span<const NInt> a, NInt v);
void vclear(std::span<NReal> a);
void vclearNInt(std::span<NInt> a);
void vclearTramoNReal(std::span<NReal> a, int kDesde, int kHasta);
void vclearTramoNInt(std::span<NInt> a, int kDesde, int kHasta);
void copiarDAofNReal(std::span<NReal> dst, std::span<const NReal> src);
void copiarTramoDAofNReal(std::span<NReal> dst, std::span<const NReal> src, int k, int n);
void copiarTramoDAofNRealDesde(std::span<NReal> dst, int kDst, std::span<const NReal> src, int kSrc, int n);
void swapDAofNReal(TDAofNReal& a, TDAofNReal& b);
void swapDAofNInt(TDAofNInt& a, TDAofNInt& b);
void swapDAOfBoolean(TDAOfBoolean& a, TDAOfBoolean& b);
NReal vsum(std::span<const NReal> a);
NReal vpromedio(std::span<const NReal> a);
NReal vmin(std::span<const NReal> a);
NReal vmax(std::span<const NReal> a);
void vMinMax(NReal& min, NReal& max, std::span<const NReal> a);
void vxr(std::span<NReal> a, NReal r);
void mxr(TMatOfNReal& m, NReal r);
void liberarMatOfNReal(TMatOfNReal& m);
std::string TDAofNRealToStr(std::span<const NReal> a, int precision, int decimales, char sep);
std::string TDAofNIntToStr(std::span<const NInt> a, char sep);
// Fixed-point text of x with `decimales` decimals, rounded to at most `precision` significant digits
// (1..17); decimal mark "."; when the integer part needs more than `precision` digits, the form is
// d.ddd...E+ddd with `precision` significant digits. Non-finite values give NAN, INF, -INF.
std::string NRealToStrFixed(NReal x, int precision, int decimales);

// Value of a text written as an arithmetic expression; raises the parser's conversion error.
NReal evalStrToNReal(const std::string& s);

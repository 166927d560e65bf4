/*
 * Shared support code: it keeps the number and date formats in force, cuts words and bracketed
 * arrays out of text and writes them back, sorts, codes URLs, runs programs and measures memory
 * and disk. The formats have two sources: a platform value shared by the threads under a mutex,
 * and a per-thread nesting counter that, while above zero, puts fixed file formats in its place.
 * Array and row writers read the decimal separator from there, so their output depends on the
 * calling thread's open sections. The word readers consume the string they are given, so their
 * calls must follow the order of the text. The array readers share one walker that checks the
 * count and the separators and passes element texts to a converter. The memory and disk queries
 * answer the largest 64-bit value for "unknown", which the size checks treat as no bound.
 */
#include "model/uauxiliares.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <functional>
#include <istream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "model/uproceso.h"

// ---------------------------------------------------------------------------------------------
// Format switch
// ---------------------------------------------------------------------------------------------

TFormatoFechas TFormatoFechas::Archivo() { return {'-', "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss"}; }
TFormatoFechas TFormatoFechas::Antiguo() { return {'/', "dd/MM/yyyy", "dd/MM/yyyy HH:mm:ss"}; }

namespace {

// Widens a short year in the short date pattern to four digits and takes the date separator from
// that pattern: "dd/MM/yy" becomes "dd/MM/yyyy" with '/'. A pattern with no 'y' is left alone, and
// the long pattern is not touched.
TFormatosNumerosYFechas ajustarPlataforma(TFormatosNumerosYFechas f) {
  std::string& corto = f.fechas.formatoCorto;
  if (corto.find("yyyy") == std::string::npos) {
    const size_t p = corto.find('y');
    // Inserting right after the first 'y' lengthens that same run of letters, so the loop ends
    // once the run reaches four.
    if (p != std::string::npos) {
      while (corto.find("yyyy") == std::string::npos) corto.insert(p + 1, 1, 'y');
    }
  }
  // A '/' wins over a '-' when both appear; with neither, the separator that came in stays.
  if (corto.find('/') != std::string::npos) f.fechas.separador = '/';
  else if (corto.find('-') != std::string::npos) f.fechas.separador = '-';
  return f;
}

// The platform values, shared by every thread.
struct EstadoFormatos {
  // Guards plataforma, which holds strings that one thread may replace while another copies them.
  std::mutex m;
  TFormatosNumerosYFechas plataforma;
  EstadoFormatos() { plataforma = ajustarPlataforma(TFormatosNumerosYFechas{',', '.', TFormatoFechas::Archivo()}); }
};

// A local static is built on first use, so a call made during the start-up of another source file
// still finds it constructed.
EstadoFormatos& estadoFormatos() {
  static EstadoFormatos e;
  return e;
}

// Created at start, before any thread exists.
[[maybe_unused]] EstadoFormatos& estadoInicial = estadoFormatos();

// Open file-format sections of this thread.
thread_local int nivelDelHilo = 0;

// Its '.' must stay equal to the one SeparadorDecimalVigente answers inside a file section.
TFormatosNumerosYFechas formatosArchivo() { return TFormatosNumerosYFechas{' ', '.', TFormatoFechas::Archivo()}; }

}  // namespace

// The old-date flag wins over everything, even inside a file section; without it the formats in
// force for the calling thread decide.
TFormatoFechas TOpcionesFormato::fechas() const {
  return fechaAntigua ? TFormatoFechas::Antiguo() : FormatosVigentes().fechas;
}

// Sections nest: two enters need two leaves before the platform formats return. The counter
// belongs to the thread, so the leave must run on the thread that entered, and a thread started
// inside a section begins at zero.
void SetSeparadoresArchivo() { ++nivelDelHilo; }

void RestaurarSeparadores() {
  if (nivelDelHilo > 0) --nivelDelHilo;  // an unpaired leave restores nothing
}

void SetFormatoFechaAntiguo(TOpcionesFormato& opciones) { opciones.fechaAntigua = true; }

// Returns a copy made under the lock, so the caller can keep using it after another thread
// installs new formats. Inside a file section the shared value is not read and no lock is taken.
TFormatosNumerosYFechas FormatosVigentes() {
  if (nivelDelHilo > 0) return formatosArchivo();
  auto& e = estadoFormatos();
  std::lock_guard lock(e.m);
  return e.plataforma;
}

// Gives the same answer as the decimal separator of FormatosVigentes without copying the date
// strings.
char SeparadorDecimalVigente() {
  if (nivelDelHilo > 0) return '.';
  auto& e = estadoFormatos();
  std::lock_guard lock(e.m);
  return e.plataforma.separadorDecimal;
}

int NivelSeparadoresArchivo() { return nivelDelHilo; }

// The result is the adjusted value actually stored, which can differ from the argument, for
// instance in the year digits. Threads inside a file section see it only after leaving.
TFormatosNumerosYFechas InstalarFormatosPlataforma(const TFormatosNumerosYFechas& plataforma) {
  auto& e = estadoFormatos();
  std::lock_guard lock(e.m);
  e.plataforma = ajustarPlataforma(plataforma);
  return e.plataforma;
}

// Ignores the nesting level, so it gives the platform values even inside a file section.
TFormatosNumerosYFechas FormatosPlataforma() {
  auto& e = estadoFormatos();
  std::lock_guard lock(e.m);
  return e.plataforma;
}

// ---------------------------------------------------------------------------------------------
// Small text helpers
// ---------------------------------------------------------------------------------------------

std::string minusculas(std::string s) {
  // Only ASCII letters change; the bytes of accented UTF-8 letters pass through as they are.
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

// Blanks here are the bytes up to 32, so tabs and line ends go as well. The unsigned cast matters:
// with a signed char, UTF-8 bytes would be negative and would be cut as blanks.
std::string Trim(std::string_view s) {
  size_t i = 0, j = s.size();
  while (i < j && static_cast<unsigned char>(s[i]) <= 32) ++i;
  while (j > i && static_cast<unsigned char>(s[j - 1]) <= 32) --j;
  return std::string(s.substr(i, j - i));
}

// Accepts an optional sign followed by decimal digits and nothing else, so " 5", "5 " and "+"
// fail. v is written only on success.
bool TryStrToIntDecimal(std::string_view s, int32_t& v) {
  if (s.empty()) return false;
  bool negativo = false;
  size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    negativo = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return false;
  int64_t acc = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return false;
    acc = acc * 10 + (c - '0');
    // One more than the maximum passes here so that "-2147483648" can be read; "2147483648"
    // without the sign is refused by the range check below. Stopping at each digit also keeps the
    // 64-bit accumulator from overflowing on long texts.
    if (acc > int64_t(INT32_MAX) + 1) return false;
  }
  if (negativo) acc = -acc;
  if (acc < INT32_MIN || acc > INT32_MAX) return false;
  v = static_cast<int32_t>(acc);
  return true;
}

// Throwing form of TryStrToIntDecimal; an empty text is an error too, not zero.
int32_t StrToIntDecimal(const std::string& s) {
  int32_t v = 0;
  if (!TryStrToIntDecimal(s, v)) throw std::runtime_error("'" + s + "' no es un valor entero válido");
  return v;
}

// Writes x with up to precision significant digits and no trailing zeros, plain for moderate
// exponents and with E otherwise. It asks for scientific notation, separates digits from exponent
// and places the decimal separator itself: 1234.5 at precision 12 gives digits 12345 and exponent
// 3, hence "1234.5".
std::string NRealToStrGeneral(NReal x, int precision, char separadorDecimal) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  // Catches negative zero as well, so "-0" is not written.
  if (x == 0.0) return "0";
  precision = std::clamp(precision, 1, 17);
  char buf[64];
  // Scientific form has one digit before the point, hence precision - 1 after it. Rounding happens
  // here, before the exponent is read, so 9.99 at precision 2 comes back as 1.0e+01 and ends as
  // "10".
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision - 1);
  std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
  std::string res;
  if (t.front() == '-') {
    res.push_back('-');
    t.remove_prefix(1);
  }
  const size_t pe = t.find('e');
  std::string digitos;
  for (char c : t.substr(0, pe))
    if (c != '.') digitos.push_back(c);
  int exp = 0;
  // from_chars does not accept a leading '+', so it is skipped; a '-' is read as part of the
  // number.
  std::from_chars(t.data() + pe + 1 + (t[pe + 1] == '+' ? 1 : 0), t.data() + t.size(), exp);
  while (digitos.size() > 1 && digitos.back() == '0') digitos.pop_back();

  // Exponents from -5 up to precision - 1 are written plainly: 0.00001 stays "0.00001", while
  // 0.000001 becomes "1E-6".
  if (exp >= -5 && exp < precision) {
    if (exp >= 0) {
      const size_t nEnt = static_cast<size_t>(exp) + 1;
      // The trailing zeros removed above may belong to the integer part and are put back: 1200 has
      // digits 12 and exponent 3, so two zeros are appended.
      if (digitos.size() <= nEnt) {
        res += digitos;
        res.append(nEnt - digitos.size(), '0');
      } else {
        res += digitos.substr(0, nEnt);
        res.push_back(separadorDecimal);
        res += digitos.substr(nEnt);
      }
    } else {
      res.push_back('0');
      res.push_back(separadorDecimal);
      // With exponent -3 two zeros go between the separator and the digits: 0.0012 has digits 12
      // and becomes "0.0012".
      res.append(static_cast<size_t>(-exp - 1), '0');
      res += digitos;
    }
  } else {
    res.push_back(digitos[0]);
    if (digitos.size() > 1) {
      res.push_back(separadorDecimal);
      res += digitos.substr(1);
    }
    res.push_back('E');
    res += std::to_string(exp);
  }
  return res;
}

// ---------------------------------------------------------------------------------------------
// Word splitting
// ---------------------------------------------------------------------------------------------

namespace {

// Takes the first word off s and returns it. Leading separators are skipped and one separator
// after the word is erased, so from "a,,b" it yields "a" and then "b": empty fields are not
// reported. An empty result means that nothing but separators was left.
std::string nextPalCon(std::string& s, std::string_view separadores) {
  const size_t i = s.find_first_not_of(separadores);
  if (i == std::string::npos) {
    s.clear();
    return {};
  }
  const size_t j = s.find_first_of(separadores, i);
  std::string pal;
  if (j == std::string::npos) {
    pal = s.substr(i);
    s.clear();
  } else {
    pal = s.substr(i, j - i);
    s.erase(0, j + 1);
  }
  return pal;
}

constexpr std::string_view kSeparadores("\t\n\r ,;", 6);
// Without the blank, a word may hold spaces: "a b;c" yields "a b". Spaces at its ends stay too.
constexpr std::string_view kSeparadoresSinBlanco("\t\n\r,;", 5);

}  // namespace

std::string NextPal(std::string& s) { return nextPalCon(s, kSeparadores); }

std::string NextPalSinBlancos(std::string& s) { return nextPalCon(s, kSeparadoresSinBlanco); }

// Cuts s at the first sep and returns the trimmed part before it. Unlike NextPal it keeps empty
// fields: "a,,b" gives "a", "" and "b". When sep is missing, res takes the whole trimmed rest, s
// is emptied and the result is false, which is also how the last field arrives.
bool NextPalHastaSep(std::string& res, std::string& s, std::string_view sep) {
  s = Trim(s);
  const size_t p = s.find(sep);
  if (p == std::string::npos) {
    res = s;
    s.clear();
    return false;
  }
  res = Trim(std::string_view(s).substr(0, p));
  s.erase(0, p + sep.size());
  return true;
}

// The word is already gone from s when a failed conversion throws, and an exhausted s throws as
// well, because the empty word is not an integer.
int32_t NextInt(std::string& s) { return StrToIntDecimal(NextPal(s)); }

NReal NextFloat(std::string& s) { return evalStrToNReal(NextPal(s)); }

// Reads a label and its value: from "Paso: 10" with nombre "Paso" it returns "10". The label only
// has to contain nombre. When it does not match, its word has already been consumed and the error
// shows what remains. A missing value comes back as an empty text.
std::string NextParam(std::string& s, const std::string& nombre) {
  const std::string pal = NextPal(s);
  if (pal.find(nombre) == std::string::npos)
    throw std::runtime_error("NextParam( " + nombre + " ) Leí: " + pal + " y s:" + s);
  return NextPal(s);
}

int32_t NextParamInt(std::string& s, const std::string& nombre) {
  return StrToIntDecimal(NextParam(s, nombre));
}

// An empty result means the stream ended or failed, since blank lines are skipped. Trimming also
// drops the carriage return of files with CRLF line ends.
std::string LeerLineaNoVacia(std::istream& f) {
  std::string linea;
  while (std::getline(f, linea)) {
    std::string t = Trim(linea);
    if (!t.empty()) return t;
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Array and reference parsers
// ---------------------------------------------------------------------------------------------

namespace {

// Element kind of an array text; recorrerArray uses it to choose its messages and its treatment of
// negative and zero counts.
enum class TipoArray { Real, Entero, Booleano, Texto };

const std::string kSinCorchete = "Formato de array inválido debe comenzar con [ . ";
const std::string kSinSepCantidad =
    "Formato de array inválido debe tener la cantidad de elementos seguida de | o ; : [n|, [n; ";
const std::string kSinComa =
    "Formato de array inválido. Imposible encontrar la coma que marca el fin del elemento número: ";
const std::string kSinCierreReal =
    "Formato de array inválido. Imposible encontrar la coma que marca el fin del último elemento del array.";
const std::string kSinCierre =
    "Formato de array inválido. Imposible encontrar el ] que marca el fin del ultimo elemento del array.";

// NextPalHastaSep on a view: the rest is not copied for each element.
bool siguienteHastaSep(std::string& res, std::string_view& s, std::string_view sep) {
  // Trimming by moving the ends of the view allocates nothing; only the piece handed back in res
  // is copied.
  size_t i = 0, j = s.size();
  while (i < j && static_cast<unsigned char>(s[i]) <= 32) ++i;
  while (j > i && static_cast<unsigned char>(s[j - 1]) <= 32) --j;
  s = s.substr(i, j - i);
  const size_t p = s.find(sep);
  if (p == std::string_view::npos) {
    res = std::string(s);
    s = std::string_view();
    return false;
  }
  res = Trim(s.substr(0, p));
  s.remove_prefix(p + sep.size());
  return true;
}

// Walks an array text: reserva(n) is told the count (n >= 1), elemento(text, k) gets each element
// text with its number counted from 1.
template <class Reserva, class Elemento>
void recorrerArray(const std::string& texto, TipoArray tipo, Reserva&& reserva, Elemento&& elemento) {
  // The expected form is "[3| 1, 2, 3]": bracket, count, count separator, then the elements with
  // commas between them and a closing bracket. Whatever precedes the "[" is dropped.
  const bool real = tipo == TipoArray::Real;
  std::string_view s = texto;
  std::string pal;

  if (!siguienteHastaSep(pal, s, "["))
    throw std::runtime_error(real ? std::string(rs_arrayerrordeformato_debecomenzarcon) + " [ . " : kSinCorchete);

  std::string_view sepCantidad;
  // A '|' anywhere after the bracket is taken as the count separator, even when a ';' comes first;
  // ';' counts only in texts without '|'.
  if (s.find('|') != std::string::npos) sepCantidad = "|";
  else if (s.find(';') != std::string::npos) sepCantidad = ";";
  else
    throw std::runtime_error(real ? std::string(rs_arrayerrordeformato_cantidaddeelementos) + " | o ; : [n|, [n; "
                                  : kSinSepCantidad);
  siguienteHastaSep(pal, s, sepCantidad);

  int32_t n = 0;
  if (!TryStrToIntDecimal(pal, n)) {
    if (real)
      throw std::runtime_error(std::string(rs_arrayerrordeformato_cantidaddeelementosnoentera) + " " +
                               rs_elvalorespecificadoes + ": [" + pal + "] (" +
                               rs_caracteresentreparentesisrectos + ")");
    throw std::runtime_error(
        "Formato de array inválido. La cantidad de elementos tienen que ser un entero. Es: [" + pal +
        "] (lo que está entre paréntesis rectos)");
  }

  // A negative count is an error for integers, booleans and texts; for reals it falls into the
  // branch below and is read as an empty array.
  if (n < 0) {
    switch (tipo) {
      case TipoArray::Real:
        break;
      case TipoArray::Entero:
      case TipoArray::Booleano:
        throw std::runtime_error("Error de rango: cantidad de elementos negativa: " + std::to_string(n));
      case TipoArray::Texto:
        throw std::runtime_error("Error de lista: cantidad de elementos fuera de rango (" + std::to_string(n) +
                                 ")");
    }
  }
  if (n <= 0) {
    // An empty array of reals or integers still has to be closed with "]"; the boolean and text
    // kinds return without looking for it.
    if ((tipo == TipoArray::Real || tipo == TipoArray::Entero) && !siguienteHastaSep(pal, s, "]"))
      throw std::runtime_error(real ? kSinCierreReal : kSinCierre);
    return;
  }

  // The count is not trusted for the allocation: a wrong count fails on a missing comma first.
  reserva(static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(s.size()) + 1)));
  // The first n - 1 elements end at a comma and the last at "]". An excess element therefore lands
  // in the last one: "[2| 1, 2, 3]" gives "1" and then "2, 3", which fails as an integer but is
  // accepted as a text.
  for (int32_t k = 1; k < n; ++k) {
    if (!siguienteHastaSep(pal, s, ",")) throw std::runtime_error(kSinComa + std::to_string(k));
    elemento(pal, k);
  }
  if (!siguienteHastaSep(pal, s, "]")) throw std::runtime_error(real ? kSinCierreReal : kSinCierre);
  elemento(pal, n);
}

}  // namespace

// The array is cleared first and filled as the text is walked, so after an exception it holds the
// elements read up to that point, not its former content. Conversion errors are raised again with
// the offending text and its number.
void StrToDAOfNReal(TDAofNReal& a, const std::string& texto) {
  a.clear();
  recorrerArray(
      texto, TipoArray::Real, [&](size_t n) { a.reserve(n); },
      [&](const std::string& pal, int k) {
        NReal v;
        try {
          v = evalStrToNReal(pal);
        } catch (const std::exception&) {
          throw std::runtime_error("Formato de array inválido. No pude convertir: [" + pal +
                                   "] a un número real procesando el elemento número: " + std::to_string(k));
        }
        a.push_back(v);
      });
}

// Leaves the same partial content on failure as StrToDAOfNReal. Elements must be plain decimal
// integers, so "2.0" is refused.
void StrToDAOfNInt(TDAofNInt& a, const std::string& texto) {
  a.clear();
  recorrerArray(
      texto, TipoArray::Entero, [&](size_t n) { a.reserve(n); },
      [&](const std::string& pal, int k) {
        int32_t v = 0;
        if (!TryStrToIntDecimal(pal, v))
          throw std::runtime_error("Formato de array inválido. No pude convertir: [" + pal +
                                   "] a un número entero procesando el elemento número: " + std::to_string(k));
        a.push_back(v);
      });
}

void StrToDAOfBoolean(TDAOfBoolean& a, const std::string& texto) {
  a.clear();
  recorrerArray(
      texto, TipoArray::Booleano, [&](size_t n) { a.reserve(n); },
      [&](const std::string& pal, int) {
        // A number other than 0 and 1 (-1, nan) is a value gone wrong, not true.
        const std::string t = Trim(pal);
        double x = 0.0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), x, std::chars_format::general);
        // The numeric test applies only when the whole element parses as a number; "1e999"
        // overflows, sets the error code and is refused as well. Words such as "F" or "V" do not
        // parse and go on to StrToBoolSimple, as does an empty element, which reads as false.
        if (!t.empty() && r.ptr == t.data() + t.size() && (r.ec != std::errc() || (x != 0 && x != 1)))
          throw std::runtime_error("'" + pal + "' no es 0 ni 1");
        a.push_back(StrToBoolSimple(t) ? 1 : 0);
      });
}

void StrToStringList(TDAofString& lista, const std::string& texto) {
  lista.clear();
  recorrerArray(
      texto, TipoArray::Texto, [&](size_t n) { lista.reserve(n); },
      [&](const std::string& pal, int) { lista.push_back(pal); });
}

// Parses into a temporary, so a stays as it was if the text is malformed; StrToStringList clears
// its list first and gives no such guarantee.
void StrToDAOfString(TDAofString& a, const std::string& texto) {
  TDAofString tmp;
  StrToStringList(tmp, texto);
  a = std::move(tmp);
}

// Splits a reference written as <clase.nombre>. Both results are written only after all the checks
// pass, so a failure leaves them unchanged.
void ReadRefToCosa(const std::string& texto, std::string& clase, std::string& nombre) {
  if (texto.empty() || texto[0] != '<')
    throw std::runtime_error("ReadRefToCosa, Error(falta:<): Formato inválido: " + texto + ".");
  std::string s = texto.substr(1);
  const size_t p = s.find('>');
  if (p == std::string::npos) throw std::runtime_error("ReadRefToCosa, Error(falta:>): Formato inválido: " + s + ".");
  // The first '>' must also be the last character, so neither part can contain one and not even a
  // trailing blank is allowed. An empty s has already thrown above, which keeps size() - 1 from
  // wrapping around.
  if (p != s.size() - 1) throw std::runtime_error("ReadRefToCosa, Error( Hay caracteres después del > )" + s + ".");
  s.pop_back();
  // The first dot splits, so further dots stay in the name: "<A.b.c>" gives "A" and "b.c".
  const size_t q = s.find('.');
  if (q == std::string::npos) throw std::runtime_error("ReadRefToCosa, Error(falta:.): Formato inválido: " + s + ".");
  clase = s.substr(0, q);
  nombre = s.substr(q + 1);
}

// ---------------------------------------------------------------------------------------------
// Array writers
// ---------------------------------------------------------------------------------------------

namespace {

std::string unirReales(std::span<const NReal> a, int precision, std::string_view sep) {
  // Read once for the whole array, which saves taking the lock for each element and keeps one
  // separator throughout even if the platform formats change meanwhile.
  const char dec = SeparadorDecimalVigente();
  std::string res;
  for (size_t k = 0; k < a.size(); ++k) {
    if (k > 0) res += sep;
    res += NRealToStrGeneral(a[k], precision, dec);
  }
  return res;
}

std::string unirEnteros(std::span<const NInt> a, std::string_view sep) {
  std::string res;
  for (size_t k = 0; k < a.size(); ++k) {
    if (k > 0) res += sep;
    res += std::to_string(a[k]);
  }
  return res;
}

}  // namespace

// Puts the element count first, as the array readers expect: 1 and 2.5 with sep ", ", count
// separator "|" and a '.' decimal give "[2| 1, 2.5]". An empty array gives "[0| ]", which
// StrToDAOfNReal reads back as empty.
std::string DAOfNRealToStr(std::span<const NReal> a, int precision, int /*decimales*/, std::string_view sep,
                           std::string_view sepCantidad) {
  std::string res = "[" + std::to_string(a.size());
  res += sepCantidad;
  res += ' ';
  res += unirReales(a, precision, sep);
  res += ']';
  return res;
}

// Elements are parted by tabs, whereas recorrerArray looks for commas, so this form is not one
// that StrToDAOfNReal splits.
std::string DAOfNRealToStrTab(std::span<const NReal> a) { return DAOfNRealToStr(a, 12, 3, "\t", ";"); }

std::string DAOfNRealToStrSinCantidad(std::span<const NReal> a, int precision, int /*decimales*/,
                                      std::string_view sep) {
  return "[" + unirReales(a, precision, sep) + "]";
}

// The row begins with the count: 1 and 2.5 give "2", tab, "1", tab, "2.5". An empty array gives
// just "0".
std::string DAOfNRealToFilaTab(std::span<const NReal> a, int precision, int /*decimales*/) {
  const char dec = SeparadorDecimalVigente();
  std::string res = std::to_string(a.size());
  for (NReal x : a) {
    res += '\t';
    res += NRealToStrGeneral(x, precision, dec);
  }
  return res;
}

std::string DAOfNIntToStr(std::span<const NInt> a, std::string_view sep, std::string_view sepCantidad) {
  std::string res = "[" + std::to_string(a.size());
  res += sepCantidad;
  res += ' ';
  res += unirEnteros(a, sep);
  res += ']';
  return res;
}

std::string DAOfNIntToStrSinCantidad(std::span<const NInt> a, std::string_view sep) {
  return "[" + unirEnteros(a, sep) + "]";
}

// Unlike the row of reals, this one carries no count, so an empty array gives an empty text.
std::string DAOfNIntToFilaTab(std::span<const NInt> a) { return unirEnteros(a, "\t"); }

// Writes 17 significant digits, enough to recover a double exactly, with a sign column and an
// exponent of at least three digits: 0.5 becomes " 5.0000000000000000E-001". The decimal point is
// '.' whatever formats are in force.
std::string NRealToStrPorDefecto(NReal x) {
  if (std::isnan(x)) return " Nan";
  if (std::isinf(x)) return x > 0 ? " +Inf" : " -Inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 16);
  std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
  const size_t pe = t.find('e');
  int exp = 0;
  std::from_chars(t.data() + pe + 1 + (t[pe + 1] == '+' ? 1 : 0), t.data() + t.size(), exp);
  // The magnitude was formatted without its sign, so it is added here; non-negative values and
  // negative zero get a blank, which keeps the digits aligned.
  std::string res(std::signbit(x) && x != 0.0 ? "-" : " ");
  res.append(t.substr(0, pe));
  res.push_back('E');
  res.push_back(exp < 0 ? '-' : '+');
  const std::string e = std::to_string(exp < 0 ? -exp : exp);
  if (e.size() < 3) res.append(3 - e.size(), '0');
  res += e;
  return res;
}

// ---------------------------------------------------------------------------------------------
// Sorting
// ---------------------------------------------------------------------------------------------

namespace {

// Sorts the closed range lo..hi by partitioning around the middle element, exchanging through
// intercambio so that a parallel array can follow. antes must be a strict order: the scans stop at
// elements equal to the pivot, and one that answered true for equals could run them off the range.
// Equal elements may change their relative order.
template <class T, class Antes, class Intercambio>
void quickSort(std::span<T> a, ptrdiff_t lo, ptrdiff_t hi, Antes antes, Intercambio intercambio) {
  while (lo < hi) {
    // A copy, because the exchanges can move the pivot element. Taking the middle one splits input
    // that is already sorted evenly.
    const T pivote = a[static_cast<size_t>((lo + hi) / 2)];
    ptrdiff_t i = lo, j = hi;
    while (i <= j) {
      while (antes(a[static_cast<size_t>(i)], pivote)) ++i;
      while (antes(pivote, a[static_cast<size_t>(j)])) --j;
      if (i <= j) {
        intercambio(static_cast<size_t>(i), static_cast<size_t>(j));
        ++i;
        --j;
      }
    }
    // Recurse into the smaller side, loop on the larger one (bounded stack depth).
    if (j - lo < hi - i) {
      if (lo < j) quickSort(a, lo, j, antes, intercambio);
      lo = i;
    } else {
      if (i < hi) quickSort(a, i, hi, antes, intercambio);
      hi = j;
    }
  }
}

template <class T, class Antes>
void ordenar(std::span<T> a, Antes antes) {
  if (a.size() < 2) return;
  quickSort(a, 0, static_cast<ptrdiff_t>(a.size()) - 1, antes, [&](size_t i, size_t j) { std::swap(a[i], a[j]); });
}

// Carries the exchanges of a over to idx. A shorter idx is refused before anything moves; entries
// beyond the length of a stay where they are.
template <class Antes>
void ordenarConIndices(std::span<NReal> a, std::span<NInt> idx, Antes antes) {
  if (a.size() < 2) return;
  if (idx.size() < a.size()) throw std::invalid_argument("QuickSortConIndices: el arreglo de índices es más corto");
  quickSort(a, 0, static_cast<ptrdiff_t>(a.size()) - 1, antes, [&](size_t i, size_t j) {
    std::swap(a[i], a[j]);
    std::swap(idx[i], idx[j]);
  });
}

}  // namespace

void QuickSortInt(std::span<NInt> a) { ordenar(a, [](NInt x, NInt y) { return x < y; }); }
void QuickSortAscendente(std::span<NReal> a) { ordenar(a, [](NReal x, NReal y) { return x < y; }); }
void QuickSortDescendente(std::span<NReal> a) { ordenar(a, [](NReal x, NReal y) { return x > y; }); }
// idx is permuted, not filled: the caller loads it first. With a = 3, 1, 2 and idx = 0, 1, 2 the
// result is a = 1, 2, 3 and idx = 1, 2, 0, the old position of each value.
void QuickSortConIndices(std::span<NReal> a, std::span<NInt> idx) {
  ordenarConIndices(a, idx, [](NReal x, NReal y) { return x < y; });
}
void QuickSortDescendenteConIndices(std::span<NReal> a, std::span<NInt> idx) {
  ordenarConIndices(a, idx, [](NReal x, NReal y) { return x > y; });
}

// ---------------------------------------------------------------------------------------------
// Numbers and small conversions
// ---------------------------------------------------------------------------------------------

NReal interpolar(std::span<const NReal> tabla, NReal xmin, NReal xmax, NReal x) {
  // Written as a negated comparison so that a NaN limit is refused along with an empty or reversed
  // range.
  if (!(xmax - xmin > EpsilonMaquina))
    throw std::runtime_error("ERROR, interpolar rango absurdo, xmin: " + NRealToStrGeneral(xmin, 15) +
                             " xmax: " + NRealToStrGeneral(xmax, 15));
  if (tabla.empty()) throw std::invalid_argument("interpolar: tabla vacía");
  const size_t n = tabla.size();
  // The table holds n evenly spaced points from xmin to xmax, and r is the position of x in index
  // units. For values 10, 20, 40 over 0 to 4, x = 3 gives r = 1.5, halfway between 20 and 40, so
  // 30.
  const NReal r = (x - xmin) / (xmax - xmin) * static_cast<NReal>(n - 1);
  // The negated test also sends a NaN x to the first value.
  if (!(r >= 0.0)) return tabla[0];  // below xmin (outside the callers' range)
  const NReal kr = std::trunc(r);
  // Compared as floating point before the cast, so a huge or infinite r does not reach the integer
  // conversion. At xmax and beyond the last value is returned, which also covers a table of one
  // point, where k + 1 would be out of range.
  if (kr < static_cast<NReal>(n - 1)) {
    const size_t k = static_cast<size_t>(kr);
    const NReal f = r - kr;
    return (1.0 - f) * tabla[k] + f * tabla[k + 1];
  }
  return tabla[n - 1];
}

int EstacionOfMes(int mes) {
  if (mes < 1 || mes > 12) throw std::runtime_error("auxiliares, EstacionOfMes (imes fuera de rango )");
  // The remainder turns December into 0 and groups it with January and February: months 12, 1, 2
  // give 0; 3 to 5 give 1; 6 to 8 give 2; 9 to 11 give 3.
  return (mes % 12) / 3;
}

// Only the first character decides: empty, '0', 'F' and 'f' are false and anything else is true. A
// leading blank would therefore read as true, so StrToDAOfBoolean trims before calling.
bool StrToBoolSimple(std::string_view texto) {
  return !(texto.empty() || texto[0] == '0' || texto[0] == 'F' || texto[0] == 'f');
}

std::string BoolToSiNo(bool b) { return b ? rs_si : rs_no; }

std::string ComillarSiHayBlancos(const std::string& texto) {
  // An empty text is quoted too, so that it remains visible as an argument instead of vanishing
  // from the line.
  if (texto.empty() || texto.find_first_of(" \t") != std::string::npos) return "\"" + texto + "\"";
  return texto;
}

// Compacts in place: j does not get ahead of i, so no entry is overwritten before it has been
// read. The entries kept are stored trimmed, in their original order.
void DAOfStringQuitarVacios(TDAofString& a) {
  size_t j = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    std::string t = Trim(a[i]);
    if (!t.empty()) a[j++] = std::move(t);
  }
  a.resize(j);
}

void QuitarNoImprimiblesAlInicio(std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The test is by byte, so a UTF-8 byte order mark or an accented letter at the start is
    // removed as well; a leading space is printable and stays.
    if (c >= 32 && c <= 126) break;
    ++i;
  }
  s.erase(0, i);
}

// Keeps ASCII letters and digits, turns certain punctuation into '_' and drops the rest: " Sala
// 1--b" becomes "Sala_1_b". Different texts can yield the same identifier, and a text without
// usable characters yields an empty one.
std::string StrToIdentificador(std::string_view texto) {
  std::string res;
  for (char c : texto) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      res.push_back(c);
    } else if (c == ' ' || c == '$' || c == '-' || c == '.' || c == ':' || c == '_') {
      // No '_' is put at the start or after another one, so a run of separators counts once.
      if (!res.empty() && res.back() != '_') res.push_back('_');
    }
  }
  // The cut comes last, so the 25 characters are those of the result; every one is ASCII and no
  // multibyte letter can be split.
  if (res.size() > 25) res.resize(25);
  return res;
}

// For n = 2 with a '.' decimal the mask is "0.00"; zero or negative n gives "0" with no separator.
std::string MascaraDecimales(int n) {
  if (n <= 0) return "0";
  std::string res = "0";
  res.push_back(SeparadorDecimalVigente());
  res.append(static_cast<size_t>(n), '0');
  return res;
}

// ---------------------------------------------------------------------------------------------
// URL coding
// ---------------------------------------------------------------------------------------------

std::string URLEncode(std::string_view texto) {
  // Works byte by byte: the two UTF-8 bytes of "ñ" become "%C3%B1". A literal '+' or '%' is
  // escaped too, as "%2B" and "%25", which lets URLDecode tell them from a coded blank and from an
  // escape.
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string res;
  res.reserve(texto.size());
  for (char ch : texto) {
    // Without the unsigned cast, a byte above 127 could be negative and the shift would index
    // outside hex.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("@!$'()*-._").find(ch) != std::string_view::npos) {
      res.push_back(ch);
    } else if (c == ' ') {
      res.push_back('+');
    } else {
      res.push_back('%');
      res.push_back(hex[c >> 4]);
      res.push_back(hex[c & 15]);
    }
  }
  return res;
}

// Returns -1 for a character that is not a hexadecimal digit, so the caller can tell it from a
// zero.
int valorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses URLEncode and does not throw on malformed escapes: they turn into blanks.
std::string URLDecode(std::string_view texto) {
  std::string res;
  res.reserve(texto.size());
  size_t i = 0;
  while (i < texto.size()) {
    const char c = texto[i];
    if (c == '+') {
      res.push_back(' ');
      ++i;
    } else if (c != '%') {
      res.push_back(c);
      ++i;
    } else if (i + 1 < texto.size() && texto[i + 1] == '%') {
      res.push_back('%');
      i += 2;
    } else if (i + 2 < texto.size()) {
      const int h = valorHex(texto[i + 1]), l = valorHex(texto[i + 2]);
      // An escape with a bad digit gives one blank and still consumes its three characters: "%G1x"
      // decodes to a blank and "x".
      res.push_back(h >= 0 && l >= 0 ? static_cast<char>(h * 16 + l) : ' ');
      i += 3;
    } else {
      // A "%" with fewer than two characters after it ends the text as one blank.
      res.push_back(' ');
      i = texto.size();
    }
  }
  return res;
}

// ---------------------------------------------------------------------------------------------
// External programs
// ---------------------------------------------------------------------------------------------

TDAofString EjecutarYCapturarSalida(const std::string& programa, const TDAofString& parametros,
                                    const TDAofString& entrada, const std::string& finDeLinea) {
  const size_t p = programa.find_last_of('/');
  // The folder keeps its final slash: "/a/b/prog" gives "/a/b/". A program named without a path
  // gives an empty folder.
  const std::string carpeta = p == std::string::npos ? std::string() : programa.substr(0, p + 1);
  std::string texto;
  for (const auto& linea : entrada) {
    texto += linea;
    // The line ending follows each line, the last one included; an empty entrada sends an empty
    // text.
    texto += finDeLinea;
  }
  return EjecutarProceso(programa, parametros, texto, carpeta, 1025).piezas;
}

// ---------------------------------------------------------------------------------------------
// Limits of the machine
// ---------------------------------------------------------------------------------------------

namespace {

// Field campo of /proc/self/statm (0: address space, 1: resident) in bytes; 0 when unknown.
uint64_t paginasDeStatm(int campo) {
  // The fields are read in order up to the one asked for, each overwriting v. They are counted in
  // pages, so the result is multiplied by the page size.
  std::ifstream f("/proc/self/statm");
  uint64_t v = 0;
  for (int i = 0; i <= campo; ++i)
    if (!(f >> v)) return 0;
  const long pagina = sysconf(_SC_PAGESIZE);
  // sysconf answers -1 on failure, which would become an enormous factor once cast to unsigned.
  return pagina > 0 ? v * static_cast<uint64_t>(pagina) : 0;
}

}  // namespace

uint64_t MemoriaDisponibleBytes() {
  // Stands for "unknown" and lowers only if one of the two sources gives a figure; the smaller of
  // them is the answer.
  uint64_t disponible = std::numeric_limits<uint64_t>::max();
  std::ifstream f("/proc/meminfo");
  std::string clave;
  uint64_t kb = 0;
  std::string unidad;
  while (f >> clave >> kb) {
    // Discards the rest of the line, with the unit if there is one. Reading the unit as a word
    // would, on lines that have none, swallow the next key.
    std::getline(f, unidad);
    if (clave == "MemAvailable:") {
      disponible = kb * 1024u;
      break;
    }
  }
  struct rlimit lim {};
  if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    // What the limit leaves: the address space already mapped counts against it.
    const uint64_t tope = static_cast<uint64_t>(lim.rlim_cur);
    const uint64_t usado = paginasDeStatm(0);
    // With usage at or above the limit the answer is 0, since the unsigned subtraction would wrap
    // around. If the usage could not be read it counts as 0 and the whole limit is taken as free.
    disponible = std::min<uint64_t>(disponible, tope > usado ? tope - usado : 0);
  }
  return disponible;
}

uint64_t MemoriaResidenteBytes() { return paginasDeStatm(1); }

// Accepts a folder that does not exist yet by measuring its nearest existing ancestor. Any failure
// gives the largest value, meaning unknown, not a full disk.
uint64_t EspacioLibreBytes(const std::string& carpeta) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(carpeta.empty() ? "." : carpeta), ec);
  if (ec) return std::numeric_limits<uint64_t>::max();
  // Climbs one level at a time: for /data/a/b with only /data present it stops at /data. The root
  // is its own parent, so the equality test ends the climb there.
  while (!p.empty() && !fs::exists(p, ec)) {
    if (p == p.parent_path()) break;
    p = p.parent_path();
  }
  const fs::space_info s = fs::space(p, ec);
  if (ec) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(s.available);
}

// Gives the exact count and a rounded figure in steps of 1024: 1536 becomes "1536 bytes (1.5 KB)".
// The largest value, which marks an unknown or saturated amount, gets a fixed phrase.
std::string TextoBytes(uint64_t bytes) {
  if (bytes == std::numeric_limits<uint64_t>::max()) return "más de 18 EB";
  static const char* kUnidades[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
  NReal v = static_cast<NReal>(bytes);
  int u = 0;
  // The bound on u keeps the index within the seven units of the table.
  while (v >= 1024.0 && u < 6) {
    v /= 1024.0;
    ++u;
  }
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return std::to_string(bytes) + " bytes (" + std::string(buf, r.ptr) + " " + kUnidades[u] + ")";
}

// Multiplies the factors and stays at the largest value instead of wrapping, so an oversized
// request cannot look small. An empty list gives 1.
uint64_t BytesDe(std::initializer_list<uint64_t> factores) {
  uint64_t r = 1;
  for (uint64_t f : factores) {
    if (f == 0) return 0;
    // The division tests the product before it is made, since an unsigned overflow could not be
    // recognised afterwards. It needs f to be non-zero, which the line above ensures.
    if (r > std::numeric_limits<uint64_t>::max() / f) return std::numeric_limits<uint64_t>::max();
    r *= f;
  }
  return r;
}

// The available amount is measured when the message is built, so it can differ from what there was
// when the allocation failed.
std::string TextoSinMemoria(const std::string& fase, const std::exception& e) {
  return "Sin memoria " + fase + " (" + e.what() + "): la corrida pidió más memoria de la que hay (" +
         TextoBytes(MemoriaDisponibleBytes()) +
         " disponibles ahora); reduzca los puntos de las variables de estado, las crónicas o los hilos.";
}

// Meant to run before a large allocation, with a size such as BytesDe computes. It compares
// against the memory available at that instant and reserves nothing. A request equal to what is
// available passes, and when availability is unknown every request passes.
void ExigirMemoria(uint64_t bytes, const std::string& que) {
  const uint64_t disponible = MemoriaDisponibleBytes();
  if (bytes > disponible)
    throw std::runtime_error(que + ": se necesitarían " + TextoBytes(bytes) + " de memoria y hay " +
                             TextoBytes(disponible) + " disponibles");
}

// Text forms of the field value kinds and their parsing.
#include <charconv>
#include <cmath>
#include <cstring>

#include "model/uauxiliares.h"
#include "model/ubuscaarchivos.h"
#include "model/ucosa.h"
#include "model/uparseadorsupersimple.h"
#include "numerics/matreal.h"

#include "model/ufechas.h"

namespace {

// Stored by the int evaluar when the text is empty or the evaluator gives no value. The return
// value false tells this apart from a field whose text really holds the same number.
constexpr int32_t kVacioInt = -11111111;
// Real counterpart of kVacioInt, stored by the double evaluar in the same two cases.
constexpr double kVacioFloat = -11111111.0;

// Shortest text that reads back to the same double.
std::string realExacto(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

std::string realGeneral10(double x) { return NRealToStrGeneral(x, 10); }

// Ten decimals, never an exponent. The buffer has room for the largest double, whose whole part
// has 309 digits. Infinities and nan leave through the general form before that.
std::string realFijo10(double x) {
  if (!std::isfinite(x)) return realGeneral10(x);
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 10);
  std::string s(buf, r.ptr);
  // A tiny negative such as -1e-12 rounds to "-0.0000000000"; dropping the sign gives it the same
  // text as zero.
  if (s == "-0.0000000000") s.erase(0, 1);
  return s;
}

// Array elements use fixed decimals when exacto is false, unlike a lone real, which uses ten
// general digits. So 0.1 inside an array is "0.1000000000", and "0.1" when exacto is true.
std::string elementoReal(double x, bool exacto) { return exacto ? realExacto(x) : realFijo10(x); }

// True when the whole text is one number, with nothing left over. from_chars takes no leading '+',
// so "+5" fails here and the callers pass it to the evaluator. It does accept "nan" and "inf",
// which callers must handle if they matter.
bool numeroPlano(const std::string& t, double& x) {
  if (t.empty()) return false;
  auto r = std::from_chars(t.data(), t.data() + t.size(), x, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// With a reader, its own evaluator is used. Without one, a new evaluator is created in local,
// which the caller owns and must keep alive while it uses the returned reference. Unknown names
// are made errors on that private evaluator; the reader's settings are left as they are.
TEvaluadorExpresionesSimples& evaluadorDe(TArchiTexto* f, std::unique_ptr<TEvaluadorExpresionesSimples>& local) {
  if (f != nullptr) return f->evaluador();
  local = std::make_unique<TEvaluadorExpresionesSimples>(true);
  local->nombresDesconocidosSonError = true;
  return *local;
}

// Writes the count, a bar and the elements: {4, 7} gives "[2| 4, 7]" and an empty array gives "[0|
// ]". Nothing is escaped, so an element containing a separator has to be refused beforehand.
template <class T, class F>
std::string arrayATexto(const std::vector<T>& a, F&& elemento) {
  std::string s = "[" + std::to_string(a.size()) + "| ";
  for (size_t k = 0; k < a.size(); ++k) {
    if (k > 0) s += ", ";
    s += elemento(a[k]);
  }
  s += "]";
  return s;
}

// A count larger than the text could hold is refused before anything is reserved for it.
void verificarCantidad(const std::string& texto) {
  const size_t a = texto.find('[');
  if (a == std::string::npos) return;
  // The count ends at '|' or, when there is no bar, at ';'. Text without these marks returns
  // quietly and is left to the array parser, as is a count that is not a plain integer.
  size_t b = texto.find('|', a);
  if (b == std::string::npos) b = texto.find(';', a);
  if (b == std::string::npos) return;
  const std::string cuenta = Trim(std::string_view(texto).substr(a + 1, b - a - 1));
  int32_t n = 0;
  if (!TryStrToIntDecimal(cuenta, n)) return;
  const size_t comas = static_cast<size_t>(std::count(texto.begin() + static_cast<std::ptrdiff_t>(b), texto.end(), ','));
  // n elements need n - 1 commas. For "[5| 1, 2]" there is one comma, so 5 > 2 raises and names
  // element 2 as the one whose comma is missing.
  if (n > 0 && static_cast<size_t>(n) > comas + 1)
    throw std::runtime_error(
        "Formato de array inválido. Imposible encontrar la coma que marca el fin del elemento número: " +
        std::to_string(comas + 1));
}

// A string array element that would not come back as written.
void verificarElemento(const std::string& e, bool ultimo) {
  const char* motivo = nullptr;
  if (e.find(',') != std::string::npos)
    motivo = "contiene \",\"";
  else if (e.find_first_of("\r\n") != std::string::npos)
    motivo = "contiene un salto de línea";
  else if (!e.empty() && (static_cast<unsigned char>(e.front()) <= 32 || static_cast<unsigned char>(e.back()) <= 32))
    motivo = "empieza o termina con blancos";
  else if (ultimo && e.find(']') != std::string::npos)
    motivo = "contiene \"]\" en el último elemento";
  if (motivo != nullptr)
    throw std::runtime_error("El elemento \"" + e + "\" de un array de textos no puede guardarse: " + motivo + ".");
}

// Checks the elements before building any text, so an array that cannot be stored raises instead
// of giving a partial result. Position matters, because ']' is refused in the last element and
// accepted in the others.
std::string arrayDeTextos(const TDAofString& a) {
  for (size_t k = 0; k < a.size(); ++k) verificarElemento(a[k], k + 1 == a.size());
  return arrayATexto(a, [](const std::string& e) { return e; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string TValorCampo<int32_t>::aTexto(const int32_t& v, bool) { return std::to_string(v); }

// Tries a plain decimal first and hands the rest to the expression evaluator. False means that no
// value was found, and v then gets kVacioInt. With asignar false the text is evaluated in the same
// way but v is not touched.
bool TValorCampo<int32_t>::evaluar(int32_t& v, const std::string& texto, TArchiTexto* f, bool asignar) {
  const std::string t = Trim(texto);
  int32_t n = 0;
  if (t.empty()) {
    n = kVacioInt;
    if (asignar) v = n;
    return false;
  }
  if (!TryStrToIntDecimal(t, n)) {
    std::unique_ptr<TEvaluadorExpresionesSimples> local;
    if (!evaluadorDe(f, local).EvaluarInt(t, n)) {
      if (asignar) v = kVacioInt;
      return false;
    }
  }
  if (asignar) v = n;
  return true;
}

// The exact form reads back to the same double through numeroPlano; the other keeps ten
// significant digits and can lose the last ones.
std::string TValorCampo<double>::aTexto(const double& v, bool exacto) {
  return exacto ? realExacto(v) : realGeneral10(v);
}

bool TValorCampo<double>::evaluar(double& v, const std::string& texto, TArchiTexto* f, bool asignar) {
  const std::string t = Trim(texto);
  double x = 0.0;
  if (t.empty()) {
    if (asignar) v = kVacioFloat;
    return false;
  }
  // Plain numbers skip the evaluator, so text written in exact form comes back bit for bit. Only
  // other texts, such as expressions, cost an evaluator.
  if (!numeroPlano(t, x)) {
    std::unique_ptr<TEvaluadorExpresionesSimples> local;
    if (!evaluadorDe(f, local).EvaluarFloat(t, x)) {
      if (asignar) v = kVacioFloat;
      return false;
    }
  }
  if (asignar) v = x;
  return true;
}

std::string TValorCampo<std::string>::aTexto(const std::string& v, bool) { return v; }

// The text is stored untrimmed, and an empty text is a valid value, so the result is true even
// where the numeric kinds would report false.
bool TValorCampo<std::string>::evaluar(std::string& v, const std::string& texto, TArchiTexto*, bool asignar) {
  if (asignar) v = texto;
  return true;
}

std::string TValorCampo<bool>::aTexto(const bool& v, bool) { return v ? "1" : "0"; }

bool TValorCampo<bool>::evaluar(bool& v, const std::string& texto, TArchiTexto* f, bool asignar) {
  std::string t = Trim(texto);
  // The lowercase copy serves just to recognise the words for true and false. t keeps its case
  // because it may still go to the evaluator as an expression.
  std::string m = t;
  for (char& ch : m)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // Empty text means false here and counts as a value, whereas for the int and double kinds it
  // means no value.
  if (m.empty() || m == "f" || m == "false" || m == "falso")
    t = "0";
  else if (m == "t" || m == "true" || m == "verdadero" || m == "v")
    t = "1";
  bool b = false;
  double x = 0.0;
  if (t == "0" || t == "1") {
    b = t == "1";
  } else if (numeroPlano(t, x)) {
    // A number other than 0 and 1 (-1, 1e308, nan) is a value gone wrong, not true.
    if (x != 0 && x != 1) throw std::runtime_error("'" + t + "' no es 0 ni 1");
    // Other spellings of the two accepted numbers arrive here, for instance "1.0" for true and
    // "0.00" for false.
    b = x == 1;
  } else {
    std::unique_ptr<TEvaluadorExpresionesSimples> local;
    // When the evaluator gives no value, v keeps what it had; a bool has no spare value to mark it
    // as empty.
    if (!evaluadorDe(f, local).EvaluarBool(t, b)) return false;
  }
  if (asignar) v = b;
  return true;
}

// Dates ---------------------------------------------------------------------------------------

namespace {

// A text that spells a real number that is not finite ("nan", "-inf", "1e999"). Short texts are
// date 0 (as "", "0" and "Auto" are), but these are a number gone wrong, not an absent date.
bool numeroNoFinito(const std::string& texto) {
  std::string t = Trim(texto);
  // from_chars rejects a leading '+', so without this step "+inf" would not be recognised as a
  // number.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  double x = 0.0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), x, std::chars_format::general);
  // Text left over means this is not a number: in "2020-01-01" parsing stops after "2020", and the
  // date goes on to the normal reader.
  if (r.ptr != t.data() + t.size()) return false;
  if (r.ec == std::errc()) return !std::isfinite(x);
  if (r.ec != std::errc::result_out_of_range) return false;
  // Out of range: too large unless its exponent is negative (then it is below the smallest real).
  const size_t e = t.find_first_of("eE");
  // "1e999" and "1e-999" both give result_out_of_range. The minus after the e separates them: the
  // first is reported as not finite, the second is not.
  return e == std::string::npos || e + 1 >= t.size() || t[e + 1] != '-';
}

}  // namespace

// The flag picks the format and with it the field order. Create_Str makes a second attempt with
// '-' and '/' exchanged before it throws, so either separator is accepted when the format uses one
// of them.
std::unique_ptr<TFecha> FechaDeTextoArchivo(const std::string& texto, bool fechaAntigua) {
  if (numeroNoFinito(texto)) throw std::runtime_error("la fecha no es un número finito");
  return TFecha::Create_Str(texto, fechaAntigua ? TFormatoFechas::Antiguo() : TFormatoFechas::Archivo());
}

// A null date is written as "0", which reads back as a TFecha holding day 0, not as null.
std::string FechaATextoArchivo(const TFecha* fecha) {
  return fecha == nullptr ? std::string("0") : fecha->AsStrSistema(TFormatoFechas::Archivo());
}

std::string TValorCampo<std::unique_ptr<TFecha>>::aTexto(const std::unique_ptr<TFecha>& v, bool) {
  return FechaATextoArchivo(v.get());
}

bool TValorCampo<std::unique_ptr<TFecha>>::evaluar(std::unique_ptr<TFecha>& v, const std::string& texto,
                                                   TArchiTexto* f, bool asignar) {
  // An unparseable date raises (the caller names the key and the text).
  std::unique_ptr<TFecha> nueva = FechaDeTextoArchivo(Trim(texto), f != nullptr && f->fechaAntigua);
  // The date is parsed before this point even when asignar is false, so such a call still
  // validates the text. If parsing throws, v keeps its old date.
  if (asignar) v = std::move(nueva);
  return true;
}

// Arrays --------------------------------------------------------------------------------------

std::string TValorCampo<TDAofNInt>::aTexto(const TDAofNInt& v, bool) {
  return arrayATexto(v, [](int32_t e) { return std::to_string(e); });
}

// Parses into a local array and moves it into v at the end, so a failure midway leaves v whole.
// The count check must come first, before StrToDAOfNInt acts on the count. The other array kinds
// follow the same pattern.
bool TValorCampo<TDAofNInt>::evaluar(TDAofNInt& v, const std::string& texto, TArchiTexto*, bool asignar) {
  verificarCantidad(texto);
  TDAofNInt a;
  StrToDAOfNInt(a, texto);
  if (asignar) v = std::move(a);
  return true;
}

std::string TValorCampo<TDAofNReal>::aTexto(const TDAofNReal& v, bool exacto) {
  return arrayATexto(v, [exacto](double e) { return elementoReal(e, exacto); });
}

bool TValorCampo<TDAofNReal>::evaluar(TDAofNReal& v, const std::string& texto, TArchiTexto*, bool asignar) {
  verificarCantidad(texto);
  TDAofNReal a;
  StrToDAOfNReal(a, texto);
  if (asignar) v = std::move(a);
  return true;
}

std::string TValorCampo<std::unique_ptr<TVectR>>::aTexto(const std::unique_ptr<TVectR>& v, bool exacto) {
  TDAofNReal a;
  // Element 0 of pv is not part of the vector: the values are pv[1] to pv[n]. A null vector is
  // written like an empty one.
  if (v) a.assign(v->pv.begin() + 1, v->pv.begin() + 1 + v->n);
  return arrayATexto(a, [exacto](double e) { return elementoReal(e, exacto); });
}

bool TValorCampo<std::unique_ptr<TVectR>>::evaluar(std::unique_ptr<TVectR>& v, const std::string& texto,
                                                   TArchiTexto*, bool asignar) {
  verificarCantidad(texto);
  TDAofNReal a;
  StrToDAOfNReal(a, texto);
  if (!asignar) return true;
  // An existing vector is filled in place instead of being replaced, so pointers held elsewhere to
  // the TVectR object stay valid. A new one is created only when v is null.
  if (v)
    v->copyFromDAofR(a);
  else
    v = std::make_unique<TVectR>(TVectR::Create_FromDAofR(a, 1));
  return true;
}

std::string TValorCampo<TDAOfBoolean>::aTexto(const TDAOfBoolean& v, bool) {
  // Any nonzero byte is written as "1", so values other than 0 and 1 are normalised on writing.
  return arrayATexto(v, [](uint8_t e) { return std::string(e ? "1" : "0"); });
}

bool TValorCampo<TDAOfBoolean>::evaluar(TDAOfBoolean& v, const std::string& texto, TArchiTexto*, bool asignar) {
  verificarCantidad(texto);
  TDAOfBoolean a;
  StrToDAOfBoolean(a, texto);
  if (asignar) v = std::move(a);
  return true;
}

std::string TValorCampo<TDAofString>::aTexto(const TDAofString& v, bool) { return arrayDeTextos(v); }

bool TValorCampo<TDAofString>::evaluar(TDAofString& v, const std::string& texto, TArchiTexto*, bool asignar) {
  verificarCantidad(texto);
  TDAofString a;
  StrToDAOfString(a, texto);
  if (asignar) v = std::move(a);
  return true;
}

// Null and an empty list give the same text, and reading with asignar puts a new list in v, so
// null does not survive a round trip.
std::string TValorCampo<std::unique_ptr<TStringList>>::aTexto(const std::unique_ptr<TStringList>& v, bool) {
  return arrayDeTextos(v ? *v : TStringList{});
}

bool TValorCampo<std::unique_ptr<TStringList>>::evaluar(std::unique_ptr<TStringList>& v, const std::string& texto,
                                                        TArchiTexto*, bool asignar) {
  verificarCantidad(texto);
  auto l = std::make_unique<TStringList>();
  StrToStringList(*l, texto);
  if (asignar) v = std::move(l);
  return true;
}

// File references ------------------------------------------------------------------------------

std::string TValorCampo<std::unique_ptr<TArchiRef>>::aTexto(const std::unique_ptr<TArchiRef>& v, bool) {
  return v ? v->archi : std::string();
}

bool TValorCampo<std::unique_ptr<TArchiRef>>::evaluar(std::unique_ptr<TArchiRef>& v, const std::string& texto,
                                                      TArchiTexto* f, bool asignar) {
  // With a reader, the name is resolved against the reader's base folder; without one it is taken
  // as written. When asignar is false the text is not examined at all.
  if (asignar) v = std::make_unique<TArchiRef>(f != nullptr ? ResolverEnCarpeta(f->carpetaBase, texto) : texto);
  return true;
}

// References -----------------------------------------------------------------------------------

void evaluarRefDesdeTexto(const std::string& texto) {
  std::string clase, nombre;
  ReadRefToCosa(texto, clase, nombre);
  throw std::runtime_error("TCosa_CampoDef_CosaRef.Evaluar");
}

/*
 * Gives named access to values that live inside model objects: a definition holds the address of a
 * real, integer, boolean, date or array of its owner, or a way to find it, and converts it to
 * text, numbers or dates when asked. Nothing is cached, so a read sees the owner's current value
 * and SetFromStr writes straight into it. The VarDefs functions publish an array as one definition
 * for the whole plus one per element, and the lists find definitions by name. Conversions without
 * a meaning raise EConvertError, and an element whose array has shrunk raises out_of_range, so
 * callers must expect both.
 */
#include "model/uVarDefs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "model/ucosa.h"
#include "model/uauxiliares.h"
#include "numerics/uevaluador.h"

namespace {

// Nearest integer, halves to even; raises when the value has no Int32.
NInt Redondear(NReal v) {
  // 2.5 gives 2 and 3.5 gives 4. The range test below looks at the rounded value, so 2147483647.4
  // still passes while 2147483647.5 goes up to 2147483648 and raises.
  const NReal r = std::nearbyint(v);  // default rounding mode: to nearest, ties to even
  // Written as a negated "inside the range" so that NaN, which fails both comparisons, raises as
  // well instead of reaching the cast, which is undefined for it.
  if (!(r >= static_cast<NReal>(std::numeric_limits<NInt>::min()) &&
        r <= static_cast<NReal>(std::numeric_limits<NInt>::max())))
    throw EConvertError(NRealToStrGeneral(v, 15) + " no se puede redondear a un entero");
  return static_cast<NInt>(r);
}

// Joins n copies of s with tabs, one column per element: "kW" with n = 3 gives three "kW"
// separated by two tabs. The first copy is written before the loop, so n = 0 still gives one.
std::string Repetir(const std::string& s, size_t n) {
  std::string res = s;
  for (size_t k = 1; k < n; ++k) {
    res += '\t';
    res += s;
  }
  return res;
}

// One byte per element, 1 when it differs from zero. For reals the comparison is exact, with no
// tolerance, and NaN counts as 1.
TDAOfBoolean DistintosDeCero(const auto& v) {
  TDAOfBoolean res(v.size());
  for (size_t k = 0; k < v.size(); ++k) res[k] = v[k] != 0 ? 1 : 0;
  return res;
}

}  // namespace

// Scientific text with a fixed number of significant digits and a minimum width of exponent. With
// precision 4 and digitosExponente 3, 1234.56 becomes "1.235e+03" in to_chars and "1.235E+003"
// here. The result does not depend on the locale, because to_chars writes a point as the decimal
// mark.
std::string NRealToStrExponente(NReal x, int32_t precision, int32_t digitosExponente) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  if (x == 0.0) x = 0.0;  // no "-0"
  // The clamp keeps precision - 1 from going negative and the text short enough for buf, which is
  // why the result code of to_chars is not looked at.
  precision = std::clamp<int32_t>(precision, 1, 15);
  digitosExponente = std::clamp<int32_t>(digitosExponente, 1, 4);
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision - 1);
  const std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
  const size_t pe = t.find('e');
  std::string res(t.substr(0, pe));
  res += 'E';
  res += t[pe + 1];  // '+' or '-'
  // to_chars pads the exponent to two digits, so its zeros are dropped first and the width asked
  // for is applied afterwards: "03" becomes "3", then "003" for a width of 3. The width is a
  // minimum, and an exponent of 100 with a width of 1 keeps its three digits.
  std::string_view exp = t.substr(pe + 2);
  while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
  for (size_t k = exp.size(); k < static_cast<size_t>(digitosExponente); ++k) res += '0';
  res += exp;
  return res;
}

// The inverse of NombreDeElemento: "Pot[12]" and "Pot_P3" both give "Pot". Empty means that the
// name is not that of an element. Only the last suffix is removed, so "x[1][2]" gives "x[1]". The
// number has to parse, but its value is not checked against any array.
std::string NombreBase(const std::string& nombre) {
  const size_t n = nombre.size();
  if (n == 0) return {};
  int32_t k = 0;
  if (nombre.back() == ']') {
    // The search starts before the closing bracket. The test on n comes first because n - 2 is
    // unsigned and would wrap for a one-character name.
    const size_t p = n >= 2 ? nombre.rfind('[', n - 2) : std::string::npos;
    if (p == std::string::npos) return {};
    // Length of the text between the brackets: for "Pot[12]", n = 7 and p = 3, which leaves 7 - 2
    // - 3 = 2 characters, "12".
    if (!TryStrToIntDecimal(std::string_view(nombre).substr(p + 1, n - 2 - p), k)) return {};
    return nombre.substr(0, p);
  }
  // Starting at n - 2 ensures that a found '_' has a character after it, so nombre[p + 1] below
  // exists.
  const size_t p = n >= 2 ? nombre.rfind('_', n - 2) : std::string::npos;
  if (p == std::string::npos || nombre[p + 1] != 'P') return {};
  if (!TryStrToIntDecimal(std::string_view(nombre).substr(p + 2), k)) return {};
  return nombre.substr(0, p);
}

// ---------------------------------------------------------------------------------------------
// TVarDef
// ---------------------------------------------------------------------------------------------

TVarDef::TVarDef(TCosa* cosa_, std::string nombre_, std::string unidades_)
    : cosa(cosa_), nombre(std::move(nombre_)), unidades(std::move(unidades_)) {}

// A definition may have no owner object; its owner name is then empty.
std::string TVarDef::getNombreCosa() const { return cosa ? cosa->getNombre() : std::string(); }
std::string TVarDef::getUnidades() const { return unidades; }
std::string TVarDef::getNombre() const { return nombre; }
std::string TVarDef::getIdxStr() const { return std::to_string(idx); }

// Gives the four heading texts in one call. Here each is a single column; TVarDef_V writes one
// column per element.
void TVarDef::getTextos(std::string& nombreCosa, std::string& unidades_, std::string& nombre_,
                        std::string& idxStr) const {
  nombreCosa = getNombreCosa();
  unidades_ = getUnidades();
  nombre_ = getNombre();
  idxStr = getIdxStr();
}

// Calls the base getNombreCosa by its qualified name on purpose. The one in TVarDef_V asks for
// Count(), which in TVarDef_VNI goes through vec() and would come back here without end when the
// vector is missing.
void TVarDef::ErrorElementoInexistente() const {
  throw std::out_of_range("Variable publicada " + TVarDef::getNombreCosa() + "." + nombre +
                          ": el elemento ya no existe en el arreglo");
}

// ---------------------------------------------------------------------------------------------
// TVarDef_NR
// ---------------------------------------------------------------------------------------------

TVarDef_NR::TVarDef_NR(TCosa* cosa_, std::string nombre_, std::string unidades_, int32_t precision_,
                       int32_t decimales_, NReal* direccion_)
    : TVarDef(cosa_, std::move(nombre_), std::move(unidades_)),
      precision(precision_),
      decimales(decimales_),
      direccion(direccion_) {}

// An element is kept as array plus position, counted from 0, and not as the address of the
// element, which would dangle once the owner resizes the array. The array object itself must
// outlive the definition.
TVarDef_NR::TVarDef_NR(TCosa* cosa_, std::string nombre_, std::string unidades_, int32_t precision_,
                       int32_t decimales_, TDAofNReal* arreglo_, int32_t idxElemento_)
    : TVarDef(cosa_, std::move(nombre_), std::move(unidades_)),
      precision(precision_),
      decimales(decimales_),
      arreglo(arreglo_),
      idxElemento(idxElemento_) {}

// Single point of access for the reads and the write. A direct address wins; otherwise the
// position is checked against the present size on each call, so an element lost by shrinking the
// array raises and works again if the array grows back.
NReal& TVarDef_NR::valor() const {
  if (direccion) return *direccion;
  if (idxElemento < 0 || static_cast<size_t>(idxElemento) >= arreglo->size()) ErrorElementoInexistente();
  return (*arreglo)[static_cast<size_t>(idxElemento)];
}

std::string TVarDef_NR::AsStr() const { return NRealToStrExponente(valor(), precision, decimales); }
NReal TVarDef_NR::AsNReal() const { return valor(); }
NInt TVarDef_NR::AsNInt() const { return Redondear(valor()); }
TDAofNReal TVarDef_NR::AsDAOfNReal() const { return {valor()}; }
TDAofNInt TVarDef_NR::AsDAOfNInt() const { return {Redondear(valor())}; }
bool TVarDef_NR::AsBoolean() const { return valor() != 0.0; }
TDAOfBoolean TVarDef_NR::AsDAOfBoolean() const { return {static_cast<uint8_t>(valor() != 0.0)}; }
std::unique_ptr<TFecha> TVarDef_NR::AsFecha() const { return TFecha::Create_dt(valor()); }
void TVarDef_NR::SetFromStr(const std::string& texto) {
  // The text is evaluated before the variable is touched, so an evaluation that raises leaves the
  // old value in place.
  const NReal v = evalStrToNReal(texto);
  valor() = v;
}

// ---------------------------------------------------------------------------------------------
// TVarDef_NI, TVarDef_PNI
// ---------------------------------------------------------------------------------------------

TVarDef_NI::TVarDef_NI(TCosa* cosa_, std::string nombre_, std::string unidades_, NInt* direccion_)
    : TVarDef(cosa_, std::move(nombre_), std::move(unidades_)), direccion(direccion_) {}

// The element is reached through an accessor that is asked for the vector at each use, which lets
// the owner swap the whole vector and not only resize it.
TVarDef_NI::TVarDef_NI(TCosa* cosa_, std::string nombre_, std::string unidades_,
                       TAccesoVector<NInt> arreglo_, int32_t idxElemento_)
    : TVarDef(cosa_, std::move(nombre_), std::move(unidades_)),
      arreglo(std::move(arreglo_)),
      idxElemento(idxElemento_) {}

std::unique_ptr<TVarDef_NI> TVarDef_NI::Create_Elemento(TCosa* cosa_, std::string nombre_,
                                                        std::string unidades_, TAccesoVector<NInt> vector,
                                                        int32_t idxElemento_) {
  return std::unique_ptr<TVarDef_NI>(
      new TVarDef_NI(cosa_, std::move(nombre_), std::move(unidades_), std::move(vector), idxElemento_));
}

// Three conditions end in the same error: no accessor, an accessor that returns null, and a
// position outside the present vector.
NInt& TVarDef_NI::valor() const {
  if (direccion) return *direccion;
  TDAofNInt* v = arreglo ? arreglo() : nullptr;
  if (!v || idxElemento < 0 || static_cast<size_t>(idxElemento) >= v->size()) ErrorElementoInexistente();
  return (*v)[static_cast<size_t>(idxElemento)];
}

std::string TVarDef_NI::AsStr() const { return std::to_string(valor()); }
NReal TVarDef_NI::AsNReal() const { return valor(); }
NInt TVarDef_NI::AsNInt() const { return valor(); }
TDAofNReal TVarDef_NI::AsDAOfNReal() const { return {static_cast<NReal>(valor())}; }
TDAofNInt TVarDef_NI::AsDAOfNInt() const { return {valor()}; }
bool TVarDef_NI::AsBoolean() const { return valor() != 0; }
TDAOfBoolean TVarDef_NI::AsDAOfBoolean() const { return {static_cast<uint8_t>(valor() != 0)}; }
std::unique_ptr<TFecha> TVarDef_NI::AsFecha() const { return TFecha::Create_dt(valor()); }
void TVarDef_NI::SetFromStr(const std::string& texto) {
  // Takes a decimal integer, unlike TVarDef_NR, whose text goes through the expression evaluator.
  // As there, the conversion comes before the write.
  const NInt v = StrToIntDecimal(texto);
  valor() = v;
}

// Wraps the fixed array address in an accessor so that reads and writes share TVarDef_NI::valor().
// The lambda keeps the address and not a copy of the elements.
TVarDef_PNI::TVarDef_PNI(TCosa* cosa_, std::string nombre_, std::string unidades_, TDAofNInt* arreglo_,
                         int32_t idxElemento_)
    : TVarDef_NI(cosa_, std::move(nombre_), std::move(unidades_), [arreglo_] { return arreglo_; }, idxElemento_) {}

// ---------------------------------------------------------------------------------------------
// TVarDef_B
// ---------------------------------------------------------------------------------------------

TVarDef_B::TVarDef_B(TCosa* cosa_, std::string nombre_, std::string unidades_, bool* direccion_)
    : TVarDef(cosa_, std::move(nombre_), std::move(unidades_)), direccion(direccion_) {}

std::string TVarDef_B::AsStr() const { return *direccion ? "True" : "False"; }
NReal TVarDef_B::AsNReal() const { return *direccion ? 1.0 : 0.0; }
NInt TVarDef_B::AsNInt() const { return *direccion ? 1 : 0; }
TDAofNReal TVarDef_B::AsDAOfNReal() const { return {AsNReal()}; }
TDAofNInt TVarDef_B::AsDAOfNInt() const { return {AsNInt()}; }
bool TVarDef_B::AsBoolean() const { return *direccion; }
TDAOfBoolean TVarDef_B::AsDAOfBoolean() const { return {static_cast<uint8_t>(*direccion)}; }
std::unique_ptr<TFecha> TVarDef_B::AsFecha() const { throw EConvertError("Boolean to fecha indefinido"); }
void TVarDef_B::SetFromStr(const std::string& texto) { *direccion = StrToBoolSimple(texto); }

// ---------------------------------------------------------------------------------------------
// TVarDef_Fecha
// ---------------------------------------------------------------------------------------------

TVarDef_Fecha::TVarDef_Fecha(TCosa* cosa_, std::string nombre_, std::unique_ptr<TFecha>* direccion_)
    : TVarDef(cosa_, std::move(nombre_), std::string()), direccion(direccion_) {}

// Bound to the date object itself, whereas the other constructor is bound to the owner's pointer
// variable, which may be empty or replaced later.
TVarDef_Fecha::TVarDef_Fecha(TCosa* cosa_, std::string nombre_, TFecha* fecha_)
    : TVarDef(cosa_, std::move(nombre_), std::string()), fecha(fecha_) {}

// A missing date is a normal state here: it reads as empty text, and as 0.0 in AsNReal.
std::string TVarDef_Fecha::AsStr() const {
  const TFecha* f = Fecha();
  return f ? f->AsStr() : std::string();
}
NReal TVarDef_Fecha::AsNReal() const {
  const TFecha* f = Fecha();
  return f ? f->dt : 0.0;
}
// Rounds and does not truncate: a dt of 45000.75 gives 45001. A missing date gives 0.
NInt TVarDef_Fecha::AsNInt() const { return Redondear(AsNReal()); }
TDAofNReal TVarDef_Fecha::AsDAOfNReal() const { return {AsNReal()}; }
TDAofNInt TVarDef_Fecha::AsDAOfNInt() const { return {AsNInt()}; }
bool TVarDef_Fecha::AsBoolean() const { throw EConvertError("Fecha to boolean indefinido"); }
TDAOfBoolean TVarDef_Fecha::AsDAOfBoolean() const { throw EConvertError("Fecha to vector boolean indefinido"); }
std::unique_ptr<TFecha> TVarDef_Fecha::AsFecha() const { return TFecha::Create_Clone(Fecha()); }

void TVarDef_Fecha::SetFromStr(const std::string& texto) {
  // An existing date is changed in place, so other pointers to it stay valid and see the new
  // value. Only when there is none is a new one created and handed to the owner's variable. With
  // neither a date nor such a variable the text is ignored.
  if (TFecha* f = Fecha()) {
    f->SetStrAuto(texto);
  } else if (direccion) {
    *direccion = TFecha::Create_Str(texto);
  }
}

// ---------------------------------------------------------------------------------------------
// TVarDef_V
// ---------------------------------------------------------------------------------------------

std::string NombreDeElemento(const std::string& nombre, int32_t i, bool porPoste) {
  // Positions are counted from 0 in code and from 1 in names: i = 2 of "Pot" is "Pot_P3" by post
  // and "Pot[3]" otherwise. NombreBase reads both forms back, so the two must change together.
  return porPoste ? nombre + "_P" + std::to_string(i + 1) : nombre + "[" + std::to_string(i + 1) + "]";
}

std::string TVarDef_V::NombreElemento(int32_t i) const { return NombreDeElemento(nombre, i, porPoste); }

// Reports i as received, counted from 0, so the number in the message is one less than the one in
// the element's name. The owner name is the unrepeated one.
void TVarDef_V::ErrorIndice(int32_t i) const {
  throw std::out_of_range("Variable publicada " + TVarDef::getNombreCosa() + "." + nombre + ": índice " +
                          std::to_string(i) + " fuera de rango");
}

// Count() is the highest index, not the size, hence the + 1. The max keeps one column for an empty
// vector, where Count() is -1.
std::string TVarDef_V::getNombreCosa() const {
  return Repetir(TVarDef::getNombreCosa(), static_cast<size_t>(std::max(Count() + 1, 1)));
}

std::string TVarDef_V::getUnidades() const {
  return Repetir(unidades, static_cast<size_t>(std::max(Count() + 1, 1)));
}

// With three elements of "Pot" gives "Pot[1]", "Pot[2]" and "Pot[3]" separated by tabs. An empty
// vector still fills one column, with number 0: "Pot[0]" or "Pot_P0".
std::string TVarDef_V::getNombre() const {
  const int32_t n = Count() + 1;
  if (n == 0) return NombreElemento(-1);
  std::string res = NombreElemento(0);
  for (int32_t i = 1; i < n; ++i) res += '\t' + NombreElemento(i);
  return res;
}

// Only vectors by post have a meaningful index, 1 to n. The others give a 0 per element, and an
// empty vector gives a single "0" in both cases.
std::string TVarDef_V::getIdxStr() const {
  const int32_t n = Count() + 1;
  if (!porPoste) return Repetir("0", static_cast<size_t>(std::max(n, 1)));
  if (n == 0) return "0";
  std::string res = "1";
  for (int32_t i = 2; i <= n; ++i) res += '\t' + std::to_string(i);
  return res;
}

// Builds names and indices itself, with results that differ from getNombre and getIdxStr: indices
// run from 1 to n even when the vector is not by post, and an empty vector gets the name of
// element 1 and index "1". The four texts have the same number of columns.
void TVarDef_V::getTextos(std::string& nombreCosa, std::string& unidades_, std::string& nombre_,
                          std::string& idxStr) const {
  const int32_t n = std::max(Count() + 1, 1);
  nombreCosa = getNombreCosa();
  unidades_ = getUnidades();
  nombre_ = NombreElemento(0);
  idxStr = "1";
  for (int32_t i = 1; i < n; ++i) {
    nombre_ += '\t' + NombreElemento(i);
    idxStr += '\t' + std::to_string(i + 1);
  }
}

// ---------------------------------------------------------------------------------------------
// TVarDef_VNR
// ---------------------------------------------------------------------------------------------

TVarDef_VNR::TVarDef_VNR(TCosa* cosa_, std::string nombre_, std::string unidades_,
                         TDAofNReal* direccion_, bool porPoste_, int32_t precision_, int32_t decimales_)
    : TVarDef_V(cosa_, std::move(nombre_), std::move(unidades_), porPoste_),
      precision(precision_),
      decimales(decimales_),
      direccion(direccion_) {}

// Checked access behind the _i methods; i is counted from 0.
NReal TVarDef_VNR::elemento(int32_t i) const {
  if (i < 0 || static_cast<size_t>(i) >= direccion->size()) ErrorIndice(i);
  return (*direccion)[static_cast<size_t>(i)];
}

// Elements separated by tabs, in the same order and number as the columns of getNombre, except
// that an empty vector gives empty text and not one column.
std::string TVarDef_VNR::AsStr() const {
  std::string res;
  for (size_t k = 0; k < direccion->size(); ++k) {
    if (k > 0) res += '\t';
    res += NRealToStrExponente((*direccion)[k], precision, decimales);
  }
  return res;
}
NReal TVarDef_VNR::AsNReal() const { throw EConvertError("VNR to NR indefinido"); }
NInt TVarDef_VNR::AsNInt() const { throw EConvertError("VNR to NI indefinido"); }
TDAofNReal TVarDef_VNR::AsDAOfNReal() const { return *direccion; }
// All or nothing: one element that is NaN or beyond the integer range raises, and no partial
// vector is returned.
TDAofNInt TVarDef_VNR::AsDAOfNInt() const {
  TDAofNInt res(direccion->size());
  for (size_t k = 0; k < res.size(); ++k) res[k] = Redondear((*direccion)[k]);
  return res;
}
bool TVarDef_VNR::AsBoolean() const { throw EConvertError("VNR to B indefinido"); }
TDAOfBoolean TVarDef_VNR::AsDAOfBoolean() const { return DistintosDeCero(*direccion); }
std::unique_ptr<TFecha> TVarDef_VNR::AsFecha() const { throw EConvertError("VNR to Fecha indefinido"); }
void TVarDef_VNR::SetFromStr(const std::string& texto) {
  // Parsed into a separate vector, so a conversion that raises leaves the published one whole. The
  // new vector may have another length: element definitions past its end then raise when read, and
  // extra elements get no definition of their own.
  TDAofNReal v;
  StrToDAOfNReal(v, texto);
  *direccion = std::move(v);
}
// The size goes first, then the elements with a point as decimal mark whatever the locale: "[2; a,
// b]" in form, and "[0; ]" for an empty vector.
std::string TVarDef_VNR::AsStrSerializado() const {
  std::string res = "[" + std::to_string(direccion->size()) + "; ";
  for (size_t k = 0; k < direccion->size(); ++k) {
    if (k > 0) res += ", ";
    res += NRealToStrGeneral((*direccion)[k], precision, '.');
  }
  return res + "]";
}

// Uses a fixed format of 10 significant digits and 4 exponent digits, not the precision and
// decimales of the definition: 1234.5 gives "1.234500000E+0003". The same element can therefore
// look different in AsStr.
std::string TVarDef_VNR::AsStr_i(int32_t i) const { return NRealToStrExponente(elemento(i), 10, 4); }
NReal TVarDef_VNR::AsNReal_i(int32_t i) const { return elemento(i); }
NInt TVarDef_VNR::AsNInt_i(int32_t i) const { return Redondear(elemento(i)); }
TDAofNReal TVarDef_VNR::AsDAOfNReal_i(int32_t i) const { return {elemento(i)}; }
TDAofNInt TVarDef_VNR::AsDAOfNInt_i(int32_t i) const { return {Redondear(elemento(i))}; }
bool TVarDef_VNR::AsBoolean_i(int32_t i) const { return elemento(i) != 0.0; }
TDAOfBoolean TVarDef_VNR::AsDAOfBoolean_i(int32_t i) const { return {static_cast<uint8_t>(elemento(i) != 0.0)}; }
std::unique_ptr<TFecha> TVarDef_VNR::AsFecha_i(int32_t) const { throw EConvertError("VNR to Fecha indefinido"); }
// Highest valid index, so loops run up to and including it; -1 for an empty vector.
int32_t TVarDef_VNR::Count() const { return static_cast<int32_t>(direccion->size()) - 1; }

// ---------------------------------------------------------------------------------------------
// TVarDef_VNI, TVarDef_PVNI
// ---------------------------------------------------------------------------------------------

TVarDef_VNI::TVarDef_VNI(TCosa* cosa_, std::string nombre_, std::string unidades_, TDAofNInt* direccion_,
                         bool porPoste_)
    : TVarDef_V(cosa_, std::move(nombre_), std::move(unidades_), porPoste_),
      acceso([direccion_] { return direccion_; }) {}

// With an accessor the vector is looked up at each use, so the definition follows an owner that
// replaces it.
TVarDef_VNI::TVarDef_VNI(TCosa* cosa_, std::string nombre_, std::string unidades_,
                         TAccesoVector<NInt> acceso_, bool porPoste_)
    : TVarDef_V(cosa_, std::move(nombre_), std::move(unidades_), porPoste_), acceso(std::move(acceso_)) {}

// The reference is good only while the owner keeps that vector, so methods take it anew on each
// call and do not store it. A vector that does not exist raises, which is different from an empty
// one.
TDAofNInt& TVarDef_VNI::vec() const {
  TDAofNInt* v = acceso ? acceso() : nullptr;
  if (!v) ErrorElementoInexistente();
  return *v;
}

NInt TVarDef_VNI::elemento(int32_t i) const {
  const TDAofNInt& v = vec();
  if (i < 0 || static_cast<size_t>(i) >= v.size()) ErrorIndice(i);
  return v[static_cast<size_t>(i)];
}

std::string TVarDef_VNI::AsStr() const {
  const TDAofNInt& v = vec();
  std::string res;
  for (size_t k = 0; k < v.size(); ++k) {
    if (k > 0) res += '\t';
    res += std::to_string(v[k]);
  }
  return res;
}
NReal TVarDef_VNI::AsNReal() const { throw EConvertError("VNI to NR indefinido"); }
NInt TVarDef_VNI::AsNInt() const { throw EConvertError("VNI to NI indefinido"); }
TDAofNReal TVarDef_VNI::AsDAOfNReal() const {
  const TDAofNInt& v = vec();
  return TDAofNReal(v.begin(), v.end());
}
TDAofNInt TVarDef_VNI::AsDAOfNInt() const { return vec(); }
bool TVarDef_VNI::AsBoolean() const { throw EConvertError("VNI to B indefinido"); }
TDAOfBoolean TVarDef_VNI::AsDAOfBoolean() const { return DistintosDeCero(vec()); }
std::unique_ptr<TFecha> TVarDef_VNI::AsFecha() const { throw EConvertError("VNI to Fecha indefinido"); }
// The target is looked up first, so a missing vector raises before the text is parsed. The parsed
// values go to a separate vector and replace the old ones only at the end.
void TVarDef_VNI::SetFromStr(const std::string& texto) {
  TDAofNInt& destino = vec();
  TDAofNInt v;
  StrToDAOfNInt(v, texto);
  destino = std::move(v);
}
std::string TVarDef_VNI::AsStrSerializado() const { return DAOfNIntToStr(vec(), ", ", ";"); }

std::string TVarDef_VNI::AsStr_i(int32_t i) const { return std::to_string(elemento(i)); }
NReal TVarDef_VNI::AsNReal_i(int32_t i) const { return elemento(i); }
NInt TVarDef_VNI::AsNInt_i(int32_t i) const { return elemento(i); }
TDAofNReal TVarDef_VNI::AsDAOfNReal_i(int32_t i) const { return {static_cast<NReal>(elemento(i))}; }
TDAofNInt TVarDef_VNI::AsDAOfNInt_i(int32_t i) const { return {elemento(i)}; }
bool TVarDef_VNI::AsBoolean_i(int32_t i) const { return elemento(i) != 0; }
TDAOfBoolean TVarDef_VNI::AsDAOfBoolean_i(int32_t i) const { return {static_cast<uint8_t>(elemento(i) != 0)}; }
std::unique_ptr<TFecha> TVarDef_VNI::AsFecha_i(int32_t) const { throw EConvertError("VNI to Fecha indefinido"); }
// Raises when the vector does not exist, and with it the heading texts of TVarDef_V, which depend
// on this count.
int32_t TVarDef_VNI::Count() const { return static_cast<int32_t>(vec().size()) - 1; }

// ---------------------------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------------------------

namespace {

// Linear search shared by both lists, with an exact, case-sensitive match. It compares the field
// nombre and not getNombre(), which for a vector is the tab-separated list of its elements. With
// duplicate names the first one added wins, and idx is -1 when there is none.
template <class Items>
bool buscarIndice(const Items& items, const std::string& nombre, int32_t& idx) {
  for (size_t k = 0; k < items.size(); ++k) {
    if (items[k]->nombre == nombre) {
      idx = static_cast<int32_t>(k);
      return true;
    }
  }
  idx = -1;
  return false;
}

}  // namespace

// The list takes ownership and returns a plain pointer for further setup. It stays valid as the
// list grows, since only the owning pointers move and not the definitions.
TVarDef* TListaVarDefs::Add(std::unique_ptr<TVarDef> v) {
  items.push_back(std::move(v));
  return items.back().get();
}

bool TListaVarDefs::BuscarIndice(const std::string& nombre, int32_t& idx) const {
  return buscarIndice(items, nombre, idx);
}

// Null when the name is unknown. idx needs no initial value because buscarIndice sets it on both
// outcomes.
TVarDef* TListaVarDefs::Buscar(const std::string& nombre) const {
  int32_t idx;
  return buscarIndice(items, nombre, idx) ? Items(idx) : nullptr;
}

bool TListaRefVarDefs::BuscarIndice(const std::string& nombre, int32_t& idx) const {
  return buscarIndice(items, nombre, idx);
}

TVarDef* TListaRefVarDefs::Buscar(const std::string& nombre) const {
  int32_t idx;
  return buscarIndice(items, nombre, idx) ? Items(idx) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Publishing
// ---------------------------------------------------------------------------------------------

std::vector<std::unique_ptr<TVarDef>> VarDefsVNR(TCosa* cosa, const std::string& nombre, const std::string& unidades,
                                                 int32_t precision, int32_t decimales, TDAofNReal* direccion,
                                                 bool porPoste) {
  // The whole vector comes first and its elements follow in order: "Pot" by post with three
  // elements gives "Pot", "Pot_P1", "Pot_P2" and "Pot_P3", the last three with idx 1, 2 and 3. The
  // set of elements is fixed by the size at this moment, so the array should have its final length
  // before it is published.
  std::vector<std::unique_ptr<TVarDef>> res;
  auto v = std::make_unique<TVarDef_VNR>(cosa, nombre, unidades, direccion, porPoste, precision, decimales);
  // Must be read before v is moved into res, which leaves v null. For an empty array it is -1 and
  // the loop adds nothing.
  const int32_t n = v->Count();
  res.push_back(std::move(v));
  for (int32_t i = 0; i <= n; ++i) {
    auto e = std::make_unique<TVarDef_PNR>(cosa, NombreDeElemento(nombre, i, porPoste), unidades, direccion, i,
                                           precision, decimales);
    // Set only by post, where the index identifies the post; other elements keep the default idx.
    if (porPoste) e->idx = i + 1;
    res.push_back(std::move(e));
  }
  return res;
}

std::vector<std::unique_ptr<TVarDef>> VarDefsVNI(TCosa* cosa, const std::string& nombre, const std::string& unidades,
                                                 TDAofNInt* direccion, bool porPoste) {
  std::vector<std::unique_ptr<TVarDef>> res;
  auto v = std::make_unique<TVarDef_VNI>(cosa, nombre, unidades, direccion, porPoste);
  // As in VarDefsVNR, the highest index is taken while v still owns its definition.
  const int32_t n = v->Count();
  res.push_back(std::move(v));
  for (int32_t i = 0; i <= n; ++i) {
    auto e = std::make_unique<TVarDef_PNI>(cosa, NombreDeElemento(nombre, i, porPoste), unidades, direccion, i);
    if (porPoste) e->idx = i + 1;
    res.push_back(std::move(e));
  }
  return res;
}

std::vector<std::unique_ptr<TVarDef>> VarDefsPVNI(TCosa* cosa, const std::string& nombre,
                                                  const std::string& unidades, TAccesoVector<NInt> acceso,
                                                  bool porPoste) {
  std::vector<std::unique_ptr<TVarDef>> res;
  // acceso is copied and not moved, because it is called below and handed to each element as well.
  res.push_back(std::make_unique<TVarDef_PVNI>(cosa, nombre, unidades, acceso, porPoste));
  // Called directly, so acceso must hold a function here. If it returns null, only the definition
  // of the whole vector is published; that one starts to work once the vector exists, but its
  // elements will have no definitions.
  const TDAofNInt* v = acceso();
  const int32_t n = v ? static_cast<int32_t>(v->size()) : 0;
  for (int32_t i = 0; i < n; ++i)
    res.push_back(TVarDef_NI::Create_Elemento(cosa, NombreDeElemento(nombre, i, porPoste), unidades, acceso, i));
  return res;
}

// Shared text services: the file number and date format switch, array and reference text parsers,
// word splitting, array writers, sorting, small conversions, URL coding and running an external
// program with its output captured.
//
// Every conversion here is locale-free: the process locale (setlocale) never changes a text that
// is read or written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <span>
#include <exception>
#include <string>
#include <string_view>

#include "numerics/xmatdefs.h"

// Resource strings of the unit (default texts of the translation catalogue keys
// uauxiliares.rs_*).
inline constexpr const char* rs_arrayerrordeformato_debecomenzarcon =
    "Formato de array inválido debe comenzar con";
inline constexpr const char* rs_arrayerrordeformato_cantidaddeelementos =
    "Formato de array inválido debe tener la cantidad de elementos seguida de";
inline constexpr const char* rs_arrayerrordeformato_cantidaddeelementosnoentera =
    "Formato de array inválido. La cantidad de elementos tienen que ser un entero.";
inline constexpr const char* rs_elvalorespecificadoes = "El valor ingresado es";
inline constexpr const char* rs_caracteresentreparentesisrectos = "Caractéres entre paréntesis rectos";
inline constexpr const char* rs_si = "SI";
inline constexpr const char* rs_no = "NO";

// ---------------------------------------------------------------------------------------------
// Number and date formats
// ---------------------------------------------------------------------------------------------

// Date text settings: the separator and the short and long patterns (dd, MM, yyyy, HH, mm, ss).
struct TFormatoFechas {
  char separador = '-';
  std::string formatoCorto = "yyyy-MM-dd";
  std::string formatoLargo = "yyyy-MM-dd HH:mm:ss";

  static TFormatoFechas Archivo();  // yyyy-MM-dd, "-"
  static TFormatoFechas Antiguo();  // dd/MM/yyyy, "/" (files older than format version 46)
  bool operator==(const TFormatoFechas&) const = default;
};

// The five settings the switch manages.
struct TFormatosNumerosYFechas {
  char separadorMiles = ',';
  char separadorDecimal = '.';
  TFormatoFechas fechas;
  bool operator==(const TFormatosNumerosYFechas&) const = default;
};

// Format options owned by one reader or writer. The legacy day-first date form belongs to the
// reader of an old file only: other threads reading or writing dates at the same time keep the
// process-wide forms.
struct TOpcionesFormato {
  bool fechaAntigua = false;
  // Date settings this reader or writer must use: the legacy form when it asked for it,
  // otherwise the process-wide ones in force.
  TFormatoFechas fechas() const;
};

// Enter the file formats (counted; every enter is paired with one RestaurarSeparadores). The count
// and the forms in force belong to the calling thread: a section open in one thread never changes
// what another thread writes.
void SetSeparadoresArchivo();
// Leave the file formats; the outermost leave puts back the platform values.
void RestaurarSeparadores();

// A file-format section for the life of the object (left on every exit path). Readers and
// writers hold one, so they belong to the thread that creates them.
class TSeccionFormatosArchivo {
 public:
  TSeccionFormatosArchivo() { SetSeparadoresArchivo(); }
  ~TSeccionFormatosArchivo() { RestaurarSeparadores(); }
  TSeccionFormatosArchivo(const TSeccionFormatosArchivo&) = delete;
  TSeccionFormatosArchivo& operator=(const TSeccionFormatosArchivo&) = delete;
};
// The reader of a file older than format version 46 switches its own options to day-first dates.
void SetFormatoFechaAntiguo(TOpcionesFormato& opciones);

// Settings in force now in this thread (the file forms while a section of the thread is open, the
// platform values otherwise).
TFormatosNumerosYFechas FormatosVigentes();
char SeparadorDecimalVigente();
// Nesting count of the file-format sections open in this thread.
int NivelSeparadoresArchivo();

// The platform values are fixed, locale-free defaults ("." decimal, ISO dates), shared by every
// thread. A host (or a test) may install others at start-up; they are adjusted as at start: the short date pattern is widened to
// a four-digit year and the date separator is taken from it. Returns the adjusted values.
TFormatosNumerosYFechas InstalarFormatosPlataforma(const TFormatosNumerosYFechas& plataforma);
TFormatosNumerosYFechas FormatosPlataforma();

// ---------------------------------------------------------------------------------------------
// Array and reference parsers
// ---------------------------------------------------------------------------------------------

void StrToDAOfNReal(TDAofNReal& a, const std::string& texto);
void StrToDAOfNInt(TDAofNInt& a, const std::string& texto);
void StrToDAOfBoolean(TDAOfBoolean& a, const std::string& texto);
void StrToStringList(TDAofString& lista, const std::string& texto);
void StrToDAOfString(TDAofString& a, const std::string& texto);
void ReadRefToCosa(const std::string& texto, std::string& clase, std::string& nombre);

// ---------------------------------------------------------------------------------------------
// Word splitting
// ---------------------------------------------------------------------------------------------

std::string NextPal(std::string& s);
std::string NextPalSinBlancos(std::string& s);
bool NextPalHastaSep(std::string& res, std::string& s, std::string_view sep);
int32_t NextInt(std::string& s);
NReal NextFloat(std::string& s);
std::string NextParam(std::string& s, const std::string& nombre);
int32_t NextParamInt(std::string& s, const std::string& nombre);
std::string LeerLineaNoVacia(std::istream& f);

// ---------------------------------------------------------------------------------------------
// Array writers and real formats
// ---------------------------------------------------------------------------------------------

// General format: at most `precision` significant digits, shortest form, plain notation for
// decimal exponents -5 .. precision-1, otherwise mantissa "E" exponent; decimal mark "."
// (or the given one).
std::string NRealToStrGeneral(NReal x, int precision, char separadorDecimal = '.');
// Decimal integer conversion of the whole text (optional sign); raises on bad text.
int32_t StrToIntDecimal(const std::string& s);
bool TryStrToIntDecimal(std::string_view s, int32_t& v);

std::string DAOfNRealToStr(std::span<const NReal> a, int precision, int decimales, std::string_view sep,
                           std::string_view sepCantidad);
std::string DAOfNRealToStrTab(std::span<const NReal> a);
std::string DAOfNRealToStrSinCantidad(std::span<const NReal> a, int precision, int decimales,
                                      std::string_view sep);
std::string DAOfNRealToFilaTab(std::span<const NReal> a, int precision, int decimales);
std::string DAOfNIntToStr(std::span<const NInt> a, std::string_view sep, std::string_view sepCantidad);
std::string DAOfNIntToStrSinCantidad(std::span<const NInt> a, std::string_view sep);
std::string DAOfNIntToFilaTab(std::span<const NInt> a);

// Default text of a real written without width or precision: a blank or "-", 17 significant
// digits in scientific notation and a signed three-digit exponent (150: " 1.5000000000000000E+002").
std::string NRealToStrPorDefecto(NReal x);

// ---------------------------------------------------------------------------------------------
// Sorting (Hoare quicksort, in place; equal elements are not kept in order)
// ---------------------------------------------------------------------------------------------

void QuickSortInt(std::span<NInt> a);
void QuickSortAscendente(std::span<NReal> a);
void QuickSortDescendente(std::span<NReal> a);
// idx must hold at least as many elements as a; it receives the same exchanges.
void QuickSortConIndices(std::span<NReal> a, std::span<NInt> idx);
void QuickSortDescendenteConIndices(std::span<NReal> a, std::span<NInt> idx);

// ---------------------------------------------------------------------------------------------
// Numbers and small conversions
// ---------------------------------------------------------------------------------------------

inline NReal InterpolarLineal(NReal a, NReal b, NReal t) { return (b - a) * t + a; }
NReal interpolar(std::span<const NReal> tabla, NReal xmin, NReal xmax, NReal x);
int EstacionOfMes(int mes);
bool StrToBoolSimple(std::string_view texto);
std::string BoolToSiNo(bool b);
std::string ComillarSiHayBlancos(const std::string& texto);
void DAOfStringQuitarVacios(TDAofString& a);
void QuitarNoImprimiblesAlInicio(std::string& s);
std::string StrToIdentificador(std::string_view texto);
std::string MascaraDecimales(int n);
// Removes the characters with codes up to 32 at both ends.
std::string Trim(std::string_view s);
// The text with A..Z turned to a..z; every other byte as it is, whatever the locale.
std::string minusculas(std::string s);

// ---------------------------------------------------------------------------------------------
// URL coding and external programs
// ---------------------------------------------------------------------------------------------

std::string URLEncode(std::string_view texto);
std::string URLDecode(std::string_view texto);
// Value of a hexadecimal digit (either case); -1 for any other character.
int valorHex(char c);

// Runs programa (no shell) in its own folder with the given arguments, writes each line of entrada
// followed by finDeLinea to its standard input and closes it, and returns its standard and error
// output as the pieces read (at most 1025 bytes each, cut at a NUL). Raises when the program
// cannot be started.
TDAofString EjecutarYCapturarSalida(const std::string& programa, const TDAofString& parametros,
                                    const TDAofString& entrada, const std::string& finDeLinea);

// ----- Limits of the machine ------------------------------------------------------------------
// Bytes of memory the process may still take: the system's available memory (MemAvailable), no
// more than what the address-space limit leaves; the maximum of uint64_t when neither is known.
uint64_t MemoriaDisponibleBytes();
// Bytes of this process's resident memory; 0 when it cannot be told.
uint64_t MemoriaResidenteBytes();
// Free bytes of the file system that holds carpeta (its nearest existing ancestor when it does
// not exist yet); the maximum of uint64_t when it cannot be told.
uint64_t EspacioLibreBytes(const std::string& carpeta);
// bytes as text: "1234567 bytes (1,2 GB)" with a point as decimal mark ("1.2 GB").
std::string TextoBytes(uint64_t bytes);
// Raises std::runtime_error when bytes exceed the memory available: "<que>: se necesitarían
// <bytes> de memoria y hay <disponible> disponibles".
void ExigirMemoria(uint64_t bytes, const std::string& que);
// The report of an allocation that failed outside the checks above: the phase of the run, the
// exception's text and the memory left ("Sin memoria <fase> (std::bad_alloc): ...").
std::string TextoSinMemoria(const std::string& fase, const std::exception& e);
// Product of counts and an element size saturating at the maximum of uint64_t (a request that big
// never fits).
uint64_t BytesDe(std::initializer_list<uint64_t> factores);

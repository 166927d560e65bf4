// Dates: TFecha, a date-time held as days since 1899-12-30 00:00 (the fraction is the time of
// day), its text forms, calendar arithmetic and the national day-type calendar.
//
// All calendar arithmetic is our own proleptic Gregorian civil calendar on the day count; nothing
// here uses <ctime> or the platform's date functions, and no text depends on the locale.
//
// Date texts are read and written in an explicit form (TFormatoFechas of model/uauxiliares.h). The
// default is the file form "yyyy-MM-dd" with "-" (and " HH:mm[:ss]" for a time). A reader of a file
// older than format version 46 passes its own options' form (TOpcionesFormato::fechas(), day-first
// "dd/MM/yyyy"), so the legacy form never leaks to other readers or threads.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/uauxiliares.h"
#include "numerics/xmatdefs.h"

// A date text that does not parse.
class EConversionFecha : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A year, month and day (or hour, minute, second) that make no date.
class ECodificacionFecha : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Day types.
inline constexpr int TIPODIA_HABIL = 0;
inline constexpr int TIPODIA_SEMIFERIADO = 1;
inline constexpr int TIPODIA_FERIADO = 2;

// ---------------------------------------------------------------------------------------------
// Civil calendar on the day count since 1899-12-30
// ---------------------------------------------------------------------------------------------

bool EsAnioBisiesto(int anio);
int DiasDelMes(int anio, int mes);
// Day number of a civil date (no validation; month 1..12).
int64_t DiaDeFechaCivil(int anio, int mes, int dia);
void FechaCivilDeDia(int64_t diaN, int& anio, int& mes, int& dia);
// Weekday of the day number: 0 Sunday .. 6 Saturday.
int DiaDeLaSemanaDeDia(int64_t diaN);

// Year 1..9999, month 1..12, valid day; ECodificacionFecha otherwise. Result at 00:00.
NReal EncodeDate(int anio, int mes, int dia);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999; ECodificacionFecha otherwise.
NReal EncodeTime(int hora, int minuto, int segundo, int milisegundo = 0);
// A day number plus a time of day (before 1899-12-30 the time counts away from zero, as in the
// day-count convention).
NReal ComponerFechaHora(NReal fecha, NReal hora);

// Fields of a date-time, the time rounded to the millisecond (a rounding that reaches midnight
// moves to the next day). ECodificacionFecha for a value that is not finite or lies more than 7e11
// days from day 0.
struct TCamposFecha {
  int anio = 1899, mes = 12, dia = 30;
  int hora = 0, minuto = 0, segundo = 0, milisegundo = 0;
  int64_t diaN = 0;  // day number
};
TCamposFecha DecodificarFecha(NReal dt);

// ---------------------------------------------------------------------------------------------
// Text forms
// ---------------------------------------------------------------------------------------------

// Parses a date, or a date, a blank and a time (h:m or h:m:s), or (without a blank) a time alone.
// The date fields follow the order and separator of `formato`. A text of at most 5 characters
// without a blank gives 0. EConversionFecha when the text does not parse.
NReal StrToDateTimeFecha(const std::string& texto,
                         const TFormatoFechas& formato = TFormatoFechas::Archivo());
// As StrToDateTimeFecha, once more with "-" and "/" swapped when the first attempt fails.
NReal StrToDateTimeFechaConReintento(const std::string& texto,
                                     const TFormatoFechas& formato = TFormatoFechas::Archivo());

// yyyy-MM-dd, then " HH:mm" only when the hour or minute is not 0 (seconds never shown).
std::string DateTimeToStrFecha(NReal dt);
// yyyyMMdd, then HHmm only when the hour or minute is not 0.
std::string DateTimeToStrFechaCompacta(NReal dt);
// The date in the short pattern of `formato`, then, when dt has a fractional part, a blank and
// HH:mm:ss.
std::string DateTimeToStrSistema(NReal dt, const TFormatoFechas& formato = TFormatoFechas::Archivo());

// c in front of s until it is `largo` long; a longer text is returned unchanged.
std::string RellenarIzquierda(const std::string& s, int largo, char c);

// ---------------------------------------------------------------------------------------------
// Calendar
// ---------------------------------------------------------------------------------------------

// Easter Sunday of the year at 00:00.
NReal FechaDePascua(int anio);
// 0 working day, 1 half-holiday, 2 holiday.
int TipoDeDiaDT(NReal dt);

// ---------------------------------------------------------------------------------------------
// TFecha
// ---------------------------------------------------------------------------------------------

class TFecha {
 public:
  NReal dt = 0;  // days since 1899-12-30 00:00; 0 = no date

  TFecha() = default;
  explicit TFecha(NReal dt_) : dt(dt_) {}

  static std::unique_ptr<TFecha> Create_dt(NReal dt);
  // "" or "0": 0; otherwise parsed, with the "-" / "/" retry.
  static std::unique_ptr<TFecha> Create_Str(const std::string& texto,
                                            const TFormatoFechas& formato = TFormatoFechas::Archivo());
  // nullptr for nullptr.
  static std::unique_ptr<TFecha> Create_Clone(const TFecha* otra);
  static std::unique_ptr<TFecha> Create_OffsetHoras(const TFecha& otra, NReal horas);
  static std::unique_ptr<TFecha> Create_OffsetDias(const TFecha& otra, NReal dias);
  // ECodificacionFecha for an impossible date.
  static std::unique_ptr<TFecha> Create_AnioMesDia(int anio, int mes, int dia);

  TFecha& addHoras(int horas);
  TFecha& addDias(int dias);
  // Calendar months (years), keeping the time; the day is clipped to the target month.
  TFecha& addMeses(int meses);
  TFecha& addAnios(int anios);
  TFecha& PonerIgualA(const TFecha& otra);
  TFecha& PonerIgualAMasOffset(const TFecha& otra, NReal dias);
  // "0", "Auto", "auto", "AUTO": 0; anything else as Create_Str.
  void SetStrAuto(const std::string& texto, const TFormatoFechas& formato = TFormatoFechas::Archivo());

  NReal GetDt() const { return dt; }
  // 1, 0 or -1 at minute resolution: dates less than one whole minute apart are equal.
  int Comparar(const TFecha& otra) const;
  bool menorOIgualQue(const TFecha& otra) const { return dt <= otra.dt; }
  bool mayorOIgualQue(const TFecha& otra) const { return dt >= otra.dt; }

  int anio() const;
  int mes() const;
  bool EsBisiesto() const;
  NReal DiasDesdeInicioDelAnio() const;
  int HorasDesdeInicioDelAnio() const;
  int diaDelAnio() const;
  int semanaDelAnio() const;  // 1..52
  int horaDelDia() const;     // 0..23
  // Whole hours from this date to the other.
  int HorasHasta(const TFecha& otra) const;
  int TipoDeDia() const { return TipoDeDiaDT(dt); }

  std::string AsStr() const { return DateTimeToStrFecha(dt); }
  std::string AsStrCompacto() const { return DateTimeToStrFechaCompacta(dt); }
  // The form in which the text object file writes dates.
  std::string AsStrSistema(const TFormatoFechas& formato = TFormatoFechas::Archivo()) const {
    return DateTimeToStrSistema(dt, formato);
  }
};

/*
 * Converts between text, calendar fields and a number whose whole part counts days from 1899-12-30
 * and whose fraction is the time of day. Reading runs from intentarLeer through leerFecha and
 * leerHora to ComponerFechaHora; writing starts from DecodificarFecha. TFecha holds one such
 * number, dt, and its methods shift, compare or decode it. Before day 0 the fraction still counts
 * forward in the day, so -1.25 is day -1 at 06:00, and code that splits or joins dates must treat
 * day and time apart.
 */
#include "model/ufechas.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Day number of 1970-01-01 counted from 1899-12-30.
constexpr int64_t kDia1970 = 25569;
constexpr int64_t kMsPorDia = 86400000;

// Division rounded down, where C++ rounds towards zero: -1 / 400 is 0 but divPiso(-1, 400) is -1.
// With a positive divisor the remainder then stays at or above 0, which the era arithmetic needs
// for dates before year 0.
int64_t divPiso(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days from 1970-01-01 of a proleptic Gregorian date (eras of 400 years).
int64_t diasDesde1970(int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the very end.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = divPiso(y, 400);
  const int64_t yoe = y - era * 400;                               // [0, 399]
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;  // [0, 365]
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;       // [0, 146096]
  // 719468 is the day count from 0000-03-01 to 1970-01-01. For that date y is 1969, era 4, yoe
  // 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
  return era * 146097 + doe - 719468;
}

// Inverse of diasDesde1970, using the same March-based years and 400-year eras.
void civilDesde1970(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = divPiso(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. On the last day of an era, doe = 146096, this
  // is (146096 - 100 + 4 - 1) / 365 = 399; a bare division would give 400, a year outside the era.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March = 0, so 10 and 11 are January and February, and the next line adds
  // the year that was taken from them.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

[[noreturn]] void errorCodificacion() { throw ECodificacionFecha("Argumento inválido para codificar la fecha"); }

[[noreturn]] void errorConversion(const std::string& texto) {
  throw EConversionFecha("'" + texto + "' no es una fecha y hora válida");
}

std::string trimControl(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return std::string(s.substr(a, b - a));
}

// A field of decimal digits only (no sign, no blanks).
bool leerDigitos(std::string_view s, int& v) {
  // Nine digits at most, so the value always fits an int.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Splits s at every sep; at most `max` pieces (false when there are more).
bool partir(std::string_view s, char sep, std::string_view* partes, int max, int& n) {
  n = 0;
  size_t ini = 0;
  for (;;) {
    if (n == max) return false;
    const size_t p = s.find(sep, ini);
    if (p == std::string_view::npos) {
      partes[n++] = s.substr(ini);
      return true;
    }
    partes[n++] = s.substr(ini, p - ini);
    ini = p + 1;
  }
}

// Order of the year, month and day fields in a short date pattern: orden[k] is 'y', 'M' or 'd'.
void ordenDeCampos(const std::string& patron, char orden[3]) {
  size_t py = patron.find('y');
  size_t pm = patron.find_first_of("Mm");
  size_t pd = patron.find('d');
  // A pattern lacking one of the letters falls back to year, month, day. Otherwise the first
  // position of each letter decides: "dd/MM/yyyy" gives d, M, y.
  if (py == std::string::npos || pm == std::string::npos || pd == std::string::npos) {
    orden[0] = 'y', orden[1] = 'M', orden[2] = 'd';
    return;
  }
  struct P {
    size_t pos;
    char c;
  } ps[3] = {{py, 'y'}, {pm, 'M'}, {pd, 'd'}};
  std::sort(ps, ps + 3, [](const P& a, const P& b) { return a.pos < b.pos; });
  for (int k = 0; k < 3; ++k) orden[k] = ps[k].c;
}

// Splits at the separator of the format, whatever mark the pattern itself shows. Fields may have
// any width and the year is taken literally, so "24" is year 24.
bool leerFecha(std::string_view s, const TFormatoFechas& formato, NReal& res) {
  std::string_view partes[3];
  int n = 0;
  if (!partir(s, formato.separador, partes, 3, n) || n != 3) return false;
  char orden[3];
  ordenDeCampos(formato.formatoCorto, orden);
  int y = 0, m = 0, d = 0;
  for (int k = 0; k < 3; ++k) {
    int v = 0;
    if (!leerDigitos(partes[k], v)) return false;
    (orden[k] == 'y' ? y : orden[k] == 'M' ? m : d) = v;
  }
  // The month is checked before DiasDelMes runs, because that function uses it as a table index
  // without checking it.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DiasDelMes(y, m)) return false;
  res = static_cast<NReal>(DiaDeFechaCivil(y, m, d));
  return true;
}

// h:m, h:m:s or h:m:s.fraction.
bool leerHora(std::string_view s, NReal& res) {
  std::string_view partes[3];
  int n = 0;
  if (!partir(s, ':', partes, 3, n) || n < 2) return false;
  int h = 0, mi = 0, se = 0, ms = 0;
  if (!leerDigitos(partes[0], h) || !leerDigitos(partes[1], mi)) return false;
  if (n == 3) {
    std::string_view seg = partes[2];
    const size_t p = seg.find('.');
    if (p != std::string_view::npos) {
      std::string_view fr = seg.substr(p + 1);
      seg = seg.substr(0, p);
      int v = 0;
      // The whole fraction must be digits, though only three count. "10:05:07.25" gives "25",
      // padded to 250 ms; further digits are cut off, not rounded.
      if (!leerDigitos(fr, v)) return false;
      // milliseconds from the first three digits of the fraction
      std::string tres(fr.substr(0, 3));
      while (tres.size() < 3) tres.push_back('0');
      leerDigitos(tres, ms);
    }
    if (!leerDigitos(seg, se)) return false;
  }
  // Returning false here, before EncodeTime would throw, lets the caller try another format or
  // report the complete text.
  if (h > 23 || mi > 59 || se > 59) return false;
  res = EncodeTime(h, mi, se, ms);
  return true;
}

bool intentarLeer(const std::string& texto, const TFormatoFechas& formato, NReal& res) {
  const std::string t = trimControl(texto);
  const size_t blanco = t.find(' ');
  if (blanco == std::string::npos) {
    // A short text without an inner blank becomes date 0 whatever it contains, which is how "" and
    // "Auto" are accepted without an error.
    if (texto.size() <= 5) {
      res = 0;
      return true;
    }
    // A time alone gives just the fraction, that is, a time on day 0.
    if (t.find(':') != std::string::npos) return leerHora(t, res);
    return leerFecha(t, formato, res);
  }
  NReal fecha = 0, hora = 0;
  if (!leerFecha(std::string_view(t).substr(0, blanco), formato, fecha)) return false;
  const std::string resto = trimControl(std::string_view(t).substr(blanco + 1));
  if (!leerHora(resto, hora)) return false;
  res = ComponerFechaHora(fecha, hora);
  return true;
}

void dosDigitos(std::string& s, int v) {
  s.push_back(static_cast<char>('0' + v / 10 % 10));
  s.push_back(static_cast<char>('0' + v % 10));
}

void decimal(std::string& s, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s.append(buf, r.ptr);
}

// Rounds to the nearest whole number, halves to even.
NReal redondearPar(NReal x) {
  const NReal f = std::floor(x);
  const NReal r = x - f;
  if (r > 0.5) return f + 1;
  if (r < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Civil calendar
// ---------------------------------------------------------------------------------------------

bool EsAnioBisiesto(int anio) { return (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0; }

// mes must be 1 to 12; callers check it or compute it within that range.
int DiasDelMes(int anio, int mes) {
  static constexpr int dias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mes == 2 && EsAnioBisiesto(anio)) return 29;
  return dias[mes - 1];
}

int64_t DiaDeFechaCivil(int anio, int mes, int dia) { return diasDesde1970(anio, mes, dia) + kDia1970; }

void FechaCivilDeDia(int64_t diaN, int& anio, int& mes, int& dia) {
  int64_t y = 0;
  civilDesde1970(diaN - kDia1970, y, mes, dia);
  anio = static_cast<int>(y);
}

int DiaDeLaSemanaDeDia(int64_t diaN) {
  // day 0 (1899-12-30) was a Saturday
  int64_t w = (diaN + 6) % 7;
  if (w < 0) w += 7;
  return static_cast<int>(w);
}

// Throws ECodificacionFecha for a day that does not exist, such as 29 February in a common year;
// leerFecha tests the same limits but returns false.
NReal EncodeDate(int anio, int mes, int dia) {
  if (anio < 1 || anio > 9999 || mes < 1 || mes > 12 || dia < 1 || dia > DiasDelMes(anio, mes))
    errorCodificacion();
  return static_cast<NReal>(DiaDeFechaCivil(anio, mes, dia));
}

NReal EncodeTime(int hora, int minuto, int segundo, int milisegundo) {
  if (hora < 0 || hora > 23 || minuto < 0 || minuto > 59 || segundo < 0 || segundo > 59 ||
      milisegundo < 0 || milisegundo > 999)
    errorCodificacion();
  // Adds up whole milliseconds in integers and divides once, so rounding happens a single time.
  // 12:30 is 45000000 / 86400000, about 0.5208.
  const int64_t ms = ((static_cast<int64_t>(hora) * 60 + minuto) * 60 + segundo) * 1000 + milisegundo;
  return static_cast<NReal>(ms) / static_cast<NReal>(kMsPorDia);
}

// fecha must be a whole day. Before day 0 the time is subtracted, so day -2 at 06:00 is -2.25 and
// truncation recovers both parts; adding would give -1.75, which decodes as day -1 at 18:00.
NReal ComponerFechaHora(NReal fecha, NReal hora) { return fecha >= 0 ? fecha + hora : fecha - hora; }

TCamposFecha DecodificarFecha(NReal dt) {
  // Beyond this the year does not fit its field (and the day count not an integer conversion).
  constexpr NReal kMaxDias = 7.0e11;
  // Written as a negated comparison so that nan, which fails every ordering test, is refused as
  // well.
  if (!(std::fabs(dt) <= kMaxDias)) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, dt);
    throw ECodificacionFecha("Argumento inválido para decodificar la fecha: " + std::string(buf, r.ptr));
  }
  TCamposFecha c;
  const NReal dia = std::trunc(dt);
  int64_t diaN = static_cast<int64_t>(dia);
  int64_t ms = std::llround(std::fabs(dt - dia) * static_cast<NReal>(kMsPorDia));
  // Rounding to the millisecond can fill the day: 1.9999999999 gives 86400000 ms and becomes day 2
  // at 00:00. Without the carry the hour would come out as 24.
  if (ms >= kMsPorDia) {
    ms -= kMsPorDia;
    diaN += dt < 0 ? -1 : 1;
  }
  c.diaN = diaN;
  FechaCivilDeDia(diaN, c.anio, c.mes, c.dia);
  c.milisegundo = static_cast<int>(ms % 1000);
  ms /= 1000;
  c.segundo = static_cast<int>(ms % 60);
  ms /= 60;
  c.minuto = static_cast<int>(ms % 60);
  c.hora = static_cast<int>(ms / 60);
  return c;
}

// ---------------------------------------------------------------------------------------------
// Text forms
// ---------------------------------------------------------------------------------------------

NReal StrToDateTimeFecha(const std::string& texto, const TFormatoFechas& formato) {
  NReal res = 0;
  if (!intentarLeer(texto, formato, res)) errorConversion(texto);
  return res;
}

NReal StrToDateTimeFechaConReintento(const std::string& texto, const TFormatoFechas& formato) {
  NReal res = 0;
  if (intentarLeer(texto, formato, res)) return res;
  // The second attempt changes only the separator; the field order stays the same. If it fails
  // too, StrToDateTimeFecha throws with the original text.
  TFormatoFechas otro = formato;
  if (otro.separador == '-') otro.separador = '/';
  else if (otro.separador == '/') otro.separador = '-';
  return StrToDateTimeFecha(texto, otro);
}

std::string DateTimeToStrFecha(NReal dt) {
  const TCamposFecha c = DecodificarFecha(dt);
  std::string s;
  decimal(s, c.anio);
  s.push_back('-');
  dosDigitos(s, c.mes);
  s.push_back('-');
  dosDigitos(s, c.dia);
  // The time is left out when hour and minute are both zero, and seconds are dropped rather than
  // rounded.
  if (c.hora != 0 || c.minuto != 0) {
    s.push_back(' ');
    dosDigitos(s, c.hora);
    s.push_back(':');
    dosDigitos(s, c.minuto);
  }
  return s;
}

// Same rules as DateTimeToStrFecha but without separators: 2024-03-05 14:07 gives "202403051407",
// and at midnight "20240305".
std::string DateTimeToStrFechaCompacta(NReal dt) {
  const TCamposFecha c = DecodificarFecha(dt);
  std::string s;
  decimal(s, c.anio);
  dosDigitos(s, c.mes);
  dosDigitos(s, c.dia);
  if (c.hora != 0 || c.minuto != 0) {
    dosDigitos(s, c.hora);
    dosDigitos(s, c.minuto);
  }
  return s;
}

std::string DateTimeToStrSistema(NReal dt, const TFormatoFechas& formato) {
  const TCamposFecha c = DecodificarFecha(dt);
  const std::string& p = formato.formatoCorto;
  std::string s;
  // Walks the pattern in runs of equal characters, and the length of a run sets the width: "d"
  // writes 5 and "dd" writes 05. Characters with no meaning here are copied as they are.
  for (size_t i = 0; i < p.size();) {
    const char ch = p[i];
    size_t j = i;
    while (j < p.size() && p[j] == ch) ++j;
    const size_t n = j - i;
    switch (ch) {
      case 'y':
        if (n <= 2) {
          dosDigitos(s, c.anio % 100);
        } else {
          std::string a;
          decimal(a, c.anio);
          s += RellenarIzquierda(a, 4, '0');
        }
        break;
      case 'M':
      case 'm':
        if (n == 1) decimal(s, c.mes);
        else dosDigitos(s, c.mes);
        break;
      case 'd':
        if (n == 1) decimal(s, c.dia);
        else dosDigitos(s, c.dia);
        break;
      case '/':
        // '/' in the pattern stands for the separator of the format, so "yyyy/MM/dd" with '-'
        // writes 2024-03-05.
        s.append(n, formato.separador);
        break;
      default:
        s.append(n, ch);
    }
    i = j;
  }
  // Tests dt itself, so any fraction adds the time, even one that rounds to 00:00:00.
  if (dt != std::trunc(dt)) {
    s.push_back(' ');
    dosDigitos(s, c.hora);
    s.push_back(':');
    dosDigitos(s, c.minuto);
    s.push_back(':');
    dosDigitos(s, c.segundo);
  }
  return s;
}

std::string RellenarIzquierda(const std::string& s, int largo, char c) {
  if (largo <= 0 || s.size() >= static_cast<size_t>(largo)) return s;
  return std::string(static_cast<size_t>(largo) - s.size(), c) + s;
}

// ---------------------------------------------------------------------------------------------
// Calendar
// ---------------------------------------------------------------------------------------------

NReal FechaDePascua(int anio) {
  const int a = anio % 19, b = anio / 100, c = anio % 100;
  const int d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4, k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int n = h + l - 7 * m + 114;
  return EncodeDate(anio, n / 31, n % 31 + 1);
}

// The first matching rule wins, so the order matters: Sundays and fixed holidays are settled
// before the movable feasts, and a plain Saturday is considered last.
int TipoDeDiaDT(NReal dt) {
  const TCamposFecha c = DecodificarFecha(dt);
  const int Y = c.anio, M = c.mes, D = c.dia;
  const int sem = DiaDeLaSemanaDeDia(c.diaN);
  const bool lunes = sem == 1, sabado = sem == 6;
  auto es = [&](int dia, int mes) { return D == dia && M == mes; };

  if (sem == 0) return TIPODIA_FERIADO;
  if (es(1, 1) || es(6, 1) || es(1, 5) || es(18, 7) || es(25, 8) || es(25, 12)) return TIPODIA_FERIADO;
  // From 1997 these feasts keep their own date when it is a Monday or a Saturday; on Sunday the
  // earlier test has already answered. Other weekdays are handled by the Monday rule below.
  if ((es(19, 4) || es(18, 5) || es(12, 10)) && (lunes || sabado || Y < 1997)) return TIPODIA_SEMIFERIADO;
  if ((es(19, 6) || es(2, 11)) && (lunes || sabado || Y < 1997 || Y > 2001)) return TIPODIA_SEMIFERIADO;

  // Feasts falling Tuesday or Wednesday are observed the Monday before, Thursday or Friday the
  // Monday after.
  if (lunes && Y >= 1997) {
    int f = 0;
    switch (M) {
      case 4: f = 19; break;
      case 5: f = 18; break;
      case 10: f = 12; break;
      case 6: f = Y <= 2001 ? 19 : 0; break;
      case 11: f = Y <= 2001 ? 2 : 0; break;
      default: break;
    }
    if (f != 0) {
      const int dif = f - D;
      // D is a Monday, so 1 and 2 mean the feast falls on the next day or the one after, while -3
      // and -4 mean the Friday or Thursday before. For 18 May 2023, a Thursday, Monday 22 gives 18
      // - 22 = -4.
      if (dif == 1 || dif == 2 || dif == -3 || dif == -4) return TIPODIA_SEMIFERIADO;
    }
  }

  // Days left until Easter: 1 and 2 are the Saturday and Friday before it, 3 to 6 the earlier days
  // of that week, and 47 and 48 the carnival Tuesday and Monday. In 2024, with Easter on 31 March,
  // 12 February gives 48.
  const NReal h = redondearPar(FechaDePascua(Y) - dt);
  if (h == 0 || h == 1 || h == 2) return TIPODIA_FERIADO;
  if ((h >= 3 && h <= 6) || h == 47 || h == 48) return TIPODIA_SEMIFERIADO;
  if (sabado) return TIPODIA_SEMIFERIADO;
  return TIPODIA_HABIL;
}

// ---------------------------------------------------------------------------------------------
// TFecha
// ---------------------------------------------------------------------------------------------

std::unique_ptr<TFecha> TFecha::Create_dt(NReal dt) { return std::make_unique<TFecha>(dt); }

std::unique_ptr<TFecha> TFecha::Create_Str(const std::string& texto, const TFormatoFechas& formato) {
  if (texto.empty() || texto == "0") return std::make_unique<TFecha>(0.0);
  return std::make_unique<TFecha>(StrToDateTimeFechaConReintento(texto, formato));
}

// A null source gives a null result, so optional dates can be cloned without a test.
std::unique_ptr<TFecha> TFecha::Create_Clone(const TFecha* otra) {
  return otra ? std::make_unique<TFecha>(otra->dt) : nullptr;
}

std::unique_ptr<TFecha> TFecha::Create_OffsetHoras(const TFecha& otra, NReal horas) {
  return std::make_unique<TFecha>(otra.dt + horas / 24.0);
}

std::unique_ptr<TFecha> TFecha::Create_OffsetDias(const TFecha& otra, NReal dias) {
  return std::make_unique<TFecha>(otra.dt + dias);
}

std::unique_ptr<TFecha> TFecha::Create_AnioMesDia(int anio, int mes, int dia) {
  return std::make_unique<TFecha>(EncodeDate(anio, mes, dia));
}

TFecha& TFecha::addHoras(int horas) {
  dt += horas / 24.0;
  return *this;
}

TFecha& TFecha::addDias(int dias) {
  dt += dias;
  return *this;
}

TFecha& TFecha::addMeses(int meses) {
  const TCamposFecha c = DecodificarFecha(dt);
  // the time of day as it stands, unless the millisecond rounding moved to the next day
  const NReal dia = std::trunc(dt);
  NReal hora = std::fabs(dt - dia);
  if (c.diaN != static_cast<int64_t>(dia)) hora = 0;
  // Months are counted from year 0 so that moving across years needs no special case. January 2024
  // minus one month is 24287, which splits into year 2023 and month 12.
  const int64_t total = static_cast<int64_t>(c.anio) * 12 + (c.mes - 1) + meses;
  const int64_t y = divPiso(total, 12);
  const int m = static_cast<int>(total - y * 12) + 1;
  // Throws before dt is assigned, so a date moved out of range keeps its old value.
  if (y < 1 || y > 9999) errorCodificacion();
  // A day missing from the target month becomes its last day: 31 January 2024 plus one month is 29
  // February. Going back a month afterwards gives 29 January, not 31.
  const int d = std::min(c.dia, DiasDelMes(static_cast<int>(y), m));
  dt = ComponerFechaHora(EncodeDate(static_cast<int>(y), m, d), hora);
  return *this;
}

TFecha& TFecha::addAnios(int anios) { return addMeses(anios * 12); }

TFecha& TFecha::PonerIgualA(const TFecha& otra) {
  dt = otra.dt;
  return *this;
}

TFecha& TFecha::PonerIgualAMasOffset(const TFecha& otra, NReal dias) {
  dt = otra.dt + dias;
  return *this;
}

void TFecha::SetStrAuto(const std::string& texto, const TFormatoFechas& formato) {
  // The automatic date is stored as dt = 0. Other texts go through Create_Str, and if that throws,
  // dt is unchanged.
  if (texto == "0" || texto == "Auto" || texto == "auto" || texto == "AUTO") {
    dt = 0;
    return;
  }
  dt = Create_Str(texto, formato)->dt;
}

// Compares in whole minutes, so dates less than a minute apart count as equal. Equality does not
// carry over: with times at 0, 40 and 80 seconds, neighbours are equal but the first and last
// differ. Sorting needs dt itself.
int TFecha::Comparar(const TFecha& otra) const {
  const NReal k = std::trunc((dt - otra.dt) * 1440.0);
  return k > 0 ? 1 : (k < 0 ? -1 : 0);
}

int TFecha::anio() const { return DecodificarFecha(dt).anio; }

int TFecha::mes() const { return DecodificarFecha(dt).mes; }

bool TFecha::EsBisiesto() const { return EsAnioBisiesto(anio()); }

NReal TFecha::DiasDesdeInicioDelAnio() const {
  // the day and the time apart, so that dates before day 0 (time counted away from zero) work too
  const NReal dia = std::trunc(dt);
  return (dia - static_cast<NReal>(DiaDeFechaCivil(anio(), 1, 1))) + std::fabs(dt - dia);
}

int TFecha::HorasDesdeInicioDelAnio() const {
  // The added 0.1 hour absorbs binary error, so 5.9999 hours counts as 6; the last six minutes of
  // an hour therefore count as the next one.
  return static_cast<int>(std::trunc(DiasDesdeInicioDelAnio() * 24.0 + 0.1));
}

int TFecha::diaDelAnio() const { return static_cast<int>(std::trunc(DiasDesdeInicioDelAnio())) + 1; }

int TFecha::semanaDelAnio() const {
  const int y = anio();
  // The year is cut into 52 equal spans of slightly over seven days, not calendar weeks. In a
  // common year 8 January has 7 / 7.019, still week 1, and 31 December has 364 / 7.019, week 52.
  const NReal w = EsAnioBisiesto(y) ? 366.0 / 52.0 : 365.0 / 52.0;
  const NReal dias = DiasDesdeInicioDelAnio();
  const int s = static_cast<int>(std::trunc(dias / w)) + 1;
  return std::clamp(s, 1, 52);
}

int TFecha::horaDelDia() const {
  const NReal fr = std::fabs(dt - std::trunc(dt));
  // The small addition lifts an hour that binary error left just short. Near midnight it can reach
  // 24, which the remainder turns back into 0.
  return static_cast<int>(std::trunc(fr * 24.0 + 5.787037037037038e-6)) % 24;
}

int TFecha::HorasHasta(const TFecha& otra) const {
  return static_cast<int>(std::trunc((otra.dt - dt) * 24.0 + 0.1));
}

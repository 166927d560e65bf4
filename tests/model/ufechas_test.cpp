/*
 * Checks a date type that holds a moment as one floating number: whole days counted from
 * 1899-12-30 plus the time as a fraction of a day. Civil dates go through the encoders to that
 * number, and the tests compare it, or the text, hour, week and day type derived from it, with
 * expected values. Most tests walk a table of cases; the calendar test compares with std::chrono
 * instead, and one test runs two readers in parallel threads. Text goes through a format object
 * passed by the caller, with the year-first form as the default. Failures are expected as two
 * exception types, one for unreadable text and one for fields or numbers outside the calendar's
 * range.
 */
#include "model/ufechas.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

// Adds the time to the day number, which is right only from day 0 on. Before it the time counts
// away from zero, so 1850-06-01 12:00 is -18109.5 while this sum would give -18108.5. For earlier
// dates pass midnight only, or read the value from text.
NReal F(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDate(y, m, d) + EncodeTime(h, mi, s, ms);
}

// One millisecond as a fraction of a day, the tolerance for values written with whole seconds and
// read back.
constexpr NReal kMs = 1.0 / 86400000.0;

// The reading tables keep pointers to these two objects, so they have to outlive every table row.
const TFormatoFechas kArchivo = TFormatoFechas::Archivo();
const TFormatoFechas kAntiguo = TFormatoFechas::Antiguo();

// Every day of 1600..2400 against the standard library's calendar: day count, fields, weekday,
// leap years, day of year and the text form read back.
TEST(TFechaCalendario, DiaContadoCoincideConCalendarioIndependiente) {
  // The range starts well before day 0, so negative day numbers are covered, and it includes both
  // kinds of century year: 1600, 2000 and 2400 are leap years, 1700, 1800, 1900, 2100, 2200 and
  // 2300 are not.
  const sys_days desde = sys_days{year{1600} / January / 1};
  const sys_days hasta = sys_days{year{2400} / December / 31};
  const int64_t desplazamiento = 25569;  // 1970-01-01 counted from 1899-12-30
  for (sys_days sd = desde; sd <= hasta; sd += days{1}) {
    const year_month_day ymd{sd};
    const int y = int(ymd.year()), m = int(unsigned(ymd.month())), d = int(unsigned(ymd.day()));
    const int64_t n = sd.time_since_epoch().count() + desplazamiento;
    // Fatal assertions stop at the first wrong day; otherwise one error in the day count could
    // print hundreds of thousands of failures.
    ASSERT_EQ(DiaDeFechaCivil(y, m, d), n) << y << "-" << m << "-" << d;
    int y2 = 0, m2 = 0, d2 = 0;
    FechaCivilDeDia(n, y2, m2, d2);
    ASSERT_TRUE(y2 == y && m2 == m && d2 == d) << n;
    // c_encoding() gives 0 for Sunday up to 6 for Saturday, so the weekday function has to use
    // that same numbering.
    ASSERT_EQ(DiaDeLaSemanaDeDia(n), int(weekday{sd}.c_encoding())) << n;
    const TFecha f(static_cast<NReal>(n));
    ASSERT_EQ(f.anio(), y);
    ASSERT_EQ(f.mes(), m);
    ASSERT_EQ(f.EsBisiesto(), ymd.year().is_leap()) << y;
    ASSERT_EQ(f.diaDelAnio(), (sd - sys_days{ymd.year() / January / 1}).count() + 1) << n;
    // A whole day has no time part in its text, so the strict reader must return exactly the same
    // number, with no tolerance.
    ASSERT_EQ(StrToDateTimeFecha(f.AsStr()), f.dt) << f.AsStr();
  }
  EXPECT_EQ(F(1899, 12, 30), 0.0);
  EXPECT_EQ(F(2015, 3, 5), 42068.0);
}

// One text to read under one format. When valido is false the reader must throw and esperado is
// ignored.
struct CasoLectura {
  const char* texto;
  const TFormatoFechas* formato;
  bool valido;
  NReal esperado;
};

TEST(TFechaTexto, CreateStrLeeCadaForma) {
  const TFormatoFechas diaMesCorto{'/', "d/M/yyyy", "d/M/yyyy HH:mm:ss"};
  // The rejected rows fix the strict edges: a time needs at least hours and minutes, hour 24 and
  // minute 60 are out of range, a 'T' does not separate date and time, and a sign or a fourth date
  // field is an error. The time alone gives 10.5 / 24 = 0.4375, which lies on day 0.
  const CasoLectura casos[] = {
      {"", &kArchivo, true, 0},
      {"0", &kArchivo, true, 0},
      {"Auto", &kArchivo, true, 0},  // any text of at most 5 characters without a blank
      {"xx", &kArchivo, true, 0},
      {"automatico", &kArchivo, false, 0},
      {"2015-03-05", &kArchivo, true, F(2015, 3, 5)},
      {"2015-3-5", &kArchivo, true, F(2015, 3, 5)},
      {"2015-03-05 14:30", &kArchivo, true, F(2015, 3, 5, 14, 30)},
      {" \t2015-03-05 14:30:45\r\n", &kArchivo, true, F(2015, 3, 5, 14, 30, 45)},
      {"2015-03-05 14:30:45.250", &kArchivo, true, F(2015, 3, 5, 14, 30, 45, 250)},
      {"2015/03/05", &kArchivo, true, F(2015, 3, 5)},  // other separator, through the retry
      {"2015/03/05 06:00", &kArchivo, true, F(2015, 3, 5, 6)},
      {"1899-12-30", &kArchivo, true, 0},
      {"1850-06-01 12:00", &kArchivo, true, -(18109.0 + 0.5)},  // before day 0 the time counts away
      {"10:30:00", &kArchivo, true, 0.4375},                     // a time alone
      {"5/3/2015", &kArchivo, false, 0},                         // day-first is not the file form
      {"5/3/2015", &kAntiguo, true, F(2015, 3, 5)},
      {"05/03/2015 14:30", &kAntiguo, true, F(2015, 3, 5, 14, 30)},
      {"05-03-2015", &kAntiguo, true, F(2015, 3, 5)},
      {"2015-03-05", &kAntiguo, false, 0},
      {"5/3/2015", &diaMesCorto, true, F(2015, 3, 5)},
      {"2015-02-29", &kArchivo, false, 0},
      {"2016-02-29", &kArchivo, true, F(2016, 2, 29)},
      {"2015-13-01", &kArchivo, false, 0},
      {"2015-00-10", &kArchivo, false, 0},
      {"2015-03-05-01", &kArchivo, false, 0},
      {"+2015-03-05", &kArchivo, false, 0},
      {"2015-03-05 24:00", &kArchivo, false, 0},
      {"2015-03-05 10:60", &kArchivo, false, 0},
      {"2015-03-05 10", &kArchivo, false, 0},
      {"2015-03-05 1a:00", &kArchivo, false, 0},
      {"2015-03-05T14:30", &kArchivo, false, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("\"") + c.texto + "\" " + c.formato->formatoCorto);
    if (c.valido) {
      // 1e-9 of a day is about 0.09 ms, loose enough for sums of binary fractions and tight enough
      // to notice a lost millisecond in the .250 row.
      EXPECT_NEAR(TFecha::Create_Str(c.texto, *c.formato)->dt, c.esperado, 1e-9);
    } else {
      EXPECT_THROW(TFecha::Create_Str(c.texto, *c.formato), EConversionFecha);
    }
  }
}

// The plain reader accepts only the separator of its format; the retry with the other one is a
// separate function, and SetStrAuto is expected to have it as well.
TEST(TFechaTexto, ElReintentoConElOtroSeparadorSoloEnCreateStrYSetStrAuto) {
  EXPECT_THROW(StrToDateTimeFecha("2015/03/05"), EConversionFecha);
  EXPECT_EQ(StrToDateTimeFechaConReintento("2015/03/05"), F(2015, 3, 5));
  // Caught by hand because the message matters too: it has to quote the rejected text. FAIL()
  // covers the case where nothing is thrown.
  try {
    StrToDateTimeFecha("automatico");
    FAIL();
  } catch (const EConversionFecha& e) {
    EXPECT_NE(std::string(e.what()).find("automatico"), std::string::npos);
  }

  TFecha f(F(2000, 1, 1));
  for (const char* autos : {"0", "Auto", "auto", "AUTO", ""}) {
    // Starts from a nonzero value so that a call that left the date untouched would be noticed.
    f.dt = 1;
    f.SetStrAuto(autos);
    EXPECT_EQ(f.dt, 0) << autos;
  }
  f.SetStrAuto("2015/03/05 10:00");
  EXPECT_NEAR(f.dt, F(2015, 3, 5, 10), 1e-9);
  EXPECT_THROW(f.SetStrAuto("automatico"), EConversionFecha);
}

// One number and its four written forms: short, compact, system in the default format, and system
// in the day-first format.
struct CasoEscritura {
  NReal dt;
  const char* asStr;
  const char* compacto;
  const char* sistema;
  const char* sistemaAntiguo;
};

TEST(TFechaTexto, FormasEscritasYSuRelectura) {
  // Values are rounded before being split into fields, and the carry has to reach the date:
  // 0.99999999999 of 2015-12-31 is under a microsecond short of midnight and is written as
  // 2016-01-01. The year 812 shows that the short forms leave the year unpadded while the system
  // forms fill it to four digits.
  const CasoEscritura casos[] = {
      {F(2015, 3, 5), "2015-03-05", "20150305", "2015-03-05", "05/03/2015"},
      {F(2015, 3, 5, 14, 30), "2015-03-05 14:30", "201503051430", "2015-03-05 14:30:00",
       "05/03/2015 14:30:00"},
      // seconds never show in the short forms, nor trigger their time part
      {F(2015, 3, 5, 0, 0, 30), "2015-03-05", "20150305", "2015-03-05 00:00:30", "05/03/2015 00:00:30"},
      {F(2015, 3, 5, 0, 1), "2015-03-05 00:01", "201503050001", "2015-03-05 00:01:00", "05/03/2015 00:01:00"},
      // just below a whole minute or midnight, as step arithmetic leaves it
      {F(2015, 3, 5) + 869.9999999 / 1440.0, "2015-03-05 14:30", "201503051430", "2015-03-05 14:30:00",
       "05/03/2015 14:30:00"},
      {F(2015, 12, 31) + 0.99999999999, "2016-01-01", "20160101", "2016-01-01 00:00:00",
       "01/01/2016 00:00:00"},
      {0, "1899-12-30", "18991230", "1899-12-30", "30/12/1899"},
      {F(812, 7, 9), "812-07-09", "8120709", "0812-07-09", "09/07/0812"},
  };
  for (const auto& c : casos) {
    const TFecha f(c.dt);
    SCOPED_TRACE(c.asStr);
    EXPECT_EQ(f.AsStr(), c.asStr);
    EXPECT_EQ(f.AsStrCompacto(), c.compacto);
    EXPECT_EQ(f.AsStrSistema(), c.sistema);
    EXPECT_EQ(f.AsStrSistema(kAntiguo), c.sistemaAntiguo);
    // Only the system forms are read back here, since the short ones drop the seconds.
    EXPECT_NEAR(TFecha::Create_Str(f.AsStrSistema())->dt, c.dt, kMs);
    EXPECT_NEAR(TFecha::Create_Str(f.AsStrSistema(kAntiguo), kAntiguo)->dt, c.dt, kMs);
  }
  // no date: written 1899-12-30 and read back as no date
  EXPECT_EQ(TFecha::Create_Str(TFecha(0).AsStrSistema())->dt, 0);

  // Single-letter fields are written without a leading zero and yy keeps the last two digits of
  // the year.
  const TFormatoFechas corto{'/', "d/M/yy", "d/M/yy HH:mm:ss"};
  EXPECT_EQ(TFecha(F(2015, 3, 5)).AsStrSistema(corto), "5/3/15");
}

// The day-first form of an old file is an option of the reader that needs it: other readers and
// writers working meanwhile, in this or other threads, keep the file form.
TEST(TFechaTexto, LaFormaAntiguaEsDelLectorQueLaPide) {
  // Paired with RestaurarSeparadores at the end of the test. The checks in between are non-fatal,
  // so a failed one does not skip the restore.
  SetSeparadoresArchivo();
  TOpcionesFormato viejo;
  SetFormatoFechaAntiguo(viejo);
  TOpcionesFormato nuevo;

  // Each thread counts failures in its own integer, which is read only after join, so no lock is
  // needed. The two lambdas share no options object.
  auto lectorViejo = [&viejo](int vueltas, int& fallos) {
    for (int k = 0; k < vueltas; ++k) {
      const auto f = TFecha::Create_Str("5/3/2015 10:15", viejo.fechas());
      if (f->AsStrSistema(viejo.fechas()) != "05/03/2015 10:15:00") ++fallos;
    }
  };
  auto lectorNuevo = [&nuevo](int vueltas, int& fallos) {
    for (int k = 0; k < vueltas; ++k) {
      const auto f = TFecha::Create_Str("2015-03-05 10:15", nuevo.fechas());
      if (f->AsStrSistema(nuevo.fechas()) != "2015-03-05 10:15:00") ++fallos;
      // Uses the default format on purpose: it must stay year-first while the other thread is
      // working day-first.
      if (TFecha(F(2015, 3, 5)).AsStrSistema() != "2015-03-05") ++fallos;
    }
  };
  int fallosViejo = 0, fallosNuevo = 0;
  // std::thread copies its arguments, so the counter needs std::ref for the lambda to write to the
  // caller's variable.
  std::thread a(lectorViejo, 2000, std::ref(fallosViejo));
  std::thread b(lectorNuevo, 2000, std::ref(fallosNuevo));
  a.join();
  b.join();
  EXPECT_EQ(fallosViejo, 0);
  EXPECT_EQ(fallosNuevo, 0);
  EXPECT_THROW(TFecha::Create_Str("5/3/2015", nuevo.fechas()), EConversionFecha);
  RestaurarSeparadores();
}

// The result depends on the distance between the two moments, not on their minute fields: 10:00:59
// and 10:01:00 have different minutes but are one second apart and compare as equal, while a full
// 60 seconds gives -1 or 1. Swapping the operands must flip the sign.
TEST(TFechaComparar, ResolucionDeUnMinuto) {
  struct {
    NReal a, b;
    int esperado;
  } casos[] = {
      {F(2015, 3, 5, 10, 0, 0), F(2015, 3, 5, 10, 0, 59), 0},
      {F(2015, 3, 5, 10, 0, 59), F(2015, 3, 5, 10, 1, 0), 0},
      {F(2015, 3, 5, 10, 0, 0), F(2015, 3, 5, 10, 1, 0), -1},
      {F(2015, 3, 5), F(2015, 3, 4, 23, 59), 1},
  };
  for (const auto& c : casos) {
    const TFecha a(c.a), b(c.b);
    EXPECT_EQ(a.Comparar(b), c.esperado) << a.AsStrSistema() << " " << b.AsStrSistema();
    EXPECT_EQ(b.Comparar(a), -c.esperado) << a.AsStrSistema() << " " << b.AsStrSistema();
  }
  // the plain orderings see seconds
  const TFecha a(F(2015, 3, 5, 10)), b(F(2015, 3, 5, 10, 0, 30));
  EXPECT_TRUE(a.menorOIgualQue(b));
  EXPECT_FALSE(a.mayorOIgualQue(b));
  EXPECT_TRUE(a.mayorOIgualQue(a));
}

// The day is cut to the length of the target month after the year carry is resolved: 2015-08-31
// plus 13 months lands in September 2016 and becomes the 30th. Going back 17 months from May 2015
// crosses two year starts and ends in December 2013. The time of day is kept.
TEST(TFechaAritmetica, MesesYAniosRecortanElDiaYConservanLaHora) {
  struct {
    NReal desde;
    int meses, anios;
    NReal esperado;
  } casos[] = {
      {F(2015, 1, 31), 1, 0, F(2015, 2, 28)},
      {F(2016, 1, 31), 1, 0, F(2016, 2, 29)},
      {F(2015, 3, 31), -1, 0, F(2015, 2, 28)},
      {F(2015, 11, 30, 6, 45), 3, 0, F(2016, 2, 29, 6, 45)},
      {F(2015, 5, 15, 14, 30), -17, 0, F(2013, 12, 15, 14, 30)},
      {F(2015, 12, 31), 1, 0, F(2016, 1, 31)},
      {F(2015, 1, 1), -1, 0, F(2014, 12, 1)},
      {F(2015, 8, 31), 13, 0, F(2016, 9, 30)},
      {F(2016, 2, 29, 12), 0, 1, F(2017, 2, 28, 12)},
      {F(2016, 2, 29), 0, 4, F(2020, 2, 29)},
      {F(2000, 2, 29), 0, 100, F(2100, 2, 28)},
      {F(2000, 2, 29), 0, -300, F(1700, 2, 28)},
  };
  for (const auto& c : casos) {
    TFecha f(c.desde);
    if (c.meses != 0) f.addMeses(c.meses);
    if (c.anios != 0) f.addAnios(c.anios);
    EXPECT_NEAR(f.dt, c.esperado, 1e-9) << TFecha(c.desde).AsStr() << " -> " << f.AsStr();
  }
  // One month later would be year 10000, beyond the last year the encoder accepts, so the call
  // throws.
  TFecha f(F(9999, 12, 1));
  EXPECT_THROW(f.addMeses(1), ECodificacionFecha);

  TFecha g(F(2015, 3, 5));
  // The operations return the object itself so they can be chained: 30 hours lead to 2015-03-06
  // 06:00, and one day back to 2015-03-05 06:00.
  EXPECT_EQ(&g.addHoras(30).addDias(-1), &g);
  EXPECT_EQ(g.AsStr(), "2015-03-05 06:00");
}

TEST(TFechaAritmetica, ConstruccionYAsignacion) {
  const auto f = TFecha::Create_AnioMesDia(2015, 3, 5);
  EXPECT_EQ(f->dt, 42068.0);
  EXPECT_EQ(TFecha::Create_OffsetHoras(*f, 36)->AsStr(), "2015-03-06 12:00");
  EXPECT_EQ(TFecha::Create_OffsetDias(*f, -0.25)->AsStr(), "2015-03-04 18:00");
  EXPECT_EQ(TFecha::Create_Clone(f.get())->dt, f->dt);
  // Cloning null is allowed and gives null, so callers may clone an optional date without testing
  // it first.
  EXPECT_EQ(TFecha::Create_Clone(nullptr), nullptr);
  TFecha g;
  // The offset is in days: 42068 + 2.
  EXPECT_EQ(g.PonerIgualAMasOffset(*f, 2).dt, 42070.0);
  EXPECT_EQ(g.PonerIgualA(*f).dt, 42068.0);

  // Years run from 1 to 9999, month and day start at 1, and 1900 is no leap year although it
  // divides by 4.
  const int invalidas[][3] = {{2015, 2, 29}, {1900, 2, 29}, {2015, 4, 31}, {2015, 13, 1},
                              {2015, 0, 1},  {2015, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
  for (const auto& v : invalidas)
    EXPECT_THROW(TFecha::Create_AnioMesDia(v[0], v[1], v[2]), ECodificacionFecha) << v[0] << v[1] << v[2];
  EXPECT_THROW(EncodeTime(24, 0, 0), ECodificacionFecha);

  // The decoder refuses what its fields cannot hold.
  for (NReal x : {1e300, -1e300, 7.1e11, std::numeric_limits<NReal>::infinity(),
                  std::numeric_limits<NReal>::quiet_NaN()}) {
    EXPECT_THROW(DecodificarFecha(x), ECodificacionFecha) << x;
    EXPECT_THROW(DateTimeToStrFecha(x), ECodificacionFecha) << x;
  }
  // 7e11 days is a year near 1.9 billion, which still fits a 32-bit int. The day-to-fields
  // functions work far past year 9999; that limit belongs to the encoder.
  const TCamposFecha lejos = DecodificarFecha(7e11);
  EXPECT_EQ(lejos.diaN, 700000000000);
  EXPECT_EQ(DiaDeFechaCivil(lejos.anio, lejos.mes, lejos.dia), 700000000000);
  EXPECT_EQ(DecodificarFecha(-7e11).diaN, -700000000000);

  // The width is a minimum: longer text comes back whole, not cut.
  EXPECT_EQ(RellenarIzquierda("7", 3, '0'), "007");
  EXPECT_EQ(RellenarIzquierda("1234", 3, '0'), "1234");
  EXPECT_EQ(RellenarIzquierda("", 2, '*'), "**");
}

// A week lasts 365/52, about 7.019 days. Seven elapsed days (January 8) are still week 1 and eight
// are week 2; day 366 has 365 elapsed days, exactly 52 weeks, yet must stay in week 52. Hours are
// cut after adding 0.1: 23:30 on 2015-12-31 is 8759.5 + 0.1, giving 8759, while 23:59 is 8759.98 +
// 0.1, giving 8760.
TEST(TFechaConsultas, PosicionEnElAnio) {
  struct {
    NReal dt;
    int dia, semana, horas;
  } casos[] = {
      {F(2015, 1, 1), 1, 1, 0},
      {F(2015, 1, 2), 2, 1, 24},
      {F(2015, 1, 2) - 1e-10, 1, 1, 24},  // +0.1 absorbs a count just below the hour
      {F(2015, 1, 8), 8, 1, 168},  // weeks are 365/52 days long
      {F(2015, 1, 9), 9, 2, 192},
      {F(2015, 12, 31), 365, 52, 8736},
      {F(2015, 12, 31, 23, 30), 365, 52, 8759},
      {F(2015, 12, 31, 23, 59), 365, 52, 8760},
      {F(2016, 1, 1), 1, 1, 0},
      {F(2016, 12, 30), 365, 52, 8736},
      {F(2016, 12, 31), 366, 52, 8760},
      {F(2016, 12, 31, 23, 30), 366, 52, 8783},
  };
  for (const auto& c : casos) {
    const TFecha f(c.dt);
    SCOPED_TRACE(f.AsStrSistema());
    EXPECT_EQ(f.diaDelAnio(), c.dia);
    EXPECT_EQ(f.semanaDelAnio(), c.semana);
    EXPECT_EQ(f.HorasDesdeInicioDelAnio(), c.horas);
  }
  EXPECT_NEAR(TFecha(F(2015, 2, 1, 18)).DiasDesdeInicioDelAnio(), 31.75, 1e-9);
  // Here the number is -18109.75 and January 1 is -18260. Subtracting them directly would give
  // 150.25, so the time fraction has to be handled apart from the day to reach 151.75.
  const TFecha antigua(TFecha::Create_Str("1850-06-01 18:00")->dt);  // before day 0
  EXPECT_NEAR(antigua.DiasDesdeInicioDelAnio(), 151.75, 1e-9);
  EXPECT_EQ(antigua.horaDelDia(), 18);
  EXPECT_EQ(antigua.AsStr(), "1850-06-01 18:00");
  // weeks run 1..52 without gaps through a leap year
  int anterior = 1;
  for (NReal d = F(2016, 1, 1); d < F(2017, 1, 1); d += 1) {
    const int s = TFecha(d).semanaDelAnio();
    EXPECT_TRUE(s == anterior || s == anterior + 1) << TFecha(d).AsStr();
    anterior = s;
  }
  EXPECT_EQ(anterior, 52);
}

TEST(TFechaConsultas, HoraDelDiaYHorasHasta) {
  const NReal d = F(2015, 3, 5);
  // The hour is rounded up only when very little is missing: 0.1 seconds short stays at 12, 0.01
  // seconds short becomes 13. Just before midnight the result wraps to 0 instead of 24.
  struct {
    NReal dt;
    int hora;
  } casos[] = {
      {d, 0},
      {d + (12 * 3600 + 59 * 60 + 59.9) / 86400.0, 12},
      {d + (12 * 3600 + 59 * 60 + 59.99) / 86400.0, 13},
      {d + (23 * 3600 + 59 * 60 + 59.99) / 86400.0, 0},
      {d + 7.0 / 24.0, 7},
      {d + 23.0 / 24.0, 23},
  };
  for (const auto& c : casos) EXPECT_EQ(TFecha(c.dt).horaDelDia(), c.hora) << c.dt;
  // hour by hour, as a run steps through the day
  TFecha h(d);
  // 1/24 has no exact binary form, so repeated steps can land slightly below the hour; the hour
  // must still advance by one at each step.
  for (int k = 0; k < 48; ++k, h.addHoras(1)) EXPECT_EQ(h.horaDelDia(), k % 24) << k;

  const TFecha a(d);
  EXPECT_EQ(a.HorasHasta(*TFecha::Create_OffsetHoras(a, 24)), 24);
  // A span 1e-9 of a day short of 24 hours still counts as 24, but the half hour in the next check
  // is not counted up.
  EXPECT_EQ(a.HorasHasta(TFecha(d + 1 - 1e-9)), 24);
  EXPECT_EQ(a.HorasHasta(TFecha(d + 10.5 / 24.0)), 10);
}

TEST(TFechaCalendario, Pascua) {
  // Includes the extremes of the Gregorian Easter: March 22 (1818, 2285) and April 25 (1943,
  // 2038).
  const int casos[][3] = {{2000, 4, 23}, {2015, 4, 5},  {1957, 4, 21}, {2019, 4, 21}, {2024, 3, 31},
                          {2038, 4, 25}, {1818, 3, 22}, {2285, 3, 22}, {1943, 4, 25}, {2100, 3, 28}};
  for (const auto& c : casos)
    EXPECT_EQ(FechaDePascua(c[0]), F(c[0], c[1], c[2])) << c[0] << " " << TFecha(FechaDePascua(c[0])).AsStr();
}

// Type 0 is a working day, 1 is a Saturday or a day treated like one, 2 is a Sunday or full
// holiday. Moved holidays go to the Monday before when they fall on Tuesday or Wednesday, and to
// the Monday after on Thursday or Friday. After 2001 June 19 and November 2 stay in place, while
// October 12 still moves. On 1957-04-19 the fixed date wins over Good Friday, giving 1. Holy
// Thursday at noon is 2.5 days before Easter, which rounds to 2 and counts as Friday.
TEST(TFechaCalendario, TiposDeDia) {
  struct {
    NReal dt;
    int tipo;
    const char* por;
  } casos[] = {
      {F(2015, 3, 8), 2, "domingo"},
      {F(2015, 3, 7), 1, "sabado"},
      {F(2015, 3, 4), 0, "miercoles"},
      {F(2015, 1, 1), 2, "1 de enero"},
      {F(2015, 7, 18), 2, "18 de julio en sabado"},
      {F(2015, 8, 25), 2, "25 de agosto"},
      {F(2001, 4, 19), 0, "19 de abril en jueves, movido"},
      {F(2001, 4, 23), 1, "lunes siguiente al 19 de abril"},
      {F(2000, 5, 18), 0, "18 de mayo en jueves"},
      {F(2000, 5, 22), 1, "lunes siguiente al 18 de mayo"},
      {F(1999, 11, 2), 0, "2 de noviembre en martes"},
      {F(1999, 11, 1), 1, "lunes anterior al 2 de noviembre"},
      {F(2000, 6, 19), 1, "19 de junio en lunes"},
      {F(1998, 6, 19), 0, "19 de junio en viernes, 1998"},
      {F(1998, 6, 22), 1, "lunes siguiente al 19 de junio, 1998"},
      {F(2002, 6, 19), 1, "19 de junio despues de 2001"},
      {F(2007, 11, 2), 1, "2 de noviembre despues de 2001"},
      {F(2007, 11, 5), 0, "lunes despues de 2001, no se mueve"},
      {F(2001, 11, 5), 1, "lunes siguiente al 2 de noviembre de 2001"},
      {F(2016, 10, 10), 1, "lunes anterior al 12 de octubre en miercoles"},
      {F(2016, 10, 12), 0, "12 de octubre en miercoles"},
      {F(2016, 10, 17), 0, "lunes fuera de la ventana"},
      {F(2017, 10, 16), 1, "lunes siguiente al 12 de octubre en jueves"},
      {F(1996, 4, 19), 1, "19 de abril en viernes antes de 1997"},
      {F(2005, 11, 2), 1, "2 de noviembre en miercoles despues de 2001"},
      {F(2000, 3, 6), 1, "lunes de carnaval"},
      {F(2000, 3, 7), 1, "martes de carnaval"},
      {F(2000, 3, 8), 0, "miercoles de ceniza"},
      {F(2000, 4, 17), 1, "lunes santo"},
      {F(2000, 4, 20), 1, "jueves santo"},
      {F(2000, 4, 20, 11, 59), 1, "jueves santo antes de las 12"},
      {F(2000, 4, 20, 12), 2, "jueves santo a las 12: 2.5 redondea al par"},
      {F(2000, 4, 20, 13), 2, "jueves santo a las 13 redondea al viernes"},
      {F(2000, 4, 21), 2, "viernes santo"},
      {F(2000, 4, 22), 2, "sabado de gloria"},
      {F(2000, 4, 23), 2, "pascua"},
      {F(2000, 4, 24), 0, "lunes de pascua"},
      {F(1957, 4, 19), 1, "viernes santo en 19 de abril antes de 1997"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TipoDeDiaDT(c.dt), c.tipo) << TFecha(c.dt).AsStr() << " " << c.por;
    // The method has to agree with the free function for every row, including those with a time of
    // day.
    EXPECT_EQ(TFecha(c.dt).TipoDeDia(), c.tipo);
  }
}

}  // namespace

// The hourly data file: reads at and between hours, across a leap day and a year end, the
// messages of short, damaged and missing files, and the detailed demand that reads it.
#include "actors/udatoshorariosdetallados.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "actors/uDemandaAnioBaseEIndices.h"
#include "actors/udemandadetallada.h"
#include "model/ubuscaarchivos.h"
#include "ejemplos/datos_horarios.h"
#include "tests/actors/red_prueba.h"
#include "tests/mensaje_de.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

// The folder name carries the process id, so test runs going on at the same time don't touch each
// other's files. Whatever is already there is erased first, so a second call with the same name
// deletes the files of the first: each test needs a name of its own.
fs::path carpeta(const std::string& nombre) {
  const fs::path d = CarpetaDePruebas() / ("tarvex_horarios_" + std::to_string(getpid()) + "_" + nombre);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Four days from 2024-02-28 (a leap year); the value of each hour is its index.
std::string archivoBisiesto(const fs::path& d) {
  const std::string a = (d / "bisiesto.bin").string();
  // Both end dates are inclusive: 28 and 29 February, 1 and 2 March give 4 * 24 = 96 values. Since
  // each value equals its index, an expected reading can be worked out from the time alone.
  datos_horarios::EscribirDias(a, EncodeDate(2024, 2, 28), EncodeDate(2024, 3, 2), [](size_t h) { return double(h); });
  return a;
}

TEST(DatosHorarios, ValoresEnYEntreHoras) {
  TDatosHorariosDetallados r(archivoBisiesto(carpeta("valores")));
  EXPECT_EQ(r.NHoras(), 96);
  const NReal d0 = EncodeDate(2024, 2, 28);
  struct Caso {
    NReal t, v;
  };
  // The order of the cases matters, because the reader holds a day between calls: they step
  // forward to the last day and then return to the first. Between hours the value is interpolated,
  // so 6:30 gives 6.5, halfway between values 6 and 7. At 23:30 of the first day the upper
  // neighbour is index 24, which belongs to the following day; at 23:30 of the last day there is
  // no such neighbour, and 95 is held.
  for (const Caso k : {Caso{d0 + 6.5 / 24, 6.5}, Caso{d0, 0}, Caso{d0 + 1 + 12.0 / 24, 36},  // Feb 29
                       Caso{d0 + 23.5 / 24, 23.5},            // loads the next day
                       Caso{d0 + 2 + 6.0 / 24, 54},           // Mar 1
                       Caso{d0 + 3 + 23.5 / 24, 95},          // last day: its 23:00 value
                       Caso{d0 + 0.25 / 24, 0.25}})           // backward again
    EXPECT_NEAR(r.ValorEnFecha(k.t), k.v, 1e-6) << k.t - d0;
  // The size of the buffer sets how many hours are read. Starting one day in, 48 hours cover
  // indexes 24 to 71.
  TDAofNReal dos(48);
  r.ReadBuff(dos, d0 + 1);
  EXPECT_EQ(dos.front(), 24);
  EXPECT_EQ(dos.back(), 71);
  // Reading into another buffer leaves the reader's own day where it was.
  EXPECT_NEAR(r.ValorEnFecha(d0 + 0.5 / 24), 0.5, 1e-6);
  TDAofNReal semana(168);
  // The message names the file and the hours asked for.
  EXPECT_EQ(mensajeDe([&] { r.ReadBuff(semana, d0); }), std::string(kMsgDatosHorariosReadBuff) + " Archivo: " +
                                                            r.archivo + ", 168 horas desde la hora 1 (2024-02-28); el " +
                                                            "archivo tiene 96 horas");
  // A start before the first date is refused too. Comparing rfind(text, 0) with 0 tests that the
  // message begins with the text, leaving the details after it free.
  EXPECT_EQ(mensajeDe([&] { r.ReadBuff(dos, d0 - 1); }).rfind(kMsgDatosHorariosReadBuff, 0), 0u);
}

TEST(DatosHorarios, CruzaElFinDeAnio) {
  const fs::path d = carpeta("anio");
  const std::string a = (d / "anio.bin").string();
  // Three days, 72 values from 100 to 171; 1 January starts at index 24, with value 124.
  datos_horarios::EscribirDias(a, EncodeDate(2024, 12, 31), EncodeDate(2025, 1, 2), [](size_t h) { return 100.0 + h; });
  TDatosHorariosDetallados r(a);
  TDAofNReal v(24);
  // The fraction of the date counts: half a day is hour 12, so the 24 values are 112 to 123 from
  // 31 December and 124 to 135 from 1 January.
  r.ReadBuff(v, EncodeDate(2024, 12, 31) + 0.5);
  EXPECT_EQ(v.front(), 112);
  EXPECT_EQ(v.back(), 135);
  // A quarter of an hour before midnight lies between 123 (the last hour of 2024) and 124 (the
  // first of 2025), so the interpolation needs a value from each year.
  EXPECT_NEAR(r.ValorEnFecha(EncodeDate(2024, 12, 31) + 23.75 / 24), 123.75, 1e-6);
}

TEST(DatosHorarios, ArchivosCortosDaniadosOAusentes) {
  const fs::path d = carpeta("cortos");
  const NReal d0 = EncodeDate(2024, 1, 1);
  struct Caso {
    const char* nombre;
    std::vector<double> valores;
    double fechaFinal;
    const char* mensaje;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each row breaks one rule. Fewer than 24 values is reported as not having a day, whatever the
  // header says; a final date that is NaN or earlier than the initial one is a damaged header; and
  // with valid dates the count must be exactly 24 per day, both ends included.
  const Caso casos[] = {
      {"corto.bin", std::vector<double>(23, 1.0), d0, kMsgDatosHorariosSinUnDia},
      {"vacio.bin", {}, d0, kMsgDatosHorariosSinUnDia},
      {"fecha_nan.bin", std::vector<double>(48, 1.0), nan, "Encabezado dañado"},
      {"fin_antes.bin", std::vector<double>(48, 1.0), d0 - 3, "Encabezado dañado"},
      // Two days in the header, one value short or one too many.
      {"uno_menos.bin", std::vector<double>(47, 1.0), d0 + 1,
       "tiene 47 valores horarios y su encabezado (2024-01-01 a 2024-01-02, días enteros) pide 48"},
      {"uno_mas.bin", std::vector<double>(49, 1.0), d0 + 1, "tiene 49 valores horarios y su encabezado"},
  };
  for (const Caso& k : casos) {
    const std::string a = (d / k.nombre).string();
    // Unlike EscribirDias, this call takes dates and values separately, which lets the header
    // disagree with the data.
    datos_horarios::Escribir(a, d0, k.fechaFinal, k.valores);
    // The checks run in the constructor, so a reader never comes to exist over such a file.
    const std::string m = mensajeDe([&] { TDatosHorariosDetallados r(a); });
    EXPECT_NE(m.find(k.mensaje), std::string::npos) << k.nombre << ": " << m;
    EXPECT_NE(m.find(a), std::string::npos) << m;
  }
  // Only a header's worth of bytes, and no file at all.
  const std::string medio = (d / "medio.bin").string();
  EscribirArchivoPorTemporal(medio, std::string(12, '\0'));
  // A file too small to hold a day and one that can't be found share the same text followed by the
  // path, compared here in full.
  EXPECT_EQ(mensajeDe([&] { TDatosHorariosDetallados r(medio); }), kMsgDatosHorariosSinUnDia + medio);
  const std::string falta = (d / "no_existe.bin").string();
  EXPECT_EQ(mensajeDe([&] { TDatosHorariosDetallados r(falta); }), kMsgDatosHorariosSinUnDia + falta);
}

// The whole file is checked once, in pieces: a bad hour is named by its number and date-time
// wherever it falls (first hour, across a piece's end, last hour).
TEST(DatosHorarios, ValoresNoFinitosNegativosOGrandesNombranLaHora) {
  const fs::path d = carpeta("exigir");
  const NReal d0 = EncodeDate(2024, 1, 1);
  struct Caso {
    size_t hora;
    double valor;
    const char* texto;
  };
  // Indexes here start at 0 and the messages count from 1: index 24 * 64 = 1536 is hour 1537, and
  // 64 days after 1 January 2024 is 5 March because February has 29 days. The time of day is left
  // out of the message at midnight, as in the first two rows.
  const Caso casos[] = {{0, std::nan(""), "en la hora 1 (2024-01-01) el valor NAN: debe ser un número finito"},
                        {24 * 64, -1.0, "en la hora 1537 (2024-03-05) el valor -1: no puede ser negativo"},
                        {24 * 64 + 5, INFINITY, "en la hora 1542 (2024-03-05 05:00:00) el valor INF"},
                        {24 * 100 - 1, 2e7, "en la hora 2400 (2024-04-09 23:00:00) el valor 20000000: no puede ser "
                                            "mayor que 10000000"}};
  for (const Caso& k : casos) {
    // The same file is rewritten on each pass. The reader of the previous pass has been destroyed
    // by then, as it lives inside the loop body.
    const std::string a = (d / "h.bin").string();
    std::vector<double> v(24 * 100, 500.0);
    v[k.hora] = k.valor;
    // 100 days from d0 to d0 + 99 agree with the 2400 values, so the constructor accepts the file
    // and the bad value comes to light only in ExigirValores.
    datos_horarios::Escribir(a, d0, d0 + 99, v);
    TDatosHorariosDetallados r(a);
    // The first argument forbids negative values, the second is the upper limit, and the third
    // opens the message so that the user knows which actor asked.
    const std::string m = mensajeDe([&] { r.ExigirValores(true, kMaxPotenciaHoraria, "TDemandaDetallada, D"); });
    EXPECT_EQ(m.rfind("TDemandaDetallada, D: el archivo de datos horarios " + a + " tiene ", 0), 0u) << m;
    EXPECT_NE(m.find(k.texto), std::string::npos) << m;
  }
  // Negative values pass where the quantity may be negative.
  const std::string a = (d / "neg.bin").string();
  datos_horarios::Escribir(a, d0, d0, std::vector<double>(24, -3.0));
  TDatosHorariosDetallados r(a);
  EXPECT_NO_THROW(r.ExigirValores(false, kMaxPotenciaHoraria, "x"));
}

TEST(DatosHorarios, CadaLectorConSuPropioArchivoAbierto) {
  const std::string a = archivoBisiesto(carpeta("dos"));
  // Two readers on one file, used in turn. Between the two reads of r1 on the fourth day, r2 reads
  // the first day; if they shared a file position or a loaded day, the last read would not give
  // 73.
  TDatosHorariosDetallados r1(a), r2(a);
  const NReal d0 = EncodeDate(2024, 2, 28);
  EXPECT_NEAR(r1.ValorEnFecha(d0 + 3), 72, 1e-6);
  EXPECT_NEAR(r2.ValorEnFecha(d0 + 0.5 / 24), 0.5, 1e-6);
  EXPECT_NEAR(r1.ValorEnFecha(d0 + 3 + 1.0 / 24), 73, 1e-6);
}

// ----- Detailed demand ---------------------------------------------------------------------------

std::unique_ptr<TDemandaDetallada> leerDemanda(const fs::path& carpetaCaso, const std::string& archivo) {
  // The actor is read from a case text held in memory, through the same ReadCosa path as a case
  // file. The catalogue can die on return because the text contains no references left to resolve;
  // the node is assigned by hand afterwards.
  TCatalogoReferencias cat;
  const std::string texto = "VERSION=170\n_= <+TDemandaDetallada>\nnombre= DD;\nfalla_profundidad= [1| 1];\n"
                            "falla_costo= [1| 500];\nArchiDatos= " + archivo + ";\n<-TDemandaDetallada>;\n";
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "caso.sla", 0, &cat);
  r.avisosEnConsola = false;
  // Must be set before ReadCosa: the data file is opened while the actor is being read, and a
  // relative ArchiDatos is looked up from this folder.
  r.carpetaBase = carpetaCaso.string() + "/";
  std::unique_ptr<TCosa> c;
  r.ReadCosa("_", c);
  // Ownership passes from the TCosa pointer to the returned one. The cast is unchecked and relies
  // on the class tag written in the text above.
  return std::unique_ptr<TDemandaDetallada>(static_cast<TDemandaDetallada*>(c.release()));
}

TEST(DemandaDetallada, ArchivoDeLaCarpetaDelCasoYPasoSemanal) {
  registrarClasesActoresPrueba();
  udemandadetallada_Inicializar();
  const fs::path d = carpeta("demanda");
  const NReal d0 = EncodeDate(2020, 1, 1);
  // 21 days, since the final date is included: 504 hours with values from 100 to 603. The limits
  // tested below follow from this.
  datos_horarios::EscribirDias((d / "dem.bin").string(), d0, d0 + 20, [](size_t h) { return 100.0 + h; });
  auto dem = leerDemanda(d, "dem.bin");
  EXPECT_EQ(fs::path(dem->ArchiDatos->archi), d / "dem.bin");

  // A weekly step of one block reads 168 values from the step's first hour.
  TNodo nodo(0, "N");
  auto g = globsDePrueba({168}, d0);
  nodo.PrepararMemoria(nullptr, g.get());
  dem->nodo = &nodo;
  dem->PrepararMemoria(nullptr, g.get());
  red_prueba::conUnidades(*dem);
  // Two days in is hour 48, so the step takes values 148 to 315.
  g->FechaInicioDelPaso = std::make_unique<TFecha>(d0 + 2);
  dem->InicioPaso();
  ASSERT_EQ(dem->potenciaHorariaBase.size(), 168u);
  EXPECT_EQ(dem->potenciaHorariaBase.front(), 148);
  EXPECT_EQ(dem->potenciaHorariaBase.back(), 148 + 167);
  // A step ending beyond the data.
  g->FechaInicioDelPaso->dt = d0 + 15;
  // Fifteen days in is hour 360, and 360 + 168 = 528 exceeds the 504 hours of the file.
  EXPECT_EQ(mensajeDe([&] { dem->InicioPaso(); }).rfind(kMsgDatosHorariosReadBuff, 0), 0u);

  // A prepared run whose horizons leave the file's dates.
  g->estado = CES_SIMULANDO;
  // Both ends fall on the last day with data, which is accepted, so the start set next is the only
  // date out of range.
  g->fechaFinSim->dt = g->fechaFinOpt->dt = d0 + 20;
  g->fechaIniSim->dt = d0 - 1;
  const std::string m = mensajeDe([&] { dem->PrepararMemoria(nullptr, g.get()); });
  EXPECT_EQ(m.rfind("Demanda detallada, comienza en: 2020-01-01 la simulación tiene fecha de inicio: 2019-12-31", 0),
            0u)
      << m;
  // The start goes back in range so that the check reaches the optimisation end, now 22 January,
  // one day after the last day of the file.
  g->fechaIniSim->dt = d0;
  g->fechaFinOpt->dt = d0 + 21;
  const std::string m2 = mensajeDe([&] { dem->PrepararMemoria(nullptr, g.get()); });
  EXPECT_NE(m2.find("la optimización tiene fecha de fin: 2020-01-22"), std::string::npos) << m2;

  // A file missing when the case is read, named with the actor.
  const std::string m3 = mensajeDe([&] { leerDemanda(d, "otro.bin"); });
  EXPECT_NE(m3.find("otro.bin"), std::string::npos) << m3;
  EXPECT_NE(m3.find("Creando el actor TDemandaDetallada, DD"), std::string::npos) << m3;
}

}  // namespace

// ----- Base-year demand --------------------------------------------------------------------------

namespace {

std::unique_ptr<TDemandaAnioBaseEIndices> leerAnioBase(const fs::path& carpetaCaso, const std::string& cuerpo) {
  TCatalogoReferencias cat;
  // The body goes straight before the closing tag, so callers must end it with a line break.
  const std::string texto = "VERSION=170\n_= <+TDemandaAnioBaseEIndices>\nnombre= DB;\nfalla_profundidad= [1| 1];\n"
                            "falla_costo= [1| 500];\n" + cuerpo + "<-TDemandaAnioBaseEIndices>;\n";
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "caso.sla", 0, &cat);
  r.avisosEnConsola = false;
  r.carpetaBase = carpetaCaso.string() + "/";
  std::unique_ptr<TCosa> c;
  r.ReadCosa("_", c);
  return std::unique_ptr<TDemandaAnioBaseEIndices>(static_cast<TDemandaAnioBaseEIndices*>(c.release()));
}

TEST(DemandaAnioBase, FactoresAniosYCruceDeAnio) {
  registrarClasesActoresPrueba();
  uDemandaAnioBaseEIndices_Inicializar();
  const fs::path d = carpeta("aniobase");
  // 8760 values of 500000 / 8760 (they sum 500000), then 24 values of 1000 / 24.
  std::vector<double> v(8784, 500000.0 / 8760);
  // These 24 hours bring the sum of the whole file to 501000, while the first 8760 stay at 500000.
  // The two sums tell apart the factor of a common year from that of a leap year.
  for (size_t h = 8760; h < 8784; ++h) v[h] = 1000.0 / 24;
  // Marks on the first and last hours, taken back from neighbouring hours: the sums stay.
  for (size_t h = 0; h < 96; ++h) {
    // Without the marks the hours would be equal and a read from the wrong place would pass. What
    // hour h gains, hour h + 96 loses, so neither sum changes.
    v[h] += 1e-3 * static_cast<double>(h);
    v[h + 96] -= 1e-3 * static_cast<double>(h);
  }
  // Index 8688 is 362 * 24, 00:00 on 29 December of a 365-day year; the marks cover its last 72
  // hours.
  for (size_t h = 8688; h < 8760; ++h) {
    v[h] += 1e-3 * static_cast<double>(h);
    v[h - 72] -= 1e-3 * static_cast<double>(h);
  }
  datos_horarios::Escribir((d / "base.bin").string(), EncodeDate(2019, 1, 1), EncodeDate(2019, 12, 31) + 1, v);
  auto dem = leerAnioBase(d, "ArchiDatos= base.bin;\nAnioIni= 2020;\nAnioFin= 2022;\nGWh_anios= [3| 5000, 6000, 7000];\n");
  // f365 is 1000 / 500000 = 0.002 per GWh, the 1000 turning GWh into MWh; 5000 GWh give a factor
  // of 10.
  EXPECT_NEAR(dem->f365 * 5000, 10.0, 1e-6);
  EXPECT_NEAR(dem->FactorDelAnio(2021), 12.0, 1e-6);
  EXPECT_NEAR(dem->FactorDelAnio(2020), 5000 * 1000 / 501000.0, 1e-9);  // a leap year: the 8784-value sum
  EXPECT_NEAR(dem->FactorDelAnio(2019), 5000 * dem->f365, 1e-12);  // before AnioIni: the first entry
  EXPECT_NEAR(dem->FactorDelAnio(2025), 7000 * dem->f365, 1e-12);  // after AnioFin: the last one

  // A weekly step from 29 December 00:00 of 2021: 72 hours of 2021, then 96 of 2022.
  TNodo nodo(0, "N");
  auto g = globsDePrueba({168}, EncodeDate(2021, 12, 29));
  nodo.PrepararMemoria(nullptr, g.get());
  dem->nodo = &nodo;
  dem->PrepararMemoria(nullptr, g.get());
  g->FechaInicioDelPaso = std::make_unique<TFecha>(EncodeDate(2021, 12, 29));
  dem->InicioPaso();
  ASSERT_EQ(dem->potenciaHorariaBase.size(), 168u);
  EXPECT_NEAR(dem->potenciaHorariaBase[0], v[8688] * dem->FactorDelAnio(2021), 1e-9);
  EXPECT_NEAR(dem->potenciaHorariaBase[71], v[8759] * dem->FactorDelAnio(2021), 1e-9);
  // 2021 has 365 days, so after v[8759] the base year starts again at v[0] instead of going on to
  // v[8760]. The factor changes at the same hour, from 6000 * 0.002 = 12 to 7000 * 0.002 = 14.
  EXPECT_NEAR(dem->potenciaHorariaBase[72], v[0] * dem->FactorDelAnio(2022), 1e-9);
  EXPECT_NEAR(dem->potenciaHorariaBase[167], v[95] * dem->FactorDelAnio(2022), 1e-9);
}

TEST(DemandaAnioBase, AnioBaseNuloOSinEnergiasSeRechaza) {
  registrarClasesActoresPrueba();
  uDemandaAnioBaseEIndices_Inicializar();
  const fs::path d = carpeta("aniobase_nulo");
  // The dates and the count are right, so the file itself is accepted; the sum of 0 is what fails,
  // as the factors divide by it.
  datos_horarios::Escribir((d / "cero.bin").string(), EncodeDate(2019, 1, 1), EncodeDate(2020, 1, 1),
                           std::vector<double>(8784, 0.0));
  const std::string m = mensajeDe([&] { leerAnioBase(d, "ArchiDatos= cero.bin;\nGWh_anios= [1| 10];\n"); });
  EXPECT_NE(m.find("\"DB\", ArchiDatos"), std::string::npos) << m;
  EXPECT_NE(m.find("tiene que ser > 0"), std::string::npos) << m;

  datos_horarios::Escribir((d / "uno.bin").string(), EncodeDate(2019, 1, 1), EncodeDate(2020, 1, 1),
                           std::vector<double>(8784, 1.0));
  // Without GWh_anios the actor can still be read. The lack is reported later, by PrepararMemoria.
  auto dem = leerAnioBase(d, "ArchiDatos= uno.bin;\nAnioIni= 2020;\nAnioFin= 2020;\n");
  auto g = globsDePrueba({168}, EncodeDate(2020, 1, 1));
  const std::string m2 = mensajeDe([&] { dem->PrepararMemoria(nullptr, g.get()); });
  EXPECT_NE(m2.find("GWh_anios no tiene valores"), std::string::npos) << m2;
}

}  // namespace

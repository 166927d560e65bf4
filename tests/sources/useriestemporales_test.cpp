#include "sources/useriestemporales.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "model/ufechas.h"
#include "sources/uDatosHistoricos.h"

namespace {

std::string fixture(const std::string& nombre) { return std::string(TARVEX_FIXTURES) + "/series/" + nombre; }

std::unique_ptr<TSeriesDeDatos> leer(const std::string& texto, const std::string& nombre = "prueba.txt") {
  std::istringstream in(texto);
  return std::make_unique<TSeriesDeDatos>(in, nombre);
}

TEST(SeriesDeDatos, FileWithoutHeaderIsVersionZero) {
  TSeriesDeDatos s(fixture("v0_sin_encabezado.txt"));
  EXPECT_EQ(s.VersionFormatoSeries, 0);
  EXPECT_EQ(s.NSeriesArchivo, 1);
  EXPECT_EQ(s.NConjuntos, 1);
  EXPECT_EQ(s.nSeriesMarcadas, 0);
  EXPECT_EQ(s.nombresSeries, (TDAofString{"semanal"}));
  EXPECT_EQ(s.PeriodoDeMuestreo_horas, 168.0);
  EXPECT_EQ(s.GetSerie(0)[2], 0.75);
  EXPECT_EQ(s.dtPrimeraMuestra, EncodeDate(2021, 3, 1));
  // A weekly cycle of 52 samples over a year counts from 1 January.
  EXPECT_EQ(s.dtOrigenCiclo, EncodeDate(2021, 1, 1));
  EXPECT_DOUBLE_EQ(s.faseInicial, (EncodeDate(2021, 3, 1) - EncodeDate(2021, 1, 1)) / (7.0 * 52));
  // The number of series with the header of version 0 on the same line.
  auto h = leer("VERSION_FORMATO_SERIES 0 2\n2020 1 1 0 0 0\n24\n1\n1\na b\n0 1 2\n");
  EXPECT_EQ(h->NSeriesArchivo, 2);
  EXPECT_EQ(h->GetSerie(1)[1], 2.0);
  EXPECT_EQ(h->dtOrigenCiclo, h->dtInicioDia);  // daily cycles
}

TEST(SeriesDeDatos, ByteOrderMarkCrLfAndMarks) {
  TSeriesDeDatos s(fixture("v1_bom_crlf.txt"));
  EXPECT_EQ(s.VersionFormatoSeries, 1);
  EXPECT_EQ(s.marcas, (std::vector<uint8_t>{1, 0, 1}));
  EXPECT_EQ(s.nombresMarcadas, (TDAofString{"A", "C"}));
  EXPECT_EQ(s.nombresSinMarca, (TDAofString{"B"}));
  ASSERT_EQ(s.seriesMarcadas.size(), 2u);
  EXPECT_EQ((*s.seriesMarcadas[1])[3], 9.0);
  EXPECT_EQ((*s.seriesSinMarca[0])[2], 5.0);
  EXPECT_EQ(s.dtPrimeraMuestra, EncodeDate(2020, 1, 1) + 0.25);
  // A fourth series beyond the marks line is unmarked.
  auto c = leer("VERSION_FORMATO_SERIES 2\n4\n2020 1 1 0 0 0\n1\n1\n24\nx.x\na b c d\n0 1 2 3 4\n");
  EXPECT_EQ(c->marcas, (std::vector<uint8_t>{1, 0, 1, 0}));
}

TEST(SeriesDeDatos, SeveralSetsKeepTheFirstNames) {
  TSeriesDeDatos s(fixture("v3_dos_conjuntos.txt"));
  EXPECT_EQ(s.NConjuntos, 2);
  EXPECT_EQ(s.nombresSeries, (TDAofString{"caudal", "lluvia"}));
  EXPECT_EQ(s.GetSerie(0)[4], 13.0);  // commas separate words: "13,5" is 13 then 5
  EXPECT_EQ(s.GetSerie(1)[4], 5.0);
  s.SeleccionarConjunto(2);
  EXPECT_EQ(s.conjuntoActual, 2);
  EXPECT_EQ(s.GetSerie(0)[3], 300.0);
  EXPECT_EQ((*s.seriesMarcadas[0])[1], 100.0);
  EXPECT_EQ((*s.seriesSinMarca[0])[1], 0.0);
  EXPECT_THROW(s.SeleccionarConjunto(3), std::out_of_range);
}

TEST(SeriesDeDatos, SeriesBeyondTheLastAreAddedAsZeros) {
  auto s = leer("3\n2020 1 1 0 0 0\n1\n2\n24\na b c\n0 1 2 3\n1 4 5 6\n");
  TVectR& v = s->GetSerie(5);
  EXPECT_EQ(s->NSeriesArchivo, 6);
  EXPECT_EQ(s->nombresSeries, (TDAofString{"a", "b", "c", "sa_3", "sa_4", "sa_5"}));
  EXPECT_EQ(v.n, 2);
  EXPECT_EQ(v[2], 0.0);
  EXPECT_EQ(s->nSeriesSinMarca, 6);
}

TEST(SeriesDeDatos, ErrorsNameTheFileAndTheLine) {
  try {
    TSeriesDeDatos s("/no/existe.txt");
    FAIL();
  } catch (const ESeriesDeDatos& e) {
    EXPECT_STREQ(e.what(), "No puedo abrir el archivo: /no/existe.txt");
    EXPECT_EQ(e.linea, 0);
  }
  const struct {
    const char* texto;
    int32_t linea;
  } casos[] = {
      {"", 1},                                                       // empty file
      {"2\n2020 1 1 0 0\n", 2},                                      // a missing second
      {"2\n2020 13 1 0 0 0\n", 2},                                   // no such month
      {"2\n2020 1 1 0 0 0\n0\n", 3},                                 // a period that is not positive
      {"2\n2020 1 1 0 0 0\n1\ndos\n", 4},                            // a malformed integer
      {"2\n2020 1 1 0 0 0\n1\n3\n24\na b\n0 1 2\n1 2 x(\n", 8},      // a malformed real
      {"2\n2020 1 1 0 0 0\n1\n3\n24\na b\n0 1 2\n1 2\n", 8},         // a short data line
      {"2\n2020 1 1 0 0 0\n1\n3\n24\na b\n0 1 2\n1 2 3\n", 9},       // ends early
      {"2\n2020 1 1 0 0 0\n1\n3\n24\na\n", 6},                       // fewer names than series
      {"VERSION_FORMATO_SERIES 3\n1\n2020 1 1 0 0 0\n1\n1\n24\n0\n", 7},  // no sets
      {"2\n2020 1 1 0 0 0\n1\n2000000000\n24\n", 4},                 // beyond the calendar
  };
  // A count of series the rest of the file cannot hold is refused before anything is allocated.
  try {
    leer("2147483647\n2020 1 1 0 0 0\n1\n3\n24\na b\n", "muchas.txt");
    FAIL();
  } catch (const ESeriesDeDatos& e) {
    EXPECT_EQ(e.linea, 5);
    EXPECT_EQ(std::string(e.what()),
              "Error leyendo línea: 5, archivo: muchas.txt: 2147483647 series no caben en los 4 bytes que quedan del "
              "archivo");
  }
  // A line longer than 1 MB (a device without line ends, a damaged file) is refused when it gets
  // there, with its number; a line of exactly that length is still read.
  for (const auto& [texto, archivo, linea] :
       {std::tuple<std::string, std::string, int32_t>{"2\n2020 1 1 0 0 0\n" + std::string((1 << 20) + 1, '1'), "larga.txt", 3},
        {"", "/dev/zero", 1}}) {
    try {
      if (archivo == "/dev/zero")
        TSeriesDeDatos s(archivo);
      else
        leer(texto, archivo);
      FAIL() << archivo;
    } catch (const ESeriesDeDatos& e) {
      EXPECT_EQ(e.linea, linea);
      EXPECT_EQ(std::string(e.what()), "Error leyendo línea: " + std::to_string(linea) + ", archivo: " + archivo +
                                           ": la línea tiene más de 1048576 bytes");
    }
  }
  try {
    leer("2\n2020 1 1 0 0 0\n" + std::string(1 << 20, '1'), "justa.txt");
    FAIL();
  } catch (const ESeriesDeDatos& e) {
    EXPECT_EQ(std::string(e.what()), "Error leyendo línea: 3, archivo: justa.txt");  // a period, not a length
  }
  for (const auto& c : casos) {
    try {
      leer(c.texto, "caso.txt");
      FAIL() << c.texto;
    } catch (const ESeriesDeDatos& e) {
      EXPECT_EQ(e.linea, c.linea) << c.texto;
      EXPECT_EQ(std::string(e.what()), "Error leyendo línea: " + std::to_string(c.linea) + ", archivo: caso.txt");
      EXPECT_EQ(e.archivo, "caso.txt");
    }
  }
}

// ---------------------------------------------------------------------------------------------

std::string registros(int32_t nSeries, NReal periodo, int32_t n, NReal porCiclo, const std::string& inicio = "2000 1 1 0 0 0") {
  std::string t = std::to_string(nSeries) + "\n" + inicio + "\n" + std::to_string(periodo) + "\n" + std::to_string(n) +
                  "\n" + std::to_string(porCiclo) + "\n";
  for (int32_t j = 0; j < nSeries; ++j) t += "s" + std::to_string(j) + " ";
  t += "\n";
  for (int32_t k = 0; k < n; ++k) {
    t += std::to_string(k);
    for (int32_t j = 0; j < nSeries; ++j) t += " " + std::to_string(k + 1000 * j);
    t += "\n";
  }
  return t;
}

std::unique_ptr<TDatosHistoricos> historicos(const std::string& texto) {
  std::istringstream in(texto);
  return std::make_unique<TDatosHistoricos>(in, "hist.txt");
}

TEST(DatosHistoricos, HourlyRecordsUseOneIndexWeeklyRecordsTwo) {
  auto h = historicos(registros(1, 1, 8760, 8760));
  EXPECT_TRUE(h->pasoDivideAlDia);
  TDAofNInt idx;
  TDAofNReal pesos;
  h->PrepararInterpolacion(idx, pesos);
  ASSERT_EQ(idx.size(), 1u);
  h->PosicionEnDatos(0, EncodeDate(2000, 1, 2) + 5.0 / 24, idx, pesos);
  EXPECT_EQ(idx[0], 29);
  EXPECT_EQ(pesos[0], 1.0);
  EXPECT_EQ(h->ValorInterpolado(0, idx, pesos), 29.0);

  // A period within a quarter of an hour of 365.2425/52 days is that week exactly; 168 h is not.
  EXPECT_DOUBLE_EQ(historicos(registros(1, 168, 52, 52))->dtPaso, 7.0);
  auto w = historicos(registros(1, 168.4, 520, 52));
  EXPECT_DOUBLE_EQ(w->dtPaso, 365.2425 / 52 * 24 * 0.041666666666666664);
  EXPECT_FALSE(w->pasoDivideAlDia);
  EXPECT_EQ(w->nAnios, 10);
  w->PrepararInterpolacion(idx, pesos);
  ASSERT_EQ(idx.size(), 2u);
  w->PosicionEnDatos(0, w->dtPrimera + 2.5 * w->dtPaso, idx, pesos);
  EXPECT_EQ(idx, (TDAofNInt{2, 3}));
  EXPECT_NEAR(pesos[0], 0.5, 1e-9);
  EXPECT_NEAR(w->ValorInterpolado(0, idx, pesos), 2.5, 1e-9);
  // The last sample interpolates towards the first.
  w->PosicionEnDatos(0, w->dtPrimera + 519.25 * w->dtPaso, idx, pesos);
  EXPECT_EQ(idx, (TDAofNInt{519, 0}));
}

TEST(DatosHistoricos, YearOffsetsWrapOverTheRecords) {
  // Daily records over ten years of 365.2425 days.
  auto h = historicos(registros(1, 24, 3652, 365));
  EXPECT_DOUBLE_EQ(h->duracionAnios, static_cast<double>(10.0f * 365.2425f));
  TDAofNInt i1, i2;
  TDAofNReal p1, p2;
  h->PrepararInterpolacion(i1, p1);
  h->PrepararInterpolacion(i2, p2);
  const NReal F = h->dtPrimera, Y = 365.2425;
  h->PosicionEnDatos(0, F + 10.5 * Y, i1, p1);
  EXPECT_NEAR(i1[0], 0.05 * h->duracionAnios, 1.5);  // half a year into the records
  h->PosicionEnDatos(10, F + 10.5 * Y, i1, p1);
  h->PosicionEnDatos(0, F + 0.5 * Y, i2, p2);
  EXPECT_EQ(i1, i2);
}

// Every date of a cycle, before and after the records, and with offsets, falls inside the
// records; records of one year or less used to loop for ever in the last hours of the cycle.
TEST(DatosHistoricos, EveryPositionFallsInsideTheRecords) {
  const struct {
    NReal periodo;
    int32_t n;
    NReal porCiclo;
  } casos[] = {{1, 8760, 8760}, {1, 24 * 30, 8760}, {24, 365, 365}, {168, 52, 52}, {1, 8784, 8760}, {3, 2920 * 3, 2920}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.n);
    auto h = historicos(registros(1, c.periodo, c.n, c.porCiclo));
    TDAofNInt idx;
    TDAofNReal pesos;
    h->PrepararInterpolacion(idx, pesos);
    for (int32_t a : {0, 1, -3, 7}) {
      for (NReal t = h->dtPrimera - 400; t < h->dtPrimera + 3 * 366; t += 0.05) {
        h->PosicionEnDatos(a, t, idx, pesos);
        for (int32_t k : idx) ASSERT_TRUE(k >= 0 && k < c.n) << t << " " << a << " " << k;
      }
    }
    // The last hours of the cycle of an hourly year keep their time of day.
    if (c.periodo == 1 && c.n == 8760) {
      h->PosicionEnDatos(0, h->dtPrimera + 365.0 + 3.0 / 24, idx, pesos);  // 31 December + 1 day, 03:00
      EXPECT_EQ(idx[0] % 24, 3);
    }
  }
}

}  // namespace

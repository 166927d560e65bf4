// The result sheets and charts through the recording and in-memory workbooks: the X-axis spacing
// by step length, the global histogram's classes, the data matrix over several sheets, and the
// layouts of the histogram text file.
#include "postproc/uPrint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <tuple>

#include "model/uauxiliares.h"
#include "model/ufechas.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

// The spacing members put on the X axis, in order ("member=value").
std::vector<std::string> espaciadoPuesto(const TLibroRegistrador& reg) {
  std::vector<std::string> r;
  for (const std::string& l : reg.llamadas) {
    const size_t k = l.find(".Axes(1).");
    if (k == std::string::npos) continue;
    const std::string m = l.substr(k + 9);
    for (const char* nombre : {"TickLabelSpacing=", "TickMarkSpacing=", "MajorUnit=", "MinorUnit=", "MajorUnitScale=",
                               "MinorUnitScale="})
      if (m.rfind(nombre, 0) == 0) r.push_back(m);
  }
  return r;
}

bool contiene(const TLibroRegistrador& reg, const std::string& fin) {
  for (const std::string& l : reg.llamadas)
    if (l.size() >= fin.size() && l.compare(l.size() - fin.size(), fin.size(), fin) == 0) return true;
  return false;
}

// The last value put on a member of the X axis ("" when never put).
std::string ultimo(const TLibroRegistrador& reg, const std::string& miembro) {
  std::string r;
  for (const std::string& l : reg.llamadas) {
    const size_t k = l.find(".Axes(1)." + miembro + "=");
    if (k != std::string::npos) r = l.substr(k + 10 + miembro.size());
  }
  return r;
}

TEST(GraficosDeResultados, EspaciadoDelEjeXSegunElPaso) {
  const std::vector<std::string> horaArea{"TickLabelSpacing=24", "TickMarkSpacing=12"};
  const std::vector<std::string> horaOtro{"MajorUnit=1", "MinorUnit=0.25"};
  const std::vector<std::string> diaArea{"TickLabelSpacing=7", "TickMarkSpacing=1"};
  const std::vector<std::string> diaAreaComparar{"TickLabelSpacing=7", "TickMarkSpacing=1", "MajorUnit=3",
                                                 "MajorUnitScale=1",   "MinorUnit=1",       "MinorUnitScale=1"};
  const std::vector<std::string> diaOtro{"MajorUnit=7", "MinorUnit=1"};
  const std::vector<std::string> semanaArea{"TickLabelSpacing=4", "TickMarkSpacing=1"};
  const std::vector<std::string> semanaOtro{"MajorUnit=365.2425", "MinorUnit=121.7475"};
  const std::vector<std::string> nada;
  struct Caso {
    NReal dx;
    TTipoGrafico tipo;
    std::vector<std::string> temporal, comparar;
    bool diario;
  };
  const NReal hora = 1.0 / 24.0;
  for (const Caso& c : std::vector<Caso>{
           {hora, TTipoGrafico::areaApilada, horaArea, horaArea, false},
           {hora + 0.000009, TTipoGrafico::dispersion, horaOtro, horaOtro, false},
           {hora + 0.00002, TTipoGrafico::areaApilada, nada, nada, false},
           {1.0, TTipoGrafico::areaApilada, diaArea, diaAreaComparar, true},
           {1.0, TTipoGrafico::linea, diaOtro, diaOtro, true},
           {0.999999, TTipoGrafico::dispersion, nada, nada, false},
           {7.0, TTipoGrafico::areaApilada, semanaArea, semanaArea, false},
           {30.4, TTipoGrafico::dispersion, semanaOtro, semanaOtro, false},
       }) {
    SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(static_cast<int>(c.tipo)));
    TLibroRegistrador t;
    TExcelFile wt(&t);
    formatearGraficoTemporal(wt, "H", "T", "Y", 2, 5, 2, 10, true, true, 0, 1, 45658.0, 45668.0, c.tipo, c.dx);
    EXPECT_EQ(espaciadoPuesto(t), c.temporal);
    // A temporal chart keeps its minor gridlines whatever the step.
    EXPECT_EQ(ultimo(t, "HasMinorGridlines"), "True");

    TLibroRegistrador k;
    TExcelFile wk(&k);
    formatearGraficoComparar(wk, "C", "T", "Y", 2, 4, 2, 10, true, true, 0, 1, 45658.0, 45668.0, {c.tipo, c.tipo},
                             {TTipoEje::Primario, TTipoEje::Secundario}, {0xFF, 0xFF00}, c.dx);
    EXPECT_EQ(espaciadoPuesto(k), c.comparar);
    // A daily comparison chart has no minor gridlines; the labels carry the hour below a day.
    EXPECT_EQ(ultimo(k, "HasMinorGridlines"), c.diario ? "False" : "True");
    EXPECT_EQ(ultimo(k, "TickLabels.NumberFormat"), c.dx >= 1.0 ? "yyyy-mm-dd" : "yyyy-mm-dd hh");
    // Hourly area comparison: the X column gets a decimal mask in place of its dates.
    const bool mascara = c.tipo == TTipoGrafico::areaApilada && c.dx < 1.0;
    EXPECT_EQ(contiene(k, "!B3:B10.NumberFormat=" + MascaraDecimales(8)), mascara);
  }
}

// Over its horizon the date axis carries a label a month (a year or less) or a year (beyond), after
// the step's own spacing; the X axis has its title. A comparison on another X axis keeps the step's.
TEST(GraficosDeResultados, EjeDeFechasPorMesOPorAnioYTituloDelEjeX) {
  const std::string mes = "MajorUnit=" + NRealToStrGeneral(365.2425 / 12, 15);
  struct Caso {
    NReal dias, dx;
    TTipoGrafico tipo;
    std::vector<std::string> fin;  // the last spacing members put
  };
  for (const Caso& c : std::vector<Caso>{
           {357.0, 7.0, TTipoGrafico::dispersion, {mes, "MinorUnit=7"}},
           {365.0, 1.0, TTipoGrafico::linea, {mes, "MinorUnit=7"}},
           {728.0, 7.0, TTipoGrafico::dispersion, {"MajorUnit=365.2425", "MinorUnit=" + NRealToStrGeneral(365.2425 / 12, 15)}},
           {357.0, 7.0, TTipoGrafico::areaApilada, {"TickLabelSpacing=4"}},
           {728.0, 7.0, TTipoGrafico::areaApilada, {"TickLabelSpacing=52"}},
       }) {
    SCOPED_TRACE(std::to_string(c.dias) + " " + std::to_string(static_cast<int>(c.tipo)));
    for (const bool comparar : {false, true}) {
      TLibroRegistrador r;
      TExcelFile w(&r);
      if (comparar)
        formatearGraficoComparar(w, "C", "T", "Y", 2, 4, 2, 10, true, true, 0, 1, 45658.0, 45658.0 + c.dias,
                                 {c.tipo, c.tipo}, {}, {}, c.dx);
      else
        formatearGraficoTemporal(w, "H", "T", "Y", 2, 5, 2, 10, true, true, 0, 1, 45658.0, 45658.0 + c.dias, c.tipo,
                                 c.dx);
      const std::vector<std::string> e = espaciadoPuesto(r);
      ASSERT_GE(e.size(), c.fin.size());
      EXPECT_EQ(std::vector<std::string>(e.end() - static_cast<std::ptrdiff_t>(c.fin.size()), e.end()), c.fin);
      EXPECT_TRUE(contiene(r, ".Axes(1,1).HasTitle=True"));
      EXPECT_TRUE(contiene(r, ".Axes(1,1).AxisTitle.Characters.Text=fecha"));
    }
  }
  TLibroRegistrador r;
  TExcelFile w(&r);
  formatearGraficoComparar(w, "C", "T", "Y", 2, 4, 2, 10, true, true, 0, 1, 0.0, 357.0,
                           {TTipoGrafico::dispersion, TTipoGrafico::dispersion}, {}, {}, 7.0, "PE", false);
  EXPECT_EQ(espaciadoPuesto(r), (std::vector<std::string>{"MajorUnit=365.2425", "MinorUnit=121.7475"}));
  EXPECT_TRUE(contiene(r, ".Axes(1,1).AxisTitle.Characters.Text=PE"));
}

TEST(GraficosDeResultados, TipoPrincipalYVersionDeLaAplicacion) {
  // Two areas and two scatters: the tie goes to the area, and the scatters become lines with
  // markers.
  TLibroRegistrador r;
  TExcelFile w(&r);
  formatearGraficoComparar(w, "C", "T", "Y", 2, 6, 2, 10, true, true, 0, 1, 0, 1,
                           {TTipoGrafico::areaApilada, TTipoGrafico::areaApilada, TTipoGrafico::dispersion,
                            TTipoGrafico::dispersion},
                           {}, {}, 7.0);
  std::vector<std::string> series;
  for (const std::string& l : r.llamadas)
    if (l.find("SeriesCollection(") != std::string::npos && l.find(".ChartType=") != std::string::npos)
      series.push_back(l.substr(l.find(".ChartType=") + 11));
  const std::string area = std::to_string(TTipoGraficoToXLConst(TTipoGrafico::areaApilada, 0));
  EXPECT_EQ(series, (std::vector<std::string>{area, area, "65", "65"}));
  EXPECT_TRUE(contiene(r, ").ChartType=" + std::to_string(TTipoGraficoToXLConst(TTipoGrafico::areaApilada, 1))));
  // The label turn follows the application's version.
  for (const auto& [version, giro] : {std::pair{"11.0", "73"}, {"12.0", "-89"}, {"14.0", "-89"}}) {
    TLibroRegistrador v;
    v.version = version;
    TExcelFile wv(&v);
    formatearGraficoTemporal(wv, "H", "T", "Y", 2, 5, 2, 10, true, true, 0, 1, 0, 1, TTipoGrafico::linea, 7.0);
    EXPECT_EQ(ultimo(v, "TickLabels.Orientation"), giro) << version;
  }
}

const TLibroEnMemoria::TCelda& celda(const TLibroEnMemoria& l, const std::string& hoja, int32_t f, int32_t c) {
  const TLibroEnMemoria::TCelda* x = l.Celda(hoja, f, c);
  if (x == nullptr) throw std::runtime_error(hoja + " sin celda " + std::to_string(f) + "," + std::to_string(c));
  return *x;
}
double real(const TLibroEnMemoria& l, const std::string& hoja, int32_t f, int32_t c) {
  const TValorCelda& v = celda(l, hoja, f, c).valor;
  EXPECT_EQ(v.tipo, TValorCelda::Tipo::Real) << hoja << " " << f << "," << c;
  return v.real;
}
std::string texto(const TLibroEnMemoria& l, const std::string& hoja, int32_t f, int32_t c) {
  const TValorCelda& v = celda(l, hoja, f, c).valor;
  EXPECT_EQ(v.tipo, TValorCelda::Tipo::Texto) << hoja << " " << f << "," << c;
  return v.texto;
}

bool vacia(const TLibroEnMemoria& l, const std::string& hoja, int32_t f, int32_t c) {
  const TLibroEnMemoria::TCelda* x = l.Celda(hoja, f, c);
  return x == nullptr || x->valor.tipo == TValorCelda::Tipo::Vacio;
}

TEST(HojasDeResultados, ClasesDelHistogramaGlobal) {
  // 0..10 in 11 classes: 10 and 25 in the last, 9.99 in class 9, -3 in the first; values no
  // class can hold (infinite, far out, not a number) go to an end class instead of overflowing.
  const NReal inf = std::numeric_limits<NReal>::infinity();
  const TMatOfNReal v{{10.0, 9.99, -3.0, 25.0}, {0.5, 1e300, -inf, std::nan("")}};
  TLibroEnMemoria libro;
  TExcelFile w(&libro);
  printHistogramaGlobal(w, "Global h", v, "G", "MW", 2, 0.0, 10.0, 11);
  const std::string h = "Global_h";
  EXPECT_EQ(texto(libro, h, 2, 1), "G");
  EXPECT_EQ(texto(libro, h, 2, 2), "Probabilidad Acumulada");
  // Frequencies of 1/8: class 0 gets -3, 0.5, -inf and the NaN; class 9 gets 9.99; class 10 gets
  // 10, 25 and 1e300.
  const std::vector<double> acumulada{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.625, 1.0};
  for (int32_t i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(real(libro, h, 3 + i, 1), i, 1e-12);
    EXPECT_NEAR(real(libro, h, 3 + i, 2), acumulada[static_cast<size_t>(i)], 1e-12);
    EXPECT_EQ(celda(libro, h, 3 + i, 2).formato, "0%");
  }
  EXPECT_TRUE(vacia(libro, h, 14, 1));
  EXPECT_EQ(libro.Hoja("g" + h), nullptr);  // no chart
}

TEST(HojasDeResultados, MatrizDeDatosEnVariasHojas) {
  struct Caso {
    int32_t nCron;
    std::vector<std::string> hojas;
    std::vector<int32_t> columnas;  // chronicle columns per sheet
    bool grafico;
  };
  for (const Caso& c : std::vector<Caso>{{600, {"N_1", "N_2", "N_3"}, {250, 250, 100}, false},
                                         {250, {"N"}, {250}, true},
                                         {251, {"N_1", "N_2"}, {250, 1}, false}}) {
    SCOPED_TRACE(c.nCron);
    const int32_t nPasos = 3;
    TMatOfNReal v(nPasos, TDAofNReal(static_cast<size_t>(c.nCron)));
    for (int32_t j = 0; j < nPasos; ++j)
      for (int32_t k = 0; k < c.nCron; ++k) v[j][k] = 1000.0 * j + k;
    TLibroEnMemoria libro;
    TExcelFile w(&libro);
    printMatrizDeDatos(w, "N", v, "M", "USD", {"uno", "dos"}, nPasos, c.nCron, 45658.0, 7.0, 2, true, true, true, true,
                       0, 1);
    int32_t primera = 0;
    for (size_t s = 0; s < c.hojas.size(); ++s) {
      const std::string& h = c.hojas[s];
      ASSERT_NE(libro.Hoja(h), nullptr) << h;
      const int32_t n = c.columnas[s];
      EXPECT_EQ(texto(libro, h, 2, 1), "paso");
      EXPECT_EQ(texto(libro, h, 2, 2), "fecha");
      EXPECT_EQ(texto(libro, h, 2, 3), primera == 0 ? "uno" : "Col_" + std::to_string(primera + 1));
      if (primera == 0 && n > 2) {
        EXPECT_EQ(texto(libro, h, 2, 5), "Col_3");
      }
      EXPECT_EQ(texto(libro, h, 2, 2 + n), "Col_" + std::to_string(primera + n));
      EXPECT_EQ(texto(libro, h, 2, 3 + n), "Prom");
      EXPECT_TRUE(vacia(libro, h, 2, 4 + n));
      for (int32_t j = 0; j < nPasos; ++j) {
        EXPECT_EQ(celda(libro, h, 3 + j, 1).valor.tipo, TValorCelda::Tipo::Entero);
        EXPECT_EQ(celda(libro, h, 3 + j, 1).valor.entero, j + 1);
        EXPECT_EQ(real(libro, h, 3 + j, 3), 1000.0 * j + primera);
        EXPECT_EQ(real(libro, h, 3 + j, 2 + n), 1000.0 * j + primera + n - 1);
        // The sheet's sum over all the run's chronicles.
        double suma = 0;
        for (int32_t k = primera; k < primera + n; ++k) suma += 1000.0 * j + k;
        EXPECT_NEAR(real(libro, h, 3 + j, 3 + n), suma / c.nCron, 1e-9);
      }
      EXPECT_EQ(libro.Hoja("g" + h) != nullptr, c.grafico);
      primera += n;
    }
    EXPECT_EQ(libro.Hoja(c.hojas.size() == 1 ? "N_1" : "N"), nullptr);
  }
}

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

TEST(HistogramaTexto, DisposicionesDelArchivo) {
  const fs::path dir = CarpetaDePruebas() / ("tarvex_histo_text_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const NReal x0 = 45658.0;  // midnight: dates without time
  const std::string d0 = DateTimeToStrSistema(x0), d1 = DateTimeToStrSistema(x0 + 0.25);
  const TMatOfNReal base{{1.0, 4.0, 2.0, 3.0}, {8.0, 5.0, 7.0, 6.0}};
  struct Caso {
    std::string nombre;
    bool columnas, promedio, ordenar, excedencia;
    TDAofNReal probs;
    std::string cabecera;
    std::vector<std::string> lineas;  // after the step number
  };
  for (const Caso& c : std::vector<Caso>{
           // The chronicle block: percent headers right-aligned in six places.
           {"cols", true, false, false, true, {}, "paso\t\t  25.0%\t  50.0%\t  75.0%\t 100.0%",
            {"\t" + d0 + "\t1.00\t4.00\t2.00\t3.00", "\t" + d1 + "\t8.00\t5.00\t7.00\t6.00"}},
           // Exceedance values of sorted rows: p 0 and 1 are the ends, 0.125 rounds to -1 and is raised to 0.
           {"pe.txt", false, true, true, true, {0.0, 0.125, 0.5, 1.0}, "paso\t\t\tProm\tPE0.0%\tPE12.5%\tPE50.0%\tPE100.0%",
            {"\t\t" + d0 + "\t2.50\t4.00\t4.00\t3.00\t1.00", "\t\t" + d1 + "\t6.50\t8.00\t8.00\t7.00\t5.00"}},
           // Segment means between positions 0-0, 0-1 and 1-3 of the unsorted rows.
           {"var", false, false, false, false, {0.1, 0.5}, "paso\t\t\tVaR10.0%\tVaR50.0%\tVaR100.0%",
            {"\t\t" + d0 + "\t1.00\t2.50\t3.00", "\t\t" + d1 + "\t8.00\t6.50\t6.00"}},
           // No probability in segment mode: one segment, the whole row.
           {"todo", false, true, false, false, {}, "paso\t\t\tProm\tVaR100.0%",
            {"\t\t" + d0 + "\t2.50\t2.50", "\t\t" + d1 + "\t6.50\t6.50"}},
           // Nothing asked: the step numbers only.
           {"nada", false, false, false, true, {}, "paso", {"", ""}},
       }) {
    SCOPED_TRACE(c.nombre);
    TMatOfNReal v = base;
    printHistograma_text((dir / c.nombre).string(), "id", v, "Titulo", 2, 4, x0, 0.25, 12, 2, c.columnas, c.promedio,
                         c.ordenar, c.excedencia, c.probs);
    const fs::path archivo = dir / NombreArchivoHistogramaText(c.nombre);
    std::string esperado = "# Titulo id\r\n" + c.cabecera + "\r\n";
    for (size_t j = 0; j < c.lineas.size(); ++j) esperado += std::to_string(j) + c.lineas[j] + "\r\n";
    EXPECT_EQ(leer(archivo), esperado + "\r\n");
    // Sorting leaves the caller's rows sorted, descending.
    EXPECT_EQ(v[0], c.ordenar ? (TDAofNReal{4.0, 3.0, 2.0, 1.0}) : base[0]);
  }
  EXPECT_EQ(NombreArchivoHistogramaText("cols"), "cols_rpex.xlt");
  EXPECT_EQ(NombreArchivoHistogramaText("pe.txt"), "pe.txt");
  fs::remove_all(dir);
}

}  // namespace

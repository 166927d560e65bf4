#include "sources/umodelosintcegh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>
#include "model/usellos.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

const std::string kFix = std::string(TARVEX_FIXTURES) + "/cegh/";

std::string leer(const std::string& archivo) {
  std::ifstream in(archivo, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void escribir(const std::string& archivo, const std::string& t) {
  std::ofstream out(archivo, std::ios::binary | std::ios::trunc);
  out << t;
}

// A model text dated an hour ago (file times are coarser than the time between two writes).
void copiarModelo(const std::string& fixture, const std::string& destino) {
  fs::copy_file(kFix + fixture, destino);
  fs::last_write_time(destino, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

std::string reemplazar(std::string t, const std::string& de, const std::string& a) {
  const size_t p = t.find(de);
  EXPECT_NE(p, std::string::npos) << de;
  if (p != std::string::npos) t.replace(p, de.size(), a);
  return t;
}

// A fresh folder per test.
class CarpetaTemporal {
 public:
  CarpetaTemporal() {
    static std::atomic<int> n{0};
    dir = CarpetaDePruebas() / ("cegh_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~CarpetaTemporal() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string operator/(const std::string& nombre) const { return (dir / nombre).string(); }
  fs::path dir;
};

NReal elem(const TMatR& m, int i, int j) { return m.leerElemento(i, j); }

// m m'
TMatR porTranspuesta(const TMatR& m) {
  TMatR r(m.nf, m.nf);
  for (int i = 1; i <= m.nf; ++i)
    for (int j = 1; j <= m.nf; ++j) {
      NReal s = 0;
      for (int k = 1; k <= m.nc; ++k) s += elem(m, i, k) * elem(m, j, k);
      r.ponerElemento(i, j, s);
    }
  return r;
}

// ---------------------------------------------------------------------------------------------
// File forms
// ---------------------------------------------------------------------------------------------

struct Forma {
  const char* archivo;
  int version, nSeries, nPeriodos, nPuntos, dur, orden, N, nB, nPares, nReducidas, nAux;
  bool conRuido;
};

TEST(ModeloCEGH, FormasDelArchivo) {
  const Forma formas[] = {
      {"v0_una_serie.txt", 0, 1, 2, 5, 730, 1, 1, 1, 1, 0, 0, true},
      {"v1_reductor.txt", 1, 2, 1, 5, 24, 1, 2, 2, 1, 1, 1, true},
      {"v1_pares.txt", 1, 1, 2, 3, 730, 1, 1, 1, 2, 0, 0, true},
      {"v1_orden2.txt", 2, 3, 1, 2, 168, 2, 6, 3, 1, 0, 0, false},
  };
  for (const Forma& c : formas) {
    SCOPED_TRACE(c.archivo);
    auto m = TModeloCEGH::Create_LoadFromText(leer(kFix + c.archivo), c.archivo);
    EXPECT_EQ(m->VersionFormato, c.version);
    EXPECT_EQ(m->NSeries, c.nSeries);
    EXPECT_EQ(m->NPeriodos, c.nPeriodos);
    EXPECT_EQ(m->NPuntosDeformador, c.nPuntos);
    EXPECT_EQ(m->DurPasoDeSorteoEnHoras, c.dur);
    EXPECT_EQ(m->Orden, c.orden);
    EXPECT_EQ(m->DimensionEstado(), c.N);
    EXPECT_EQ(m->DimensionRuido(), c.nB);
    EXPECT_EQ(m->NReducidas, c.nReducidas);
    EXPECT_EQ(m->R.nf, c.nReducidas);
    EXPECT_EQ(m->R.nc, c.N);
    EXPECT_EQ(m->NAux, c.nAux);
    EXPECT_EQ(m->Raux != nullptr, c.nAux > 0);
    ASSERT_EQ(m->Deformadores.size(), static_cast<size_t>(c.nSeries));
    for (const auto& fila : m->Deformadores) EXPECT_EQ(fila.size(), static_cast<size_t>(c.nPeriodos));
    if (c.nPares == 1) {
      ASSERT_NE(m->A, nullptr);
      EXPECT_TRUE(m->A_Periodo.empty());
      EXPECT_TRUE(m->R_Periodo.empty());
      EXPECT_EQ(m->MRuido != nullptr, c.conRuido);
      EXPECT_EQ(m->MRuidoReducido != nullptr, c.conRuido);
    } else {
      EXPECT_EQ(m->A, nullptr);
      EXPECT_EQ(m->B, nullptr);
      EXPECT_EQ(m->A_Periodo.size(), static_cast<size_t>(c.nPares));
      EXPECT_EQ(m->R_Periodo.size(), static_cast<size_t>(c.nPeriodos));
      ASSERT_EQ(m->MRuido_Periodo.size(), static_cast<size_t>(c.nPeriodos));
      for (const auto& r : m->MRuido_Periodo) EXPECT_EQ(r != nullptr, c.conRuido);
    }
  }
}

TEST(ModeloCEGH, ContenidoDelArchivo) {
  auto m = TModeloCEGH::Create_LoadFromText(leer(kFix + "v1_reductor.txt"), "v1_reductor.txt");
  EXPECT_EQ(m->NombresDeBornes, (TDAofString{"Hidro", "Viento"}));
  // Samples are sorted by the empirical distribution, whatever their order in the file.
  // (kept in 16-bit steps of the range: the lowest one moves up by one step)
  EXPECT_NEAR(m->Deformadores[1][0]->muestras.pv[1], 1.0, 4.0 / 65000 * 1.001);
  EXPECT_EQ(m->Deformadores[1][0]->muestras.pv[5], 5.0);
  EXPECT_DOUBLE_EQ(elem(*m->A, 1, 1), 0.6);
  EXPECT_DOUBLE_EQ(elem(*m->B, 2, 1), 0.48);
  EXPECT_EQ(m->NombresReducidas, (TDAofString{"Suma"}));
  EXPECT_EQ(m->NPuntosReducidas, (TDAofNInt{3}));
  EXPECT_EQ(m->ProbabilidadesReducidas[0], (TDAofNReal{0.25, 0.5, 0.25}));
  EXPECT_DOUBLE_EQ(elem(*m->Raux, 1, 2), -0.5);

  auto p = TModeloCEGH::Create_LoadFromText(leer(kFix + "v1_pares.txt"), "v1_pares.txt");
  EXPECT_DOUBLE_EQ(elem(p->A_Periodo[1], 1, 1), -0.5);
  EXPECT_NEAR(elem(p->B_Periodo[0], 1, 1), 0.8660254037844386, 1e-15);  // written as an expression
  EXPECT_EQ(p->NReducidas, 0);  // the file ends after the pairs
}

// ---------------------------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------------------------

struct CasoError {
  const char* nombre;
  const char* archivo;
  const char* de;
  const char* a;
  const char* mensaje;  // expected text (contained)
  int linea;            // 0: not checked
  const char* de2 = nullptr;
  const char* a2 = nullptr;
};

TEST(ModeloCEGH, Errores) {
  const CasoError casos[] = {
      {"punto unico", "v1_reductor.txt", "r 3 Suma 1 1 x\r\np 0.25 0.5 0.25", "r 1 Suma 1 1 x\r\np 1",
       "Error!. El mínimo valor para una discretización de una variable de estado es 2 CEGH: m.txt, variable: Suma",
       27},
      {"fila nula", "v1_reductor.txt", "NReducidas 1\r\nr 3 Suma 1 1 x\r\np 0.25 0.5 0.25",
       "NReducidas 2\r\nr 3 Suma 1 1 x\r\np 0.25 0.5 0.25\r\nr 2 Cero 0 0 x\r\np 0.5 0.5",
       "Error de modelo CEGH, la fila: 2 del redutor de estado tiene norma nula.", 0},
      {"probabilidades que no suman 1", "v1_reductor.txt", "p 0.25 0.5 0.25", "p 0.3 0.3 0.3", "deben sumar 1", 28},
      {"probabilidad negativa", "v1_reductor.txt", "p 0.25 0.5 0.25", "p -0.25 1 0.25", "deben ser positivas", 28},
      {"menos pares que periodos", "v1_pares.txt", "NPeriodos 2", "NPeriodos 3", "se precisa un par por período",
       13, "p 2 0.8 1.0 1.2\r\n", "p 2 0.8 1.0 1.2\r\np 3 1 2 3\r\n"},
      {"entero mal escrito", "v1_reductor.txt", "NSeries 2", "NSeries dos", "campo: NSeries", 3},
      {"real que no evalua", "v1_reductor.txt", "f 2 A 0 0.6", "f 2 A 0 zz", "fila 2 de A y B", 23},
      {"sin nVE", "v1_reductor.txt", "nVE= 1", "nX 1", "campo: nVE", 30},
      {"NCOLSA no multiplo", "v1_orden2.txt", "NCOLSA 6", "NCOLSA 5", "no es múltiplo de NSeries", 21},
      {"archivo cortado", "v1_reductor.txt", "f 2 A 0 0.6 B 0.48 0.64\r\n--\r\n\r\nNReducidas 1\r\nr 3 Suma 1 1 x\r\np 0.25 0.5 0.25\r\n<+Raux>\r\nnVE= 1\r\n0.5 -0.5\r\n",
       "", "fin de archivo inesperado", 0},
      {"pocas muestras", "v0_una_serie.txt", "p 2 1 2 3 4 5", "p 2 1 2 3", "deformador Caudal período 2", 10},
      {"NSeries cero", "v0_una_serie.txt", "NSeries 1", "NSeries 0", "valor fuera de rango", 2},
  };
  for (const CasoError& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::string t = reemplazar(leer(kFix + c.archivo), c.de, c.a);
    if (c.de2) t = reemplazar(t, c.de2, c.a2);
    try {
      TModeloCEGH::Create_LoadFromText(t, "m.txt");
      ADD_FAILURE() << "sin error";
    } catch (const ECEGHArchivo& e) {
      EXPECT_NE(std::string(e.what()).find(c.mensaje), std::string::npos) << e.what();
      EXPECT_EQ(e.archivo, "m.txt");
      if (c.linea) {
        EXPECT_EQ(e.linea, c.linea) << e.what();
      }
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.mensaje), std::string::npos) << e.what();
      EXPECT_EQ(c.linea, 0) << e.what();
    }
  }
}

TEST(ModeloCEGH, ArchivoInexistente) {
  CarpetaTemporal d;
  const std::string f = d / "no_esta.txt";
  try {
    TModeloCEGH::Create_LoadFromFile(f);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Datos sintetizador, NO Encuentro el archivo:" + f);
  }
  EXPECT_FALSE(fs::exists(NombreArchivoCacheCEGH(f)));
}

// ---------------------------------------------------------------------------------------------
// Period of a date
// ---------------------------------------------------------------------------------------------

TEST(ModeloCEGH, SelectorDeformador) {
  struct Caso {
    int dur, nPeriodos;
    TFecha fecha;
    int esperado;
  };
  auto fecha = [](int a, int m, int d, int h = 0) { return TFecha(EncodeDate(a, m, d) + h / 24.0); };
  const Caso casos[] = {
      {24, 365, fecha(2024, 12, 30), 364}, {24, 365, fecha(2024, 12, 31), 364}, {24, 365, fecha(2023, 1, 1), 0},
      {24, 7, fecha(2026, 12, 27), 0},      // a Sunday
      {24, 7, fecha(2026, 12, 26), 6},      // a Saturday
      {336, 26, fecha(2023, 1, 16), 1},     // week 3
      {168, 52, fecha(2023, 1, 16), 2},     {672, 13, fecha(2023, 12, 31), 12},
      {730, 12, fecha(2023, 3, 5), 2},      {730, 4, fecha(2023, 7, 5), 2},  // month 7 modulo 4
      {1, 8760, fecha(2023, 1, 2, 5), 29},  {1, 24, fecha(2023, 1, 2, 5), 5},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.dur) + " " + c.fecha.AsStr());
    TModeloCEGH m;
    m.DurPasoDeSorteoEnHoras = c.dur;
    m.NPeriodos = c.nPeriodos;
    EXPECT_EQ(m.kSelectorDeformador(c.fecha), c.esperado);
  }
  TModeloCEGH m;
  m.DurPasoDeSorteoEnHoras = 12;
  m.NPeriodos = 1;
  try {
    m.kSelectorDeformador(fecha(2023, 1, 1));
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "kSelectorDeformador, no especificado para dh:12");
  }
}

// ---------------------------------------------------------------------------------------------
// Noise matrices and the filter step
// ---------------------------------------------------------------------------------------------

TMatR mat(int nf, int nc, std::initializer_list<NReal> v) {
  TMatR m(nf, nc);
  auto it = v.begin();
  for (int i = 1; i <= nf; ++i)
    for (int j = 1; j <= nc; ++j) m.ponerElemento(i, j, *it++);
  return m;
}

TEST(ModeloCEGH, MatrizRuidaDosSeries) {
  // A = 0.6 I and B lower triangular: the stationary covariance is B B' / (1 - 0.36).
  const TMatR A = mat(2, 2, {0.6, 0, 0, 0.6});
  const TMatR B = mat(2, 2, {0.8, 0, 0.48, 0.64});
  auto L = Matriz_RUIDA(A, B, nullptr, nullptr);
  ASSERT_NE(L, nullptr);
  const TMatR S = porTranspuesta(*L);
  EXPECT_NEAR(elem(S, 1, 1), 1.0, 1e-6);
  EXPECT_NEAR(elem(S, 1, 2), 0.6, 1e-6);
  EXPECT_NEAR(elem(S, 2, 2), 1.0, 1e-6);

  // With the reducer x1 + x2: the row gets unit stationary variance, the expander follows it, and
  // the noise left spans the directions the reducer does not see, with the conditional
  // covariance S - S r' r S.
  TMatR R = mat(1, 2, {1, 1});
  TMatR RT = mat(2, 1, {0.5, 0.5});
  auto M = Matriz_RUIDA(A, B, &RT, &R);
  ASSERT_NE(M, nullptr);
  const NReal s = std::sqrt(3.2);
  EXPECT_NEAR(elem(R, 1, 1), 1 / s, 1e-12);
  EXPECT_NEAR(elem(RT, 1, 1) * elem(R, 1, 1) + elem(RT, 2, 1) * elem(R, 1, 2), 1.0, 1e-12);
  ASSERT_EQ(M->nf, 2);
  ASSERT_EQ(M->nc, 1);
  EXPECT_NEAR(elem(R, 1, 1) * elem(*M, 1, 1) + elem(R, 1, 2) * elem(*M, 2, 1), 0.0, 1e-6);
  const TMatR C = porTranspuesta(*M);
  EXPECT_NEAR(elem(C, 1, 1), 0.2, 1e-6);
  EXPECT_NEAR(elem(C, 1, 2), -0.2, 1e-6);
  EXPECT_NEAR(elem(C, 2, 2), 0.2, 1e-6);
}

TEST(ModeloCEGH, MatrizRuidaSingularYAutovalorNegativo) {
  // A = I: I - kron(A, A) is zero, no stationary covariance.
  EXPECT_EQ(Matriz_RUIDA(mat(1, 1, {1}), mat(1, 1, {1}), nullptr, nullptr), nullptr);
  // |A| > 1 gives a negative "covariance".
  try {
    Matriz_RUIDA(mat(1, 1, {2}), mat(1, 1, {1}), nullptr, nullptr);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("RaizPotenciaIterada ... tiene un autovalor NEGATIVO!"), std::string::npos);
  }
}

TEST(ModeloCEGH, MatrizRuidaConDesborde) {
  // kron(A, A) overflows: the elimination ends (it used to loop for ever rescaling an infinite
  // determinant).
  auto L = Matriz_RUIDA(mat(1, 1, {1e200}), mat(1, 1, {1}), nullptr, nullptr);
  if (L) {
    for (int j = 1; j <= L->nc; ++j) EXPECT_TRUE(std::isfinite(elem(*L, 1, j)));
  }
}

TEST(ModeloCEGH, ExpansorDelModelo) {
  auto m = TModeloCEGH::Create_LoadFromText(leer(kFix + "v1_reductor.txt"), "v1_reductor.txt");
  // R r' = I after the normalisation; the stationary variance of the reduced variable is 1.
  NReal rrt = 0, var = 0;
  const NReal S[2][2] = {{1, 0.6}, {0.6, 1}};
  for (int j = 1; j <= 2; ++j) rrt += elem(m->R, 1, j) * elem(m->RT, j, 1);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) var += elem(m->R, 1, i + 1) * S[i][j] * elem(m->R, 1, j + 1);
  EXPECT_NEAR(rrt, 1.0, 1e-12);
  EXPECT_NEAR(var, 1.0, 1e-6);
  ASSERT_NE(m->MRuidoReducido, nullptr);
  EXPECT_EQ(m->MRuidoReducido->nc, 1);
}

// Sample moments of a simulated filter.
struct Momentos {
  std::vector<NReal> media;
  std::vector<std::vector<NReal>> cov, cov1;  // lag 0 and lag 1: E[x(k+1) x(k)']
};

Momentos simular(const TModeloCEGH& m, int pasos, NReal sesgo, NReal factor, int periodos) {
  const int N = m.DimensionEstado();
  std::mt19937_64 gen(20261226);
  std::normal_distribution<NReal> normal;
  std::vector<NReal> X(N, 0.0), Xs(N), W(m.DimensionRuido());
  Momentos r;
  r.media.assign(N, 0.0);
  r.cov.assign(N, std::vector<NReal>(N, 0.0));
  r.cov1 = r.cov;
  std::vector<std::vector<NReal>> serie;
  for (int k = 0; k < pasos + 1000; ++k) {
    for (auto& w : W) w = normal(gen);
    const int p = periodos > 1 ? k % periodos : 0;
    for (int i = 1; i <= N; ++i)
      Xs[i - 1] = (sesgo == 0 && factor == 1) ? m.GaussSiguiente(i, X, W, p)
                                              : m.GaussSiguienteConSesgo(i, X, W, sesgo, factor, p);
    X = Xs;
    if (k >= 1000) serie.push_back(X);  // past the start-up
  }
  for (const auto& x : serie)
    for (int i = 0; i < N; ++i) r.media[i] += x[i] / pasos;
  for (size_t k = 0; k < serie.size(); ++k)
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j) {
        r.cov[i][j] += (serie[k][i] - r.media[i]) * (serie[k][j] - r.media[j]) / pasos;
        if (k > 0) r.cov1[i][j] += (serie[k][i] - r.media[i]) * (serie[k - 1][j] - r.media[j]) / (pasos - 1);
      }
  return r;
}

TEST(ModeloCEGH, PasoDelFiltroUnaSerie) {
  // x(k+1) = 0.8 x(k) + 0.6 w(k): unit variance, lag-one correlation 0.8.
  auto m = TModeloCEGH::Create_LoadFromText(leer(kFix + "v0_una_serie.txt"), "v0.txt");
  ASSERT_NE(m->MRuido, nullptr);
  EXPECT_NEAR(elem(*m->MRuido, 1, 1), 1.0, 1e-6);
  const Momentos a = simular(*m, 200000, 0, 1, 1);
  EXPECT_NEAR(a.media[0], 0.0, 0.03);
  EXPECT_NEAR(a.cov[0][0], 1.0, 0.03);
  EXPECT_NEAR(a.cov1[0][0], 0.8, 0.03);
  // Bias and noise factor: mean 0.2 / (1 - 0.8) = 1, variance 0.5² · 0.36 / 0.36.
  const Momentos b = simular(*m, 200000, 0.2, 0.5, 1);
  EXPECT_NEAR(b.media[0], 1.0, 0.02);
  EXPECT_NEAR(b.cov[0][0], 0.25, 0.01);
}

TEST(ModeloCEGH, PasoDelFiltroDosSeries) {
  auto m = TModeloCEGH::Create_LoadFromText(leer(kFix + "v1_reductor.txt"), "v1.txt");
  const Momentos a = simular(*m, 200000, 0, 1, 1);
  const NReal S[2][2] = {{1, 0.6}, {0.6, 1}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(a.media[i], 0.0, 0.02);
    for (int j = 0; j < 2; ++j) {
      EXPECT_NEAR(a.cov[i][j], S[i][j], 0.03) << i << j;
      EXPECT_NEAR(a.cov1[i][j], 0.6 * S[i][j], 0.03) << i << j;
    }
  }
  // The step takes only the entries on and below the diagonal of B.
  TModeloCEGH& mm = *m;
  mm.B->ponerElemento(1, 2, 100.0);
  const std::vector<NReal> X{0.5, -1.0}, W{1.0, 2.0};
  EXPECT_DOUBLE_EQ(mm.GaussSiguiente(1, X, W, 0), 0.6 * 0.5 + 0.8 * 1.0);
  EXPECT_DOUBLE_EQ(mm.GaussSiguiente(2, X, W, 0), -0.6 + 0.48 + 0.64 * 2.0);
}

TEST(ModeloCEGH, PasoDelFiltroPorPeriodo) {
  // Periods alternate A = 0.5 and A = -0.5, both with unit stationary variance.
  auto m = TModeloCEGH::Create_LoadFromText(leer(kFix + "v1_pares.txt"), "v1_pares.txt");
  for (const auto& r : m->MRuido_Periodo) EXPECT_NEAR(elem(*r, 1, 1), 1.0, 1e-6);
  const std::vector<NReal> X{1.0}, W{0.0};
  EXPECT_DOUBLE_EQ(m->GaussSiguiente(1, X, W, 0), 0.5);
  EXPECT_DOUBLE_EQ(m->GaussSiguiente(1, X, W, 1), -0.5);
  EXPECT_THROW(m->GaussSiguiente(1, X, W, 2), std::out_of_range);
  const Momentos a = simular(*m, 200000, 0, 1, 2);
  EXPECT_NEAR(a.cov[0][0], 1.0, 0.03);
  EXPECT_NEAR(a.cov1[0][0], 0.0, 0.03);  // +0.5 and -0.5 on alternate steps
}

// ---------------------------------------------------------------------------------------------
// Deformers
// ---------------------------------------------------------------------------------------------

// One series whose deformer in period 1 has the samples 0, 1/1000, ..., 1 (a uniform law) and
// in period 2 five equal samples.
std::string modeloUniforme() {
  std::string t = "sin version\nNSeries 1\nNPeriodos 2\nNPuntosDeformador 1001\nDur 730\nSerie: U\n--\np 1";
  for (int k = 1000; k >= 0; --k) t += " " + std::to_string(k / 1000.0);
  t += "\np 2";
  for (int k = 0; k < 1001; ++k) t += " 7.25";
  t += "\n--\n--\nnB 1\n--\nA:\n--\nf 1 A 0 B 1\n--\n";
  return t;
}

TEST(ModeloCEGH, Deformadores) {
  auto m = TModeloCEGH::Create_LoadFromText(modeloUniforme(), "u.txt");
  // A Gaussian value goes to the sample at the same probability: Phi(w) for the uniform law.
  std::mt19937_64 gen(7);
  std::normal_distribution<NReal> normal;
  NReal s = 0, s2 = 0;
  const int n = 100000;
  for (int k = 0; k < n; ++k) {
    const NReal v = m->GaussAValor(normal(gen), 1, 0);
    s += v;
    s2 += v * v;
  }
  const NReal media = s / n, var = s2 / n - media * media;
  EXPECT_NEAR(media, 0.5, 0.005);
  EXPECT_NEAR(var, 1.0 / 12.0, 0.002);
  for (NReal w : {-2.0, -1.0, 0.0, 0.5, 1.5, 2.0}) {
    EXPECT_NEAR(m->GaussAValor(w, 1, 0), 0.5 * std::erfc(-w / std::sqrt(2.0)), 2e-4) << w;
    EXPECT_NEAR(m->ValorAGauss(m->GaussAValor(w, 1, 0), 1, 0), w, 0.03) << w;
  }
  // Equal samples come back exactly.
  EXPECT_EQ(m->Deformadores[0][1]->muestras.pv[1], 7.25);
  EXPECT_EQ(m->GaussAValor(1.3, 1, 1), 7.25);
  EXPECT_THROW(m->GaussAValor(0, 2, 0), std::out_of_range);
}

// ---------------------------------------------------------------------------------------------
// The binary cache
// ---------------------------------------------------------------------------------------------

void esperarIguales(const TModeloCEGH& a, const TModeloCEGH& b) {
  EXPECT_EQ(a.BytesCache(), b.BytesCache());
  ASSERT_EQ(a.Deformadores.size(), b.Deformadores.size());
  for (size_t i = 0; i < a.Deformadores.size(); ++i)
    for (size_t p = 0; p < a.Deformadores[i].size(); ++p)
      EXPECT_EQ(a.Deformadores[i][p]->muestras.pv, b.Deformadores[i][p]->muestras.pv);
  auto igual = [](const TMatR* x, const TMatR* y) {
    ASSERT_EQ(x == nullptr, y == nullptr);
    if (x == nullptr) return;
    ASSERT_EQ(x->nf, y->nf);
    ASSERT_EQ(x->nc, y->nc);
    for (int i = 1; i <= x->nf; ++i) EXPECT_EQ(x->fila(i).pv, y->fila(i).pv);
  };
  igual(&a.R, &b.R);
  igual(&a.RT, &b.RT);
  igual(a.MRuido.get(), b.MRuido.get());
  igual(a.MRuidoReducido.get(), b.MRuidoReducido.get());
  igual(a.Raux.get(), b.Raux.get());
}

TEST(ModeloCEGH, NombreDelArchivoBinario) {
  EXPECT_EQ(NombreArchivoCacheCEGH("d/m.txt"), "d/m.bin");
  EXPECT_EQ(NombreArchivoCacheCEGH("d.x/modelo"), "d.x/modelo.bin");  // the folder's dot is not cut
  EXPECT_EQ(NombreArchivoCacheCEGH("C:\\d.x\\modelo"), "C:\\d.x\\modelo.bin");
  EXPECT_EQ(NombreArchivoCacheCEGH("modelo"), "modelo.bin");
  EXPECT_EQ(NombreArchivoCacheCEGH("a.b.txt"), "a.b.bin");
  EXPECT_EQ(NombreArchivoCacheCEGH("m.BIN"), "m.BIN.bin");  // never the model file itself
}

TEST(ModeloCEGH, CacheEscritaYReusada) {
  CarpetaTemporal d;
  fs::create_directories(d.dir / "c.v2");
  const std::string f = d / "c.v2/modelo";
  copiarModelo("v1_reductor.txt", f);
  auto m1 = TModeloCEGH::Create_LoadFromFile(f);
  EXPECT_FALSE(m1->leidoDeCache);
  EXPECT_TRUE(m1->avisos.empty());
  const std::string cache = d / "c.v2/modelo.bin";
  ASSERT_TRUE(fs::is_regular_file(cache));
  EXPECT_FALSE(fs::exists(d / "c.bin"));
  // Beside the text only the cache and its side file (no temporary).
  EXPECT_TRUE(fs::is_regular_file(cache + ".sello"));
  EXPECT_EQ(std::distance(fs::directory_iterator(d.dir / "c.v2"), fs::directory_iterator()), 3);

  auto m2 = TModeloCEGH::Create_LoadFromFile(f);
  EXPECT_TRUE(m2->leidoDeCache);
  EXPECT_TRUE(m2->avisos.empty());
  // The cache holds the plain layout; its side file records it and the text.
  EXPECT_EQ(leer(cache), m1->BytesCache());
  EXPECT_EQ(leer(cache + ".sello"), TextoSelloCacheCEGH(m1->BytesCache(), leer(f)));
  esperarIguales(*m1, *m2);
  // The text and the cache give the same model, also through the deformers.
  for (NReal w : {-1.7, 0.1, 2.2}) EXPECT_EQ(m1->GaussAValor(w, 2, 0), m2->GaussAValor(w, 2, 0));
}

// A file of d with a cache (and, with conSello, its side file) written from it.
struct ModeloConCache {
  std::string f, cache, sello;
  std::unique_ptr<TModeloCEGH> original;
  ModeloConCache(const CarpetaTemporal& d, const std::string& fixture)
      : f(d / "m.txt"), cache(d / "m.bin"), sello(d / "m.bin.sello") {
    copiarModelo(fixture, f);
    original = TModeloCEGH::Create_LoadFromFile(f);
  }
  // Puts contenido in the cache, dated after the text, with or without the side file it had.
  void poner(const std::string& contenido, bool conSello, const std::string& textoSello) const {
    escribir(cache, contenido);
    fs::last_write_time(cache, fs::last_write_time(f) + std::chrono::hours(1));
    if (conSello)
      escribir(sello, textoSello);
    else
      fs::remove(sello);
  }
};

// The load takes the text with one warning naming the cache (and saying aviso), and the cache and
// its side file are written again from the text.
void esperarTexto(const ModeloConCache& c, const char* aviso) {
  auto m = TModeloCEGH::Create_LoadFromFile(c.f);
  EXPECT_FALSE(m->leidoDeCache);
  ASSERT_EQ(m->avisos.size(), 1u);
  EXPECT_NE(m->avisos[0].find("se ignora el archivo binario y se lee el texto"), std::string::npos) << m->avisos[0];
  EXPECT_NE(m->avisos[0].find(c.cache), std::string::npos) << m->avisos[0];
  if (aviso != nullptr) {
    EXPECT_NE(m->avisos[0].find(aviso), std::string::npos) << m->avisos[0];
  }
  esperarIguales(*c.original, *m);
  EXPECT_EQ(leer(c.cache), c.original->BytesCache());
  EXPECT_EQ(leer(c.sello), TextoSelloCacheCEGH(c.original->BytesCache(), leer(c.f)));
}

TEST(ModeloCEGH, CacheDanadaSeLeeElTexto) {
  CarpetaTemporal d;
  const ModeloConCache c(d, "v1_reductor.txt");
  const std::string bytes = leer(c.cache);
  const std::string sello = leer(c.sello);
  std::string contado = bytes;
  contado[8] = 50;  // NSeries
  const std::string danadas[] = {bytes.substr(0, bytes.size() / 2), bytes.substr(0, bytes.size() - 1), contado,
                                 bytes + "x", std::string()};
  for (const bool conSello : {true, false})
    for (const std::string& b : danadas) {
      SCOPED_TRACE(std::string(conSello ? "con" : "sin") + " archivo de verificación, " + std::to_string(b.size()));
      c.poner(b, conSello, sello);
      ASSERT_NO_FATAL_FAILURE(esperarTexto(c, conSello ? "no coincide con su archivo de verificación" : nullptr));
    }
  // One bit of a real changed still reads as a cache: only the side file tells.
  std::string bit = bytes;
  bit[bytes.size() - 8] = static_cast<char>(bit[bytes.size() - 8] ^ 1);  // lowest byte of the last real
  ASSERT_NO_THROW(TModeloCEGH::Create_LoadFromCache(bit, "bit.bin"));
  c.poner(bit, true, sello);
  ASSERT_NO_FATAL_FAILURE(esperarTexto(c, "no coincide con su archivo de verificación"));
  // A side file that is not one, or that is cut, sets the cache aside too.
  for (const std::string& s : {sello.substr(0, sello.size() - 1), sello + " ", "x\n" + sello, std::string()}) {
    c.poner(bytes, true, s);
    ASSERT_NO_FATAL_FAILURE(esperarTexto(c, "no es válido"));
  }
}

// A sound cache written from another model text is set aside when its side file records that
// text; without a side file it is trusted only when newer than the text, as the plain layout has
// it, and the side file then written records the text beside it.
TEST(ModeloCEGH, CacheDeOtroTexto) {
  CarpetaTemporal d;
  const ModeloConCache c(d, "v0_una_serie.txt");
  const std::string cacheOtro = leer(c.cache), selloOtro = leer(c.sello);
  const std::string otro = leer(c.f);
  escribir(c.f, reemplazar(otro, "x 0.8 B 0.6", "x 0.5 B 0.6"));
  fs::last_write_time(c.f, fs::file_time_type::clock::now() - std::chrono::hours(1));
  auto nuevo = TModeloCEGH::Create_LoadFromText(leer(c.f), c.f);

  c.poner(cacheOtro, true, selloOtro);
  auto m = TModeloCEGH::Create_LoadFromFile(c.f);
  EXPECT_FALSE(m->leidoDeCache);
  EXPECT_DOUBLE_EQ(elem(*m->A, 1, 1), 0.5);
  ASSERT_EQ(m->avisos.size(), 1u);
  EXPECT_NE(m->avisos[0].find("se escribió desde otro texto del modelo"), std::string::npos) << m->avisos[0];
  EXPECT_NE(m->avisos[0].find(c.f + " tiene " + std::to_string(leer(c.f).size()) + " bytes"), std::string::npos)
      << m->avisos[0];
  EXPECT_EQ(leer(c.cache), nuevo->BytesCache());
  EXPECT_TRUE(TModeloCEGH::Create_LoadFromFile(c.f)->avisos.empty());

  // No side file and newer than the text: used, with a notice, and from then on tied to this text.
  c.poner(cacheOtro, false, "");
  m = TModeloCEGH::Create_LoadFromFile(c.f);
  EXPECT_TRUE(m->leidoDeCache);
  EXPECT_DOUBLE_EQ(elem(*m->A, 1, 1), 0.8);
  ASSERT_EQ(m->avisos.size(), 1u);
  EXPECT_NE(m->avisos[0].find("no tiene archivo de verificación"), std::string::npos) << m->avisos[0];
  EXPECT_EQ(leer(c.cache), cacheOtro);  // the cache itself is left as it was
  EXPECT_EQ(leer(c.sello), TextoSelloCacheCEGH(cacheOtro, leer(c.f)));
  m = TModeloCEGH::Create_LoadFromFile(c.f);
  EXPECT_TRUE(m->leidoDeCache);
  EXPECT_TRUE(m->avisos.empty());

  // No side file and not newer than the text: the text, with no notice.
  c.poner(cacheOtro, false, "");
  fs::last_write_time(c.cache, fs::last_write_time(c.f));
  m = TModeloCEGH::Create_LoadFromFile(c.f);
  EXPECT_FALSE(m->leidoDeCache);
  EXPECT_TRUE(m->avisos.empty());
  EXPECT_DOUBLE_EQ(elem(*m->A, 1, 1), 0.5);
  EXPECT_EQ(leer(c.sello), TextoSelloCacheCEGH(nuevo->BytesCache(), leer(c.f)));
}

TEST(ModeloCEGH, CacheViejaOVencidaSeIgnora) {
  CarpetaTemporal d;
  const ModeloConCache c(d, "v0_una_serie.txt");
  const std::string bytes = leer(c.cache);
  // Without a side file a cache dated before 2013-10-14 is never trusted, even when newer than
  // its text.
  using namespace std::chrono;
  const auto t2013 = file_clock::from_sys(time_point_cast<system_clock::duration>(sys_days{year{2013} / October / 13}));
  c.poner(bytes, false, "");
  fs::last_write_time(c.f, t2013 - hours(48));
  fs::last_write_time(c.cache, t2013);
  EXPECT_FALSE(TModeloCEGH::Create_LoadFromFile(c.f)->leidoDeCache);
  // With its side file the dates do not matter: the checksums do.
  fs::last_write_time(c.cache, t2013 - hours(96));
  auto m = TModeloCEGH::Create_LoadFromFile(c.f);
  EXPECT_TRUE(m->leidoDeCache);
  EXPECT_TRUE(m->avisos.empty());
}

// Bytes of a cache written here field by field, as the layout gives them: little-endian 32-bit
// integers, 64-bit reals, strings as a count and their bytes, 16-bit deformer steps.
class BytesLE {
 public:
  BytesLE& i32(int32_t v) { return n(static_cast<uint32_t>(v), 4); }
  BytesLE& i16(int16_t v) { return n(static_cast<uint16_t>(v), 2); }
  BytesLE& r64(double v) { return n(std::bit_cast<uint64_t>(v), 8); }
  BytesLE& str(const std::string& t) {
    i32(static_cast<int32_t>(t.size()));
    b += t;
    return *this;
  }
  std::string b;

 private:
  BytesLE& n(uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    return *this;
  }
};

TEST(ModeloCEGH, CacheEscritaAquiConElFormato) {
  CarpetaTemporal d;
  const std::string f = d / "m.txt";
  copiarModelo("v0_una_serie.txt", f);
  // One series "Caudal", 2 periods of 5 samples, a month's step; A = 0.3 and B = 0.4 (the text
  // has 0.8 and 0.6), no reduced variable, no auxiliary reducer.
  BytesLE c;
  c.i32(-1).i32(4).i32(1).i32(2).i32(5).i32(730).str("Caudal");
  c.r64(2.0).r64(10.0);  // period 1: samples 10 + 2 q
  for (int16_t q : {-2, -1, 0, 1, 2}) c.i16(q);
  c.r64(1.0).r64(0.0);   // period 2: samples q
  for (int16_t q : {1, 2, 3, 4, 5}) c.i16(q);
  c.i32(1).i32(1).i32(1).r64(0.3).r64(0.4);
  c.i32(0).i32(0);
  const std::string cache = d / "m.bin";
  escribir(cache, c.b);
  fs::last_write_time(cache, fs::last_write_time(f) + std::chrono::hours(1));

  auto m = TModeloCEGH::Create_LoadFromFile(f);
  EXPECT_TRUE(m->leidoDeCache);
  ASSERT_EQ(m->avisos.size(), 1u);
  EXPECT_NE(m->avisos[0].find("no tiene archivo de verificación"), std::string::npos) << m->avisos[0];
  EXPECT_EQ(m->NombresDeBornes, TDAofString{"Caudal"});
  EXPECT_DOUBLE_EQ(elem(*m->A, 1, 1), 0.3);
  EXPECT_DOUBLE_EQ(elem(*m->B, 1, 1), 0.4);
  const auto muestras = [&](int p) {
    const auto& v = m->Deformadores[0][static_cast<size_t>(p)]->muestras.pv;
    return std::vector<NReal>(v.begin() + 1, v.end());  // from 1
  };
  EXPECT_EQ(muestras(0), (std::vector<NReal>{6, 8, 10, 12, 14}));
  EXPECT_EQ(muestras(1), (std::vector<NReal>{1, 2, 3, 4, 5}));
  // Written back byte for byte, and the cache is not touched.
  EXPECT_EQ(m->BytesCache(), c.b);
  EXPECT_EQ(leer(cache), c.b);
  EXPECT_EQ(leer(cache + ".sello"), TextoSelloCacheCEGH(c.b, leer(f)));
}

// A cache of the build that closed it with its checksum is recognised, checked, and rewritten in
// the plain layout beside its side file; its closing mark is never read as data.
TEST(ModeloCEGH, CacheConElCierreAnterior) {
  CarpetaTemporal d;
  const ModeloConCache c(d, "v1_reductor.txt");
  const std::string bytes = leer(c.cache);
  const uint64_t h = HuellaDeBytes(bytes).fnv1a64;
  std::string cerrado = bytes + "TVXSUMA1";
  for (int k = 0; k < 8; ++k) cerrado.push_back(static_cast<char>((h >> (8 * k)) & 0xFF));

  c.poner(cerrado, false, "");
  auto m = TModeloCEGH::Create_LoadFromFile(c.f);
  EXPECT_TRUE(m->leidoDeCache);
  ASSERT_EQ(m->avisos.size(), 1u);
  EXPECT_NE(m->avisos[0].find("versión anterior"), std::string::npos) << m->avisos[0];
  esperarIguales(*c.original, *m);
  EXPECT_EQ(leer(c.cache), bytes);
  EXPECT_EQ(leer(c.sello), TextoSelloCacheCEGH(bytes, leer(c.f)));
  EXPECT_TRUE(TModeloCEGH::Create_LoadFromFile(c.f)->avisos.empty());

  // One bit changed under the closing mark: damaged, the text is read.
  std::string bit = cerrado;
  bit[bytes.size() - 8] = static_cast<char>(bit[bytes.size() - 8] ^ 1);
  c.poner(bit, false, "");
  ASSERT_NO_FATAL_FAILURE(esperarTexto(c, "la suma de verificación de su cierre no coincide"));
}

TEST(ModeloCEGH, CacheQueNoSePuedeEscribir) {
  CarpetaTemporal d;
  const std::string f = d / "m.txt";
  copiarModelo("v0_una_serie.txt", f);
  fs::create_directory(d / "m.bin");  // a folder where the cache should go
  auto m = TModeloCEGH::Create_LoadFromFile(f);
  ASSERT_EQ(m->avisos.size(), 1u);
  EXPECT_NE(m->avisos[0].find("no se pudo escribir el archivo binario"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(d.dir), fs::directory_iterator()), 2);  // no temporary, no side file
}

TEST(ModeloCEGH, CacheSinMarca) {
  // The older layout: no marker and version, no pair count.
  auto m = TModeloCEGH::Create_LoadFromText(leer(kFix + "v1_reductor.txt"), "v1.txt");
  const std::string b = m->BytesCache();
  size_t pos = 6 * 4;
  for (const auto& nombre : m->NombresDeBornes) pos += 4 + nombre.size() + 1 * (16 + 2 * 5);
  const std::string viejo = b.substr(8, pos - 8) + b.substr(pos + 4);
  auto v = TModeloCEGH::Create_LoadFromCache(viejo, "v.bin");
  EXPECT_EQ(v->VersionFormato, 0);
  esperarIguales(*m, *v);
}

// ---------------------------------------------------------------------------------------------
// The cache of loaded models
// ---------------------------------------------------------------------------------------------

TEST(ModeloCEGH, CacheDeModelos) {
  CarpetaTemporal d;
  const std::string f = d / "m.txt", F = d / "M.txt";
  copiarModelo("v0_una_serie.txt", f);
  copiarModelo("v0_una_serie.txt", F);
  const int antes = CantidadModelosCEGHCargados();
  TModeloCEGH* a = Get_ModeloCEGH(f);
  TModeloCEGH* b = Get_ModeloCEGH(f);
  EXPECT_EQ(a, b);
  EXPECT_EQ(ReferenciasModeloCEGH(a), 2);
  TModeloCEGH* c = Get_ModeloCEGH(F);  // another spelling, another model
  EXPECT_NE(c, a);
  EXPECT_EQ(CantidadModelosCEGHCargados(), antes + 2);
  Free_ModeloCEGH(b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(ReferenciasModeloCEGH(a), 1);
  // Asegurar: the same model stays; a model of another name is released and replaced.
  TModeloCEGH* x = a;
  Asegurar_ModeloCEGH(f, x);
  EXPECT_EQ(x, a);
  EXPECT_EQ(ReferenciasModeloCEGH(a), 1);
  Asegurar_ModeloCEGH(F, x);
  EXPECT_EQ(x, c);
  EXPECT_EQ(ReferenciasModeloCEGH(c), 2);
  EXPECT_EQ(ReferenciasModeloCEGH(a), 0);  // freed with its last holder
  TModeloCEGH* y = nullptr;
  Asegurar_ModeloCEGH(f, y);
  EXPECT_EQ(ReferenciasModeloCEGH(y), 1);
  Free_ModeloCEGH(y);
  Free_ModeloCEGH(x);
  Free_ModeloCEGH(c);
  EXPECT_EQ(CantidadModelosCEGHCargados(), antes);

  TModeloCEGH ajeno;
  TModeloCEGH* p = &ajeno;
  try {
    Free_ModeloCEGH(p);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Free_ModeloCEGH ... el modelo no está en la lista.");
  }
  // A failed load adds no entry.
  escribir(f, "roto\nNSeries x\n");
  fs::remove(d / "m.bin");
  EXPECT_THROW(Get_ModeloCEGH(f), ECEGHArchivo);
  EXPECT_EQ(CantidadModelosCEGHCargados(), antes);
}

TEST(ModeloCEGH, CacheDeModelosEntreHilos) {
  CarpetaTemporal d;
  const std::string f = d / "m.txt", g = d / "g.txt";
  copiarModelo("v1_reductor.txt", f);
  copiarModelo("v1_pares.txt", g);
  const int antes = CantidadModelosCEGHCargados();
  TModeloCEGH* fijo = Get_ModeloCEGH(f);
  std::atomic<int> distintos{0};
  std::vector<std::thread> hilos;
  for (int h = 0; h < 8; ++h)
    hilos.emplace_back([&, h] {
      for (int k = 0; k < 50; ++k) {
        TModeloCEGH* m = Get_ModeloCEGH(f);
        if (m != fijo) ++distintos;
        // Models are shared for reading.
        volatile NReal v = m->GaussAValor(0.1 * (k % 7), 1 + h % 2, 0);
        (void)v;
        TModeloCEGH* o = nullptr;
        Asegurar_ModeloCEGH(g, o);  // loaded, shared and freed by whichever thread comes
        volatile NReal w = o->GaussSiguiente(1, std::vector<NReal>{1.0}, std::vector<NReal>{0.5}, k % 2);
        (void)w;
        Free_ModeloCEGH(o);
        Free_ModeloCEGH(m);
      }
    });
  for (auto& t : hilos) t.join();
  EXPECT_EQ(distintos.load(), 0);
  EXPECT_EQ(ReferenciasModeloCEGH(fijo), 1);
  Free_ModeloCEGH(fijo);
  EXPECT_EQ(CantidadModelosCEGHCargados(), antes);
}

}  // namespace

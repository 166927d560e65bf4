#include "model/uFuncionesReales.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "model/ufichasolarpv.h"
#include "model/uglobs.h"

namespace {

using ::testing::DoubleEq;
using ::testing::HasSubstr;
using ::testing::Pointwise;

class FuncionesReales : public ::testing::Test {
 protected:
  void SetUp() override { uFuncionesReales_Inicializar(); }
};

std::vector<std::string> textoFVectR(const std::vector<std::string>& claves) {
  std::vector<std::string> l = {"VERSION=170", "_= <+TFVectR>", "  capa= 3;"};
  for (const auto& c : claves) l.push_back("  " + c);
  l.push_back("<-TFVectR>;");
  return l;
}

std::unique_ptr<TFVectR> leerFVectR(const std::vector<std::string>& claves) {
  std::unique_ptr<TCosa> c = StringListToCosa(nullptr, 0, textoFVectR(claves));
  auto* f = dynamic_cast<TFVectR*>(c.get());
  if (f == nullptr) throw std::runtime_error("no es un TFVectR");
  c.release();
  return std::unique_ptr<TFVectR>(f);
}

// ---------------------------------------------------------------------------------------------
// Tabulated curve
// ---------------------------------------------------------------------------------------------

TEST_F(FuncionesReales, CurvaInterpolaYSeSostieneEnLosExtremos) {
  TFVectR lineal(0, {0, 5, 10}, 0, 10);
  TFVectR quebrada(0, {1, 4, 2, 10}, 2, 8);  // dx 2
  EXPECT_DOUBLE_EQ(quebrada.dx, 2.0);
  struct Caso {
    TFVectR* f;
    double x, y;
  };
  const std::vector<Caso> casos = {
      {&lineal, 2.5, 2.5},  {&lineal, 10, 10},  {&lineal, 12, 10}, {&lineal, -3, 0}, {&lineal, -7, 0},
      {&lineal, 1e300, 10}, {&lineal, -1e300, 0}, {&quebrada, 3, 2.5}, {&quebrada, 5, 3}, {&quebrada, 7, 6},
      {&quebrada, 2, 1},    {&quebrada, 8, 10},   {&quebrada, 1.5, 1},
  };
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(c.f->Evaluar(c.x), c.y) << "x = " << c.x;
}

TEST_F(FuncionesReales, CurvaLeidaEscritaYClonada) {
  auto f = leerFVectR({"xmin= 2;", "xmax= 8;", "vector= [4| 1, 4, 2, 10];"});
  EXPECT_EQ(f->capa, 3);
  EXPECT_DOUBLE_EQ(f->dx, 2.0);
  EXPECT_DOUBLE_EQ(f->Evaluar(7), 6.0);

  // written and read back: same text
  TDAofString lineas = CosaToStringList(*f, 0);
  EXPECT_EQ(CosaToStringList(*StringListToCosa(nullptr, 0, lineas), 0), lineas);

  std::unique_ptr<TFVectR> c = ClonarComo(*f, nullptr, 0);
  f->vector->pv[4] = 0;  // the clone has its own samples
  EXPECT_EQ(c->capa, 3);
  EXPECT_DOUBLE_EQ(c->dx, 2.0);
  EXPECT_DOUBLE_EQ(c->Evaluar(7), 6.0);
  EXPECT_DOUBLE_EQ(f->Evaluar(7), 1.0);
}

// A curve without its interval or with fewer than two samples (a placeholder a case may hold
// unused) is read and written back as it was; it is refused when evaluated, naming the curve and
// the key.
TEST_F(FuncionesReales, CurvaDeRellenoSeLeePeroNoSeEvalua) {
  struct Caso {
    std::vector<std::string> claves;
    std::string clave;
  };
  const std::vector<Caso> casos = {
      {{"vector= [3| 0, 5, 10];"}, "\"xmin\" y \"xmax\""},
      {{"xmin= 4;", "xmax= 4;", "vector= [2| 0, 5];"}, "\"xmin\" y \"xmax\""},
      {{"xmin= 0;", "xmax= 10;", "vector= [1| 7];"}, "\"vector\""},
      {{"xmin= 0;", "xmax= 10;", "vector= [0|];"}, "\"vector\""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.claves.back());
    std::unique_ptr<TFVectR> f = leerFVectR(c.claves);
    EXPECT_FALSE(f->Evaluable());
    const TDAofString lineas = CosaToStringList(*f, 0);
    EXPECT_EQ(CosaToStringList(*StringListToCosa(nullptr, 0, lineas), 0), lineas);
    EXPECT_EQ(CosaToStringList(*ClonarComo(*f, nullptr, 0), 0), lineas);
    try {
      f->Evaluar(1.0);
      ADD_FAILURE() << "evaluada";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.clave));
      // The curve is named by its key and where it was read.
      EXPECT_THAT(e.what(), HasSubstr("TFVectR _ (archivo: aux_clonar0.tmp, línea: 2)"));
    }
  }
  // The reader refuses a missing key without a default itself.
  EXPECT_THROW(leerFVectR({"xmin= 0;", "xmax= 10;"}), std::runtime_error);
  // Built in code, such a curve is refused at once.
  EXPECT_THROW(TFVectR(0, {1.0}, 0, 1), std::runtime_error);
  EXPECT_THROW(TFVectR(0, {1.0, 2.0}, 3, 3), std::runtime_error);
}

// ---------------------------------------------------------------------------------------------
// Wrappers
// ---------------------------------------------------------------------------------------------

TEST_F(FuncionesReales, EnvolturasMultiplicanYEscribenEnElBufferDelDueno) {
  TFVectR curva(0, {0, 5, 10}, 0, 10);

  TFf_xmult xm(0, &curva, 2.0);
  EXPECT_DOUBLE_EQ(xm.Evaluar(2.0), 4.0);

  // the buffer and the index are the owner's variables, read at each evaluation
  TDAofNReal buffer;
  int32_t hora = 0;
  TFRenR_ComprasArg copia(0);
  TFf_xmult_Buffer fb(0, &copia, 1.0, &buffer, &hora);
  buffer.assign(4, -1.0);
  hora = 2;
  EXPECT_DOUBLE_EQ(fb.Evaluar(7.5), 7.5);
  EXPECT_EQ(buffer, (TDAofNReal{-1, -1, 7.5, -1}));

  // the selector picks multiplier selector-1; the multipliers are a copy
  TDAofNReal mults = {1.0, 0.5, 0.25};
  uint16_t mes = 3;
  TFf_xmult_conSelectorYBuffer fs(0, &curva, mults, 10.0, &mes, &buffer, &hora);
  mults[2] = 99;
  hora = 1;
  EXPECT_DOUBLE_EQ(fs.Evaluar(10.0), 25.0);  // curva(10 * 0.25) * 10
  mes = 1;
  hora = 3;
  EXPECT_DOUBLE_EQ(fs.Evaluar(7.5), 75.0);
  EXPECT_THAT(buffer, Pointwise(DoubleEq(), TDAofNReal{-1, 25, 7.5, 75}));
}

// The sector is the angle from north in sixteenths of a turn plus 0.49, truncated toward zero
// (not rounded down) and raised by 16 while negative: north spans (-1.49, 0.51) sixteenths and
// every western sector comes one later than its bearing.
TEST_F(FuncionesReales, SectorDeLaVelocidad) {
  using F = TFf_xmult_ConSelectorYBuffer_vxy;
  // bearing k * 22.5 degrees -> sector
  const int porRumbo[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 0};
  for (int k = 0; k < 16; ++k) {
    const double t = k * DosPi / 16;
    EXPECT_EQ(F::Sector(std::sin(t), std::cos(t), 16), porRumbo[k]) << "rumbo " << k;
  }
  struct Caso {
    double vx, vy;
    int k;
  };
  const std::vector<Caso> casos = {
      {0, 0, 12},          // calm
      {1, 0.00005, 4},     {1, -0.00005, 4},  {-1, 0.00005, 12}, {-1, 0, 12},
      {1, 1, 2},           {-1, 1, 15},       {-1, -1, 10},      {1, -1, 6},  {0, 1, 0}, {0, -1, 8},
      {-0.5, 1, 0},        // 16 d + 0.49 is about -0.69: cut to 0, not -1
      {0.5, 1, 1},         {-0.2, 1, 0},      {0.25, 1, 1},
      {-1, -0.01, 12},     {-1, 0.01, 13},    // either side of west
  };
  for (const auto& c : casos) EXPECT_EQ(F::Sector(c.vx, c.vy, 16), c.k) << "(" << c.vx << ", " << c.vy << ")";
}

TEST_F(FuncionesReales, VelocidadUsaLaCurvaYElMultiplicadorDeSuSector) {
  std::vector<std::unique_ptr<TFVectR>> propias;
  TArrayOfFVectR curvas;
  TDAofNReal mults;
  for (int k = 0; k < 16; ++k) {
    propias.push_back(std::make_unique<TFVectR>(0, TDAofNReal{0, 100.0 * (k + 1)}, 0, 20));
    curvas.push_back(propias.back().get());
    mults.push_back(1.0 + k);
  }
  TDAofNReal buffer(3, 0.0);
  int32_t hora = 1;
  uint16_t selector = 7;  // not used
  TFf_xmult_ConSelectorYBuffer_vxy f(0, &curvas, mults, 0.5, &selector, &buffer, &hora);
  // (-3, 4): speed 5, sector 15: curve 15 at 5 * 16, held at its end 1600
  EXPECT_DOUBLE_EQ(f.Evaluar(-3, 4), 800.0);
  // (0, -2): speed 2, sector 8: curve 8 at 2 * 9 = 18 gives 810
  hora = 2;
  EXPECT_DOUBLE_EQ(f.Evaluar(0, -2), 405.0);
  EXPECT_THAT(buffer, Pointwise(DoubleEq(), TDAofNReal{0, 800, 405}));

  // the curves are the owner's array: a curve replaced there is used
  TFVectR plana(0, {1, 1}, 0, 20);
  curvas[8] = &plana;
  EXPECT_DOUBLE_EQ(f.Evaluar(0, -2), 0.5);
}

// ---------------------------------------------------------------------------------------------
// Photovoltaic farm
// ---------------------------------------------------------------------------------------------

class TFichaSolarPVPrueba : public TFichaSolarPV {
 public:
  void EscribirFilaParametros(std::ostream&) const override {}
};

class GranjaSolar : public FuncionesReales {
 protected:
  TFichaSolarPVPrueba ficha;
  TFichaSolarPV* fichaActual = &ficha;
  TGlobs globs;
  TFRenR_GranjaSolar f{0, &fichaActual, "kt", &globs};

  void SetUp() override {
    FuncionesReales::SetUp();
    ficha.latitud = -34.9;
    ficha.longitud = -56.2;
    ficha.inclinacion = 30;
    ficha.azimut = 0;  // facing north
    ficha.reflexion_suelo = 0.2;
    ficha.PMax_1000_W_m2 = 100;
    ficha.fPerdidas_pu = 0.1;
    ficha.PMax_Inversor = 80;
    ficha.calcularPotenciaNeta();
    globs.husoHorario_UTC = -3;
  }
};

TEST_F(GranjaSolar, FraccionDifusa) {
  const std::vector<std::pair<double, double>> casos = {
      {0, 1}, {0.1, 0.991}, {0.22, 0.9802}, {0.5, 0.65915}, {0.9, 0.165}, {1.2, 0.165}};
  for (auto [kt, fd] : casos) EXPECT_NEAR(TFRenR_GranjaSolar::FraccionDifusa(kt), fd, 1e-12) << kt;
}

TEST_F(GranjaSolar, LeeHoraDiaYFichaActualYGuardaLaPotencia) {
  EXPECT_DOUBLE_EQ(ficha.PMax_1000_W_m2_Neta, 90.0);
  globs.diaDelAnio = 355;
  globs.horaDelDiaDelPaso = 12;
  const double p = f.Evaluar(0.7);
  EXPECT_GT(p, 0);
  EXPECT_DOUBLE_EQ(ficha.PUltimaCalculada, p);
  EXPECT_DOUBLE_EQ(f.indiceClaridad, 0.7);
  EXPECT_DOUBLE_EQ(f.irradianciaHorizontal, f.irradianciaExtraterrestre * 0.7);
  EXPECT_DOUBLE_EQ(p, std::min(f.irradianciaInclinada * 90.0, 80.0));

  // same instant through the model directly
  TFRenR_GranjaSolar g(0, &fichaActual, "kt", &globs);
  EXPECT_DOUBLE_EQ(g.Calcular(0.7, 12, 355, -3, ficha), p);

  globs.horaDelDiaDelPaso = 2;  // night
  EXPECT_EQ(f.Evaluar(0.7), 0.0);
  EXPECT_EQ(ficha.PUltimaCalculada, 0.0);

  // the owner switches sheets: the new one is read and written
  TFichaSolarPVPrueba otra;
  otra.latitud = ficha.latitud;
  otra.longitud = ficha.longitud;
  otra.PMax_1000_W_m2 = 10;
  otra.PMax_Inversor = 1000;
  otra.calcularPotenciaNeta();
  fichaActual = &otra;
  globs.horaDelDiaDelPaso = 12;
  const double q = f.Evaluar(0.7);
  EXPECT_NEAR(q, f.irradianciaHorizontal * 10, 1e-12);  // flat modules, no inverter limit
  EXPECT_DOUBLE_EQ(otra.PUltimaCalculada, q);
  EXPECT_DOUBLE_EQ(ficha.PUltimaCalculada, 0.0);
}

// Every term at one autumn afternoon, against values worked out independently from the model's
// formulas (modules tilted 30 degrees, facing 20 degrees west of north; kt 0.6, hour 14, day 100).
TEST_F(GranjaSolar, TerminosDelModeloPasoAPaso) {
  ficha.azimut = 20;
  ficha.PMax_Inversor = 1e9;
  const double p = f.Calcular(0.6, 14, 100, -3, ficha);
  const std::vector<std::pair<const char*, std::pair<double, double>>> terminos = {
      {"declinacion", {f.declinacion, 0.13318522726784426}},
      {"factorExcentricidad", {f.factorExcentricidad, 0.9950854645386797}},
      {"ecuacionDelTiempo", {f.ecuacionDelTiempo, -1.6586063881430695}},
      {"anguloHorario", {f.anguloHorario, 0.4517845576575817}},
      {"irradianciaExtraterrestre", {f.irradianciaExtraterrestre, 0.8914671091397782}},
      {"fraccionDifusa", {f.fraccionDifusa, 0.43947760000000047}},
      {"cosTheta", {f.cosTheta, 0.9324294030702283}},
      {"Rb", {f.Rb, 1.4227858344665316}},
      {"irradianciaInclinada", {f.irradianciaInclinada, 0.6917759081393713}},
      {"resultado", {p, 62.25983173254342}},
  };
  for (const auto& [nombre, v] : terminos) {
    EXPECT_NEAR(v.first, v.second, 1e-12 * std::max(1.0, std::abs(v.second))) << nombre;
  }
  EXPECT_DOUBLE_EQ(f.irradianciaHorizontal, 0.6 * 0.8914671091397782);

  ficha.PMax_Inversor = 50;  // the inverter limits the same instant
  EXPECT_EQ(f.Calcular(0.6, 14, 100, -3, ficha), 50.0);
  EXPECT_EQ(ficha.PUltimaCalculada, 50.0);
}

// Over whole days of summer and winter: zero without sun or without irradiance, never negative,
// never above the inverter; flat modules receive the horizontal irradiance.
TEST_F(GranjaSolar, LimitesALoLargoDelDia) {
  TFichaSolarPVPrueba plana;
  plana.latitud = ficha.latitud;
  plana.longitud = ficha.longitud;
  plana.reflexion_suelo = 0.2;
  plana.PMax_1000_W_m2 = 100;
  plana.PMax_Inversor = 1e9;
  plana.calcularPotenciaNeta();
  int horasDeSol = 0;
  int horasAlLimite = 0;
  for (int d : {1, 172, 355}) {
    for (int h = 0; h < 24; ++h) {
      for (double kt : {0.0, 0.1, 0.5, 0.9}) {
        const double p = f.Calcular(kt, h, d, -3, ficha);
        EXPECT_TRUE(p >= 0 && p <= 80) << d << " " << h << " " << kt << ": " << p;
        if (kt == 0 || f.irradianciaExtraterrestre == 0) {
          EXPECT_EQ(p, 0.0) << d << " " << h;
        }
        if (p > 0) ++horasDeSol;
        if (p == 80) ++horasAlLimite;

        f.Calcular(kt, h, d, -3, plana);
        EXPECT_NEAR(f.irradianciaInclinada, f.irradianciaHorizontal, 1e-12) << d << " " << h << " " << kt;
      }
    }
  }
  EXPECT_GT(horasDeSol, 0);
  EXPECT_GT(horasAlLimite, 0);
}

// Azimuth 90 faces west: more in the afternoon than at the mirror hour of the morning.
TEST_F(GranjaSolar, AzimutNoventaMiraAlOeste) {
  ficha.longitud = 15 * -3;  // on the standard meridian
  ficha.PMax_Inversor = 1e9;
  ficha.inclinacion = 60;
  const int d = 80;
  for (double az : {90.0, 270.0}) {
    ficha.azimut = az;
    const double maniana = f.Calcular(0.6, 8, d, -3, ficha);
    const double tarde = f.Calcular(0.6, 15, d, -3, ficha);
    if (az == 90) {
      EXPECT_GT(tarde, maniana);
    } else {
      EXPECT_LT(tarde, maniana);
    }
  }
}

// With the sun exactly at the horizon the beam ratio cos(theta)/cos(Z) is 0/0: the beam terms
// are 0 there and the result is the small diffuse and reflected part, not the inverter limit.
TEST_F(GranjaSolar, SolEnElHorizonteNoDaLaPotenciaDelInversor) {
  ficha.azimut = 90;
  ficha.inclinacion = 80;
  ficha.PMax_Inversor = 1e9;  // a NaN or infinite power would reach the limit
  const int d = 1;
  int h = 0;
  auto cosZ = [&](double lon) {
    ficha.longitud = lon;
    f.Calcular(0.5, h, d, -3, ficha);
    return f.cosZ;
  };
  // Look for a longitude with cos Z == 0 exactly: bisect each sunrise down to adjacent
  // longitudes, then try the next few.
  double lon = 0;
  auto buscar = [&] {
    for (h = 0; h < 24; ++h) {
      for (double a0 = -180; a0 < 180; a0 += 10) {
        double a = a0, b = a0 + 10;
        if (!(cosZ(a) < 0 && cosZ(b) > 0)) continue;
        for (double m = a + (b - a) / 2; a < m && m < b; m = a + (b - a) / 2) (cosZ(m) < 0 ? a : b) = m;
        lon = a;
        for (int k = 0; k < 20; ++k, lon = std::nextafter(lon, 180.0))
          if (cosZ(lon) == 0.0) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(buscar()) << "no longitude puts the sun exactly at the horizon";

  ficha.longitud = lon;
  const double p = f.Calcular(0.5, h, d, -3, ficha);
  ASSERT_EQ(f.cosZ, 0.0);
  EXPECT_TRUE(std::isfinite(p));
  EXPECT_EQ(f.directaInclinada, 0.0);
  EXPECT_LT(p, 1e-9);
  EXPECT_EQ(ficha.PUltimaCalculada, p);

  // a moment later the sun is up and the beam counts again
  ficha.longitud = lon + 1e-6;
  EXPECT_TRUE(std::isfinite(f.Calcular(0.5, h, d, -3, ficha)));
  EXPECT_GT(f.cosZ, 0);
  EXPECT_NE(f.directaInclinada, 0);
}

}  // namespace

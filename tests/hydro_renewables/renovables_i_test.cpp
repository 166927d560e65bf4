// The battery bank, the wind farm and the photovoltaic plant: the bank's dispatch and the data it
// refuses, the older layouts of the wind farm's sheet, and the photovoltaic sheet of older files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "actors/uunidades.h"
#include "hydro_renewables/uParqueEolico.h"
#include "hydro_renewables/ubancodebaterias01.h"
#include "hydro_renewables/usolarpv.h"
#include "tests/actors/actores_prueba.h"
#include "tests/hydro_renewables/hidro_prueba.h"

namespace {

using ::testing::HasSubstr;

std::unique_ptr<TFichasLPD> unidades(int32_t n) {
  auto u = std::make_unique<TFichasLPD>(0, "lpdUnidades", nullptr, typeid(TFichaUnidades));
  const TDAofNInt mant{0};
  u->Add(std::make_unique<TFichaUnidades>(0, std::make_unique<TFecha>(EncodeDate(2000, 1, 1)), nullptr, TDAofNInt{n},
                                          &mant, TDAOfBoolean{0}, TDAOfBoolean{0}));
  return u;
}

// A week of two blocks (50 h and 118 h), a demand of 100 MW met by a thermal plant of 400 MW at
// 10 USD/MWh with failure at 2000, and a bank of n units of 50 MW / 200 MWh valued by hand.
struct TBanco {
  std::unique_ptr<TGlobs> g = globsDePrueba({50, 118}, fechaDt(2020, 1, 6));
  TNodo nodo{0, "N"};
  TActorPrueba termica{"T", &nodo, 10, 400};
  TActorPrueba falla{"F", &nodo, 2000, 1e4};
  std::unique_ptr<TBancoDeBaterias01> b;
  std::unique_ptr<TMIPSimplex> spx;

  TBanco(int32_t n, NReal cargaIni, NReal cvManual, NReal renGen = 0.9, NReal renDem = 0.8) {
    auto l = std::make_unique<TFichasLPD>(0, "lpd", nullptr, typeid(TFichaBancoDeBaterias01));
    l->Add(std::make_unique<TFichaBancoDeBaterias01>(0, std::make_unique<TFecha>(EncodeDate(2000, 1, 1)), nullptr, 50,
                                                     50, renGen, renDem, 200, 1, 24, cvManual));
    b = std::make_unique<TBancoDeBaterias01>(0, "B", nullptr, nullptr, unidades(n), &nodo, cargaIni, 5, true,
                                             std::move(l));
    g->estado = CES_SIMULANDO;
    g->fActPaso = 1;
    for (TActor* a : actores()) a->PrepararMemoria(nullptr, g.get());
    b->RegistrarFichas(nullptr);
  }
  std::vector<TActor*> actores() { return {&nodo, &termica, &falla, b.get()}; }
  // The step with the demand as a constant of the node rows.
  int32_t despacho(NReal demanda) {
    activarFichas(*g);
    b->InicioCronica();
    auto as = actores();
    for (TActor* a : as) a->InicioPaso();
    for (TActor* a : as) a->SortearDisponibilidad(false);
    g->cntIteracionesDelPaso = 1;
    for (TActor* a : as) a->PrepararPaso_ps();
    int32_t ivar = 1, ivae = 1, ires = 1;
    for (TActor* a : as) a->ReservarIndicesLP(ivar, ivae, ires);
    spx = TMIPSimplex::Create_init(ires, ivar, ivae - 1);
    for (TActor* a : as) a->CargarCoeficientesLP(*spx);
    for (int32_t k = 0; k < 2; ++k) spx->sumarElemento(nodo.ires + k, spx->nc, -demanda);
    for (TActor* a : as) a->FijarCotasLP(*spx);
    const int32_t r = spx->Solucionar();
    if (r < 0) return r;
    for (TActor* a : as) a->LeerSolucionLP(*spx);
    return r;
  }
};

}  // namespace

// Charge worth more than the thermal energy: the bank charges at full power, its next charge
// closes the energy balance, and the bound on it is the whole bank's energy, not one unit's.
TEST(BancoDeBaterias, CargaConEnergiaBarataHastaLaCapacidadDelBanco) {
  struct Caso {
    int32_t n;
    NReal cargaIni;
  };
  for (const Caso c : {Caso{1, 0}, Caso{3, 100}}) {
    SCOPED_TRACE(c.n);
    TBanco s(c.n, c.cargaIni, 500);
    ASSERT_EQ(s.despacho(100), 0);
    const NReal capacidad = 200.0 * c.n;
    NReal siguiente = c.cargaIni;
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(s.b->PGen[k], 0, 1e-9);
      siguiente += s.b->PDem[k] * s.g->durpos[k] * 0.8;
    }
    EXPECT_NEAR(s.b->X_Siguiente, siguiente, 1e-6);
    EXPECT_NEAR(s.b->X_Siguiente, capacidad, 1e-6);  // full: the bank's capacity
  }
}

// No unit available: nothing in the problem, the charge kept, the spot value of an absent plant.
TEST(BancoDeBaterias, SinUnidadesDisponiblesNoEntraAlProblema) {
  TBanco s(0, 0, 500);
  ASSERT_EQ(s.despacho(100), 0);
  EXPECT_EQ(s.b->NMaquinasDisponibles, 0);
  EXPECT_EQ(s.b->X_Siguiente, 0);
  for (size_t k = 0; k < 2; ++k) EXPECT_EQ(s.b->cv_Spot[k], CV_Indisponible());
  std::string nombre;
  EXPECT_FALSE(s.b->NombreColumnaLP(s.b->ivar, nombre));
}

TEST(BancoDeBaterias, DatosQueRechaza) {
  struct Caso {
    NReal cargaIni, renGen, renDem;
    const char* mensaje;
  };
  const Caso casos[] = {
      {0, 0, 0.8, "ren_Gen = 0, tiene que ser 0 < ren_Gen <= 1"},
      {0, 0.9, 0, "ren_Dem = 0, tiene que ser 0 < ren_Dem <= 1"},
      {0, 1.2, 0.8, "ren_Gen = 1.2, tiene que ser 0 < ren_Gen <= 1"},
      {450, 0.9, 0.8, "Carga_ini = 450 MWh, mayor que su capacidad instalada = 400 MWh"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    try {
      TBanco s(2, c.cargaIni, 500, c.renGen, c.renDem);
      s.despacho(100);
      ADD_FAILURE() << "sin excepción";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.mensaje));
      EXPECT_THAT(e.what(), HasSubstr("\"B\""));
    }
  }
  TBanco s(2, 0, 500);
  s.b->Carga_ini = -1;
  try {
    s.b->DespuesDeLeer(170, 0);
    ADD_FAILURE() << "sin excepción";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("Carga_ini = -1 MWh, tiene que ser Carga_ini >= 0"));
  }
}

// The older layouts of the wind farm: before 7 one speed-up factor for every month, before 14 a
// repair time of 360 h; a monthly list without 12 values is refused.
TEST(ParqueEolico, VersionesViejasYFactoresMensuales) {
  struct Caso {
    int32_t version;
    NReal fSpeedUp;
    TDAofNReal mensuales;
    NReal tRepEsperado;
    TDAofNReal esperados;
  };
  const TDAofNReal doce(12, 1.05);
  const Caso casos[] = {
      {6, 1.1, {}, 360, TDAofNReal(12, 1.1)},
      {13, 0, doce, 360, doce},
      {14, 0, doce, 48, doce},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.version);
    TParqueEolico p;
    p.nombre = "E";
    p.fSpeedUp = c.fSpeedUp;
    p.fSpeedUpMes = c.mensuales;
    p.fPerdidasInterferencias = 0.9;
    p.tRepHoras = 48;
    p.DespuesDeLeer(c.version, 0);
    EXPECT_EQ(p.fSpeedUpMes, c.esperados);
    EXPECT_EQ(p.tRepHoras, c.tRepEsperado);
    for (size_t m = 0; m < 12; ++m) EXPECT_DOUBLE_EQ(p.multiplicadores[m], 0.9 * c.esperados[m]);
  }
  TParqueEolico p;
  p.nombre = "E";
  p.fSpeedUpMes = TDAofNReal(11, 1.0);
  try {
    p.DespuesDeLeer(170, 0);
    ADD_FAILURE() << "sin excepción";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("\"E\" tiene fSpeedUpMes con 11 valores, tiene que tener 12"));
  }
}

// A sheet of an older file: the module power of the plant from its area and efficiency, shared by
// the whole units that PMax makes of it (to the nearest); none is refused.
TEST(SolarPV, FichaViejaUnidadesDeModulos) {
  ufichasolarpv_Inicializar();
  struct Caso {
    NReal potencia, PMax;  // the plant's module power [MW], one unit's PMax
    NReal unidades;        // 0: refused
  };
  const Caso casos[] = {{10, 2, 5}, {10, 1.5, 7}, {10, 3, 3}, {10, 25, 0}, {10, 0, 0}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.PMax);
    TFichaSolarPV f;
    f.PMax_1000_W_m2 = -1;  // the key is not in older files
    f.rendimiento = 0.15;
    f.area = c.potencia * (1 - 0.0335) / (0.001 * f.rendimiento);
    f.PMax = c.PMax;
    if (c.unidades == 0) {
      EXPECT_THROW(f.DespuesDeLeer(120, 0), std::runtime_error);
      continue;
    }
    f.DespuesDeLeer(120, 0);
    EXPECT_DOUBLE_EQ(f.PMax_Inversor, c.PMax);
    EXPECT_NEAR(f.PMax_1000_W_m2, c.potencia / c.unidades, 1e-9);
    EXPECT_NEAR(f.PMax_1000_W_m2_Neta, c.potencia / c.unidades * (1 - 0.0335), 1e-9);
  }
}

// Unit counts, forcings and availability draws.
#include "actors/uunidades.h"

#include <gtest/gtest.h>

#include <cmath>

#include "actors/uforzamientos.h"
#include "tests/actors/actores_prueba.h"

namespace {

class Unidades : public ::testing::Test {
 protected:
  void SetUp() override { registrarClasesActoresPrueba(); }
};

std::unique_ptr<TFichaUnidades> ficha(NReal dt, const TDAofNInt& inst, const TDAofNInt& mant, bool alta = false,
                                      bool inicio = false) {
  const size_t n = inst.size();
  return std::make_unique<TFichaUnidades>(0, std::make_unique<TFecha>(dt), nullptr, inst, &mant,
                                          TDAOfBoolean(n, alta), TDAOfBoolean(n, inicio));
}

// An actor on a globals of one block of `horas`, memory prepared, with sheet f in force.
struct TEscena {
  std::unique_ptr<TGlobs> g;
  TNodo nodo{0, "N"};
  std::unique_ptr<TActorPrueba> a;
  std::unique_ptr<TFichaUnidades> enVigor;

  explicit TEscena(NReal horas, std::unique_ptr<TFichaUnidades> f = nullptr) {
    g = globsDePrueba({horas});
    a = std::make_unique<TActorPrueba>("G", &nodo);
    a->PrepararMemoria(nullptr, g.get());
    enVigor = f ? std::move(f) : ficha(0, {1}, {0});
    a->fichaUnidades = enVigor.get();
    a->rotRep.assign(static_cast<size_t>(enVigor->nTipos()), TRotRep_rec{});
    g->SetSemillaActual(7);
  }
};

TEST_F(Unidades, ParametrosDeFalla) {
  struct Caso {
    NReal horas, fd, tRep;
    bool independiente;
    NReal pRep, pFalla;
  };
  const Caso casos[] = {
      {168, 0.9, 720, false, 168.0 / 720, 168.0 / 720 * (1 / 0.9 - 1)},
      {168, 0.9, 100, true, 0.9, 0.1},       // repair not longer than the step
      {168, 0.9, 168, true, 0.9, 0.1},
      {168, 0.01, 10000, true, 0.01, 0.99},  // pFalla = 0.0168 * 99 > 1
      {24, 1.0, 0, true, 1.0, 0.0},          // the base repair time
      {24, 0.0, 100, true, 0.0, 1.0},        // factor not above eps
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.horas) + " " + std::to_string(c.fd) + " " + std::to_string(c.tRep));
    TEscena e(c.horas);
    e.a->FijarParametrosDeFalla(c.fd, c.tRep, 0);
    const TRotRep_rec& r = e.a->rotRep[0];
    EXPECT_EQ(r.sorteoIndependiente, c.independiente);
    EXPECT_NEAR(r.pReparacion, c.pRep, 1e-12);
    EXPECT_NEAR(r.pFalla, c.pFalla, 1e-12);
    EXPECT_EQ(r.fd, c.fd);
    EXPECT_EQ(r.tRepHoras, c.tRep);
  }
  TEscena e(168);
  e.a->FijarParametrosDeFalla(0.9, 720, 0);
  EXPECT_NEAR(e.a->rotRep[0].pReparacion, 0.23333333333, 1e-10);
  EXPECT_NEAR(e.a->rotRep[0].pFalla, 0.02592592592, 1e-10);
}

TEST_F(Unidades, CambioDeFichaSeIncorporaAlSortear) {
  // Records with zero probabilities in Markov mode keep their counts, so only the folding acts.
  struct Caso {
    const char* desc;
    TDAofNInt inst, mant;
    bool alta;
    int32_t operables, disp, rep;  // record before
    int32_t dispDespues, repDespues;
  };
  const Caso casos[] = {
      {"4 instaladas, 1 en mantenimiento: de 3 a 3", {4}, {1}, false, 3, 3, 0, 3, 0},
      {"de 3 a 2, todas disponibles", {2}, {0}, false, 3, 3, 0, 2, 0},
      {"de 3 a 2, 1 disponible", {2}, {0}, false, 3, 1, 2, 1, 1},
      {"de 2 a 5 con alta incierta", {5}, {0}, true, 2, 2, 0, 2, 3},
      {"de 2 a 5 con alta cierta", {5}, {0}, false, 2, 1, 1, 4, 1},
      // More units in maintenance than installed count as none operable.
      {"mantenimiento mayor que lo instalado", {2}, {3}, false, 2, 1, 1, 0, 0},
      {"de 0 a 0", {2}, {5}, false, 0, 0, 0, 0, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.desc);
    TEscena e(24, ficha(0, c.inst, c.mant, c.alta));
    TRotRep_rec& r = e.a->rotRep[0];
    r.nOperables = c.operables;
    r.nDisponibles = c.disp;
    r.nEnReparacion = c.rep;
    r.sorteoIndependiente = false;
    r.pFalla = 0;
    r.pReparacion = 0;
    EXPECT_EQ(e.a->SortearUnidades(), c.dispDespues);
    EXPECT_EQ(r.nDisponibles, c.dispDespues);
    EXPECT_EQ(r.nEnReparacion, c.repDespues);
    EXPECT_EQ(r.nOperables, std::max(0, c.inst[0] - c.mant[0]));
  }
}

TEST_F(Unidades, SorteosEnSuOrdenSobreLaFuentePropia) {
  // A copy of the actor's stream (same label, same seed) replays the draws.
  TEscena e(24, ficha(0, {5}, {0}));
  auto copia = e.g->madresUniformes->nuevaMadre(e.a->hashClaseYNombre());
  e.g->SetSemillaActual(11);
  TRotRep_rec& r = e.a->rotRep[0];
  r = TRotRep_rec{};
  r.nOperables = 5;
  r.nDisponibles = 3;
  r.nEnReparacion = 2;
  e.a->FijarParametrosDeFalla(0.5, 48, 0);  // Markov: pRep 0.5, pFalla 0.5
  ASSERT_FALSE(r.sorteoIndependiente);
  int32_t fallas = 0, vueltas = 0;
  for (int i = 0; i < 3; ++i) fallas += copia->rnd() < r.pFalla ? 1 : 0;        // available units first
  for (int i = 0; i < 2; ++i) vueltas += copia->rnd() < r.pReparacion ? 1 : 0;  // then those in repair
  EXPECT_EQ(e.a->SortearUnidades(), 3 - fallas + vueltas);
  EXPECT_EQ(r.nEnReparacion, 2 + fallas - vueltas);

  // Independent: one number per unit, available when fd > u.
  e.a->FijarParametrosDeFalla(0.7, 0, 0);
  int32_t k = 0;
  for (int i = 0; i < 5; ++i) k += 0.7 > copia->rnd() ? 1 : 0;
  EXPECT_EQ(e.a->SortearUnidades(), k);
  // Both streams are at the same place.
  EXPECT_EQ(copia->rnd(), e.a->madreUniforme->rnd());

  // A factor of 0 draws no number and puts every unit in repair.
  e.a->FijarParametrosDeFalla(0, 0, 0);
  EXPECT_EQ(e.a->SortearUnidades(), 0);
  EXPECT_EQ(r.nEnReparacion, 5);
  EXPECT_EQ(copia->rnd(), e.a->madreUniforme->rnd());

  // While optimising a Markov record is drawn independently.
  e.a->FijarParametrosDeFalla(1.0, 48, 0);
  ASSERT_FALSE(r.sorteoIndependiente);
  r.pFalla = 0;
  r.pReparacion = 0;
  r.fd = 0;  // the independent draw makes them all unavailable, the Markov one keeps them
  e.g->estado = CES_OPTIMIZANDO;
  EXPECT_EQ(e.a->SortearUnidades(), 0);
  e.g->estado = CES_SIMULANDO;
  r.nDisponibles = 5;
  r.nEnReparacion = 0;
  EXPECT_EQ(e.a->SortearUnidades(), 5);
}

TEST_F(Unidades, InicioDeCronica) {
  // Base repair time 0 and factor 1: independent, every unit available.
  TEscena e(24, ficha(0, {3, 2}, {1, 0}));
  e.a->InicioCronica();
  ASSERT_EQ(e.a->rotRep.size(), 2u);
  EXPECT_EQ(e.a->rotRep[0].nOperables, 2);
  EXPECT_EQ(e.a->rotRep[0].nDisponibles, 2);
  EXPECT_EQ(e.a->rotRep[1].nDisponibles, 2);
  EXPECT_TRUE(e.a->rotRep[0].sorteoIndependiente);
  EXPECT_EQ(e.a->SortearUnidadesDelTipo(1), 2);

  // With the globals' option every chronicle starts with an independent draw.
  e.a->fdPrueba = 0.0;
  e.a->InicioCronica();
  EXPECT_EQ(e.a->rotRep[0].nDisponibles, 2);
  e.g->ObligarInicioCronicaIncierto_1_Sim = true;
  e.a->InicioCronica();
  EXPECT_EQ(e.a->rotRep[0].nDisponibles, 0);
  EXPECT_EQ(e.a->rotRep[0].nEnReparacion, 2);

  // The sheet's flag does the same for its type.
  TEscena s(24, ficha(0, {4}, {0}, false, true));
  s.a->fdPrueba = 0.0;
  s.a->InicioCronica();
  EXPECT_TRUE(s.a->rotRep[0].inicioCronicaConIncertidumbre);
  EXPECT_EQ(s.a->rotRep[0].nDisponibles, 0);
}

TEST_F(Unidades, ForzamientoSoloSimulando) {
  TEscena e(24);
  TFichaForzamientos activa(0, std::make_unique<TFecha>(0.0), nullptr, true, {50.0}, false, false, true, 0, 0);
  e.a->fichaForzamiento = &activa;
  e.g->estado = CES_OPTIMIZANDO;
  EXPECT_FALSE(e.a->ForzamientoActivo());
  e.g->estado = CES_SIMULANDO;
  EXPECT_TRUE(e.a->ForzamientoActivo());
  activa.activo = false;
  EXPECT_FALSE(e.a->ForzamientoActivo());
  e.a->fichaForzamiento = nullptr;
  EXPECT_FALSE(e.a->ForzamientoActivo());
  EXPECT_EQ(activa.InfoAd(), activa.TFichaLPD::InfoAd() + "Inactivo, 50.00");
}

TEST_F(Unidades, FichasPorVersion) {
  auto leer = [](int version, const std::string& cuerpo) {
    return leerComo<TFichaUnidades>("VERSION=" + std::to_string(version) + "\n_= <+TFichaUnidades>\n" +
                                    cuerpo + "<-TFichaUnidades>;\n");
  };
  auto v40 = leer(40, "fecha= 01/01/2020;\nnUnidades= 3;\n");
  ASSERT_TRUE(v40);
  EXPECT_EQ(v40->nUnidades_Instaladas, (TDAofNInt{3}));
  EXPECT_EQ(v40->nUnidades_EnMantenimiento, (TDAofNInt{0}));
  EXPECT_EQ(v40->AltaConIncertidumbre, (TDAOfBoolean{1}));
  EXPECT_EQ(v40->InicioCronicaConIncertidumbre, (TDAOfBoolean{0}));

  auto v60 = leer(60, "fecha= 2020-01-01;\nnUnidades= [2| 3, 1];\n");
  EXPECT_EQ(v60->nUnidades_Instaladas, (TDAofNInt{3, 1}));
  EXPECT_EQ(v60->nUnidades_EnMantenimiento, (TDAofNInt{0, 0}));
  EXPECT_EQ(v60->AltaConIncertidumbre, (TDAOfBoolean{1, 1}));

  auto v130 = leer(130,
                   "fecha= 2020-01-01;\nnUnidades_Instaladas= [2| 4, 2];\nnUnidades_EnMantenimiento= [2| 1, 0];\n"
                   "AltaConIncertidumbre= [2| 0, 1];\nInicioCronicaConIncertidumbre= [2| 1, 0];\n");
  EXPECT_EQ(v130->nUnidadesOperables(0), 3);
  EXPECT_EQ(v130->nUnidadesOperables(1), 2);
  EXPECT_EQ(v130->nUnidadesOperables(2), 0);
  EXPECT_FALSE(v130->altaConIncertidumbre(0));
  EXPECT_TRUE(v130->inicioCronicaConIncertidumbre(0));
  EXPECT_EQ(v130->InfoAd(), v130->TFichaLPD::InfoAd() + " I:4; 2 M:1; 0");
}

}  // namespace

// The hydro-thermal example case under examples/, optimised and simulated whole: the water
// balance of every simulated step, the optimised policy against naive manual water values, and a
// cascade of two reservoirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "hidrotermico_prueba.h"
#include "hydro_renewables/uHidroConEmbalse.h"
#include "salas_prueba.h"
#include "sources/uFuenteConstante.h"
#include "state/uEstados.h"
#include "thermal/ugter_basico.h"

namespace fs = std::filesystem;
using namespace salas_prueba;
using namespace hidrotermico_prueba;

namespace {

std::unique_ptr<TSalaDeJuego> cargar(const std::string& archivo, const std::string& carpeta) {
  registrarHidrotermico();
  auto sala = TSalaDeJuego::cargarSala(0, archivo, "Base");
  sala->carpetaCorrida = carpetaTemporal(carpeta).string() + "/";
  return sala;
}

THidroConEmbalse* planta(TSalaDeJuego& s, const std::string& nombre) {
  for (int32_t i = 0; i < s.gens->Count(); ++i)
    if (auto* h = dynamic_cast<THidroConEmbalse*>(s.gens->Items(i)); h != nullptr && h->nombre == nombre) return h;
  return nullptr;
}

void valorizarManual(THidroConEmbalse& h, NReal valor) {
  h.flg_ValorizadoManual = true;
  for (int32_t i = 0; i < h.lpd->Count(); ++i)
    static_cast<TFichaHidroConEmbalse*>(h.lpd->Items(i))->cv_USD_MWh_ValorizadoManual = valor;
}

// One simulated step of a plant, as read back at the end of the step.
struct PasoHidro {
  int32_t cronica = 0, paso = 0;
  NReal V = 0, aportes = 0, perdidas = 0, turbinado = 0, vertido = 0, erogado = 0, Vsiguiente = 0;
};

// Records every simulated step of the plant h.
void registrarPasos(TSalaDeJuego& s, const THidroConEmbalse* h, std::vector<PasoHidro>& pasos) {
  s.globs->eventos.Suscribir(E_Sim_FinPaso, [h, &pasos](TGlobs* g) {
    pasos.push_back({g->kcronica, g->kpaso_, h->V, h->VAportes, h->VPerdidas, h->VTurbinado, h->VVertido, h->VErogado,
                     h->Vsiguiente});
  });
}

NReal turbinadoTotal(const std::vector<PasoHidro>& pasos) {
  NReal t = 0;
  for (const PasoHidro& p : pasos) t += p.turbinado;
  return t;
}

// Optimises (or not) and simulates the case; the simulated steps of the plant "Lago".
NReal correr(TSalaDeJuego& s, bool optimizar, std::vector<PasoHidro>& pasos) {
  if (optimizar) OptimizarSala(s, 0, -1, false);
  registrarPasos(s, planta(s, "Lago"), pasos);
  return SimularSala(s, 0, -1).VE;
}

TEST(Hidrotermico, OptimizadoYSimuladoCierraElBalanceEnCadaPaso) {
  auto sala = cargar(kHidrotermico, "hidro_balance");
  THidroConEmbalse* lago = planta(*sala, "Lago");
  ASSERT_NE(lago, nullptr);
  std::vector<PasoHidro> pasos;
  correr(*sala, true, pasos);
  EXPECT_EQ(sala->globs->CF->nVarsContinuas, 1);
  ASSERT_EQ(pasos.size(), static_cast<size_t>(sala->globs->NCronicasSim * sala->globs->NPasos));
  const NReal Vmin = lago->V_min, Vmax = lago->V_max;
  NReal menor = Vmax, mayor = Vmin;
  for (size_t i = 0; i < pasos.size(); ++i) {
    const PasoHidro& p = pasos[i];
    SCOPED_TRACE("cronica " + std::to_string(p.cronica) + ", paso " + std::to_string(p.paso));
    EXPECT_NEAR(p.V + p.aportes - p.perdidas - p.turbinado - p.vertido, p.Vsiguiente, 1e-6);
    EXPECT_GE(p.turbinado, -1e-9);
    EXPECT_GE(p.vertido, -1e-9);
    // The lake never ends a step above its maximum: what does not fit is spilled.
    EXPECT_GE(p.Vsiguiente, Vmin - 1e-6);
    EXPECT_LE(p.Vsiguiente, Vmax + 1e-6);
    // The next step of the chronicle starts where this one ended.
    if (i + 1 < pasos.size() && pasos[i + 1].cronica == p.cronica) {
      EXPECT_NEAR(pasos[i + 1].V, p.Vsiguiente, 1e-9);
    }
    menor = std::min(menor, p.Vsiguiente);
    mayor = std::max(mayor, p.Vsiguiente);
  }
  // The lake is really operated: it stores the wet season's water and draws it down later.
  EXPECT_GT(mayor - menor, 0.3 * (Vmax - Vmin));
  EXPECT_GT(turbinadoTotal(pasos), 0.0);
  // In the chronicles where units fail during the wet season the full lake spills.
  NReal vertido = 0;
  for (const PasoHidro& p : pasos) vertido += p.vertido;
  EXPECT_GT(vertido, 0.0);
}

// The fixture's wet season brings more than the turbines pass, and its spillway discharges
// nothing below level 61, above the lake's maximum of 60: the lake ends every step at most full,
// spilling exactly what does not fit, through the spill bound raised to the excess over V_max.
TEST(Hidrotermico, EmbalseQueVierteSoloLoQueNoCabe) {
  auto sala = cargar(std::string(TARVEX_FIXTURES) + "/salas/embalse_que_vierte.sla", "hidro_vierte");
  THidroConEmbalse* lago = planta(*sala, "Lago");
  ASSERT_NE(lago, nullptr);
  OptimizarSala(*sala, 0, -1, false);
  struct Paso {
    PasoHidro p;
    NReal sinErogado = 0, cotaVertido = 0, vertederoPropio = 0;
  };
  std::vector<Paso> pasos;
  const auto registro = sala->globs->eventos.Suscribir(E_Sim_FinPaso, [&](TGlobs* g) {
    const THidroConEmbalse& h = *lago;
    pasos.push_back({{g->kcronica, g->kpaso_, h.V, h.VAportes, h.VPerdidas, h.VTurbinado, h.VVertido, h.VErogado,
                      h.Vsiguiente},
                     h.Vs_SinErogado,
                     h.VVertidoCota,
                     g->SegundosDelPaso * h.QMaxVert / 1e6});
  });
  const TResultadoSimulacion r = SimularSala(*sala, 0, -1);
  ASSERT_EQ(pasos.size(), static_cast<size_t>(sala->globs->NCronicasSim * sala->globs->NPasos));
  const NReal Vmax = lago->V_max;
  int vierte = 0;
  NReal vertido = 0;
  for (const Paso& x : pasos) {
    const PasoHidro& p = x.p;
    SCOPED_TRACE("cronica " + std::to_string(p.cronica) + ", paso " + std::to_string(p.paso));
    EXPECT_NEAR(p.V + p.aportes - p.perdidas - p.turbinado - p.vertido, p.Vsiguiente, 1e-6);
    EXPECT_NEAR(x.sinErogado - p.turbinado - p.vertido, p.Vsiguiente, 1e-6);
    EXPECT_LE(p.Vsiguiente, Vmax + 1e-6);
    // The spillway passes nothing at these levels; the bound is the excess over V_max.
    EXPECT_EQ(x.vertederoPropio, 0.0);
    EXPECT_NEAR(x.cotaVertido, std::max(x.vertederoPropio, x.sinErogado - Vmax), 1e-9);
    EXPECT_LE(p.vertido, x.cotaVertido + 1e-6);
    // Spilling never pays: only what the lake cannot hold after the turbines goes.
    EXPECT_NEAR(p.vertido, std::max(0.0, x.sinErogado - p.turbinado - Vmax), 1e-6);
    if (p.vertido > 1e-6) {
      ++vierte;
      vertido += p.vertido;
      EXPECT_NEAR(p.Vsiguiente, Vmax, 1e-6);
    }
  }
  // Every chronicle spills through the wet season.
  EXPECT_GE(vierte, 3 * 10);
  EXPECT_GT(vertido, 1000.0);
  // The same figures over worker threads.
  sala->globs->eventos.Desuscribir(registro);
  const TResultadoSimulacion r2 = SimularSala(*sala, 2, -1);
  EXPECT_EQ(r2.VE, r.VE);
  EXPECT_EQ(r2.CVaR, r.CVaR);
}

// The run folder of an optimisation is created with any missing parent folder.
TEST(Hidrotermico, OptimizacionCreaLaCarpetaDeLaCorridaConSusPadres) {
  auto sala = cargar(kHidrotermico, "hidro_carpeta");
  const fs::path carpeta = fs::path(sala->carpetaCorrida) / "a" / "b";
  sala->carpetaCorrida = carpeta.string() + "/";
  OptimizarSala(*sala, 0, -1, false);
  EXPECT_EQ(sala->globs->estado, CES_OPTIMIZACION_TERMINADA);
  EXPECT_TRUE(fs::is_directory(carpeta));
}

// The same chronicles (same seeds, same actors) under three policies: the optimised one, and the
// lake valued by hand at nothing and at far more than any thermal cost.
TEST(Hidrotermico, PoliticaOptimizadaCuestaMenosQueValoresManuales) {
  std::vector<PasoHidro> pOpt, pCero, pAlto;
  auto opt = cargar(kHidrotermico, "hidro_opt");
  const NReal costoOpt = correr(*opt, true, pOpt);

  auto cero = cargar(kHidrotermico, "hidro_cero");
  valorizarManual(*planta(*cero, "Lago"), 0.0);
  const NReal costoCero = correr(*cero, false, pCero);

  auto alto = cargar(kHidrotermico, "hidro_alto");
  valorizarManual(*planta(*alto, "Lago"), 1e6);
  const NReal costoAlto = correr(*alto, false, pAlto);

  EXPECT_EQ(cero->globs->CF, nullptr);
  EXPECT_GT(costoOpt, 0.0);
  EXPECT_LT(costoOpt, costoCero);
  EXPECT_LT(costoOpt, costoAlto);
  // A larger water value turbines less.
  EXPECT_GT(turbinadoTotal(pCero), turbinadoTotal(pAlto));
  for (const auto* pasos : {&pCero, &pAlto})
    for (const PasoHidro& p : *pasos)
      EXPECT_NEAR(p.V + p.aportes - p.perdidas - p.turbinado - p.vertido, p.Vsiguiente, 1e-6);
}

// A second reservoir below the example's lake: the lake's outflow enters its balance.
TEST(Hidrotermico, CascadaPasaElErogadoAguasAbajo) {
  std::ifstream in(kHidrotermico, std::ios::binary);
  std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t ini = t.find("    := <+THidroConEmbalse>");
  const std::string fin = "    <-THidroConEmbalse>;\n";
  const size_t f = t.find(fin, ini);
  ASSERT_NE(ini, std::string::npos);
  ASSERT_NE(f, std::string::npos);
  std::string abajo = t.substr(ini, f + fin.size() - ini);
  auto reemplazar = [](std::string& s, const std::string& a, const std::string& b) {
    const size_t p = s.find(a);
    ASSERT_NE(p, std::string::npos) << a;
    s.replace(p, a.size(), b);
  };
  reemplazar(abajo, "nombre= Lago;", "nombre= Abajo;");
  reemplazar(abajo,
             "centralesAguasArriba= <+TListaCentralesAguasArriba>\n            capa= 0;\n            n= 0;\n",
             "centralesAguasArriba= <+TListaCentralesAguasArriba>\n            capa= 0;\n            n= 1;\n"
             "            := <+TFichaCentralAguasArriba>\n              capa= 0;\n"
             "              central= <THidroConEmbalse.Lago>;\n              coef= 0.9;\n"
             "            <-TFichaCentralAguasArriba>;\n");
  reemplazar(abajo, "hIni= 50;", "hIni= 45;");
  t.insert(f + fin.size(), abajo);
  reemplazar(t, "    Nombre= Generadores;\n    capa= 0;\n    n= 4;", "    Nombre= Generadores;\n    capa= 0;\n    n= 5;");
  const fs::path carpeta = carpetaTemporal("hidro_cascada");
  const std::string archivo = (carpeta / "cascada.sla").string();
  std::ofstream(archivo, std::ios::binary) << t;

  auto sala = cargar(archivo, "hidro_cascada_corrida");
  THidroConEmbalse* lago = planta(*sala, "Lago");
  THidroConEmbalse* bajo = planta(*sala, "Abajo");
  ASSERT_NE(lago, nullptr);
  ASSERT_NE(bajo, nullptr);
  ASSERT_EQ(static_cast<TFichaHidroConEmbalse*>(bajo->lpd->Items(0))->centralesAguasArriba->Count(), 1);
  valorizarManual(*lago, 30000);
  valorizarManual(*bajo, 30000);
  std::vector<PasoHidro> arriba, debajo;
  registrarPasos(*sala, lago, arriba);
  registrarPasos(*sala, bajo, debajo);
  SimularSala(*sala, 0, -1);
  ASSERT_EQ(arriba.size(), debajo.size());
  ASSERT_FALSE(arriba.empty());
  NReal recibido = 0;
  for (size_t i = 0; i < debajo.size(); ++i) {
    const PasoHidro& a = arriba[i];
    const PasoHidro& b = debajo[i];
    SCOPED_TRACE("cronica " + std::to_string(b.cronica) + ", paso " + std::to_string(b.paso));
    EXPECT_NEAR(a.V + a.aportes - a.perdidas - a.turbinado - a.vertido, a.Vsiguiente, 1e-6);
    EXPECT_NEAR(b.V + b.aportes + 0.9 * a.erogado - b.perdidas - b.turbinado - b.vertido, b.Vsiguiente, 1e-6);
    recibido += a.erogado;
  }
  // The coupling is exercised: the lower lake receives a real volume from above.
  EXPECT_GT(recibido, 1000.0);
}

}  // namespace

// The stored quantities of three examples (the loan contract's credit, the biomass stock, the LNG
// terminal's stock) valued either by the future-cost table's envelope over what the step can
// reach or by one slope at the state. Each example is optimised and simulated both ways on the
// same draws, and the policy kept must not cost more than the other beyond the chronicles' noise:
// the per-chronicle difference of the simulated cost must not exceed twice the standard error of
// its mean (nor 0.05 % of the mean cost, when the chronicles agree closely).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/ucontratomodalidaddevolucion.h"
#include "actors/uregasificadora.h"
#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "ejemplos/datos_horarios.h"
#include "thermal/ubiomasaembalsable.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

const std::string kEjemplos = std::string(TARVEX_FIXTURES) + "/../../examples/";

struct Ejemplo {
  const char* caso;     // file under examples/
  const char* actor;    // the actor with the stored quantity
  const char* clave;    // its grid key, as written in the case
  int puntos;           // the shipped grid
  std::function<void(const fs::path&)> datos;  // writes the case's data files beside the copy
  std::function<void(TCosaConNombre*, bool)> valorizar;
  // Checks the actor after every simulated step (inicio: at a chronicle's start, before any).
  std::function<void(TCosaConNombre*, bool inicio)> verificar;
};

template <class T>
std::function<void(TCosaConNombre*, bool)> valorizarDe() {
  return [](TCosaConNombre* c, bool envolvente) {
    auto* a = dynamic_cast<T*>(c);
    ASSERT_NE(a, nullptr);
    a->valorizarPorEnvolvente = envolvente;
  };
}

// The credit stays within [0, EMaxImp].
void verificarCredito(TCosaConNombre* c, bool inicio) {
  const auto& k = *static_cast<TContratoModalidadDevolucion*>(c);
  if (inicio) return;
  EXPECT_GE(k.E_CreditoSiguiente, -1e-6);
  EXPECT_LE(k.E_CreditoSiguiente, k.pa->EMaxImp + 1e-6);
}

// The stock stays within [0, EAmax] and closes: start + deliveries = burnt + spilled + next.
void verificarBiomasa(TCosaConNombre* c, bool inicio) {
  static NReal inicial = 0;
  const auto& b = *static_cast<TBiomasaEmbalsable*>(c);
  if (inicio) {
    inicial = b.X_EA_inicial;
    return;
  }
  EXPECT_NEAR(inicial + b.Ec, b.EnergiaDespachada_DOP + b.EnergiaVertida_TOP + b.X_EA_Siguiente, 1e-6 * b.EAmax);
  EXPECT_GE(b.X_EA_Siguiente, -1e-6);
  EXPECT_LE(b.X_EA_Siguiente, b.EAmax + 1e-6);
  inicial = b.X_EA_Siguiente;
}

// The LNG stays within [VGNL_min, VGNL_max] and closes: start + unloaded - own use - send-out -
// vented = next (boil-off leaves through the send-out or the venting).
void verificarGNL(TCosaConNombre* c, bool inicio) {
  static NReal inicial = 0;
  auto& t = *static_cast<TRegasificadora*>(c);
  if (inicio) {
    inicial = t.VGNL_inicial;
    return;
  }
  NReal salida = 0;
  for (int32_t k = 0; k < static_cast<int32_t>(t.Q.size()); ++k) salida += t.GNLPorCaudal(k) * t.Q[static_cast<size_t>(k)];
  EXPECT_NEAR(inicial + t.VGNL_Descargado - t.consumoPropio - salida - t.Vvert, t.VGNL_fin, 1e-6 * t.pa->VGNL_max);
  EXPECT_GE(t.VGNL_fin, t.pa->VGNL_min - 1e-6);
  EXPECT_LE(t.VGNL_fin, t.pa->VGNL_max + 1e-6);
  inicial = t.VGNL_fin;
}

const Ejemplo kRed{"ejemplo_red", "Prestamo", "NDisc", 6,
                   [](const fs::path& d) { datos_horarios::EscribirDemandaEjemploRed(d.string()); },
                   valorizarDe<TContratoModalidadDevolucion>(), verificarCredito};
const Ejemplo kParque{"ejemplo_parque_termico", "Biomasa", "NPuntos_EA", 3, [](const fs::path&) {},
                      valorizarDe<TBiomasaEmbalsable>(), verificarBiomasa};
const Ejemplo kGas{"ejemplo_gas", "Terminal", "Ndiscret", 5,
                   [](const fs::path& d) {
                     datos_horarios::EscribirIndustriaEjemploGas((d / "ejemplo_gas_industria.bin").string());
                   },
                   valorizarDe<TRegasificadora>(), verificarGNL};

struct Medida {
  NReal costo = 0;             // the simulation's expected cost, as it reports it
  TDAofNReal costoPorCronica;  // each chronicle's discounted cost [USD]
};

// The example copied to a folder of its own with the stored quantity on `puntos` grid points,
// optimised and simulated in this thread with `cronicas` simulated chronicles (0: the case's).
Medida medir(const Ejemplo& e, int puntos, bool envolvente, int cronicas = 0) {
  const fs::path dir = CarpetaDePruebas() / ("tarvex_valorizacion_" + std::to_string(getpid()) + "_" + e.caso +
                                                    "_" + std::to_string(puntos) + (envolvente ? "_env" : "_pen"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ifstream in(kEjemplos + e.caso + ".sla", std::ios::binary);
  std::string texto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string antes = std::string(e.clave) + "= " + std::to_string(e.puntos) + ";";
  const size_t p = texto.find(antes);
  EXPECT_NE(p, std::string::npos) << antes;
  if (p != std::string::npos) texto.replace(p, antes.size(), std::string(e.clave) + "= " + std::to_string(puntos) + ";");
  const fs::path archivo = dir / (std::string(e.caso) + ".sla");
  std::ofstream(archivo, std::ios::binary) << texto;
  e.datos(dir);

  Medida m;
  std::unique_ptr<TSalaDeJuego> sala = TSalaDeJuego::cargarSala(0, archivo.string(), "Base");
  EXPECT_TRUE(sala);
  if (!sala) return m;
  sala->carpetaCorrida = dir.string() + "/";
  TCosaConNombre* actor = sala->BuscarCosa(e.actor);
  e.valorizar(actor, envolvente);
  if (cronicas > 0) sala->globs->NCronicasSim = cronicas;
  testing::internal::CaptureStdout();  // the run's progress lines
  OptimizarSala(*sala, 0, -1, false);
  // Each chronicle's discounted direct cost, summed as the run does.
  NReal fAct = 1;
  sala->globs->eventos.Suscribir(E_Sim_InicioCronica, [&m, &fAct, &e, actor](TGlobs*) {
    m.costoPorCronica.push_back(0);
    fAct = 1;
    e.verificar(actor, true);
  });
  TSalaDeJuego& s = *sala;
  sala->globs->eventos.Suscribir(E_Sim_FinPaso, [&m, &fAct, &s, &e, actor](TGlobs* g) {
    m.costoPorCronica.back() += s.CPDirecto * fAct;
    fAct *= g->fActPaso;
    e.verificar(actor, false);
  });
  const TResultadoSimulacion r = SimularSala(*sala, 0, -1);
  const std::string salida = testing::internal::GetCapturedStdout();
  if (testing::Test::HasFailure()) std::fputs(salida.c_str(), stderr);  // the failures printed inside
  m.costo = r.VE;
  sala.reset();
  fs::remove_all(dir);
  return m;
}

// Mean and standard error of the per-chronicle difference b - a.
void diferenciaPareada(const TDAofNReal& a, const TDAofNReal& b, NReal& media, NReal& error) {
  const size_t n = a.size();
  media = 0;
  for (size_t i = 0; i < n; ++i) media += (b[i] - a[i]) / static_cast<NReal>(n);
  NReal s2 = 0;
  for (size_t i = 0; i < n; ++i) s2 += (b[i] - a[i] - media) * (b[i] - a[i] - media);
  error = n > 1 ? std::sqrt(s2 / static_cast<NReal>(n - 1) / static_cast<NReal>(n)) : 0.0;
}

// The valuation kept (`envolvente`) costs no more than the other on the example's grid; both
// keep the stored quantity within its range and closing its balance in every simulated step.
void noPeorQueLaOtra(const Ejemplo& e, bool envolvente) {
  const Medida kept = medir(e, e.puntos, envolvente), otra = medir(e, e.puntos, !envolvente);
  ASSERT_FALSE(kept.costoPorCronica.empty());
  ASSERT_EQ(kept.costoPorCronica.size(), otra.costoPorCronica.size());
  NReal medio = 0;
  for (NReal c : otra.costoPorCronica) medio += c / static_cast<NReal>(otra.costoPorCronica.size());
  NReal media = 0, error = 0;
  diferenciaPareada(otra.costoPorCronica, kept.costoPorCronica, media, error);
  EXPECT_LE(media, std::max(2 * error, 0.0005 * medio))
      << e.caso << ": " << otra.costo << " -> " << kept.costo << "; difference " << media << " +- " << error << " USD";
}

class ValorizacionAlmacenes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { IniciarUnidades(); }
  static void TearDownTestSuite() { FinalizarUnidades(); }
};

}  // namespace

TEST_F(ValorizacionAlmacenes, CreditoDelPrestamoPorLaEnvolvente) {
  EXPECT_TRUE(TContratoModalidadDevolucion().valorizarPorEnvolvente);
  noPeorQueLaOtra(kRed, true);
}

TEST_F(ValorizacionAlmacenes, StockDeBiomasaPorLaEnvolvente) {
  EXPECT_TRUE(TBiomasaEmbalsable().valorizarPorEnvolvente);
#ifdef TARVEX_SANITIZADORES
  // Two whole optimisations of the thermal fleet: the comparison of policies runs in the build
  // without sanitizers (the fleet's runs are checked under them by its own example tests).
  GTEST_SKIP() << "la comparación de políticas corre en la compilación sin sanitizadores";
#endif
  noPeorQueLaOtra(kParque, true);
}

// On the example's five-point grid the single slope is the cheaper policy (the envelope wins on
// finer grids, where the slope's policy gets worse).
TEST_F(ValorizacionAlmacenes, StockDeGNLPorLaPendiente) {
  EXPECT_FALSE(TRegasificadora().valorizarPorEnvolvente);
  noPeorQueLaOtra(kGas, false);
}

// The measurement behind the choices, with more chronicles and a finer grid: prints the paired
// difference (envelope minus slope). Run on demand, it takes minutes.
TEST_F(ValorizacionAlmacenes, DISABLED_Medicion) {
  for (const Ejemplo* e : {&kRed, &kGas, &kParque})
    for (int factor : {1, 2})
      for (int cronicas : {0, 100}) {
        const int puntos = factor == 1 ? e->puntos : 2 * e->puntos - 1;
        const Medida env = medir(*e, puntos, true, cronicas), pen = medir(*e, puntos, false, cronicas);
        NReal media = 0, error = 0;
        diferenciaPareada(pen.costoPorCronica, env.costoPorCronica, media, error);
        std::printf("%s puntos=%d cronicas=%zu pendiente=%.6f envolvente=%.6f MUSD dif=%.4f +- %.4f MUSD\n", e->caso,
                    puntos, env.costoPorCronica.size(), pen.costo, env.costo, media / 1e6, error / 1e6);
      }
}

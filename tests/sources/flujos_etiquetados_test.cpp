// Every kind of source that draws takes its numbers from its own stream, labelled by its class and
// name: its draws are the same in a case where other sources (made before it, drawing a different
// number of times between its draws) share the run seed, and differ for another name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sources/uEsclavizador.h"
#include "sources/uFuenteGaussiana.h"
#include "sources/uFuenteSintetizador.h"
#include "sources/uFuenteUniforme.h"
#include "sources/uFuenteWeibull.h"
#include "tests/sources/fuentes_prueba.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

const NReal kIni = fechaDt(2020, 1, 10);
constexpr int kPasos = 6;
constexpr int32_t kSemilla = 31;

// The synthesiser's model, copied once into a folder of this test program.
std::string modeloCEGH() {
  static const std::string archivo = [] {
    const fs::path dir = CarpetaDePruebas() / ("flujos_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path m = dir / "modelo.txt";
    fs::copy_file(std::string(TARVEX_FIXTURES) + "/cegh/v1_reductor.txt", m, fs::copy_options::overwrite_existing);
    return m.string();
  }();
  return archivo;
}

// A source as the case holds it (the slave in place of a resampled one) and the source whose
// terminals its consumers read.
struct FuenteCreada {
  std::unique_ptr<TFuenteAleatoria> duena;
  TFuenteAleatoria* leida = nullptr;
};

FuenteCreada uniforme(const std::string& nombre, TGlobs& g, int32_t horas = 0) {
  auto f = std::make_unique<TFuenteUniforme>(0, nombre, horas, true, TDAofString{"v"});
  f->AgregarFicha(std::make_unique<TFichaFuenteUniforme>(0, kIni, 1.0, 3.0));
  TFuenteAleatoria* leida = f.get();
  return {EsclavizarSiCorresponde(std::move(f), g, 0), leida};
}

FuenteCreada gaussiana(const std::string& nombre, TGlobs& g, int32_t horas = 0) {
  auto f = std::make_unique<TFuenteGaussiana>(0, nombre, horas, true, TDAofString{"v"});
  f->AgregarFicha(std::make_unique<TFichaFuenteGaussiana>(0, kIni, 10.0, 2.0));
  TFuenteAleatoria* leida = f.get();
  return {EsclavizarSiCorresponde(std::move(f), g, 0), leida};
}

FuenteCreada weibull(const std::string& nombre, TGlobs&) {
  auto f = std::make_unique<TFuenteWeibull>(0, nombre, 0, true, TDAofString{"v"});
  f->AgregarFicha(std::make_unique<TFichaFuenteWeibull>(0, kIni, 8.0, 2.0));
  TFuenteAleatoria* leida = f.get();
  return {std::move(f), leida};
}

// Two forecast scenarios of even probability: the chronicle's scenario is drawn too.
FuenteCreada sintetizador(const std::string& nombre, TGlobs&) {
  auto f = std::make_unique<TFuenteSintetizadorCEGH>(0, nombre, modeloCEGH());
  const TDAofNReal guias[2] = {{2.0, 2.5, 3.0, 3.5}, {4.0, 3.0, 2.5, 2.0}};
  for (int e = 0; e < 2; ++e) {
    auto esc = std::make_unique<TPronosticos>(0, kIni);
    for (int s = 0; s < 2; ++s) {
      auto p = std::make_unique<TPronostico>(0, 0, 0, 2, 0, "", "");
      p->AperturaInicial_pu = 0.5;
      p->guia = guias[(e + s) % 2];
      esc->Add(std::move(p));
    }
    f->escenariosDePronosticos->Agregar(std::move(esc), 0.5);
  }
  TFuenteAleatoria* leida = f.get();
  return {std::move(f), leida};
}

// Sources of one run, drawn as a simulated chronicle over daily steps.
struct Corrida {
  std::unique_ptr<TGlobs> globs = crearGlobs(kIni, fechaDt(2020, 3, 1), {24.0});
  std::vector<FuenteCreada> fuentes;

  Corrida() { globs->estado = CES_SIMULANDO; }
  TFuenteAleatoria& agregar(FuenteCreada f) {
    fuentes.push_back(std::move(f));
    return *fuentes.back().duena;
  }
  void preparar() {
    for (auto& f : fuentes) f.duena->PrepararMemoria(nullptr, globs.get());
    for (auto& f : fuentes) f.duena->RegistrarFichas(nullptr);
    globs->actualizadorFichas->Ordenar(true);
    globs->actualizadorFichas->Inicializar(*globs->fechaIniSim, *globs->fechaFinSim);
    globs->CalcularHorasPorPoste();
    globs->SetSemillaActual(kSemilla);
    irAlPaso(*globs, kIni);
    for (auto& f : fuentes) f.duena->InicioSim();
  }
  static void paso(TFuenteAleatoria& f) {
    f.SortearPaso(true);
    f.EvaluarFuncionesRegistradas();
    f.CalcularSalidasDelPaso();
  }
};

// The published terminals of the source read, at the chronicle's start and after each step.
using Sorteos = std::vector<TDAofNReal>;

void anotar(const FuenteCreada& f, Sorteos& s) {
  const TFuenteAleatoria& l = *f.leida;
  s.emplace_back(l.bornera.begin() + l.iniRB, l.bornera.begin() + l.finRB + 1);
}

// The source alone in its case.
Sorteos sola(const std::function<FuenteCreada(const std::string&, TGlobs&)>& crear, const std::string& nombre) {
  Corrida c;
  TFuenteAleatoria& f = c.agregar(crear(nombre, *c.globs));
  c.preparar();
  Sorteos s;
  f.InicioCronica();
  anotar(c.fuentes[0], s);
  for (int k = 1; k < kPasos; ++k) {
    irAlPaso(*c.globs, kIni + k);
    Corrida::paso(f);
    anotar(c.fuentes[0], s);
    f.RestaurarEstado();
  }
  return s;
}

// The source among sources of every drawing kind made before it, which draw before and after
// each of its draws, from none to two times more each step.
Sorteos acompaniada(const std::function<FuenteCreada(const std::string&, TGlobs&)>& crear) {
  Corrida c;
  std::vector<TFuenteAleatoria*> otras = {
      &c.agregar(uniforme("otra_u", *c.globs)), &c.agregar(gaussiana("otra_g", *c.globs)),
      &c.agregar(weibull("otra_w", *c.globs)), &c.agregar(sintetizador("otra_s", *c.globs)),
      &c.agregar(gaussiana("otra_horaria", *c.globs, 1))};
  TFuenteAleatoria& f = c.agregar(crear("x", *c.globs));
  c.preparar();
  auto ruido = [&](int veces) {
    for (int i = 0; i < veces; ++i)
      for (TFuenteAleatoria* o : otras) Corrida::paso(*o);
  };
  Sorteos s;
  for (TFuenteAleatoria* o : otras) o->InicioCronica();
  f.InicioCronica();
  anotar(c.fuentes.back(), s);
  for (int k = 1; k < kPasos; ++k) {
    irAlPaso(*c.globs, kIni + k);
    ruido(k % 3);
    Corrida::paso(f);
    anotar(c.fuentes.back(), s);
    ruido(1);
    f.RestaurarEstado();
  }
  return s;
}

struct Caso {
  const char* tipo;
  std::function<FuenteCreada(const std::string&, TGlobs&)> crear;
};

TEST(FlujosEtiquetados, CadaFuenteSorteaDeSuPropioFlujo) {
  uFuenteUniforme_Inicializar();
  uFuenteGaussiana_Inicializar();
  uFuenteWeibull_Inicializar();
  uFuenteSintetizador_Inicializar();
  const std::vector<Caso> casos = {
      {"uniforme", [](const std::string& n, TGlobs& g) { return uniforme(n, g); }},
      {"gaussiana", [](const std::string& n, TGlobs& g) { return gaussiana(n, g); }},
      {"weibull", weibull},
      {"sintetizador", sintetizador},
      // An hourly source under its sub-sampling slave: 24 draws a step, averaged.
      {"submuestreada", [](const std::string& n, TGlobs& g) { return gaussiana(n, g, 1); }},
      // A weekly source under its over-sampling slave: one draw held over seven steps.
      {"sobremuestreada", [](const std::string& n, TGlobs& g) { return uniforme(n, g, 168); }},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.tipo);
    const Sorteos s = sola(k.crear, "x");
    ASSERT_EQ(s.size(), static_cast<size_t>(kPasos));
    // The source does draw (its values change over the chronicle).
    bool cambia = false;
    for (const TDAofNReal& v : s) cambia = cambia || v != s[0];
    EXPECT_TRUE(cambia);
    // The same draws whatever the other sources do.
    EXPECT_EQ(acompaniada(k.crear), s);
    // The stream follows the name: another name draws other numbers with the same run seed.
    EXPECT_NE(sola(k.crear, "y"), s);
  }
}

}  // namespace

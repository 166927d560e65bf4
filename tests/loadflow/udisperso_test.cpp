// The Newton step solved by the sparse LU gives the dense elimination's solution and iteration
// count: on the 14-bus files, on generated networks, and on a meshed network of 1024 buses
// against its stored dense solution.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <fstream>
#include <sstream>

#include "loadflow/uflucar.h"
#include "tests/loadflow/flucar_prueba.h"
#include "tests/loadflow/red_generada.h"

namespace {

// Outcome of one solve, kept by value so that two runs can be compared after their networks are
// gone. The vectors run parallel in the order of barrasActivas, with va in degrees.
struct TResultado {
  bool convergio;
  int32_t iteraciones;
  std::vector<double> vm, va;
};

// Takes ownership of the network and solves it from a flat start. Both switches are set after
// PrepararProblema and before Resolver, so two calls on equal networks differ only in the linear
// solve.
TResultado resolver(std::unique_ptr<TSalaFlucar> sala, bool densa, bool agrupada = true) {
  TFlucar f(std::move(sala));
  f.PrepararProblema();
  f.ArranquePlano();
  f.Problema().Real().luDensa = densa;
  f.Problema().agruparPorEcuacion = agrupada;
  // Braces evaluate left to right, so Iteraciones is read after Resolver has run; with parentheses
  // that order would not be guaranteed.
  TResultado r{f.Resolver(1e-10, 20), f.Iteraciones(), {}, {}};
  // The voltages are copied out here because f, and the network it owns, end with this function.
  // They are filled even without convergence, so callers check convergio first.
  for (const TRaw_Bus* b : f.Sala().barrasActivas) {
    r.vm.push_back(b->VM);
    r.va.push_back(b->VA);
  }
  return r;
}

std::unique_ptr<TSalaFlucar> deArchivo(const std::string& nombre) {
  auto s = std::make_unique<TSalaFlucar>();
  s->LeerArchivoRaw(FixtureFlucar(nombre));
  return s;
}

TEST(FlucarDisperso, IgualAlDensoEnLasRedesDePrueba) {
  struct Caso {
    std::string nombre;
    // A reader instead of a loaded network: resolver consumes what it gets, and each run needs its
    // own fresh copy.
    std::function<std::unique_ptr<TSalaFlucar>()> leer;
  };
  const Caso casos[] = {
      {"ieee14.raw", [] { return deArchivo("ieee14.raw"); }},
      {"ieee14_plano.raw", [] { return deArchivo("ieee14_plano.raw"); }},
      {"dos_zonas.raw", [] { return deArchivo("dos_zonas.raw"); }},
      {"RedGenerada(300)", [] { return LeerSalaDeTexto(RedGenerada(300)); }},
      {"RedMallada(12)", [] { return LeerSalaDeTexto(RedMallada(12)); }},
  };
  for (const Caso& c : casos) {
    // Here d is the sparse run and e the dense one.
    const TResultado d = resolver(c.leer(), false), e = resolver(c.leer(), true);
    ASSERT_TRUE(d.convergio) << c.nombre;
    ASSERT_TRUE(e.convergio) << c.nombre;
    EXPECT_EQ(d.iteraciones, e.iteraciones) << c.nombre;
    // Stops the test before e.vm is indexed with d's positions.
    ASSERT_EQ(d.vm.size(), e.vm.size());
    for (size_t k = 0; k < d.vm.size(); ++k) {
      // Compared as phasors, so one bound covers magnitude and angle, and angles 360 degrees apart
      // count as equal. At VM = 1, 1e-9 allows about 5.7e-8 degrees.
      const TComplejo vd = std::polar(d.vm[k], d.va[k] * std::numbers::pi / 180.0), ve = std::polar(e.vm[k], e.va[k] * std::numbers::pi / 180.0);
      EXPECT_LT(std::abs(vd - ve), 1e-9) << c.nombre << " barra " << k + 1;
    }
  }
}

// The order of the unknowns inside the sparse solve changes neither the steps nor the solution.
TEST(FlucarDisperso, ElOrdenDeLasIncognitasEnLaLUNoCambiaLaSolucion) {
  struct Caso {
    std::string nombre;
    std::function<std::unique_ptr<TSalaFlucar>()> leer;
  };
  const Caso casos[] = {
      {"ieee14.raw", [] { return deArchivo("ieee14.raw"); }},
      {"ieee14_plano.raw", [] { return deArchivo("ieee14_plano.raw"); }},
      {"RedGenerada(300)", [] { return LeerSalaDeTexto(RedGenerada(300)); }},
      {"RedMallada(16)", [] { return LeerSalaDeTexto(RedMallada(16)); }},
  };
  for (const Caso& c : casos) {
    // Both runs are sparse; only agruparPorEcuacion differs.
    const TResultado a = resolver(c.leer(), false, true), b = resolver(c.leer(), false, false);
    ASSERT_TRUE(a.convergio && b.convergio) << c.nombre;
    EXPECT_EQ(a.iteraciones, b.iteraciones) << c.nombre;
    ASSERT_EQ(a.vm.size(), b.vm.size());
    for (size_t k = 0; k < a.vm.size(); ++k) {
      const TComplejo va = std::polar(a.vm[k], a.va[k] * std::numbers::pi / 180.0), vb = std::polar(b.vm[k], b.va[k] * std::numbers::pi / 180.0);
      // Tighter than the 1e-10 given to Resolver: both runs should pass through the same iterates,
      // leaving only rounding between them.
      EXPECT_LT(std::abs(va - vb), 1e-12) << c.nombre << " barra " << k + 1;
    }
  }
}

// The dense solve of this network takes seconds; its solution is stored (bus, VM, VA in degrees).
TEST(FlucarDisperso, RedMalladaDeMilVeinticuatroBarrasIgualALaSolucionDensaGuardada) {
  const TResultado d = resolver(LeerSalaDeTexto(RedMallada(32)), false);
  ASSERT_TRUE(d.convergio);
  std::ifstream f(FixtureFlucar("red_mallada_32_solucion.csv"));
  ASSERT_TRUE(f) << "falta la solución guardada";
  std::string l;
  std::getline(f, l);
  // The first line is skipped; the second must hold the iteration count as exact text, such as
  // "iteraciones,5" for 5 steps.
  std::getline(f, l);
  EXPECT_EQ(l, "iteraciones," + std::to_string(d.iteraciones));
  size_t k = 0;
  while (std::getline(f, l)) {
    if (l.empty()) continue;
    std::istringstream is(l);
    int bus;
    double vm, va;
    char c;
    is >> bus >> c >> vm >> c >> va;
    // Guards the indexing below when the file has more rows than the network has buses.
    ASSERT_LT(k, d.vm.size());
    // Rows are matched by position, not by bus number, so the file must keep the order of
    // barrasActivas.
    const TComplejo vd = std::polar(d.vm[k], d.va[k] * std::numbers::pi / 180.0), vg = std::polar(vm, va * std::numbers::pi / 180.0);
    EXPECT_LT(std::abs(vd - vg), 1e-9) << "barra " << bus;
    ++k;
  }
  // Catches a file cut short, whose rows would all have matched: 32 x 32 = 1024.
  EXPECT_EQ(k, 1024u);
}

}  // namespace

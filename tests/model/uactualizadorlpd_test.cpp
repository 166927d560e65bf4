/*
 * Checks the updater that moves a date over several lists of dated sheets and keeps each owner's
 * current and next sheet pointers up to date. A participant fills its list and registers it
 * together with the addresses of those pointers and a callback. The updater is then ordered for
 * one direction and initialized, after which ActualizarA is called once per step. The tests read
 * the pointers and the log of notifications. The last test compares both directions with a direct
 * search of the lists.
 */
#include "model/uactualizadorlpd.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tests/model/ufichasLPD_prueba.h"

namespace {

// An owner with its sheet list, registered with a change notification.
struct Participante {
  // Declared before fichas, whose constructor receives its address. The updater is also given
  // addresses inside this object, so a participant must stay where it was built.
  TDuenoPrueba dueno;
  TFichasLPD fichas;

  explicit Participante(const std::string& nombre) : dueno(nombre), fichas(0, nombre, &dueno, typeid(TFichaPruebaLPD)) {}

  // The list takes ownership. The returned pointer lets a test adjust the sheet afterwards, as is
  // done for the periodic ones.
  TFichaPruebaLPD* agregar(NReal dt, int valor, int32_t capa = 0) {
    auto f = std::make_unique<TFichaPruebaLPD>(dt, capa, valor);
    TFichaPruebaLPD* p = f.get();
    fichas.Add(std::move(f));
    return p;
  }
  // Passing null for the next sheet registers a list that tracks only the current one.
  void registrar(TActualizadorFichasLPD& act, bool conSiguiente = true) {
    fichas.RegistrarConCambioFicha(&dueno, act, &dueno.actual, conSiguiente ? &dueno.siguiente : nullptr,
                                   &TDuenoPrueba::alCambiar);
  }
  // 0 stands for no sheet, which is why the tests number their sheets from 1.
  int actual() const { return dueno.actual ? static_cast<int>(dueno.actual->valor) : 0; }
  int siguiente() const { return dueno.siguiente ? static_cast<int>(dueno.siguiente->valor) : 0; }
};

class ActualizadorFichas : public ::testing::Test {
 protected:
  void SetUp() override { registrarClasesFichasPrueba(); }
  TActualizadorFichasLPD act;
  // A deque keeps existing elements in place when one is added at the end; a vector could move
  // them and break the registered addresses.
  std::deque<Participante> participantes;

  Participante& nuevo(const std::string& nombre) { return participantes.emplace_back(nombre); }

  // avanza must match the direction of the steps that follow. After initialization the current
  // sheet is the first one when going forward and the last one when going back.
  void preparar(bool avanza, const TFecha& ini, const TFecha& fin) {
    ASSERT_TRUE(act.chequeoFechas(ini, fin));
    act.Ordenar(avanza);
    act.Inicializar(ini, fin);
  }
};

// The step at which each sheet first became the current one, stepping forward.
std::map<int, std::string> pasosDeInstalacion(TActualizadorFichasLPD& act, const Participante& p, NReal ini,
                                              NReal fin, NReal durPasoDias) {
  std::map<int, std::string> r;
  TFecha paso(ini);
  for (int k = 0; ini + k * durPasoDias < fin; ++k) {
    // Computed from k each time, so rounding errors do not add up over thousands of hourly steps.
    paso.dt = ini + k * durPasoDias;
    act.ActualizarA(paso);
    // emplace ignores a key already present, so the earliest step is the one kept.
    r.emplace(p.actual(), paso.AsStr());
  }
  return r;
}

TEST_F(ActualizadorFichas, AvanceDiarioYHorario) {
  const NReal ini = fechaDt(2015, 1, 1), fin = fechaDt(2015, 12, 31);
  for (NReal durPaso : {1.0, 1.0 / 24}) {
    SCOPED_TRACE(durPaso);
    // The updater is emptied before the participants whose addresses it was given are destroyed.
    act.Limpiar();
    participantes.clear();
    Participante& p = nuevo("dem");
    p.agregar(ini, 1);
    p.agregar(fechaDt(2015, 3, 15, 10, 0, 30), 2);
    p.agregar(fechaDt(2015, 7, 1), 3);
    p.agregar(fin, 4);  // a next sheet for the last steps
    p.registrar(act);
    preparar(true, TFecha(ini), TFecha(fin));
    EXPECT_EQ(p.actual(), 1);
    EXPECT_EQ(p.siguiente(), 2);

    // Sheet 2 is dated 15 March 10:00:30. The daily step of 15 March falls at midnight, ten hours
    // too early, so the sheet waits for the 16th. The hourly step of 10:00 is only 30 seconds
    // early and installs it.
    const std::map<int, std::string> esperado =
        durPaso == 1.0 ? std::map<int, std::string>{{1, "2015-01-01"}, {2, "2015-03-16"}, {3, "2015-07-01"}}
                       // less than a minute early is due: the hourly step of 10:00
                       : std::map<int, std::string>{{1, "2015-01-01"}, {2, "2015-03-15 10:00"}, {3, "2015-07-01"}};
    EXPECT_EQ(pasosDeInstalacion(act, p, ini, fin, durPaso), esperado);
    EXPECT_EQ(p.siguiente(), 4);

    // Each change was notified once; the same date again applies nothing.
    EXPECT_EQ(p.dueno.cambios.back(), "dem:3");
    const size_t n = p.dueno.cambios.size();
    act.ActualizarA(TFecha(fechaDt(2015, 7, 2)));
    act.ActualizarA(TFecha(fechaDt(2015, 7, 2)));
    EXPECT_EQ(p.dueno.cambios.size(), n);
  }
}

TEST_F(ActualizadorFichas, RetrocesoReproduceDesdeElInicioSoloAlCruzarUnCambio) {
  const NReal ini = fechaDt(2015, 1, 1), fin = fechaDt(2015, 12, 31);
  Participante& p = nuevo("gen");
  p.agregar(ini, 1);
  p.agregar(fechaDt(2015, 7, 1), 2);
  p.registrar(act, false);
  preparar(false, TFecha(ini), TFecha(fin));
  EXPECT_EQ(p.actual(), 2);

  std::vector<std::string> cambiosPorPaso;
  TFecha paso;
  for (NReal d = fin - 1; d >= ini; d -= 1) {
    paso.dt = d;
    // Remembers the size of the log so that only the notifications of this step are collected, not
    // those made during preparation.
    const size_t antes = p.dueno.cambios.size();
    act.ActualizarA(paso);
    EXPECT_EQ(p.actual(), d >= fechaDt(2015, 7, 1) ? 2 : 1) << paso.AsStr();
    for (size_t k = antes; k < p.dueno.cambios.size(); ++k) cambiosPorPaso.push_back(paso.AsStr() + " " + p.dueno.cambios[k]);
  }
  // One replay, at the first step before 1 July, which installs the 1 January sheet again.
  EXPECT_EQ(cambiosPorPaso, std::vector<std::string>{"2015-06-30 gen:1"});
}

TEST_F(ActualizadorFichas, CambiosDeLaMismaFechaEnOrdenDeCapa) {
  const NReal ini = fechaDt(2015, 1, 1), fin = fechaDt(2015, 12, 31);
  std::vector<std::string> bitacora;
  Participante& a = nuevo("a");
  Participante& b = nuevo("b");
  a.agregar(ini, 1);
  a.agregar(fechaDt(2015, 3, 1), 2, 1);
  b.agregar(ini, 1);
  // Dated 20 seconds after the sheet of a, but less than a minute apart counts as the same date.
  // The lower capa then decides, and b goes first.
  b.agregar(fechaDt(2015, 3, 1, 0, 0, 20), 2, 0);
  // One shared log, because separate ones would not show the order between owners.
  a.dueno.bitacora = b.dueno.bitacora = &bitacora;
  a.registrar(act, false);
  b.registrar(act, false);
  preparar(true, TFecha(ini), TFecha(fin));
  bitacora.clear();
  act.ActualizarA(TFecha(fechaDt(2015, 2, 28)));
  EXPECT_TRUE(bitacora.empty());
  act.ActualizarA(TFecha(fechaDt(2015, 3, 1)));
  EXPECT_EQ(bitacora, (std::vector<std::string>{"b:2", "a:2"}));
}

TEST_F(ActualizadorFichas, SinEntradasNoTocaALosPropietarios) {
  Participante& p = nuevo("x");
  p.registrar(act);
  TFichaPruebaLPD marca;
  // A marker no list contains: if the updater wrote to the pointer, even a null, the comparison
  // below would fail.
  p.dueno.actual = &marca;
  act.Ordenar(true);
  act.Inicializar(TFecha(fechaDt(2015, 1, 1)), TFecha(fechaDt(2015, 12, 31)));
  act.ActualizarA(TFecha(fechaDt(2015, 6, 1)));
  EXPECT_EQ(p.dueno.actual, &marca);
  EXPECT_TRUE(p.dueno.cambios.empty());
}

TEST_F(ActualizadorFichas, ChequeoSeDetieneEnLaPrimeraListaQueFalla) {
  const TFecha ini(fechaDt(2015, 1, 1)), fin(fechaDt(2015, 12, 31));
  Participante& bien = nuevo("bien");
  bien.agregar(ini.dt, 1);
  bien.registrar(act, false);
  // Its only sheet is dated a month after the start. It is registered before the empty list, so an
  // error naming tarde shows that the check went no further.
  Participante& tarde = nuevo("tarde");
  tarde.agregar(fechaDt(2015, 2, 1), 1);
  tarde.registrar(act, false);
  Participante& vacia = nuevo("vacia");
  vacia.registrar(act, false);
  try {
    act.chequeoFechas(ini, fin);
    FAIL() << "sin error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No hay una ficha con fecha anterior a la fecha de inicio en el actor tarde");
  }
  act.Limpiar();
  EXPECT_EQ(act.Count(), 0);
  EXPECT_TRUE(act.listas.empty());
  // With no list registered there is nothing to fail.
  EXPECT_TRUE(act.chequeoFechas(ini, fin));
}

// Forward and backward stepping over lists with ordinary and periodic sheets give, at every step,
// the last enabled sheet of each list dated at or before the step (sheets at whole hours, steps
// at midnight, no sheet inside the last step).
TEST_F(ActualizadorFichas, AvanceYRetrocesoCoincidenConLaFichaVigente) {
  const NReal ini = fechaDt(2015, 1, 1), fin = fechaDt(2016, 12, 31);
  uint32_t s = 2024;
  auto azar = [&s](uint32_t n) {
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same lists on
    // every run. The low 8 bits are dropped because they repeat with a short period.
    s = s * 1664525u + 1013904223u;
    return (s >> 8) % n;
  };
  int valor = 1;
  for (int k = 0; k < 6; ++k) {
    Participante& p = nuevo("p" + std::to_string(k));
    // Dated 0 to 39 days before the start, so each list has a sheet in force from the first step.
    p.agregar(ini - azar(40), valor++, static_cast<int32_t>(azar(3)));
    for (uint32_t j = 0, n = azar(8); j < n; ++j) {
      p.agregar(ini + azar(700) + azar(24) / 24.0, valor++, static_cast<int32_t>(azar(3)));
    }
    // Dated at the end, which no step reaches: it only ever serves as the next sheet.
    p.agregar(fin, valor++);
    if (k % 2 == 1) {  // monthly sheet two months on, one off
      TFichaPruebaLPD* f = p.agregar(fechaDt(2014, 5, 3, 6), valor++);
      periodica(*f, 730, 2, 1, 0, 1, 0, fechaDt(2016, 6, 1));
    }
    p.fichas.expandirFichasEnRango(nullptr, 0, TFecha(ini), TFecha(fin));
    for (int32_t i = 1; i < p.fichas.Count(); ++i) {  // the order of equal date and capa is not defined
      const TFichaLPD* a = p.fichas.GetFicha(i - 1);
      const TFichaLPD* b = p.fichas.GetFicha(i);
      // A tie in both date and capa would leave the expected sheet undefined, so the generated
      // data is checked for it first.
      ASSERT_FALSE(a->fecha->dt == b->fecha->dt && a->capa == b->capa);
    }
  }
  // The brute-force answer for one list at one date: the sheet in force and the enabled one after
  // it in the list.
  auto vigentes = [](const Participante& p, NReal d) {
    int32_t r = -1;
    for (int32_t i = 0; i < p.fichas.Count(); ++i) {
      const TFichaLPD* f = p.fichas.GetFicha(i);
      if (!f->habilitada || f->fecha->dt > d) continue;
      const TFichaLPD* v = r < 0 ? nullptr : p.fichas.GetFicha(r);
      // The later date wins and, on equal dates, the higher capa, which is the one applied last.
      if (v == nullptr || f->fecha->dt > v->fecha->dt || (f->fecha->dt == v->fecha->dt && f->capa > v->capa)) r = i;
    }
    if (r < 0) return std::pair<const TFichaLPD*, const TFichaLPD*>(nullptr, nullptr);
    int32_t sig = r + 1;
    while (sig < p.fichas.Count() && !p.fichas.GetFicha(sig)->habilitada) ++sig;
    return std::pair<const TFichaLPD*, const TFichaLPD*>(p.fichas.GetFicha(r),
                                                         sig < p.fichas.Count() ? p.fichas.GetFicha(sig) : nullptr);
  };

  for (bool avanza : {true, false}) {
    SCOPED_TRACE(avanza ? "avance" : "retroceso");
    act.Limpiar();
    int32_t habilitadas = 0;
    for (Participante& p : participantes) {
      p.registrar(act);
      for (int32_t i = 0; i < p.fichas.Count(); ++i) habilitadas += p.fichas.GetFicha(i)->habilitada;
    }
    // Disabled sheets must not become entries of the updater.
    EXPECT_EQ(act.Count(), habilitadas);  // periodic sheets only through their copies
    preparar(avanza, TFecha(ini), TFecha(fin));
    const int nPasos = static_cast<int>(fin - ini);
    TFecha paso;
    for (int k = 0; k < nPasos; ++k) {
      // There are 730 daily steps. Going back they run from ini + 729 down to ini, the same dates
      // as going forward.
      paso.dt = avanza ? ini + k : ini + (nPasos - 1 - k);
      act.ActualizarA(paso);
      for (const Participante& p : participantes) {
        const auto [actual, siguiente] = vigentes(p, paso.dt);
        // Compares addresses, so a different sheet with equal contents would not pass.
        ASSERT_EQ(p.dueno.actual, actual) << p.dueno.nombre << " " << paso.AsStr();
        ASSERT_EQ(p.dueno.siguiente, siguiente) << p.dueno.nombre << " " << paso.AsStr();
      }
    }
  }
}

}  // namespace

// The two-zone load-flow example under examples/: its RAW network joins zones NORTE and SUR by two
// lines rated 60 MVA (120 MW between the zones) that share the flow unevenly, so a dispatch at the
// zones' rating overloads one of them and the links are dispatched again. Run by the batch program
// with one and several threads (same figures, files unique per copy), and in this process with a
// spy around the case's iterator.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "actors/uArcos.h"
#include "app/uListaDeArranque.h"
#include "engine/ucorrida.h"
#include "engine/uiteradorflucarsala.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "tests/app/corrida_ejemplo.h"

namespace {

using namespace corrida_ejemplo;

const fs::path kEjemplos = CarpetaEjemplos();

void reemplazar(std::string& s, const std::string& a, const std::string& b) {
  const size_t p = s.find(a);
  ASSERT_NE(p, std::string::npos) << a;
  s.replace(p, a.size(), b);
}

// The copies run a shorter horizon with fewer chronicles than the example: every step writes its
// load-flow files, and the checks need only a few steps with overloads.
constexpr int kPasos = 4, kCronicas = 3;
void recortar(std::string& t) {
  reemplazar(t, "fechaFinSim= 2025-06-30;", "fechaFinSim= 2025-01-29;");
  reemplazar(t, "fechaFinOpt= 2025-06-30;", "fechaFinOpt= 2025-01-29;");
  reemplazar(t, "NCronicasSim= 6;", "NCronicasSim= " + std::to_string(kCronicas) + ";");
}

// A shortened copy of the example and its RAW file in a folder of the test's own, with edits.
std::string copiaDelEjemplo(const std::string& nombre, void (*sala)(std::string&) = nullptr,
                            void (*raw)(std::string&) = nullptr) {
  const fs::path dir = CarpetaDePrueba("tarvex_flucar", nombre);
  std::string texto = LeerTexto(kEjemplos / "ejemplo_flucar.sla"), red = LeerTexto(kEjemplos / "ejemplo_flucar.raw");
  recortar(texto);
  if (sala != nullptr) sala(texto);
  if (raw != nullptr) raw(red);
  std::ofstream(dir / (nombre + ".sla"), std::ios::binary) << texto;
  std::ofstream(dir / "ejemplo_flucar.raw", std::ios::binary) << red;
  return (dir / (nombre + ".sla")).string();
}

void conDumps(std::string& t) { reemplazar(t, "GenerarRaws= 0;", "GenerarRaws= 1;"); }
void sinIterador(std::string& t) { reemplazar(t, "usarIteradorFlucar= 1;", "usarIteradorFlucar= 0;"); }
// Line B between the zones unrated: the zones' capacity is unlimited.
void lineaBSinCapacidad(std::string& r) {
  const size_t p = r.find("'B '");
  ASSERT_NE(p, std::string::npos);
  const size_t q = r.find("60.00,  60.00,  60.00", p);
  ASSERT_NE(q, std::string::npos);
  r.replace(q, 21, " 0.00,   0.00,   0.00");
}

// A managed load in zone SUR, a fifth of the demand, paid to take its energy in the first block,
// and room for more dispatches of a simulated step: the network must see the load where the
// dispatch put it, or it carries a transfer no link dispatched and no cut can relieve.
void conUsoGestionable(std::string& t) {
  reemplazar(t, "NMAX_ITERACIONESDELPASO_SIM= 3;", "NMAX_ITERACIONESDELPASO_SIM= 6;");
  reemplazar(t, "    Nombre= UsosGestionables;\n    capa= 0;\n    n= 0;\n",
             "    Nombre= UsosGestionables;\n    capa= 0;\n    n= 1;\n" R"(    := <+TUsoGestionable_postizado>
      capa= 0;
      nb_nid= 1;
      nb_nid_version= 1;
      nb_flg_nubeseable= 0;
      nombre= Gestionable;
      nacimiento= 0;
      muerte= 0;
      lpdUnidades= <+TFichasLPD>
        capa= 0;
        n= 1;
        := <+TFichaUnidades>
          capa= 0;
          fecha= 1899-12-30;
          expandida= 0;
          periodicidad= NIL;
          nUnidades_Instaladas= [1| 1];
          nUnidades_EnMantenimiento= [1| 0];
          AltaConIncertidumbre= [1| 0];
          InicioCronicaConIncertidumbre= [1| 0];
        <-TFichaUnidades>;
      <-TFichasLPD>;
      lpdForzamientos= <+TFichasLPD>
        capa= 0;
        n= 1;
        := <+TFichaForzamientos>
          capa= 0;
          fecha= 1899-12-30;
          expandida= 0;
          periodicidad= NIL;
          activo= 0;
          P= [1| 0.0000000000];
          activar_Pmax= 0;
          activar_Pmin= 0;
          flg_fijarP= 0;
          P_max= 0;
          P_min= 0;
        <-TFichaForzamientos>;
      <-TFichasLPD>;
      flg_ShowVisorMantenimientosProgramados= 1;
      nodo= <TNodo.Sur>;
      barras_flucar= [0| ];
      codigos_flucar= [0| ];
      Prioridad_DemSpot= 0;
      lpd= <+TFichasLPD>
        capa= 0;
        n= 1;
        := <+TFichaUsoGestionable_postizado>
          capa= 0;
          fecha= 1899-12-30;
          expandida= 0;
          periodicidad= NIL;
          fdpp= [1| 0.2000000000];
          uvpp= [3| 300.0000000000, 0.0000000000, 0.0000000000];
        <-TFichaUsoGestionable_postizado>;
      <-TFichasLPD>;
      Demanda= <TDemanda01.DemSur>;
    <-TUsoGestionable_postizado>;
)");
}

Salida optimizarYSimular(const std::string& sala, int hilos) {
  return Correr({"sala=" + sala, "escenario=Base", "optimizar=1", "hilos=" + std::to_string(hilos)});
}

constexpr double kCapacidadZonas = 120.0;  // two lines of 60 MVA between the zones

// Node balances of every block of every step, and the largest flow of a link.
double revisarPasos(const std::vector<Paso>& pasos) {
  struct Arco {
    const char *nombre, *a, *b;
    double rendimiento;
  };
  const Arco arcos[] = {{"NorteSur", "Norte", "Sur", 0.97}, {"SurNorte", "Sur", "Norte", 0.96}};
  const std::map<std::string, std::vector<const char*>> actores = {
      {"Norte", {"TermoNorte", "DemNorte", "Spot"}}, {"Sur", {"TermoSur", "PicoSur", "DemSur", "Prestamo"}}};
  double maximo = 0;
  for (const Paso& p : pasos)
    for (int k = 1; k <= 3; ++k) {
      for (const auto& [nodo, lista] : actores) {
        double balance = 0, escala = 1;
        for (const char* a : lista) {
          balance += p(a, "P", k);
          escala += std::abs(p(a, "P", k));
        }
        for (const Arco& l : arcos) {
          const double x = p(l.nombre, "P", k);
          if (nodo == l.a) balance -= x;
          if (nodo == l.b) balance += x * l.rendimiento;
          escala += std::abs(x);
        }
        EXPECT_NEAR(balance, 0.0, 1e-5 * escala) << nodo << " poste " << k;
      }
      for (const Arco& l : arcos) maximo = std::max(maximo, p(l.nombre, "P", k) / std::max(1.0, p(l.nombre, "NLineasDisponibles")));
    }
  return maximo;
}

// Files the load-flow iterator writes: the base case, the overload log, the per-block logs.
bool esDelFlujo(const std::string& n) {
  return n.rfind("caso_base", 0) == 0 || n.rfind("sala_Sobrecargas", 0) == 0 || n.rfind("Caso Paso_", 0) == 0 ||
         n.rfind("flucar_debug", 0) == 0;
}

}  // namespace

TEST(EjemploFlucar, OptimizadoYSimuladoConUnoYVariosHilosArchivosPorCopia) {
  const std::set<std::string> antes = [] {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(fs::current_path())) s.insert(e.path().filename().string());
    return s;
  }();
  const Salida uno = optimizarYSimular(copiaDelEjemplo("flucar_uno"), 0);
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  const std::string carpetaUno = CarpetaDeResultados(uno.out);
  ASSERT_FALSE(carpetaUno.empty()) << uno.out;
  const std::vector<Paso> pasosUno = PasosDeLaCarpeta(carpetaUno);
  ASSERT_EQ(pasosUno.size(), static_cast<size_t>(kCronicas * kPasos));
  // The links never carry more than the zones' rating: the iterator caps and re-dispatches them.
  const double maxUno = revisarPasos(pasosUno);
  EXPECT_LE(maxUno, kCapacidadZonas * (1 + 1e-6));
  EXPECT_GT(maxUno, 0.5 * kCapacidadZonas);

  // Several threads, with the dumps on: the same figures (the dumps only read) and the same table.
  const Salida tres = optimizarYSimular(copiaDelEjemplo("flucar_tres", conDumps), 3);
  ASSERT_EQ(tres.codigo, 0) << tres.err;
  EXPECT_EQ(Cifras(tres.out), Cifras(uno.out));
  const std::string carpetaTres = CarpetaDeResultados(tres.out);
  EXPECT_EQ(LeerTexto(carpetaTres + "CF_Base.bin"), LeerTexto(carpetaUno + "CF_Base.bin"));
  const std::vector<Paso> pasosTres = PasosDeLaCarpeta(carpetaTres);
  ASSERT_EQ(pasosTres.size(), pasosUno.size());
  revisarPasos(pasosTres);

  // Every file of the load flow is in the run's output folder; each copy's names end in its
  // suffix, so no two copies share a file.
  std::map<std::string, int> porCopia;
  int dumps = 0;
  for (const auto& e : fs::directory_iterator(carpetaTres)) {
    const std::string n = e.path().filename().string();
    if (!esDelFlujo(n)) continue;
    const std::string raiz = e.path().stem().string();
    const size_t h = raiz.rfind("_h");
    const bool deCopia = h != std::string::npos && h + 2 < raiz.size() &&
                         raiz.find_first_not_of("0123456789", h + 2) == std::string::npos;
    ++porCopia[deCopia ? raiz.substr(h + 2) : "0"];
    dumps += n.find("Caso Paso_") == 0;
  }
  for (const char* c : {"0", "1", "2", "3"}) EXPECT_GT(porCopia[c], 0) << "copia " << c;
  for (const char* n : {"caso_base.xlt", "caso_base_h1.xlt", "caso_base_h3.xlt", "sala_Sobrecargas.txt",
                        "sala_Sobrecargas_h2.txt"})
    EXPECT_TRUE(fs::exists(carpetaTres + n)) << n;
  EXPECT_GT(dumps, 0);
  for (const auto& e : fs::directory_iterator(fs::current_path()))
    EXPECT_TRUE(antes.count(e.path().filename().string()) || !esDelFlujo(e.path().filename().string()))
        << e.path();

  // Without the iterator the links take their sheets' 250 MW and pass the zones' rating.
  const Salida libre = optimizarYSimular(copiaDelEjemplo("flucar_libre", sinIterador), 0);
  ASSERT_EQ(libre.codigo, 0) << libre.err;
  EXPECT_GT(revisarPasos(PasosDeLaCarpeta(CarpetaDeResultados(libre.out))), kCapacidadZonas + 1);
}

// A network that left the managed load out saw the generation that serves it sent between the
// zones over lines no link loaded; the cuts could not relieve that, and most steps ended at the
// limit with an overload of 26-209 MW. With the load in the network every step settles: none is
// named, with the same figures for one and several threads.
TEST(EjemploFlucar, UsoGestionableEnLaRedLosPasosSeAsientan) {
  const Salida uno = optimizarYSimular(copiaDelEjemplo("flucar_gestionable_uno", conUsoGestionable), 0);
  ASSERT_EQ(uno.codigo, 0) << uno.err;
  EXPECT_EQ(uno.consola.find("FLUCAR: paso"), std::string::npos) << uno.consola;
  double movido = 0;
  for (const Paso& p : PasosDeLaCarpeta(CarpetaDeResultados(uno.out)))
    for (int k = 1; k <= 3; ++k) movido = std::max(movido, std::fabs(p("Gestionable", "P", k)));
  EXPECT_GT(movido, 20.0);  // the load does move energy between blocks
  const Salida tres = optimizarYSimular(copiaDelEjemplo("flucar_gestionable_tres", conUsoGestionable), 3);
  ASSERT_EQ(tres.codigo, 0) << tres.err;
  EXPECT_EQ(tres.consola.find("FLUCAR: paso"), std::string::npos);
  EXPECT_EQ(Cifras(tres.out), Cifras(uno.out));
}

namespace {

// Forwards to the case's iterator and checks every call against the links and the last load flow.
class TEspia : public TIteradorDePasoTarvex {
 public:
  TEspia(std::unique_ptr<TIteradorDePasoTarvex> real, TSalaDeJuego& sala, double pmaxInicial)
      : real_(std::move(real)), sala_(sala), pmaxInicial_(pmaxInicial) {
    it_ = &dynamic_cast<TIteradorFlucarDeSala&>(*real_).Iterador();
    for (int32_t i = 0; i < sala.arcs->Count(); ++i) arcos.push_back(dynamic_cast<TArco*>(sala.arcs->Items(i)));
  }

  void InicioDelPaso() override {
    real_->InicioDelPaso();
    ++pasos;
    // The step starts from the sheet; only PMax takes the zones' rating (the sheet's when unrated).
    for (TArco* a : arcos) {
      EXPECT_EQ(a->limites.rendimiento, a->fichaArco->rendimiento) << a->nombre;
      EXPECT_EQ(a->limites.peaje, a->fichaArco->peaje) << a->nombre;
      const double esperado = std::isfinite(pmaxInicial_) ? pmaxInicial_ : a->fichaArco->PMax[0];
      for (double p : a->limites.PMax) EXPECT_DOUBLE_EQ(p, esperado) << a->nombre;
    }
    sobrecargaAnterior_ = -1;
  }

  bool NecesitaIterar() override {
    const bool r = real_->NecesitaIterar();
    double m = 0;
    for (const auto& s : it_->sobrecargaZonas)
      for (const auto& fila : s)
        for (double v : fila) m = std::max(m, v);
    EXPECT_EQ(r, m > 2.0);
    // A re-dispatch under the rewritten limits relieves a rated network (an unrated line in
    // parallel makes the zones' capacity unlimited, and the rule keeps the flow).
    if (sobrecargaAnterior_ > 2.0) {
      ++redespachos;
      if (std::isfinite(pmaxInicial_)) {
        EXPECT_LT(m, sobrecargaAnterior_);
      }
      const TArco& a = *arcos[0];
      for (size_t b = 0; b < a.P.size(); ++b)
        EXPECT_LE(a.P[b], a.NLineasDisponibles * a.limites.PMax[b] * (1 + 1e-9) + 1e-9);
    }
    sobrecargaAnterior_ = m;
    maximaSobrecarga = std::max(maximaSobrecarga, m);
    return r;
  }

  void PrepararNuevaIteracion() override {
    const int32_t cnt = sala_.globs->cntIteracionesDelPaso;
    const int32_t limite = sala_.globs->estado == CES_OPTIMIZANDO ? sala_.globs->NMAX_ITERACIONESDELPASO_OPT
                                                                  : sala_.globs->NMAX_ITERACIONESDELPASO_SIM;
    const bool actua = cnt >= 2 && cnt < limite && sobrecargaAnterior_ > 2.0;
    real_->PrepararNuevaIteracion();
    if (!actua || !std::isfinite(pmaxInicial_)) return;
    // NorteSur (zone 1 -> zone 2, positions 0 and 1) takes the capacity of the overloaded
    // pair's rule: (1 - |O + 2| / |C| - extra) |F|.
    TArco& a = *arcos[0];
    for (size_t b = 0; b < a.limites.PMax.size(); ++b) {
      const double O = it_->sobrecargaZonas[b][0][1], C = it_->capacidadEfectiva[b][0][1];
      const double F = it_->flujoEnviado[b][1][0] - it_->flujoRecibido[b][0][1];
      if (O == 0.0 || C == 0.0) continue;
      const double extra = O < 2.0 ? O / 100.0 : 0.0;
      EXPECT_NEAR(a.limites.PMax[b], std::max(0.0, (1 - std::fabs(O + 2.0) / std::fabs(C) - extra) * std::fabs(F)), 1e-9);
      EXPECT_LT(a.limites.PMax[b], kCapacidadZonas);
      ++capacidadesReescritas;
    }
  }

  std::vector<TArco*> arcos;
  int pasos = 0, redespachos = 0, capacidadesReescritas = 0;
  double maximaSobrecarga = 0;

 private:
  std::unique_ptr<TIteradorDePasoTarvex> real_;
  TSalaDeJuego& sala_;
  TIteradorFlucar* it_ = nullptr;
  double pmaxInicial_;
  double sobrecargaAnterior_ = -1;
};

struct CasoEspia {
  const char* nombre;
  void (*raw)(std::string&);
  double pmaxInicial;  // of every link at a step's start; infinity: the sheet's
};

}  // namespace

// The iterator inside the runs of this process: every dispatch loop of the optimisation (state
// points and draws) and of the simulation starts from the sheets, and an overload re-dispatches.
TEST(EjemploFlucar, SobrecargaRedespachaYCadaPasoEmpiezaDeLaFicha) {
  const CasoEspia casos[] = {{"calificada", nullptr, kCapacidadZonas},
                             {"sin_capacidad", lineaBSinCapacidad, std::numeric_limits<double>::infinity()}};
  ConUnidadesIniciadas([&] {
    for (const CasoEspia& c : casos) {
      SCOPED_TRACE(c.nombre);
      const std::string archivo = copiaDelEjemplo(std::string("espia_") + c.nombre, nullptr, c.raw);
      std::unique_ptr<TSalaDeJuego> sala = TSalaDeJuego::cargarSala(0, archivo, "Base");
      ASSERT_TRUE(sala);
      sala->Corrida().PrepararMemoriaYListados(true);
      TCorrida& corrida = sala->Corrida();
      ASSERT_TRUE(corrida.IteradorDePaso());
      auto espia = std::make_unique<TEspia>(corrida.CambiarIteradorDePaso(nullptr), *sala, c.pmaxInicial);
      TEspia& e = *espia;
      corrida.CambiarIteradorDePaso(std::move(espia));

      OptimizarSala(*sala, 0, 0, false);
      const int pasosOpt = e.pasos;
      // Every state point and draw of every step: 3 draws, 6 points of the loan's credit.
      EXPECT_EQ(pasosOpt, kPasos * 3 * 6);
      SimularSala(*sala, 0, 0);
      EXPECT_EQ(e.pasos - pasosOpt, kPasos * kCronicas);
      EXPECT_GT(e.maximaSobrecarga, 2.0);
      EXPECT_GT(e.redespachos, 0);
      if (std::isfinite(c.pmaxInicial)) {
        EXPECT_GT(e.capacidadesReescritas, 0);
      }
      // The sheets were never written.
      EXPECT_EQ(e.arcos[0]->fichaArco->PMax, (TDAofNReal{250, 250, 250}));
      EXPECT_EQ(e.arcos[1]->fichaArco->PMax, (TDAofNReal{150, 150, 150}));
    }
  });
}

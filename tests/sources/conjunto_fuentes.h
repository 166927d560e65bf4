// A case's worth of sources of every kind prepared for a simulation over 24-hour steps: simple
// ones, sources built on them, an hourly Gaussian sub-sampled 24 times per step and a weekly
// uniform source held over seven steps. Shared by the allocation test and the benchmark.
#pragma once

#include <memory>
#include <vector>

#include "model/ufechas.h"
#include "model/uglobs.h"
#include "sources/uEsclavizador.h"
#include "sources/uFuenteCombinacion.h"
#include "sources/uFuenteConstante.h"
#include "sources/uFuenteGaussiana.h"
#include "sources/uFuenteMaxMin.h"
#include "sources/uFuenteProducto.h"
#include "sources/uFuenteSelector.h"
#include "sources/uFuenteSelector_horario.h"
#include "sources/uFuenteSinusoide.h"
#include "sources/uFuenteTiempo.h"
#include "sources/uFuenteUniforme.h"
#include "sources/uFuenteWeibull.h"

// x -> 2x (a derived terminal an actor would register).
class TFDoble : public TFRenR {
 public:
  NReal Evaluar(NReal x) override { return 2 * x; }
};

// Construction runs the whole setup up to the start of the first chronicle, so a caller can go
// straight to paso(1).
struct ConjuntoDeFuentes {
  // Declared before fuentes so that it is destroyed after them, since PrepararMemoria hands the
  // sources a raw pointer to it.
  std::unique_ptr<TGlobs> globs;
  std::vector<std::unique_ptr<TFuenteAleatoria>> fuentes;  // in dependency order; slaves hold masters
  NReal ini = EncodeDate(2024, 1, 1);

  ConjuntoDeFuentes() {
    uglobs_Inicializar();
    // The three blocks of 6, 6 and 12 hours add up to the 24-hour step that decides which sources
    // get a slave below.
    globs = std::make_unique<TGlobs>("globs", 0, std::make_unique<TFecha>(ini),
                                     std::make_unique<TFecha>(EncodeDate(2026, 1, 1)), std::make_unique<TFecha>(0.0),
                                     std::make_unique<TFecha>(ini), std::make_unique<TFecha>(EncodeDate(2026, 1, 1)),
                                     TDAofNReal{6, 6, 12});
    globs->estado = CES_SIMULANDO;
    auto c = std::make_unique<TFuenteConstante>(0, "c", 0, true, TDAofString{"v"});
    c->AgregarFicha(std::make_unique<TFichaFuenteConstante>(0, ini, 5.0));
    // With daily steps from 1 January 2024 this second sheet starts at step 183, so a run must get
    // that far to see the constant change.
    c->AgregarFicha(std::make_unique<TFichaFuenteConstante>(0, EncodeDate(2024, 7, 1), 7.0));
    auto u = std::make_unique<TFuenteUniforme>(0, "u", 0, true, TDAofString{"v"});
    u->AgregarFicha(std::make_unique<TFichaFuenteUniforme>(0, ini, 1.0, 3.0));
    auto g = std::make_unique<TFuenteGaussiana>(0, "g", 0, true, TDAofString{"v"});
    g->AgregarFicha(std::make_unique<TFichaFuenteGaussiana>(0, ini, 10.0, 2.0));
    auto w = std::make_unique<TFuenteWeibull>(0, "w", 0, true, TDAofString{"v"});
    w->AgregarFicha(std::make_unique<TFichaFuenteWeibull>(0, ini, 8.0, 2.0));
    w->RegistrarFuncion(std::make_unique<TFDoble>(), "v", -1);
    auto t = std::make_unique<TFuenteTiempo>(0, "t", 0, true, TDAofString{"h"});
    t->AgregarFicha(std::make_unique<TFichaFuenteTiempo>(0, ini, ini));
    // Draws hourly, and false asks for the sample of the drawn hour instead of the mean of the 24.
    auto viento = std::make_unique<TFuenteGaussiana>(0, "viento", 1, false, TDAofString{"v"});
    viento->AgregarFicha(std::make_unique<TFichaFuenteGaussiana>(0, ini, 7.0, 1.5));
    viento->RegistrarFuncion(std::make_unique<TFDoble>(), "v", -1);
    // 168 hours are seven steps. The period of zero given to the simple sources above means that
    // they draw once per step and need no slave.
    auto semanal = std::make_unique<TFuenteUniforme>(0, "semanal", 168, true, TDAofString{"v"});
    semanal->AgregarFicha(std::make_unique<TFichaFuenteUniforme>(0, ini, 0.0, 1.0));

    auto p = std::make_unique<TFuenteProducto>(0, "p", 0, true, TDAofString{"v"});
    // The composite sources are given raw pointers, so they must be built while u, g and the rest
    // still hold their objects. Moving those unique_ptrs into fuentes later leaves the addresses
    // unchanged.
    p->AgregarFicha(std::make_unique<TFichaFuenteProducto>(0, ini, u.get(), "v", g.get(), "v"));
    auto k = std::make_unique<TFuenteCombinacion>(0, "k", 0, true, TDAofString{"v", "w"});
    // This points at viento itself rather than at its slave: the slave publishes its result in the
    // master's own array, so a reader need not know about it.
    k->AgregarFicha(std::make_unique<TFichaFuenteCombinacion>(0, ini, 1.0, w.get(), "v", -0.5, viento.get(), "v"));
    auto s = std::make_unique<TFuenteSelector>(0, "s", 0, true, TDAofString{"v"});
    s->AgregarFicha(std::make_unique<TFichaFuenteSelector>(0, ini, u.get(), "v", c.get(), "v", g.get(), "v", w.get(), "v"));
    auto m = std::make_unique<TFuenteMaxMin>(0, "m", 0, true, TDAofString{"v"});
    m->AgregarFicha(std::make_unique<TFichaFuenteMaxMin>(0, ini, 9.0, true, g.get(), "v"));
    auto sen = std::make_unique<TFuenteSinusoide>(0, "sen", 0, true, TDAofString{"v"});
    sen->AgregarFicha(std::make_unique<TFichaFuenteSinusoide>(0, ini, 1.0, 0.1, 0.0, false, t.get(), "h"));
    auto h = std::make_unique<TFuenteSelector_horario>(0, "h", 0, true, TDAofString{"v"});
    h->AgregarFicha(std::make_unique<TFichaFuenteSelector_horario>(0, ini, true, 1, 2, 3))
        ->Agregar(std::make_unique<TFuenteYHorario>(0, u.get(), 0, TDAofNInt{0, 6, 12}, TDAofNInt{}, TDAofNInt{0}));

    // paso() walks this vector in order, so a source has to come after those it reads; otherwise
    // it would combine values left from the previous step.
    fuentes.push_back(std::move(c));
    fuentes.push_back(std::move(u));
    fuentes.push_back(std::move(g));
    fuentes.push_back(std::move(w));
    fuentes.push_back(std::move(t));
    fuentes.push_back(EsclavizarSiCorresponde(std::move(viento), *globs, 0));
    fuentes.push_back(EsclavizarSiCorresponde(std::move(semanal), *globs, 0));
    fuentes.push_back(std::move(p));
    fuentes.push_back(std::move(k));
    fuentes.push_back(std::move(s));
    fuentes.push_back(std::move(m));
    fuentes.push_back(std::move(sen));
    fuentes.push_back(std::move(h));

    globs->CalcularHorasPorPoste();
    // Separate loops finish one phase for the whole set before the next begins. The sheets must be
    // registered before the updater can sort and initialise them.
    for (auto& f : fuentes) f->PrepararMemoria(nullptr, globs.get());
    for (auto& f : fuentes) f->RegistrarFichas(nullptr);
    globs->actualizadorFichas->Ordenar(true);
    globs->actualizadorFichas->Inicializar(TFecha(ini), TFecha(EncodeDate(2026, 1, 1)));
    // The fixed seed makes runs repeatable. Seed and step are set before InicioCronica because
    // that call can already draw.
    globs->SetSemillaActual(31);
    globs->SetPaso(1);
    for (auto& f : fuentes) f->InicioSim();
    for (auto& f : fuentes) f->InicioCronica();
  }

  // One simulated step k (from 1): sheets, draws, derived terminals, outputs, end of step.
  void paso(int32_t k) {
    // The step comes first because it moves FechaInicioDelPaso, the date to which the sheets are
    // then updated.
    globs->SetPaso(k);
    globs->actualizadorFichas->ActualizarA(*globs->FechaInicioDelPaso);
    // Drawing and evaluating go together for each source, so those later in the list find both the
    // draws and the derived terminals of this step.
    for (auto& f : fuentes) {
      f->SortearPaso(true);
      f->EvaluarFuncionesRegistradas();
    }
    for (auto& f : fuentes) f->CalcularSalidasDelPaso();
    // Kept for last because it closes the step. Published values must be read after the outputs
    // are computed and before this loop: an averaging slave, for instance, leaves its master
    // holding the last sample instead of the mean.
    for (auto& f : fuentes) f->RestaurarEstado();
  }
};

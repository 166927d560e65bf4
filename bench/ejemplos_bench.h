// Pieces shared by the benchmarks: the units started once, the example cases loaded (copied beside
// the files they read where they need them), the runs' console lines silenced, and the measures of
// a whole optimisation and of the simulated chronicles of a case.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/usalasdejuego.h"

// Silences the progress lines of the runs while it lives.
struct SinConsola {
  std::ostringstream nulo;
  std::streambuf* previo = std::cout.rdbuf(nulo.rdbuf());
  ~SinConsola() { std::cout.rdbuf(previo); }
};

// Starts the units, once in the process.
void IniciarUnidadesUnaVez();

// The case archivo of the examples folder, the units started.
std::unique_ptr<TSalaDeJuego> CargarEjemplo(const std::string& archivo);

// The case archivo of the examples folder copied, the first time, into a temporary folder of its
// own named by etiqueta and the process, where anexos writes the files the case reads; loaded from
// there with its run folder beside it.
std::unique_ptr<TSalaDeJuego> CargarEjemploCopiado(const std::string& archivo, const std::string& etiqueta,
                                                   const std::function<void(const std::filesystem::path&)>& anexos);

using TCargarSala = std::function<std::unique_ptr<TSalaDeJuego>()>;

// A whole optimisation of the case per iteration, its load left out: the state points per step and
// the time per state point and step, and per state point, step and draw.
void MedirOptimizacionPorPuntoYPaso(benchmark::State& state, const TCargarSala& cargar);
// The simulation of every chronicle with the optimised policy, no result files: the time per
// chronicle.
void MedirCronicasSimuladas(benchmark::State& state, const TCargarSala& cargar);

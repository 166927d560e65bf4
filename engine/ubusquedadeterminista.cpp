/*
 * Searches by trial and error, moving one randomly chosen parameter at a time and simulating the
 * case after each move. X holds the best parameters found and Xprueba the trial, which must be
 * loaded into the controller before each simulation. Steps shrink with repeated failures until a
 * pass ends, and the best vector is loaded back at the close.
 */
#include "engine/ubusquedadeterminista.h"

#include <algorithm>

#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "engine/usalasdejuego.h"
#include "engine/usimulador.h"
#include "model/uauxiliares.h"
#include "numerics/fddp.h"
#include "state/uEstados.h"

namespace {

constexpr NInt kSemilla = 31;
constexpr int kPasadas = 3;
constexpr NReal kPasoInicial = 1000.0;
constexpr NReal kPasoMinimo = 0.1;
constexpr int32_t kFracasosParaAchicar = 5;  // halved after more than this many failures in a row

}  // namespace

TResultadoBusquedaDeterminista BuscarControladorDeterminista(TSalaDeJuego& sala) {
  TGlobs& G = *sala.globs;
  TResultadoBusquedaDeterminista res;
  TMadreUniforme azar(kSemilla);
  G.Deterministico = true;

  TOptimizador opt(sala);
  opt.admitirDeterministico = true;
  opt.InicializarOptimizacion();
  const int32_t nVars = opt.PrepararOptimizacion(nullptr, nullptr);
  if (nVars == 0 || G.CF == nullptr || !G.CF->controlador) return res;
  res.hayEstado = true;
  TControladorDeterministico& ctrl = *G.CF->controlador;

  TDAofNReal& X = res.X;
  // Packing the parameters gives X its length; the values are then zeroed and loaded back so that
  // the first simulation measures the zero controller.
  ctrl.ParametrosAVector(X);
  std::fill(X.begin(), X.end(), 0.0);
  ctrl.VectorAParametros(X);
  const size_t N = X.size();
  if (N == 0) return res;
  TDAofNReal Xprueba = X;
  TDAofNReal paso(N);
  std::vector<int32_t> fracasos(N);

  const TContextoCorrida& ctx = sala.Contexto();
  auto costo = [&] {
    ++res.simulaciones;
    return TSimulador(sala).SimularEnEsteHilo(0, false, 0, 0).VE;
  };
  NReal mejor = costo();
  res.costoInicial = mejor;
  // The halvings of a pass are written on one line ("| m" each), ended by the next line.
  std::string achiques;
  auto terminarAchiques = [&] {
    if (!achiques.empty()) ctx.Linea(achiques);
    achiques.clear();
  };

  for (int pasada = 0; pasada < kPasadas; ++pasada) {
    // Each pass returns to wide steps but goes on from the best X and cost so far.
    std::fill(paso.begin(), paso.end(), kPasoInicial);
    std::fill(fracasos.begin(), fracasos.end(), 0);
    std::vector<int32_t>& intentos = res.intentos.emplace_back(N, 0);
    bool fin = false;
    while (!fin) {
      if (sala.Detenida()) break;
      size_t j = 0;
      // Skips coordinates whose step is used up. One is always left to draw, because the pass ends
      // once the largest step falls below the minimum.
      do {
        j = static_cast<size_t>(azar.rndEntero(0, static_cast<NInt>(N) - 1));
      } while (paso[j] < kPasoMinimo);
      ++intentos[j];
      // The shift is centred on 0: a draw of 0.75 with a step of 1000 moves the parameter by +250.
      Xprueba[j] = X[j] + (azar.rnd() - 0.5) * paso[j];
      ctrl.VectorAParametros(Xprueba);
      const NReal c = costo();
      if (c < mejor) {
        X[j] = Xprueba[j];
        mejor = c;
        ++res.mejoras;
        terminarAchiques();
        ctx.Linea("");
        ctx.Linea("c: " + NRealToStrPorDefecto(mejor) + " cnt_fracasos_seguidos: " + std::to_string(fracasos[j]) +
                  ", j: " + std::to_string(j));
        fracasos[j] = 0;
      } else {
        // Undone so that the next trial again differs from X in one coordinate only. An equal cost
        // also counts as a failure.
        Xprueba[j] = X[j];
        if (++fracasos[j] > kFracasosParaAchicar) {
          // Reached on the sixth failure in a row. From 1000 it takes 14 halvings to fall below
          // 0.1.
          paso[j] *= 0.5;
          const NReal m = *std::max_element(paso.begin(), paso.end());
          achiques += "| " + NRealToStrPorDefecto(m);
          fracasos[j] = 0;
          fin = m < kPasoMinimo;
        }
      }
    }
    terminarAchiques();
    if (sala.Detenida()) break;
  }
  // The controller may still hold a rejected trial, also after a stop.
  ctrl.VectorAParametros(X);
  res.mejorCosto = mejor;
  return res;
}

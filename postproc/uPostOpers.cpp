/*
 * Computes the post-operations, which work on whole chronicle variables stored as a matrix of
 * steps (rows) by chronicles (columns). For an operation, inicializarResultado checks the inputs
 * and sizes the result, and Evaluar then fills it, so they must run in that order. Several
 * operations also rewrite their input variables, which makes the order among operations matter.
 * lineaDefinicion writes an operation back as a tab-separated definition line, and textoParametros
 * describes its parameters as text.
 */
#include "postproc/uPostOpers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "model/uauxiliares.h"
#include "numerics/xmatdefs.h"

namespace {
// Quotes names that contain blanks, since the reader would otherwise split them into several
// words.
std::string q(const std::string& s) { return ComillarSiHayBlancos(s); }
// Fifteen digits are used in definition lines; r16 serves the parameter texts.
std::string r15(NReal x) { return NRealToStrGeneral(x, 15); }
std::string r16(NReal x) { return NRealToStrGeneral(x, 16); }
const NReal kEps = std::numeric_limits<NReal>::epsilon();

// Loops every cell of R.
template <class F>
void celdas(TCronVar* R, F f) {
  // A cell is written right after f computes it, so a result may also be an input as long as f
  // reads only cell (k, c).
  for (int32_t k = 0; k < R->nPasos; ++k)
    for (int32_t c = 0; c < R->nCronicas; ++c) R->valores[static_cast<size_t>(k)][static_cast<size_t>(c)] = f(k, c);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Bases
// ---------------------------------------------------------------------------------------------

bool TPostOper::usaCronVar(const TCronVar* v) const { return v == resultado; }

std::string TPostOper::lineaDefinicion() const { return nombreTipo() + "\t" + q(resultado->nombre); }

void TPostOper::exigirDimensionesDe(const TCronVar* v, const char* rol) const {
  // For operations that index another variable with the result's own steps and chronicles; a
  // smaller one would be read or written outside its rows.
  if (v->nPasos != resultado->nPasos || v->nCronicas != resultado->nCronicas)
    throw std::runtime_error(nombreTipo() + ": " + rol + " " + v->nombre + " (" + std::to_string(v->nPasos) + "x" +
                             std::to_string(v->nCronicas) + ") no tiene las dimensiones del resultado " +
                             resultado->nombre + " (" + std::to_string(resultado->nPasos) + "x" +
                             std::to_string(resultado->nCronicas) + ")");
}

std::string TPostOperUnReal::lineaDefinicion() const { return TPostOper::lineaDefinicion() + "\t" + r15(aReal); }

void TPostOperUnaCronVar::inicializarResultado() {
  // Arguments go chronicles first, then steps, the reverse of the (step, chronicle) order used for
  // cells.
  resultado->inicializar(cronVar->nCronicas, cronVar->nPasos, cronVar->dtPrimeraMuestra, cronVar->durPasoHoras);
}

std::string TPostOperUnaCronVar::lineaDefinicion() const { return TPostOper::lineaDefinicion() + "\t" + q(cronVar->nombre); }

std::string TPostOperUnaCronVarUnReal::textoParametros() const { return "aReal= " + r16(aReal); }

std::string TPostOperUnaCronVarUnReal::lineaDefinicion() const {
  return TPostOperUnaCronVar::lineaDefinicion() + "\t" + r15(aReal);
}

void TPostOperDosCronVars::inicializarResultado() {
  // Each dimension takes the larger of the two, independently: 12 steps by 1 chronicle with 1 step
  // by 100 chronicles gives 12 by 100.
  resultado->inicializar(std::max(cronVar->nCronicas, cronVarB->nCronicas), std::max(cronVar->nPasos, cronVarB->nPasos),
                         std::max(cronVar->dtPrimeraMuestra, cronVarB->dtPrimeraMuestra),
                         std::max(cronVar->durPasoHoras, cronVarB->durPasoHoras));
}

std::string TPostOperDosCronVars::lineaDefinicion() const {
  return TPostOperUnaCronVar::lineaDefinicion() + "\t" + q(cronVarB->nombre);
}

void TPostOperMultiCronVar::inicializarResultado() {
  // Same rule as for two variables, over the whole list; an empty list would give a result of zero
  // size.
  int32_t nc = 0, np = 0;
  NReal dt = 0.0, h = 0.0;
  for (const TCronVar* v : cronVars) {
    nc = std::max(nc, v->nCronicas);
    np = std::max(np, v->nPasos);
    dt = std::max(dt, v->dtPrimeraMuestra);
    h = std::max(h, v->durPasoHoras);
  }
  resultado->inicializar(nc, np, dt, h);
}

bool TPostOperMultiCronVar::usaCronVar(const TCronVar* v) const {
  // True for the result as well as for the inputs, so it answers whether the operation touches v
  // at all.
  return TPostOper::usaCronVar(v) || std::find(cronVars.begin(), cronVars.end(), v) != cronVars.end();
}

std::string TPostOperMultiCronVar::nombresCronVarsParametros() const {
  std::string s;
  for (size_t k = 0; k < cronVars.size(); ++k) s += (k ? ", " : "") + cronVars[k]->nombre;
  return s;
}

std::string TPostOperMultiCronVar::lineaDefinicion() const {
  return TPostOper::lineaDefinicion() + "\t" + ListaCronVars(cronVars);
}

// ---------------------------------------------------------------------------------------------
// Element-wise kinds
// ---------------------------------------------------------------------------------------------

void TPostOper_minEntreCronVarYReal::Evaluar() {
  celdas(resultado, [&](int32_t k, int32_t c) {
    const NReal x = cronVar->getValor(k, c);
    // With a NaN cell the comparison is false and the NaN passes on to the result.
    return aReal < x ? aReal : x;
  });
}
std::string TPostOper_minEntreCronVarYReal::textoParametros() const { return "real= " + r16(aReal); }

// Writes a single cell, so the result must have at least one step and one chronicle by then.
void TPostOper_CrearConstanteReal::Evaluar() { resultado->valores[0][0] = aReal; }
std::string TPostOper_CrearConstanteReal::textoParametros() const { return "aReal= " + r16(aReal); }

void TPostOper_maxEntreCronVarYReal::Evaluar() {
  celdas(resultado, [&](int32_t k, int32_t c) {
    const NReal x = cronVar->getValor(k, c);
    return aReal > x ? aReal : x;
  });
}
void TPostOper_cronVarMasReal::Evaluar() {
  celdas(resultado, [&](int32_t k, int32_t c) { return cronVar->getValor(k, c) + aReal; });
}
void TPostOper_cronVarPorReal::Evaluar() {
  celdas(resultado, [&](int32_t k, int32_t c) { return cronVar->getValor(k, c) * aReal; });
}
void TPostOper_restaCronVars::Evaluar() {
  celdas(resultado, [&](int32_t k, int32_t c) { return cronVar->getValor(k, c) - cronVarB->getValor(k, c); });
}
void TPostOper_aplicarActualizador::Evaluar() {
  NReal f = 1.0;
  // The factor is updated after each row, so the first step is left unscaled: with aReal 0.9 the
  // factors are 1, 0.9, 0.81.
  for (int32_t k = 0; k < resultado->nPasos; ++k, f *= aReal)
    for (int32_t c = 0; c < resultado->nCronicas; ++c) resultado->setValor(k, c, cronVar->getValor(k, c) * f);
}
std::string TPostOper_aplicarActualizador::textoParametros() const { return "q= " + r16(aReal); }
void TPostOper_multiplicacionCronVars::Evaluar() {
  celdas(resultado, [&](int32_t k, int32_t c) { return cronVar->getValor(k, c) * cronVarB->getValor(k, c); });
}
void TPostOper_divisionCronVars::Evaluar() {
  for (int32_t k = 0; k < resultado->nPasos; ++k)
    for (int32_t c = 0; c < resultado->nCronicas; ++c) {
      const NReal a = cronVar->getValor(k, c), b = cronVarB->getValor(k, c);
      NReal v = 0.0;
      // A divisor within kEps of zero counts as zero. 0/0 is then taken as 0, while 5/0 throws and
      // stops the evaluation.
      if (std::fabs(b) > kEps)
        v = a / b;
      else if (std::fabs(a) > kEps)
        throw std::runtime_error("PosOper_DivisionCronVar dividiendo por CERO!");
      resultado->setValor(k, c, v);
    }
}
void TPostOper_acumularCronVar::Evaluar() {
  for (int32_t c = 0; c < resultado->nCronicas; ++c) {
    // The running sum restarts with each chronicle: steps 1, 2, 3 become 1, 3, 6.
    NReal s = 0.0;
    for (int32_t k = 0; k < resultado->nPasos; ++k) {
      s += cronVar->getValor(k, c);
      resultado->setValor(k, c, s);
    }
  }
}
void TPostOper_maximo::Evaluar() {
  celdas(resultado, [&](int32_t k, int32_t c) {
    // The first variable seeds the maximum, so the list must not be empty.
    NReal m = cronVars[0]->getValor(k, c);
    for (size_t i = 1; i < cronVars.size(); ++i) m = std::max(m, cronVars[i]->getValor(k, c));
    return m;
  });
}

void TPostOper_combinarCronVars::inicializarResultado() {
  // Evaluar reads coeficientes by the position of the variable, so a shorter list would be read
  // past its end.
  if (coeficientes.size() != cronVars.size())
    throw std::runtime_error(nombreTipo() + ": la cantidad de coeficientes no coincide con la de CronVars");
  TPostOperMultiCronVar::inicializarResultado();
}
void TPostOper_combinarCronVars::Evaluar() {
  celdas(resultado, [&](int32_t k, int32_t c) {
    NReal s = 0.0;
    for (size_t i = 0; i < cronVars.size(); ++i) s += cronVars[i]->getValor(k, c) * coeficientes[i];
    return s;
  });
}
std::string TPostOper_combinarCronVars::textoParametros() const {
  return "coeficientes= " + DAOfNRealToStrSinCantidad(coeficientes, 16, 10, ", ");
}
std::string TPostOper_combinarCronVars::lineaDefinicion() const {
  // Coefficients go before the names, unlike the base line.
  return TPostOper::lineaDefinicion() + "\t" + DAOfNRealToFilaTab(coeficientes, 8, 3) + "\t" + NombresCronVars(cronVars);
}

void TPostOper_combinarDespCronVars::inicializarResultado() {
  if (desplazamientos.size() != cronVars.size())
    throw std::runtime_error(nombreTipo() + ": la cantidad de desplazamientos no coincide con la de CronVars");
  // Goes through the parent so that the coefficient count is checked too.
  TPostOper_combinarCronVars::inicializarResultado();
}
void TPostOper_combinarDespCronVars::Evaluar() {
  celdas(resultado, [&](int32_t k, int32_t c) {
    NReal s = 0.0;
    for (size_t i = 0; i < cronVars.size(); ++i) {
      // A positive shift reads later steps and a negative one earlier steps. With shift -1 at step
      // 0, j is -1 and the variable adds nothing there; no value is repeated at the edges.
      const int32_t j = k + desplazamientos[i];
      if (j >= 0 && j < resultado->nPasos) s += cronVars[i]->getValor(j, c) * coeficientes[i];
    }
    return s;
  });
}
std::string TPostOper_combinarDespCronVars::textoParametros() const {
  return TPostOper_combinarCronVars::textoParametros() + ", desplazamientos= " +
         DAOfNIntToStrSinCantidad(desplazamientos, ", ");
}
std::string TPostOper_combinarDespCronVars::lineaDefinicion() const {
  return TPostOper::lineaDefinicion() + "\t" + DAOfNRealToFilaTab(coeficientes, 8, 3) + "\t" +
         DAOfNIntToFilaTab(desplazamientos) + "\t" + NombresCronVars(cronVars);
}

void TPostOper_acumularConPisoYTecho::inicializarResultado() {
  TPostOperMultiCronVar::inicializarResultado();
  // The accepted increments are written back into the increments variable.
  exigirDimensionesDe(incrementos, "la CronVar de incrementos");
}
void TPostOper_acumularConPisoYTecho::Evaluar() {
  for (int32_t c = 0; c < resultado->nCronicas; ++c) {
    // The level starts from ValIni in each chronicle and is carried from step to step, so steps
    // must run in order.
    NReal L = ValIni;
    for (int32_t k = 0; k < resultado->nPasos; ++k) {
      const NReal x = incrementos->getValor(k, c), f = piso->getValor(k, c), t = techo->getValor(k, c);
      NReal nivel = 0.0, acep = 0.0;
      // A level already at or above the ceiling does not rise, nor does one at or below the floor
      // fall: the level stays as it is, even outside the band, and the accepted increment is 0.
      if (L >= t && x >= 0) {
        nivel = L;
      } else if (L <= f && x <= 0) {
        nivel = L;
      } else {
        const NReal S = L + x;
        // Clipping applies only in the direction of the movement. With level 8, floor 0 and
        // ceiling 10, an increment of 5 gives level 10 with 2 accepted; a following 3 accepts 0,
        // and then -4 gives level 6 with -4 accepted.
        if (S > t && x > 0) {
          nivel = t;
          acep = t - L;
        } else if (S < f && x < 0) {
          nivel = f;
          acep = f - L;
        } else {
          nivel = S;
          acep = x;
        }
      }
      resultado->setValor(k, c, nivel);
      // Overwrites the requested increment with the accepted one, so that a level equals the
      // previous level plus its increment. Evaluating again would start from the accepted values
      // and not from the original ones.
      incrementos->setValor(k, c, acep);
      L = nivel;
    }
  }
}
std::string TPostOper_acumularConPisoYTecho::textoParametros() const { return "ValIni:" + r15(ValIni); }
std::string TPostOper_acumularConPisoYTecho::lineaDefinicion() const {
  return TPostOper::lineaDefinicion() + "\t" + q(incrementos->nombre) + "\t" + q(piso->nombre) + "\t" + q(techo->nombre) +
         "\t" + r15(ValIni);
}

void TPostOper_MultiPromedioMovil::inicializarResultado() {
  // The window length divides the sum, so zero must be refused.
  if (nPasosPromedio < 1) throw std::runtime_error(nombreTipo() + ": nPasosPromedio debe ser mayor que cero");
  TPostOperMultiCronVar::inicializarResultado();
}
void TPostOper_MultiPromedioMovil::Evaluar() {
  // The sum runs over the window and over the variables and is divided by both counts. The first
  // steps have fewer values but the divisor stays w: one variable with 3, 6, 9 and a window of 3
  // gives 1, 3, 6.
  const NReal w = nPasosPromedio, n = static_cast<NReal>(cronVars.size());
  celdas(resultado, [&](int32_t k, int32_t c) {
    NReal s = 0.0;
    for (const TCronVar* v : cronVars)
      for (int32_t j = 0; j <= std::min(k, nPasosPromedio - 1); ++j) s += v->getValor(k - j, c);
    return s / w / n;
  });
}
std::string TPostOper_MultiPromedioMovil::lineaDefinicion() const {
  return TPostOperMultiCronVar::lineaDefinicion() + "\t" + std::to_string(nPasosPromedio);
}

// ---------------------------------------------------------------------------------------------
// Reordering, resampling, statistics
// ---------------------------------------------------------------------------------------------

void TPostOper_Transponer::inicializarResultado() {
  // Steps and chronicles change places; the start date and step length are copied unchanged from
  // the input.
  resultado->inicializar(cronVar->nPasos, cronVar->nCronicas, cronVar->dtPrimeraMuestra, cronVar->durPasoHoras);
}
void TPostOper_Transponer::Evaluar() {
  for (int32_t k = 0; k < cronVar->nPasos; ++k)
    for (int32_t c = 0; c < cronVar->nCronicas; ++c) resultado->setValor(c, k, cronVar->getValor(k, c));
}

void TPostOper_AcumCron::Evaluar() {
  // With sentido above 1 nothing is written and the result stays as inicializarResultado left it.
  if (sentido > 1) return;
  const int32_t nC = cronVar->nCronicas;
  for (int32_t k = 0; k < cronVar->nPasos; ++k) {
    NReal s = 0.0;
    for (int32_t j = 0; j < nC; ++j) {
      // Accumulates across the chronicles of one step; 0 starts at the first column, other values
      // from the last. For 1, 2, 3 taken backwards the result is 3, 5, 6, or 3, 2.5, 2 when
      // averaging, since column j then holds the mean of the j + 1 values taken so far.
      s += cronVar->getValor(k, sentido == 0 ? j : nC - 1 - j);
      resultado->setValor(k, j, promediar ? s / (j + 1) : s);
    }
  }
}
std::string TPostOper_AcumCron::lineaDefinicion() const {
  // True is written as -1, which the reader's booleano accepts because the word does not begin
  // with 0 or F.
  return TPostOperUnaCronVar::lineaDefinicion() + "\t" + (promediar ? "-1" : "0") + "\t" + std::to_string(sentido);
}

TPostOper_Enventanar::TPostOper_Enventanar(TCronVar* res, TCronVar* x, NReal pIni_, NReal pFin_)
    : TPostOperUnaCronVar(res, x), pIni(pIni_), pFin(pFin_) {
  if (pIni < 0 || pIni > 1) throw std::runtime_error("TPostOper_Enventanar.Create: No se cumple 0<=pIni<=1");
  if (pFin < 0 || pFin > 1) throw std::runtime_error("TPostOper_Enventanar.Create: No se cumple 0<=pFin<=1");
  // Fractions given in reverse order are accepted; the swap ensures jIni <= jFin, so the window
  // holds at least one column.
  if (pIni > pFin) std::swap(pIni, pFin);
}
void TPostOper_Enventanar::inicializarResultado() {
  const int32_t nC = cronVar->nCronicas;
  // Adding 0.5 before the cast rounds to the nearest column. For 100 chronicles, 0.05 gives 5
  // (from 5.45) and 0.95 gives 94 (from 94.55), so 90 columns are kept, both ends included.
  jIni = static_cast<int32_t>((nC - 1) * pIni + 0.5);
  jFin = static_cast<int32_t>((nC - 1) * pFin + 0.5);
  resultado->inicializar(jFin - jIni + 1, cronVar->nPasos, cronVar->dtPrimeraMuestra, cronVar->durPasoHoras);
}
void TPostOper_Enventanar::Evaluar() {
  for (int32_t k = 0; k < cronVar->nPasos; ++k)
    for (int32_t c = jIni; c <= jFin; ++c) resultado->setValor(k, c - jIni, cronVar->getValor(k, c));
}
std::string TPostOper_Enventanar::lineaDefinicion() const {
  return TPostOperUnaCronVar::lineaDefinicion() + "\t" + r15(pIni) + "\t" + r15(pFin);
}

TPostOper_Recronizar::TPostOper_Recronizar(TCronVar* res, TCronVar* x, int32_t n)
    : TPostOperUnaCronVar(res, x), nSubPasos(n) {
  // An n below 1 skips the division. Steps that do not fill a group are dropped: 50 steps of 10
  // chronicles with n = 24 give 2 steps of 240 chronicles.
  if (n >= 1) {
    nCronicasR = n * x->nCronicas;
    nPasosR = x->nPasos / n;
    horasR = n * x->durPasoHoras;
  }
}
void TPostOper_Recronizar::inicializarResultado() {
  resultado->inicializar(nCronicasR, nPasosR, cronVar->dtPrimeraMuestra, horasR);
}
void TPostOper_Recronizar::Evaluar() {
  const int32_t nC = cronVar->nCronicas;
  // Each sub-step gets its own block of nC columns. With nSubPasos 2 and 3 chronicles, source step
  // 5 is i = 2, s = 1, so its chronicle 0 lands in row 2, column 3.
  for (int32_t i = 0; i < resultado->nPasos; ++i)
    for (int32_t s = 0; s < nSubPasos; ++s)
      for (int32_t c = 0; c < nC; ++c) resultado->setValor(i, s * nC + c, cronVar->getValor(i * nSubPasos + s, c));
}
std::string TPostOper_Recronizar::lineaDefinicion() const {
  return TPostOperUnaCronVar::lineaDefinicion() + "\t" + std::to_string(nSubPasos);
}

void TPostOper_cambioPasoDeTiempo::inicializarResultado() {
  // The result is resized before the input is read, so one variable cannot play both parts.
  if (resultado == cronVar)
    throw std::runtime_error(
        "TPostOper_cambioPasoDeTiempo, NO es posible usar la misma cronVar a la salida y a la entrada de esta operación.");
  // The cast drops an incomplete last step: 10 steps of 1 hour taken to 4 hours give 2.5, hence 2
  // steps.
  const auto N = static_cast<int32_t>(cronVar->nPasos * (cronVar->durPasoHoras / horasPasoNuevo));
  if (N <= 0)
    throw std::runtime_error("TPostOper_cambioPasoDeTiempo, el resultado tendría CERO datos. Revise los parámetros.");
  resultado->inicializar(cronVar->nCronicas, N, cronVar->dtPrimeraMuestra, horasPasoNuevo);
}
void TPostOper_cambioPasoDeTiempo::Evaluar() {
  TCronVar& R = *resultado;
  const TCronVar& X = *cronVar;
  // The rows must start at zero because types 0 and 2 add into them piece by piece.
  for (auto& fila : R.valores) std::fill(fila.begin(), fila.end(), 0.0);
  // Length of a source step measured in result steps: 0.25 from 1 to 4 hours, 4 from 4 to 1 hour.
  const NReal r = X.durPasoHoras / horasPasoNuevo;
  const int32_t N = R.nPasos, nC = R.nCronicas;
  // Shares of a source step must lie between 0 and 1; the small tolerance admits rounding noise.
  auto rango = [](NReal alfa, NReal beta) {
    if (alfa < -1e-10 || alfa > 1 + 1e-10 || beta < -1e-10 || beta > 1 + 1e-10)
      throw std::runtime_error("TPostOper_cambioPasoDeTiempo.Evaluar->Error, alfa o beta fuera de rango");
  };
  if (tipoCPT == 0 || tipoCPT == 2) {
    for (int32_t j = 0; j < X.nPasos; ++j) {
      // Source step j covers the span from s to e on the result's axis; A and B are the result
      // steps in which the two ends fall.
      const NReal s = j * r, e = (j + 1) * r;
      const auto A = static_cast<int32_t>(s), B = static_cast<int32_t>(e);
      // N was truncated, so source steps that start past the last result step are left out.
      if (A > N - 1) break;
      const TDAofNReal& x = X.valores[static_cast<size_t>(j)];
      if (r > 1) {
        if (A == B) throw std::runtime_error("Error j1=j2 en cambioPasoDeTiempo con h2 < h1 NO PUEDE SER ");
        for (int32_t c = 0; c < nC; ++c) {
          // A long source step is spread evenly, u per whole result step. With r = 2.5 and j = 1
          // the span is 2.5 to 5: step 2 gets half of u, steps 3 and 4 get u, and the pieces add
          // up to x again.
          const NReal u = x[static_cast<size_t>(c)] / r;
          R.valores[static_cast<size_t>(A)][static_cast<size_t>(c)] += (A + 1 - s) * u;
          for (int32_t m = A + 1; m < B && m < N; ++m) R.valores[static_cast<size_t>(m)][static_cast<size_t>(c)] += u;
          // Skips an end that falls on a boundary, where nothing is left over, and an end beyond
          // the last result step.
          if (B <= N - 1 && std::fabs(e - B) > kEps) R.valores[static_cast<size_t>(B)][static_cast<size_t>(c)] += (e - B) * u;
        }
      } else if (A == B) {
        for (int32_t c = 0; c < nC; ++c) R.valores[static_cast<size_t>(A)][static_cast<size_t>(c)] += x[static_cast<size_t>(c)];
      } else {
        // alfa is the share that lies before boundary B and beta the rest. For r = 0.4 and j = 2
        // the span 0.8 to 1.2 is split half and half between steps 0 and 1.
        const NReal alfa = (B - s) / r, beta = 1 - alfa;
        rango(alfa, beta);
        for (int32_t c = 0; c < nC; ++c) {
          R.valores[static_cast<size_t>(A)][static_cast<size_t>(c)] += alfa * x[static_cast<size_t>(c)];
          if (B <= N - 1) R.valores[static_cast<size_t>(B)][static_cast<size_t>(c)] += beta * x[static_cast<size_t>(c)];
        }
      }
    }
    // Type 2 keeps the sum, and type 0 turns it into a time-weighted mean. Hourly 1, 2, 3, 4 taken
    // to 4 hours add up to 10, and times 0.25 give 2.5.
    if (tipoCPT == 0)
      for (auto& fila : R.valores)
        for (NReal& v : fila) v *= r;
    return;
  }
  if (tipoCPT == 1 || tipoCPT == 3 || tipoCPT == 4) {
    if (r > 1)
      throw std::runtime_error(
          "CambioPasoDeTiempo ...las operaciones Primero, Ultimo, Minimo y Maximo no adminten reducir el paso en la "
          "implementación actual.");
    // Marks result steps that already hold a real value, so that the initial zeros never take part
    // in a minimum or maximum.
    std::vector<uint8_t> lleno(static_cast<size_t>(N), 0);
    int32_t contador = 0, anteriorA = -1;
    for (int32_t j = 0; j < X.nPasos; ++j) {
      const NReal s = j * r, e = (j + 1) * r;
      const auto A = static_cast<int32_t>(s), B = static_cast<int32_t>(e);
      if (A > N - 1) break;
      const NReal alfa = A == B ? 1.0 : (B - s) / r, beta = 1 - alfa;
      rango(alfa, beta);
      const TDAofNReal& x = X.valores[static_cast<size_t>(j)];
      auto& fa = R.valores[static_cast<size_t>(A)];
      if (tipoCPT == 4) {
        // The counter restarts with every result step.
        if (A != anteriorA) contador = 0;
        anteriorA = A;
        // Entries are counted from 0 among the source steps that start in A: from 1 to 4 hours,
        // iesimaEntrada 3 takes the fourth hour. The whole row is copied, one value per chronicle.
        if (contador == iesimaEntrada) {
          fa = x;
          lleno[static_cast<size_t>(A)] = 1;
        }
        // A source step that has practically no share in A, as rounding at a boundary can produce,
        // is not counted.
        if (alfa > 1e-10) ++contador;
        continue;
      }
      const bool menor = tipoCPT == 1;
      // Shares under a thousandth are ignored; otherwise rounding could let a neighbouring step's
      // value decide the minimum or maximum.
      if (alfa >= 0.001) {
        for (int32_t c = 0; c < nC; ++c) {
          const NReal v = x[static_cast<size_t>(c)];
          if (!lleno[static_cast<size_t>(A)] || (menor ? v < fa[static_cast<size_t>(c)] : v > fa[static_cast<size_t>(c)]))
            fa[static_cast<size_t>(c)] = v;
        }
        lleno[static_cast<size_t>(A)] = 1;
      }
      if (beta >= 0.001 && B <= N - 1) {
        // Plain copy without comparing: source steps come in order and are no longer than a result
        // step, so the one that crosses into B is the first to reach it.
        R.valores[static_cast<size_t>(B)] = x;
        lleno[static_cast<size_t>(B)] = 1;
      }
    }
  }
}
std::string TPostOper_cambioPasoDeTiempo::textoParametros() const {
  std::string s = "horasPasoNuevo= " + r16(horasPasoNuevo) + ", tipoCPT= " + std::to_string(tipoCPT);
  if (tipoCPT == 4) s += ", iesimaEntrada= " + std::to_string(iesimaEntrada);
  return s;
}
std::string TPostOper_cambioPasoDeTiempo::lineaDefinicion() const {
  return TPostOperUnaCronVar::lineaDefinicion() + "\t" + r15(horasPasoNuevo) + "\t" + std::to_string(tipoCPT) + "\t" +
         std::to_string(iesimaEntrada);
}

void TPostOper_CVaR::inicializarResultado() {
  // One value per step remains, so the result has a single chronicle.
  resultado->inicializar(1, cronVar->nPasos, cronVar->dtPrimeraMuestra, cronVar->durPasoHoras);
}
void TPostOper_CVaR::Evaluar() {
  const int32_t n = cronVar->nCronicas;
  // Rounds the fraction to the nearest column and clamps it to the row. For 100 chronicles, 0 and
  // 0.05 give columns 0 and 5, so six values are averaged.
  auto lim = [n](NReal p) { return std::clamp(static_cast<int32_t>((n - 1) * p + 0.5), 0, n - 1); };
  int32_t j1 = lim(p1), j2 = lim(p2);
  if (j2 < j1) std::swap(j1, j2);
  TDAofNReal fila;
  for (int32_t k = 0; k < cronVar->nPasos; ++k) {
    // Works on a copy, so sorting leaves the input variable untouched. Positive preOrdenar sorts
    // ascending, negative descending, and 0 takes the chronicles in the order they have.
    fila = cronVar->valores[static_cast<size_t>(k)];
    if (preOrdenar > 0) QuickSortAscendente(fila);
    if (preOrdenar < 0) QuickSortDescendente(fila);
    NReal s = 0.0;
    for (int32_t j = j1; j <= j2; ++j) s += fila[static_cast<size_t>(j)];
    resultado->setValor(k, 0, s / (j2 - j1 + 1));
  }
}
std::string TPostOper_CVaR::textoParametros() const {
  return "p1:" + r16(p1) + ", p2: " + r16(p2) + ", preOrdenar:" + std::to_string(preOrdenar);
}
std::string TPostOper_CVaR::lineaDefinicion() const {
  return TPostOperUnaCronVar::lineaDefinicion() + "\t" + r15(p1) + "\t" + r15(p2) + "\t" + std::to_string(preOrdenar);
}

void TPostOper_MultiOrdenar::inicializarResultado() {
  // R keeps what an earlier operation gave it; the inputs are rewritten row by row.
  if (!resultado->dimensionada())
    throw std::runtime_error(nombreTipo() + ": la CronVar resultado " + resultado->nombre +
                             " debe haber sido calculada por una operación anterior");
  // The permutation found on the result's row is applied to the same row of the inputs, so their
  // sizes must agree.
  for (const TCronVar* v : cronVars) exigirDimensionesDe(v, "la CronVar");
}
void TPostOper_MultiOrdenar::Evaluar() {
  const auto nC = static_cast<size_t>(resultado->nCronicas);
  TDAofNInt perm(nC);
  TDAofNReal tmp(nC);
  for (int32_t k = 0; k < resultado->nPasos; ++k) {
    TDAofNReal& fila = resultado->valores[static_cast<size_t>(k)];
    // Restarted at each step, because the order is found separately for each row.
    std::iota(perm.begin(), perm.end(), 0);
    // Sorts the result's row in place and leaves in perm the original column of each value. A row
    // 30, 10, 20 becomes 10, 20, 30 with perm 1, 2, 0, and an input row 5, 6, 7 then becomes 6, 7,
    // 5.
    QuickSortConIndices(fila, perm);
    for (TCronVar* v : cronVars) {
      TDAofNReal& x = v->valores[static_cast<size_t>(k)];
      for (size_t p = 0; p < nC; ++p) tmp[p] = x[static_cast<size_t>(perm[p])];
      x = tmp;
    }
  }
}

void TPostOper_MonotonizarCronVars::inicializarResultado() {
  // NPasos is the divisor that gives the number of groups in Evaluar.
  if (NPasos < 1) throw std::runtime_error(nombreTipo() + ": NPasos debe ser mayor que cero");
  TPostOperMultiCronVar::inicializarResultado();
  for (const TCronVar* v : cronVars) {
    // An input that is also the result would be reordered a second time, after its own sort.
    if (v == resultado) throw std::runtime_error(nombreTipo() + ": el resultado no puede ser una de sus entradas");
    exigirDimensionesDe(v, "la CronVar");
  }
}
void TPostOper_MonotonizarCronVars::Evaluar() {
  // Only complete groups are sorted: with 50 steps and NPasos 24 there are two, and steps 48 and
  // 49 stay as they are.
  const int32_t G = resultado->nPasos / NPasos;
  TDAofNReal a(static_cast<size_t>(NPasos)), tmp(static_cast<size_t>(NPasos));
  TDAofNInt idx(static_cast<size_t>(NPasos));
  for (int32_t c = 0; c < resultado->nCronicas; ++c)
    for (int32_t g = 0; g < G; ++g) {
      const int32_t k0 = g * NPasos;
      // The steps of one chronicle lie in different rows, so they are gathered into a contiguous
      // array for sorting.
      for (int32_t j = 0; j < NPasos; ++j) a[static_cast<size_t>(j)] = resultado->getValor(k0 + j, c);
      std::iota(idx.begin(), idx.end(), 0);
      // idx follows the values: a group 4, 9, 1 sorted descending gives 9, 4, 1 with idx 1, 0, 2.
      if (decreciente)
        QuickSortDescendenteConIndices(a, idx);
      else
        QuickSortConIndices(a, idx);
      for (int32_t j = 0; j < NPasos; ++j) resultado->setValor(k0 + j, c, a[static_cast<size_t>(j)]);
      for (TCronVar* v : cronVars) {
        // Collected in tmp first, since writing straight into v would overwrite values still to be
        // read. The inputs thus keep their pairing with the result's values.
        for (int32_t j = 0; j < NPasos; ++j) tmp[static_cast<size_t>(j)] = v->getValor(k0 + idx[static_cast<size_t>(j)], c);
        for (int32_t j = 0; j < NPasos; ++j) v->setValor(k0 + j, c, tmp[static_cast<size_t>(j)]);
      }
    }
}
std::string TPostOper_MonotonizarCronVars::textoParametros() const {
  return NombresCronVars(cronVars) + ", NPasos= " + std::to_string(NPasos) + (decreciente ? ", DEC" : ", INC");
}
std::string TPostOper_MonotonizarCronVars::lineaDefinicion() const {
  return TPostOperMultiCronVar::lineaDefinicion() + "\t" + std::to_string(NPasos) + "\t" + (decreciente ? "-1" : "0");
}

void TPostOper_potenciaFirmeHidraulica::inicializarResultado() {
  if (cronVars.empty()) throw std::runtime_error(nombreTipo() + ": no tiene CronVars de entrada");
  const TCronVar* x = cronVars[0];
  for (const TCronVar* v : cronVars)
    if (v->nPasos != x->nPasos || v->nCronicas != x->nCronicas)
      throw std::runtime_error(nombreTipo() + ": la CronVar " + v->nombre + " no tiene las dimensiones de " + x->nombre);
  // One column per input plus a last one for the total F, in place of the chronicles.
  resultado->inicializar(static_cast<int32_t>(cronVars.size()) + 1, x->nPasos, x->dtPrimeraMuestra, x->durPasoHoras);
}
void TPostOper_potenciaFirmeHidraulica::Evaluar() {
  const auto nc = static_cast<size_t>(cronVars[0]->nCronicas);
  const size_t n = cronVars.size();
  TDAofNReal T(nc), S(nc);
  for (int32_t k = 0; k < resultado->nPasos; ++k) {
    const auto kk = static_cast<size_t>(k);
    // The totals per chronicle must be formed before the inputs are sorted, because sorting each
    // input on its own breaks the match between columns and chronicles.
    std::fill(T.begin(), T.end(), 0.0);
    for (const TCronVar* v : cronVars)
      for (size_t j = 0; j < nc; ++j) T[j] += v->valores[kk][j];
    // Sorts the input variables themselves, so later operations find their rows in descending
    // order.
    for (TCronVar* v : cronVars) QuickSortDescendente(v->valores[kk]);
    QuickSortDescendente(T);
    // With 100 chronicles the index is 94 (from 94.05), so 95 of the descending totals are at
    // least F.
    const NReal F = T[static_cast<size_t>((nc - 1) * 0.95)];
    size_t m = 0;
    NReal mejor = std::numeric_limits<NReal>::infinity();
    for (size_t j = 0; j < nc; ++j) {
      S[j] = 0.0;
      for (const TCronVar* v : cronVars) S[j] += v->valores[kk][j];
      // Looks for the position whose sum of separately sorted inputs comes closest to F; on a tie
      // the first position stays. With rows 10, 2 and 1, 8 the totals are 11 and 10 and F is 11;
      // the sorted sums are 18 and 3, so m is 0 and the step gets 10, 8, 11.
      if (std::fabs(S[j] - F) < mejor) {
        mejor = std::fabs(S[j] - F);
        m = j;
      }
    }
    // The inputs' values at m add up to S[m], which is near F but need not equal it; F itself goes
    // in the last column.
    for (size_t i = 0; i < n; ++i) resultado->setValor(k, static_cast<int32_t>(i), cronVars[i]->valores[kk][m]);
    resultado->setValor(k, static_cast<int32_t>(n), F);
  }
}

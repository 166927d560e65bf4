// The keyword factories of the definitions reader's operation sections and the streaming run.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "model/uauxiliares.h"
#include "model/uparseadorsupersimple.h"
#include "postproc/uLectorQuoral3Defs.h"
#include "postproc/uPrint.h"

namespace {
// Bound of a global histogram's classes (a printer's figures: kMaxDigitosImpresos).
constexpr int32_t kMaxClasesHistograma = 100000;
}  // namespace

// Builds one per-step operation from a definition line. The first word picks the class, and the
// remaining words are consumed strictly from left to right, so each branch mirrors the field order
// of its keyword. An unknown keyword or a result variable that is not found raises an exception.
// The caller owns the returned object. With leerResultados false the operation is built but its
// result is not prepared.
std::unique_ptr<TCronOper> TLectorQuoral3Defs::InterpretarCronOper(const std::string& linea_, bool leerResultados) {
  // LeerPalabra removes what it reads from the string it is given, so the work is done on a copy
  // and linea_ stays whole.
  std::string l = linea_;
  const std::string k = minusculas(LeerPalabra(l));
  const TContextoPostProceso* c = &contexto;
  // Both sides go through minusculas, so a keyword matches whatever its capitals.
  auto es = [&](const std::string& tipo) { return k == minusculas(tipo); };
  auto palabra = [&] { return LeerPalabra(l); };
  // Reads n index names and looks each one up, keeping the order of the line; n of zero or less
  // gives an empty list and consumes nothing.
  auto indicesContados = [&](int32_t n) {
    TDAOfTVarIdxs r;
    for (int32_t j = 0; j < n; ++j) r.push_back(BuscarIndice(palabra()));
    return r;
  };
  std::unique_ptr<TCronOper> op;
  if (es(TCronOper_suma::Tipo()) || es(TCronOper_promedio::Tipo()) || es(TCronOper_sumaProductoConDurpos::Tipo()) ||
      es(TCronOper_promedioPonderadoPorDurpos::Tipo())) {
    // Words are cut in separate declarators because these are evaluated left to right. Moving the
    // palabra() calls into the constructor's arguments would leave their order unspecified and
    // could swap the fields.
    const std::string cv = palabra(), ix = palabra();
    TVarIdxs* i = BuscarIndice(ix);
    TCronVar* v = BuscarCronVar(cv);
    if (es(TCronOper_suma::Tipo())) op = std::make_unique<TCronOper_suma>(c, v, i);
    else if (es(TCronOper_promedio::Tipo())) op = std::make_unique<TCronOper_promedio>(c, v, i);
    else if (es(TCronOper_sumaProductoConDurpos::Tipo())) op = std::make_unique<TCronOper_sumaProductoConDurpos>(c, v, i);
    else op = std::make_unique<TCronOper_promedioPonderadoPorDurpos>(c, v, i);
  } else if (es(TCronOper_sumaConSigno::Tipo())) {
    // The line names the variable for the positive part first and the one for the negative part
    // second; the constructor receives them in that same order, whatever the order of the lookups
    // below.
    const std::string p = palabra(), n = palabra(), ix = palabra();
    TVarIdxs* i = BuscarIndice(ix);
    TCronVar* vn = BuscarCronVar(n);
    TCronVar* vp = BuscarCronVar(p);
    op = std::make_unique<TCronOper_sumaConSigno>(c, vp, vn, i);
  } else if (es(TCronOper_Combinar::Tipo())) {
    const std::string cv = palabra();
    // One count governs two lists: n coefficients come first, then n index names. With n = 2 the
    // rest of the line is two reals followed by two names, and coefficient j belongs to index j.
    const int32_t n = entero(l);
    TDAofNReal coefs;
    for (int32_t j = 0; j < n; ++j) coefs.push_back(real(l));
    TDAOfTVarIdxs idxs = indicesContados(n);
    op = std::make_unique<TCronOper_Combinar>(c, BuscarCronVar(cv), std::move(idxs), std::move(coefs));
  } else if (es(TCronOper_sumaProductoConDurposHasta::Tipo()) || es(TCronOper_filtrarCronica::Tipo())) {
    // Both keywords share the layout result, index, integer; only the class that receives the
    // integer differs.
    const std::string cv = palabra(), ix = palabra();
    const int32_t n = entero(l);
    TVarIdxs* i = BuscarIndice(ix);
    TCronVar* v = BuscarCronVar(cv);
    if (es(TCronOper_filtrarCronica::Tipo())) op = std::make_unique<TCronOper_filtrarCronica>(c, v, i, n);
    else op = std::make_unique<TCronOper_sumaProductoConDurposHasta>(c, v, i, n);
  } else if (es(TCronOper_sumaProductoConDurposTopeado::Tipo())) {
    const std::string sp = palabra(), rc = palabra(), ix = palabra();
    const NReal tope = real(l);
    TVarIdxs* i = BuscarIndice(ix);
    TCronVar* vr = BuscarCronVar(rc);
    TCronVar* vs = BuscarCronVar(sp);
    op = std::make_unique<TCronOper_sumaProductoConDurposTopeado>(c, vs, vr, i, tope);
  } else if (es(TCronOper_sumaDobleProductoConDurposTopeado::Tipo())) {
    const std::string sp = palabra(), rc = palabra(), a = palabra(), b = palabra();
    const NReal tope = real(l);
    // Fields added by later versions. Below version 9 neither flag is in the line, and from 9 to
    // 21 only the first is. A missing flag must not be read, as that would consume a word that
    // does not belong to it, so it takes false.
    const bool separar = version >= 9 ? booleano(l) : false;
    const bool multiplicar = version >= 22 ? booleano(l) : false;
    TVarIdxs* ib = BuscarIndice(b);
    TVarIdxs* ia = BuscarIndice(a);
    TCronVar* vr = BuscarCronVar(rc);
    TCronVar* vs = BuscarCronVar(sp);
    op = std::make_unique<TCronOper_sumaDobleProductoConDurposTopeado>(c, vs, vr, ia, ib, tope, separar, multiplicar);
  } else if (es(TCronOper_suma_m::Tipo()) || es(TCronOper_promedio_m::Tipo()) ||
             es(TCronOper_sumaProductoConDurpos_m::Tipo()) || es(TCronOper_PromedioPonderadoConDurpos_m::Tipo()) ||
             es(TCronOper_Maximo_m::Tipo())) {
    const std::string cv = palabra();
    // The inner entero(l) runs before the body of indicesContados, so the count is consumed first
    // and the names after it.
    TDAOfTVarIdxs idxs = indicesContados(entero(l));
    TCronVar* v = BuscarCronVar(cv);
    if (es(TCronOper_suma_m::Tipo())) op = std::make_unique<TCronOper_suma_m>(c, v, std::move(idxs));
    else if (es(TCronOper_promedio_m::Tipo())) op = std::make_unique<TCronOper_promedio_m>(c, v, std::move(idxs));
    else if (es(TCronOper_sumaProductoConDurpos_m::Tipo()))
      op = std::make_unique<TCronOper_sumaProductoConDurpos_m>(c, v, std::move(idxs));
    else if (es(TCronOper_PromedioPonderadoConDurpos_m::Tipo()))
      op = std::make_unique<TCronOper_PromedioPonderadoConDurpos_m>(c, v, std::move(idxs));
    else op = std::make_unique<TCronOper_Maximo_m>(c, v, std::move(idxs));
  } else {
    throw std::runtime_error("Tipo de Operación Desconocido \"" + k + "\" leyendo la línea " + std::to_string(iLinea));
  }
  // Checked before inicializarResultado, so a name that was not found stops the reading with the
  // operation's type in the message.
  if (op->resCronVar == nullptr) throw std::runtime_error(op->nombreTipo() + ": falta la CronVar resultado");
  if (leerResultados) {
    contexto.Escribir("Preparando CronOper: " + op->nombreTipo());
    op->inicializarResultado();
  }
  return op;
}

// Builds one operation over whole variables, run after the streaming is over. It follows the same
// scheme as InterpretarCronOper: keyword, fields from left to right, lookups, construction. In
// addition it checks the inputs the operation reports, and adds the operation's type to errors
// raised while the result is prepared.
std::unique_ptr<TPostOper> TLectorQuoral3Defs::InterpretarPostOper(const std::string& linea_, bool leerResultados) {
  std::string l = linea_;
  const std::string k = minusculas(LeerPalabra(l));
  auto es = [&](const std::string& tipo) { return k == minusculas(tipo); };
  auto palabra = [&] { return LeerPalabra(l); };
  // Reads n variable names. A word equal to *saltar is consumed but left out, so the list can be
  // shorter than n: with saltar "A", n = 3 and words A B C, the result holds B and C. This
  // comparison is exact, capitals included, unlike that of the keywords.
  auto cronVarsContadas = [&](int32_t n, const std::string* saltar = nullptr) {
    TDAOfCronVar r;
    for (int32_t j = 0; j < n; ++j) {
      const std::string w = palabra();
      if (saltar != nullptr && w == *saltar) continue;
      r.push_back(BuscarCronVar(w));
    }
    return r;
  };
  std::unique_ptr<TPostOper> op;
  // These five keywords share the layout result, input, real. The last one is compared as a
  // literal, which has to be in lower case because k already is.
  const bool unaCronVarUnReal = es(TPostOper_minEntreCronVarYReal::Tipo()) || es(TPostOper_maxEntreCronVarYReal::Tipo()) ||
                                es(TPostOper_cronVarMasReal::Tipo()) || es(TPostOper_cronVarPorReal::Tipo()) ||
                                k == "cronvarsobrereal";
  const bool dosCronVars = es(TPostOper_restaCronVars::Tipo()) || es(TPostOper_multiplicacionCronVars::Tipo()) ||
                           es(TPostOper_divisionCronVars::Tipo());
  if (unaCronVarUnReal) {
    const std::string r = palabra(), x = palabra();
    const NReal a = real(l);
    TCronVar* vx = BuscarCronVar(x);
    TCronVar* vr = BuscarCronVar(r);
    // The division keyword has no class of its own: it falls to the last else and becomes a
    // product by the reciprocal, so a divisor of 4 is stored as the factor 0.25.
    if (es(TPostOper_minEntreCronVarYReal::Tipo())) op = std::make_unique<TPostOper_minEntreCronVarYReal>(vr, vx, a);
    else if (es(TPostOper_maxEntreCronVarYReal::Tipo())) op = std::make_unique<TPostOper_maxEntreCronVarYReal>(vr, vx, a);
    else if (es(TPostOper_cronVarMasReal::Tipo())) op = std::make_unique<TPostOper_cronVarMasReal>(vr, vx, a);
    else if (es(TPostOper_cronVarPorReal::Tipo())) op = std::make_unique<TPostOper_cronVarPorReal>(vr, vx, a);
    else op = std::make_unique<TPostOper_cronVarPorReal>(vr, vx, 1.0 / a);
  } else if (es(TPostOper_CrearConstanteReal::Tipo())) {
    const std::string r = palabra();
    const NReal a = real(l);
    op = std::make_unique<TPostOper_CrearConstanteReal>(BuscarCronVar(r), a);
  } else if (dosCronVars) {
    // The operands keep the order of the line, a before b, which matters for the subtraction and
    // the division.
    const std::string r = palabra(), a = palabra(), b = palabra();
    TCronVar* vb = BuscarCronVar(b);
    TCronVar* va = BuscarCronVar(a);
    TCronVar* vr = BuscarCronVar(r);
    if (es(TPostOper_restaCronVars::Tipo())) op = std::make_unique<TPostOper_restaCronVars>(vr, va, vb);
    else if (es(TPostOper_multiplicacionCronVars::Tipo())) op = std::make_unique<TPostOper_multiplicacionCronVars>(vr, va, vb);
    else op = std::make_unique<TPostOper_divisionCronVars>(vr, va, vb);
  } else if (es(TPostOper_combinarCronVars::Tipo()) || es(TPostOper_combinarDespCronVars::Tipo())) {
    const std::string r = palabra();
    const int32_t n = entero(l);
    TDAofNReal coefs;
    for (int32_t j = 0; j < n; ++j) coefs.push_back(real(l));
    TDAofNInt desp;
    // The shifts sit between the coefficients and the names and exist only for this keyword.
    // Reading them elsewhere would take numbers for variable names.
    if (es(TPostOper_combinarDespCronVars::Tipo()))
      for (int32_t j = 0; j < n; ++j) desp.push_back(entero(l));
    TDAOfCronVar xs = cronVarsContadas(n);
    TCronVar* vr = BuscarCronVar(r);
    if (es(TPostOper_combinarCronVars::Tipo())) op = std::make_unique<TPostOper_combinarCronVars>(vr, std::move(xs), std::move(coefs));
    else op = std::make_unique<TPostOper_combinarDespCronVars>(vr, std::move(xs), std::move(coefs), std::move(desp));
  } else if (es(TPostOper_aplicarActualizador::Tipo())) {
    const std::string r = palabra(), x = palabra();
    const std::string w = NextPal(l);  // cut directly, no quotes, not counted
    const NReal qq = EvaluarRealDefinicion(w);
    TCronVar* vx = BuscarCronVar(x);
    op = std::make_unique<TPostOper_aplicarActualizador>(BuscarCronVar(r), vx, qq);
  } else if (es(TPostOper_cambioPasoDeTiempo::Tipo())) {
    const std::string r = palabra(), x = palabra();
    const NReal horas = real(l);
    int32_t tipo = 0, iesima = -1;
    TCronVar* vx = BuscarCronVar(x);
    // The fields depend on the version of the definitions. From 12 on, the type and iesima are
    // both in the line; from 8 to 11 only a type is; before 8 a single boolean stands for it, true
    // giving 0 and false giving 2, with iesima left at -1.
    if (version >= 12) {
      tipo = entero(l);
      iesima = entero(l);
    } else if (version >= 8) {
      tipo = entero(l);
      if (tipo == 2) { tipo = 4; iesima = 0; }
      if (tipo == 5) { tipo = 4; iesima = vx ? vx->nPasos : -1; }
      if (tipo == 4) tipo = 3;
      if (tipo == 3) tipo = 2;
    } else {
      tipo = booleano(l) ? 0 : 2;
    }
    op = std::make_unique<TPostOper_cambioPasoDeTiempo>(BuscarCronVar(r), vx, horas, static_cast<uint8_t>(tipo), iesima);
  } else if (es(TPostOper_CVaR::Tipo())) {
    const std::string r = palabra(), x = palabra();
    const NReal p1 = real(l), p2 = real(l);
    const int32_t pre = entero(l);
    TCronVar* vx = BuscarCronVar(x);
    op = std::make_unique<TPostOper_CVaR>(BuscarCronVar(r), vx, p1, p2, pre);
  } else if (es(TPostOper_acumularCronVar::Tipo()) || es(TPostOper_Transponer::Tipo())) {
    const std::string r = palabra(), x = palabra();
    TCronVar* vx = BuscarCronVar(x);
    TCronVar* vr = BuscarCronVar(r);
    if (es(TPostOper_acumularCronVar::Tipo())) op = std::make_unique<TPostOper_acumularCronVar>(vr, vx);
    else op = std::make_unique<TPostOper_Transponer>(vr, vx);
  } else if (es(TPostOper_acumularConPisoYTecho::Tipo())) {
    const std::string r = palabra(), inc = palabra(), piso = palabra(), techo = palabra();
    const NReal v0 = real(l);
    TCronVar* vt = BuscarCronVar(techo);
    TCronVar* vp = BuscarCronVar(piso);
    TCronVar* vi = BuscarCronVar(inc);
    op = std::make_unique<TPostOper_acumularConPisoYTecho>(BuscarCronVar(r), vi, vp, vt, v0);
  } else if (es(TPostOper_potenciaFirmeHidraulica::Tipo()) || es(TPostOper_maximo::Tipo()) ||
             es(TPostOper_MultiOrdenar::Tipo()) || es(TPostOper_MultiPromedioMovil::Tipo()) ||
             es(TPostOper_MonotonizarCronVars::Tipo())) {
    const std::string r = palabra();
    const int32_t n = entero(l);
    // For TPostOper_MultiOrdenar the result's own name may appear in the list and is dropped from
    // the inputs; the other keywords keep all n names.
    TDAOfCronVar xs = cronVarsContadas(n, es(TPostOper_MultiOrdenar::Tipo()) ? &r : nullptr);
    TCronVar* vr = nullptr;
    if (es(TPostOper_MultiPromedioMovil::Tipo())) {
      // The trailing parameters follow the list of names, so they can be read only after
      // cronVarsContadas has consumed it.
      const int32_t np = entero(l);
      vr = BuscarCronVar(r);
      op = std::make_unique<TPostOper_MultiPromedioMovil>(vr, std::move(xs), np);
    } else if (es(TPostOper_MonotonizarCronVars::Tipo())) {
      const int32_t np = entero(l);
      const bool dec = booleano(l);
      vr = BuscarCronVar(r);
      op = std::make_unique<TPostOper_MonotonizarCronVars>(vr, std::move(xs), np, dec);
    } else {
      vr = BuscarCronVar(r);
      if (es(TPostOper_potenciaFirmeHidraulica::Tipo())) op = std::make_unique<TPostOper_potenciaFirmeHidraulica>(vr, std::move(xs));
      else if (es(TPostOper_maximo::Tipo())) op = std::make_unique<TPostOper_maximo>(vr, std::move(xs));
      else op = std::make_unique<TPostOper_MultiOrdenar>(vr, std::move(xs));
    }
  } else if (es(TPostOper_Recronizar::Tipo())) {
    const std::string r = palabra(), x = palabra();
    const int32_t n = entero(l);
    TCronVar* vx = BuscarCronVar(x);
    op = std::make_unique<TPostOper_Recronizar>(BuscarCronVar(r), vx, n);
  } else if (es(TPostOper_Enventanar::Tipo())) {
    const std::string r = palabra(), x = palabra();
    const NReal a = real(l), b = real(l);
    TCronVar* vx = BuscarCronVar(x);
    op = std::make_unique<TPostOper_Enventanar>(BuscarCronVar(r), vx, a, b);
  } else if (es(TPostOper_AcumCron::Tipo())) {
    const std::string r = palabra(), x = palabra();
    const bool prom = booleano(l);
    const int32_t sent = entero(l);
    TCronVar* vx = BuscarCronVar(x);
    // Only the low byte is kept, so a -1 in the line reaches the operation as 255.
    op = std::make_unique<TPostOper_AcumCron>(BuscarCronVar(r), vx, prom, static_cast<uint8_t>(sent & 0xFF));
  } else {
    throw std::runtime_error("Tipo de Post Operación desconocido \"" + k + "\" leyendo la línea " + std::to_string(iLinea));
  }
  // The result and each input reported by cronVarsParametros are checked before
  // inicializarResultado, so the preparation never starts with one of them missing.
  if (op->resultado == nullptr) throw std::runtime_error(op->nombreTipo() + ": falta la CronVar resultado");
  for (const TCronVar* v : op->cronVarsParametros())
    if (v == nullptr) throw std::runtime_error(op->nombreTipo() + ": falta una CronVar de entrada");
  if (leerResultados) {
    contexto.Escribir("Preparando PostOper: " + op->nombreTipo());
    // A failure while preparing the result is raised again with the operation's type in front,
    // since the inner message alone need not tell which operation it came from.
    try {
      op->inicializarResultado();
    } catch (const std::exception& e) {
      throw std::runtime_error("PostOper: " + op->nombreTipo() + " " + e.what());
    }
  }
  return op;
}

// ---------------------------------------------------------------------------------------------
// The streaming run
// ---------------------------------------------------------------------------------------------

namespace {

// Reads steps until the current one is step `paso` of chronicle `cronica` of the set.
void avanzarHasta(TResultadoSim& r, int32_t cronica, int32_t paso) {
  // The search only moves forward. If the current record already is the wanted one nothing is
  // read, so several calls for the same step are harmless; a step that lies behind cannot be
  // reached again.
  while (!(r.cronica == cronica && static_cast<int32_t>(r.valores[0]) == paso)) {
    // Records are taken to come in ascending chronicles. A missing step therefore shows up when a
    // later chronicle appears or the file ends, and the run stops instead of using another step's
    // values.
    if (r.FinDeArchivo() || r.cronica > cronica)
      throw std::runtime_error("El archivo de resultados " + r.archivo + " no tiene el paso " + std::to_string(paso) +
                               " de la crónica " + std::to_string(cronica));
    r.LeerPaso();
  }
}

// Probability j (from 0) of histogram `histograma`: a number between 0 and 1, spelled as a number
// ("nan" is not a name worth 0) or as an expression of known names.
NReal probabilidad(const std::string& w, const std::string& histograma, size_t j) {
  const std::string t = Trim(w);
  NReal x = 0.0;
  // The text counts as a plain number only when it is consumed to its last character: "0.25" is
  // taken here, while "0.5*0.5" stops at the asterisk and goes to the expression evaluator.
  const auto r = std::from_chars(t.data(), t.data() + t.size(), x, std::chars_format::general);
  if (t.empty() || r.ptr != t.data() + t.size()) {
    TEvaluadorExpresionesSimples ev(true);
    // With this set, a mistyped name makes the evaluation fail and not pass as a probability.
    ev.nombresDesconocidosSonError = true;
    if (t.empty() || !ev.EvaluarFloat(t, x)) throw std::runtime_error("\"" + w + "\" no es un valor real válido");
  }
  // Written as a negated range because comparisons with NaN are false: "nan", which from_chars
  // accepts, is rejected here, whereas testing x < 0 or x > 1 would let it through. The message
  // counts probabilities from 1, hence j + 1.
  if (!(x >= 0.0 && x <= 1.0))
    throw std::runtime_error("La probabilidad " + std::to_string(j + 1) + " del histograma " + histograma + " (" + t +
                             ") debe ser un número entre 0 y 1");
  return x;
}

}  // namespace

// Builds one printer from a definition line; nothing is printed here. The layouts have grown with
// the versions of the definitions, so fields absent from older ones get a default without
// consuming a word. Reading one field too many or too few would shift all that follow.
std::unique_ptr<TPrintCronVar> TLectorQuoral3Defs::InterpretarPrintCronVar(const std::string& linea_) {
  contexto.Escribir("Interpretando PrinCronVar: " + linea_);
  std::string l = linea_;
  const std::string k = minusculas(LeerPalabra(l));
  auto es = [&](const std::string& tipo) { return k == minusculas(tipo); };
  auto palabra = [&] { return LeerPalabra(l); };
  auto rea = [&] { return real(l); };
  auto boo = [&] { return booleano(l); };
  // Figures are written with at most kMaxDigitosImpresos digits and decimals.
  auto precision = [&] { return enteroEntre(l, 0, kMaxDigitosImpresos, "La precisión"); };
  auto decimales = [&] { return enteroEntre(l, 0, kMaxDigitosImpresos, "La cantidad de decimales"); };
  // With reemplazarLineas, the word "Líneas" is turned into "Dispersión" before the conversion.
  // The callers ask for it only for definitions of versions 0 and 1.
  auto grafico = [&](bool reemplazarLineas) {
    std::string w = palabra();
    if (reemplazarLineas && w == "Líneas") w = "Dispersión";
    return StringToTTipoGrafico(w);
  };
  if (es(TPrintCronVar_matrizDeDatos::Tipo())) {
    const std::string cv = palabra(), n = palabra(), t = palabra(), te = palabra();
    // The count comes before the titles, and the vector gets its final size at once; the loop then
    // fills each place by reference.
    TDAofString titulos(static_cast<size_t>(cantidad(l)));
    for (std::string& x : titulos) x = palabra();
    const int32_t pr = precision(), de = decimales();
    const bool prom = boo(), graf = boo(), mi = boo(), ma = boo();
    const NReal vmin = rea(), vmax = rea();
    return std::make_unique<TPrintCronVar_matrizDeDatos>(BuscarCronVar(cv), n, t, te, std::move(titulos), pr, de, prom,
                                                         graf, mi, ma, vmin, vmax);
  }
  if (es(TPrintCronVar_histograma::Tipo()) || es(TPrintCronVar_histograma_text::Tipo())) {
    // The text and the chart histograms share their fields up to the probabilities. The text one
    // ends there, and the chart one goes on with its axis settings.
    const bool texto = es(TPrintCronVar_histograma_text::Tipo());
    const std::string cv = palabra(), n = palabra(), t = palabra(), te = palabra();
    const int32_t pr = precision(), de = decimales();
    const bool cols = boo(), prom = boo();
    bool ord = true, exc = true;
    // Before version 4 these two flags are not in the line and both count as true.
    if (version >= 4) {
      ord = boo();
      exc = boo();
    }
    TDAofNReal probs(static_cast<size_t>(cantidad(l)));
    for (size_t j = 0; j < probs.size(); ++j) probs[j] = probabilidad(LeerPalabra(l), n, j);
    if (texto)
      return std::make_unique<TPrintCronVar_histograma_text>(BuscarCronVar(cv), n, t, te, pr, de, cols, prom, ord, exc,
                                                             std::move(probs));
    const bool graf = boo(), mi = boo(), ma = boo();
    const NReal vmin = rea(), vmax = rea();
    return std::make_unique<TPrintCronVar_histograma>(BuscarCronVar(cv), n, t, te, pr, de, cols, prom, ord, exc,
                                                      std::move(probs), graf, mi, ma, vmin, vmax);
  }
  if (es(TPrintCronVar_HistogramaGlobal::Tipo())) {
    const std::string cv = palabra(), n = palabra(), t = palabra(), te = palabra();
    const int32_t pr = precision(), de = decimales();
    const NReal x0 = rea(), x1 = rea();
    const int32_t nc = enteroEntre(l, 1, kMaxClasesHistograma, "La cantidad de clases");
    return std::make_unique<TPrintCronVar_HistogramaGlobal>(BuscarCronVar(cv), n, t, te, pr, de, x0, x1, nc);
  }
  if (es(TPrintCronVar_compararValoresMultiplesCronVars::Tipo())) {
    const int32_t n = cantidad(l);
    TDAOfCronVar cvs;
    TDAOfTTipoGrafico tipos;
    TDAOfTTipoEje ejes;
    TDAOfTColor colores;
    // Version 0 lists only the names here; its single chart type comes later in the line. From
    // version 1 each name is followed by its own chart type, axis and colour.
    if (version == 0) {
      for (int32_t j = 0; j < n; ++j) cvs.push_back(BuscarCronVar(palabra()));
    } else {
      for (int32_t j = 0; j < n; ++j) {
        cvs.push_back(BuscarCronVar(palabra()));
        tipos.push_back(grafico(version == 1));
        ejes.push_back(StringToTTipoEje(palabra()));
        colores.push_back(StringToColor(palabra()));
      }
    }
    const std::string nom = palabra(), tit = palabra(), te = palabra();
    const int32_t pr = precision(), de = decimales();
    const TTipoValoresAComparar tv = StringToTTipoValoresAComparar(palabra());
    const NReal p = rea();
    std::string tituloX;
    TEje ejeX = TEje::tiempo;
    // Without a variable of its own for the X axis, the first one compared is used, or null when
    // the list is empty.
    TCronVar* cvX = cvs.empty() ? nullptr : cvs[0];
    bool ord = true;
    NReal p2 = 1.0;
    // The gates are nested in the order of the words in the line, not of the versions: the X title
    // (16), the X axis and its variable (14), then ord and p2 (4). A version 4 line has just the
    // last two.
    if (version >= 2) {
      if (version >= 16) tituloX = palabra();
      if (version >= 14) {
        ejeX = StringToTEje(palabra());
        cvX = BuscarCronVar(palabra());
        // Versions 15 and 16 carry one more boolean here. Its value is dropped, but it must be
        // consumed so that the next field is not read from its word.
        if (version >= 15 && version < 17) boo();
      }
      if (version >= 4) {
        ord = boo();
        p2 = rea();
      }
    }
    const bool graf = boo();
    TTipoGrafico unico = TTipoGrafico::dispersion;
    // In version 0 the chart type shared by all the series stands between the chart flag and the
    // axis limits, so it has to be read at this point.
    if (version == 0) unico = grafico(true);
    const bool mi = boo(), ma = boo();
    const NReal vmin = rea(), vmax = rea();
    // Settings of the secondary axis, kept as they are for versions below 16, whose lines do not
    // have them.
    TFormatoEje sec{"", 12, 2, true, true, 0.0, 100.0};
    if (version >= 16) {
      sec.titulo = palabra();
      sec.precision = precision();
      sec.decimales = decimales();
      sec.minAuto = boo();
      sec.maxAuto = boo();
      sec.min = rea();
      sec.max = rea();
    }
    // Gives version 0 the same shape as the later ones: the types, axes and colours get one entry
    // per variable, so the lists stay parallel by position.
    if (version == 0) {
      tipos.assign(cvs.size(), unico);
      ejes.assign(cvs.size(), TTipoEje::Primario);
      colores.assign(cvs.size(), kColorPorDefecto);
    }
    return std::make_unique<TPrintCronVar_compararValoresMultiplesCronVars>(
        std::move(cvs), nom, tit, te, pr, de, tv, p, tituloX, ejeX, cvX, ord, p2, graf, std::move(tipos),
        std::move(ejes), std::move(colores), mi, ma, vmin, vmax, sec);
  }
  // The bare letter is accepted as a second spelling of the keyword.
  if (k == "r" || es(TPrintCronVar_R::Tipo())) {
    const int32_t n = cantidad(l);
    TDAOfCronVar cvs;
    for (int32_t j = 0; j < n; ++j) cvs.push_back(BuscarCronVar(palabra()));
    // The code travels as one URL-encoded word. It is decoded only after the word has been cut, so
    // spaces or line ends that the decoding yields cannot split it.
    const std::string carpeta = palabra(), archivo = palabra(), codigo = URLDecode(palabra()), tipo = palabra();
    bool ejecutar = true, cerrar = true;
    // Before version 13 the two flags are absent and both count as true.
    if (version >= 13) {
      ejecutar = boo();
      cerrar = boo();
    }
    return std::make_unique<TPrintCronVar_R>(std::move(cvs), carpeta, archivo, codigo, tipo, ejecutar, cerrar);
  }
  throw std::runtime_error("Tipo de PrintCronVar desconocido \"" + k + "\" leyendo la línea " + std::to_string(iLinea));
}

// Runs the whole calculation in one pass over the result files: for each chronicle and step it
// brings all the files to the same point and evaluates the per-step operations, and at the end the
// operations over whole variables. The definitions must have been read with their results, so that
// files are open and the results prepared.
void EjecutarOperaciones(TLectorQuoral3Defs& lector) {
  TContextoPostProceso& ctx = lector.contexto;
  if (lector.resultados.empty()) throw std::runtime_error("No hay archivos de resultados abiertos: lea las definiciones con los resultados");
  std::vector<int32_t> primera;
  for (auto& r : lector.resultados) {
    // The first chronicle's number is read after the restart, when the file is back at its
    // beginning. Each file may number its chronicles from a different value, so each keeps its own
    // start.
    r->Reiniciar();
    primera.push_back(r->cronica);
  }
  // Chronicles outside and steps inside follow the order of the records, which avanzarHasta
  // requires because it cannot go back.
  for (int32_t c = 0; c < ctx.minNCronicas; ++c) {
    for (int32_t k = 0; k < ctx.nPasosFiltro; ++k) {
      // Numbers relative to the run become those of each file: with files starting at chronicles 1
      // and 101 and kPasoIni = 25, c = 2 and k = 3 look for step 28 of chronicles 3 and 103.
      for (size_t i = 0; i < lector.resultados.size(); ++i) avanzarHasta(*lector.resultados[i], primera[i] + c, lector.kPasoIni + k);
      // The context receives positions from 0, not the files' own numbers, and must be set before
      // Evaluar, which gets no arguments.
      ctx.kCronicaActual = c;
      ctx.kPasoActual = k;
      for (const auto& op : lector.cronOpers) op->Evaluar();
    }
  }
  // These run only once every step has been accumulated, and in list order, so an operation that
  // takes another's result as input has to stand after it.
  for (const auto& op : lector.postOpers) op->Evaluar();
}

/*
 * Reduces the values that a result file holds for selected columns to one number per time step and
 * chronicle, and keeps these numbers in matrices that can be written out as CSV. An index must
 * first be resolved against its result file, then inicializarResultado sizes the result matrix and
 * copies the index's columns, and only then can Evaluar run. Evaluar takes its cell from the
 * shared run context, so the context and the result file have to stand on the same step and
 * chronicle. The arithmetic is left to the result file object; the operations choose the columns,
 * the parameters and the target cell.
 */
#include "postproc/uHistoVarsOps.h"

#include <cmath>
#include <stdexcept>

#include "model/uarchivoseguro.h"
#include "model/uauxiliares.h"
#include "model/ufechas.h"

namespace {
// Line end of the help texts and of both CSV files, fixed here so that it does not depend on the
// platform.
const char* const kCRLF = "\r\n";

// The last piece gets its line end too, so a help text always closes with a line break and two of
// them can be joined directly.
std::string lineas(std::initializer_list<const char*> l) {
  std::string s;
  for (const char* x : l) {
    s += x;
    s += kCRLF;
  }
  return s;
}

// The names in the definition lines pass through here, because those lines are split into fields
// and a name with blanks has to stay one field.
std::string q(const std::string& s) { return ComillarSiHayBlancos(s); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Indices
// ---------------------------------------------------------------------------------------------

void TVarIdxs::Resolver(TResultadoSim* r) {
  // The pointer is kept but not owned, so the result file must outlive the index. Operations copy
  // columnas when they initialize their result, so resolving again has no effect on them until
  // they are initialized again. r is dereferenced at once and must not be null.
  resultadoSim = r;
  columnas = r->ColumnasDeVariable(nombreActor, nombreVariable);
}

// The four fields come out in the order in which the constructor takes them.
std::string TVarIdxs::lineaDefinicion() const {
  return q(nombre) + "\t" + q(nombreActor) + "\t" + q(nombreVariable) + "\t" + archivoResultado;
}

// ---------------------------------------------------------------------------------------------
// Chronicle variable
// ---------------------------------------------------------------------------------------------

void TCronVar::inicializar(int32_t nCronicas_, int32_t nPasos_, NReal dtPrimeraMuestra_, NReal durPasoHoras_) {
  // Tested before any member changes, so a rejected call leaves an already dimensioned variable as
  // it was.
  if (nCronicas_ <= 0 || nPasos_ <= 0)
    throw std::runtime_error("TCronVar.inicializar: llamaron al inicializar de la CronVar " + nombre +
                             " con nCronicas o nPasos <= 0. Asegurese que todas las CronVars que son usadas como "
                             "parámetro en una PostOper sean utilizadas antes por una CronOper.");
  // nPasos starts at -1, so this branch is entered only when the variable was dimensioned before.
  // With the same size the call returns and keeps values, first date and step length: a second
  // request for 52 steps by 100 chronicles does not wipe what another operation stored. With
  // another size the old values are lost, which is why it is reported.
  if (nPasos >= 1) {
    if (nPasos == nPasos_ && nCronicas == nCronicas_) return;
    if (contexto)
      contexto->Escribir("ATENCION!: Reinicializando CronVar: " + nombre + "( " + std::to_string(nPasos) + "x" +
                         std::to_string(nCronicas) + " )->( " + std::to_string(nPasos_) + "x" +
                         std::to_string(nCronicas_) + " )");
    // The old matrix is released before the new one is allocated, so that the two are not held in
    // memory together.
    liberarValores();
  }
  nCronicas = nCronicas_;
  nPasos = nPasos_;
  dtPrimeraMuestra = dtPrimeraMuestra_;
  durPasoHoras = durPasoHoras_;
  // Every cell starts at 0, and a cell that no operation writes keeps that value. The rows are the
  // steps: 52 steps and 100 chronicles give 52 vectors of 100 numbers.
  valores.assign(static_cast<size_t>(nPasos), TDAofNReal(static_cast<size_t>(nCronicas), 0.0));
  if (contexto)
    contexto->Escribir("Inicializar( " + nombre + ", " + std::to_string(nPasos) + "x" + std::to_string(nCronicas) +
                       " ) ");
}

void TCronVar::liberarValores() {
  // Clearing destroys the rows and with them their storage; the shrink then asks for the outer
  // vector's own capacity back, which clear alone would keep.
  valores.clear();
  valores.shrink_to_fit();
}

void TCronVar::fueraDeRango(int32_t kPaso, int32_t kCronica) const {
  // The size is given as steps by chronicles, the same order as in the progress lines of
  // inicializar.
  throw std::out_of_range("CronVar " + nombre + ": la celda (paso " + std::to_string(kPaso) + ", crónica " +
                          std::to_string(kCronica) + ") está fuera de sus dimensiones " + std::to_string(nPasos) + "x" +
                          std::to_string(nCronicas));
}

std::string TCronVar::lineaDefinicion() const { return q(nombre); }

// The values go out as one line per step with one column per chronicle. The separate definition
// file carries what is needed to read them: the dimensions, the step length and the date of the
// first sample.
void TCronVar::escribirCSV(const std::string& archi, const std::string& idstr) const {
  std::string v;
  // The loops follow the real size of the matrix and not nPasos and nCronicas, so a variable
  // without values gives an empty values file.
  for (size_t k = 0; k < valores.size(); ++k) {
    for (size_t c = 0; c < valores[k].size(); ++c) {
      // The comma goes before every value but the first, so no line ends with an empty column.
      if (c > 0) v += ',';
      v += NRealToStrGeneral(valores[k][c], 15);
    }
    v += kCRLF;
  }
  EscribirArchivoPorTemporal(archi + ".csv", v);
  // A negative date, such as the -1 of a variable that was never dimensioned, is decoded as day 0.
  // Only the split fields use this replacement; the PrimeraMuestra_dt entry below still shows the
  // stored number.
  const TCamposFecha f = DecodificarFecha(dtPrimeraMuestra < 0 ? 0.0 : dtPrimeraMuestra);
  std::string d;
  // Each key brings its own comma, so a call adds one complete "key,value" line to d.
  auto linea = [&](const char* clave, const std::string& valor) { d += std::string(clave) + valor + kCRLF; };
  linea("nPasos,", std::to_string(nPasos));
  linea("nCronicas,", std::to_string(nCronicas));
  linea("DurPaso_horas,", NRealToStrPorDefecto(durPasoHoras));
  linea("PrimeraMuestra_dt,", NRealToStrPorDefecto(dtPrimeraMuestra));
  linea("PrimeraMuestra_Year,", std::to_string(f.anio));
  linea("PrimeraMuestra_Month,", std::to_string(f.mes));
  linea("PrimeraMuestra_Day,", std::to_string(f.dia));
  linea("PrimeraMuestra_Hour,", std::to_string(f.hora));
  linea("PrimeraMuestra_Minute,", std::to_string(f.minuto));
  linea("PrimeraMuestra_Second,", std::to_string(f.segundo));
  linea("PrimeraMuestra_MilliSecond,", std::to_string(f.milisegundo));
  linea("idstr,", idstr);
  EscribirArchivoPorTemporal(archi + "_def.csv", d);
}

// ---------------------------------------------------------------------------------------------
// Bases
// ---------------------------------------------------------------------------------------------

void TCronOper::dimensionar(TCronVar* v, int32_t nCronicas) const {
  // The step length comes from the result file of the first index, which is null until that index
  // is resolved. Raising here turns a wrong call order into a clear message instead of a null
  // access two lines below.
  TResultadoSim* r = resultado();
  if (r == nullptr) throw std::runtime_error(nombreTipo() + ": el índice no está resuelto contra un archivo de resultados");
  // A negative count stands for the smallest chronicle count among the result files: with files of
  // 100 and 80 chronicles the matrix gets 80 columns. The number of steps and the first date come
  // from the date window, so all results of a run share the same rows.
  v->inicializar(nCronicas < 0 ? ctx->getMinNCronicas() : nCronicas, ctx->nPasosFiltro, ctx->fechaIniFiltro,
                 r->HorasDelPaso());
}

// Common start of every operation's line: the kind word, then the main result. Derived classes
// append their own fields, and their order matters to whoever reads the line back.
std::string TCronOper::lineaDefinicion() const { return nombreTipo() + "\t" + q(resCronVar->nombre); }

void TCronOperUnIndice::inicializarResultado() {
  // Sizing comes first because it raises for an unresolved index, so empty columns are never
  // copied from one. The columns are a copy, which lets Evaluar work without going through the
  // index.
  dimensionar(resCronVar);
  columnas = param1Idxs->columnas;
}

std::string TCronOperUnIndice::lineaDefinicion() const { return TCronOper::lineaDefinicion() + "\t" + q(param1Idxs->nombre); }

void TCronOperDosIndices::inicializarResultado() {
  // The base call comes first: it sizes the result and makes sure that the first index is
  // resolved. An unresolved second index is then caught by the comparison below, since its null
  // pointer differs from the first one's file.
  TCronOperUnIndice::inicializarResultado();
  // Evaluar reads both column lists through the first index's file, so columns that belong to
  // another file would select unrelated values.
  if (paramBIdxs->resultadoSim != param1Idxs->resultadoSim)
    throw std::runtime_error(nombreTipo() + ": los índices " + param1Idxs->nombre + " y " + paramBIdxs->nombre +
                             " no corresponden al mismo archivo de resultados");
  columnasB = paramBIdxs->columnas;
}

std::string TCronOperDosIndices::nombresIndices() const {
  // Without a second index only the first name is listed.
  return paramBIdxs ? param1Idxs->nombre + ", " + paramBIdxs->nombre : param1Idxs->nombre;
}

void TCronOperMultiIndice::inicializarResultado() {
  // Has to come before the loop and the sizing, which both rely on there being a first index.
  if (paramsIdxs.empty()) throw std::runtime_error(nombreTipo() + ": no tiene índices");
  // The comparison is by pointer, so the indices must share the same result file object. If none
  // of them is resolved they are all null and pass this test; dimensionar then raises.
  for (const TVarIdxs* i : paramsIdxs)
    if (i->resultadoSim != paramsIdxs[0]->resultadoSim)
      throw std::runtime_error(nombreTipo() + ": el índice " + i->nombre + " no corresponde al archivo de resultados de " +
                               paramsIdxs[0]->nombre);
  dimensionar(resCronVar);
  // Emptied first so that initializing twice does not append the lists again. The order of
  // paramsIdxs is kept, and the linear combination depends on it to pair list k with coefficient
  // k.
  columnasM.clear();
  for (const TVarIdxs* i : paramsIdxs) columnasM.push_back(i->columnas);
}

// Looks for this very object, so another index with the same name does not count as used.
bool TCronOperMultiIndice::usaIndice(const TVarIdxs* idx) const {
  for (const TVarIdxs* i : paramsIdxs)
    if (i == idx) return true;
  return false;
}

std::string TCronOperMultiIndice::nombresIndices() const {
  std::string s;
  // The separator precedes every name but the first, and an empty list gives an empty text.
  for (size_t k = 0; k < paramsIdxs.size(); ++k) s += (k ? ", " : "") + paramsIdxs[k]->nombre;
  return s;
}

// The list begins with its length, so a reader knows how many names follow.
std::string TCronOperMultiIndice::lineaDefinicion() const {
  return TCronOper::lineaDefinicion() + "\t" + ListaIndices(paramsIdxs);
}

// ---------------------------------------------------------------------------------------------
// Kinds
// ---------------------------------------------------------------------------------------------

#define TIPO(CLASE, PALABRA)                                        \
  std::string CLASE::Tipo() { return PALABRA; }                     \
  std::string CLASE::textoAyuda() const { return Ayuda(); }

// Each use of this macro ties a class to its kind word and lets the virtual help call return the
// static one. The word is also what nombreTipo returns, so it opens the definition line and heads
// error messages; changing it changes the definition format.
TIPO(TCronOper_suma, "suma")
std::string TCronOper_suma::Ayuda() {
  return lineas({"< suma resCronVar param1Idxs >",
                 "Suma los valores seleccionados por los índices (param1Idxs) y el resultado se", "guarda en (resCronVar)."});
}
// Pattern of the simple operations: reduce the stored columns for the current record and put the
// number in the cell named by the context. setValor raises if that cell lies outside the matrix,
// so inicializarResultado must have run.
void TCronOper_suma::Evaluar() { resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, resultado()->suma(columnas)); }

TIPO(TCronOper_sumaConSigno, "sumaConSigno")
std::string TCronOper_sumaConSigno::Ayuda() {
  return lineas({"< sumaConSigno resPosCronVar resNegCronVar param1Idxs >",
                 "Suma los valores seleccionados por los índices (param1Idxs) y el resultado lo",
                 "guarda en (resPosCronVar) o (resNegCronVar) según sea positivo o negativo.",
                 "Se pensó para analizar el flujo por una interconexión entre países y poder así",
                 "tener por separado flujo de importación y de exportación."});
}
void TCronOper_sumaConSigno::inicializarResultado() {
  // The base sizes only the positive result. The negative one needs the same dimensions, because
  // Evaluar writes the same cell in both.
  TCronOperUnIndice::inicializarResultado();
  dimensionar(resNegCronVar);
}
void TCronOper_sumaConSigno::Evaluar() {
  // One call fills both members with the two partial sums, which are then stored separately. Both
  // variables are written in every cell, even when one of the sums is zero.
  resultado()->sumaConSigno(columnas, positivos, negativos);
  resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, positivos);
  resNegCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, negativos);
}
// Starts from the root version and not from the one-index version, because the second result has
// to stand between the first result and the index, as in the help text.
std::string TCronOper_sumaConSigno::lineaDefinicion() const {
  return TCronOper::lineaDefinicion() + "\t" + q(resNegCronVar->nombre) + "\t" + q(param1Idxs->nombre);
}

TIPO(TCronOper_Combinar, "combinar")
TCronOper_Combinar::TCronOper_Combinar(const TContextoPostProceso* c, TCronVar* res, TDAOfTVarIdxs idxs, TDAofNReal coefs)
    : TCronOperMultiIndice(c, res, std::move(idxs)), coeficientes(std::move(coefs)) {
  // Coefficients and indices are paired by position, so their counts must match before any
  // evaluation. The members are compared because both parameters have already been moved from at
  // this point.
  if (coeficientes.size() != paramsIdxs.size())
    throw std::runtime_error(
        "TCronOper_Combinar.Create: la cantidad de coeficientes pasados como parámetro no coincide con la cantidad de "
        "indices");
}
std::string TCronOper_Combinar::Ayuda() {
  return lineas({"< combinar resCronVar nIndices param1Idxs ... paramNIndicesIdxs coef1Real ... coefnIndicesReal >",
                 "Realiza la combinación lineal de los coeficientes por los valores seleccionados por los indices",
                 "coef1Real * param1Idxs + ... + coefnIndicesReal * paramNIndicesIdxs y el resultado lo",
                 "guarda en resCronVar. nIndices es la cantidad de indices (y coeficientes) que se van a usar."});
}
void TCronOper_Combinar::inicializarResultado() {
  // Runs ahead of the same test in the base so that the error carries this operation's own text.
  // With no indices the loop body is never entered, so element 0 is not touched, and the base call
  // raises for the empty list.
  for (const TVarIdxs* i : paramsIdxs)
    if (i->resultadoSim != paramsIdxs[0]->resultadoSim)
      throw std::runtime_error("TCronOper_Combinar.Create: los indices pasados como parametro no corresponden al mismo Quoral");
  TCronOperMultiIndice::inicializarResultado();
}
void TCronOper_Combinar::Evaluar() {
  // Column list k is weighted by coefficient k. For coefficients 2 and -1 the cell gets twice the
  // first index's value minus the second's.
  resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, resultado()->combinar(columnasM, coeficientes));
}
std::string TCronOper_Combinar::textoParametros() const {
  return "coeficientes= " + DAOfNRealToStrSinCantidad(coeficientes, 16, 10, ", ");
}
std::string TCronOper_Combinar::lineaDefinicion() const {
  return TCronOper::lineaDefinicion() + "\t" + DAOfNRealToFilaTab(coeficientes, 8, 3) + "\t" + NombresIndices(paramsIdxs);
}

TIPO(TCronOper_promedio, "promedio")
std::string TCronOper_promedio::Ayuda() {
  return lineas({"< promedio resCronVar param1Idxs >",
                 "Caclula el promedio de los valores seleccionados por (param1Indxs) y lo guarda", "en (resCronVar)"});
}
void TCronOper_promedio::Evaluar() {
  resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, resultado()->promedio(columnas));
}

TIPO(TCronOper_sumaProductoConDurpos, "sumaProductoConDurpos")
std::string TCronOper_sumaProductoConDurpos::Ayuda() { return lineas({"< sumaProductoConDurpos resCronVar param1Idxs >"}); }
void TCronOper_sumaProductoConDurpos::Evaluar() {
  // Both the columns and the durations are taken from the record that the result file holds at
  // this moment.
  resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, resultado()->sumaProductoConDurpos(columnas));
}

TIPO(TCronOper_sumaProductoConDurposHasta, "sumaProductoConDurposHasta")
std::string TCronOper_sumaProductoConDurposHasta::Ayuda() {
  return lineas({"< sumaProductoConDurposHasta resCronVar param1Idxs kposteHasta_integer >"});
}
void TCronOper_sumaProductoConDurposHasta::inicializarResultado() {
  // Must come first: it guarantees a resolved index, and the limit below is read from that index's
  // file.
  TCronOperUnIndice::inicializarResultado();
  const int32_t np = resultado()->encabezado->NPostes;
  // The limit can only be tested here, since the number of postes is unknown until there is a
  // result file. With 4 postes a value of 4 is accepted and 5 raises.
  if (kPosteHasta > np)
    throw std::runtime_error(nombreTipo() + ": kPosteHasta= " + std::to_string(kPosteHasta) +
                             " supera la cantidad de postes del archivo de resultados (" + std::to_string(np) + ")");
}
void TCronOper_sumaProductoConDurposHasta::Evaluar() {
  resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, resultado()->sumaProductoConDurposHasta(columnas, kPosteHasta));
}
std::string TCronOper_sumaProductoConDurposHasta::lineaDefinicion() const {
  // The limit goes last, after the index, in the order of the help text.
  return TCronOperUnIndice::lineaDefinicion() + "\t" + std::to_string(kPosteHasta);
}

TIPO(TCronOper_filtrarCronica, "filtrarCronica")
std::string TCronOper_filtrarCronica::Ayuda() { return lineas({"< filtrarCronica resCronVar param1Idxs kCronica_integer >"}); }
void TCronOper_filtrarCronica::inicializarResultado() {
  // The base version is not called because it would give the matrix one column per chronicle. This
  // result keeps a single chronicle and so needs one column, while the steps stay those of the
  // date window.
  dimensionar(resCronVar, 1);
  columnas = param1Idxs->columnas;
}
void TCronOper_filtrarCronica::Evaluar() {
  // kCronica counts from 1 and the context from 0: for kCronica = 3 only the records with
  // kCronicaActual = 2 are stored, and they go to column 0. The other chronicles write nothing. If
  // the chosen chronicle never comes up, the column keeps its initial zeros.
  if (ctx->kCronicaActual == kCronica - 1) resCronVar->setValor(ctx->kPasoActual, 0, resultado()->promedio(columnas));
}
std::string TCronOper_filtrarCronica::lineaDefinicion() const {
  return TCronOperUnIndice::lineaDefinicion() + "\t" + std::to_string(kCronica);
}

TIPO(TCronOper_sumaProductoConDurposTopeado, "sumaProductoConDurposTopeado")
std::string TCronOper_sumaProductoConDurposTopeado::Ayuda() {
  return lineas({"< sumaProductoConDurposTopeado resSPCronVar resRecorteCronVar paramAIdxs TopeDeA_NReal>",
                 "Calcula la suma producto de los valores seleccionados por paramAIdxs, considerando topeados",
                 "los valores de A por el valor del parámetro TopeDeA.",
                 "Los resultados e cargan en resSPCronVar y los valores recortados se cargan en resRecorteCronVar.",
                 "Si no interesa asignar los recortes se puede poner \"nil\" en resRecorteCronVar."});
}
void TCronOper_sumaProductoConDurposTopeado::inicializarResultado() {
  // The sum and the cut-off part go to two variables with the same dimensions. The second is
  // optional, so it is sized only when it was given.
  TCronOperUnIndice::inicializarResultado();
  if (resRecorteCronVar) dimensionar(resRecorteCronVar);
}
void TCronOper_sumaProductoConDurposTopeado::Evaluar() {
  // The cut-off amount comes back through the member recorte, next to the returned sum, so it is
  // computed even when nobody stores it.
  const NReal s = resultado()->sumaProductoConDurposTopeado(columnas, TopeDeA, recorte);
  resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, s);
  if (resRecorteCronVar) resRecorteCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, recorte);
}
std::string TCronOper_sumaProductoConDurposTopeado::nombresCronVarsResultado() const {
  // The optional variable is dereferenced only when present; otherwise the list has just the main
  // result.
  return resRecorteCronVar ? resCronVar->nombre + ", " + resRecorteCronVar->nombre : resCronVar->nombre;
}
std::string TCronOper_sumaProductoConDurposTopeado::textoParametros() const {
  return "TopeDe1= " + NRealToStrGeneral(TopeDeA, 16);
}
std::string TCronOper_sumaProductoConDurposTopeado::lineaDefinicion() const {
  // An absent variable is written as the word nil instead of being left out, so the fields after
  // it keep their positions.
  return TCronOper::lineaDefinicion() + "\t" + q(NombreCronVarONil(resRecorteCronVar)) + "\t" + q(param1Idxs->nombre) +
         "\t" + NRealToStrGeneral(TopeDeA, 15);
}

TIPO(TCronOper_sumaDobleProductoConDurposTopeado, "sumaDobleProductoConDurposTopeado")
std::string TCronOper_sumaDobleProductoConDurposTopeado::Ayuda() {
  return lineas({"< sumaDobleProductoConDurposTopeado resSPCronVar resRecorteCronVar paramAIdxs paramBIdxs TopeDeB_NReal>",
                 "Calcula la suma producto de los valores seleccionados por paramAIdxs y paramBIdxs, considerando topeados",
                 "los valores B por el valor del parámetro TopeDeB.",
                 "Los resultados e cargan en resSPCronVar y los valores recortados se cargan en resRecorteCronVar.",
                 "Si no interesa asignar los recortes se puede poner \"nil\" en resRecorteCronVar.",
                 "Esta operación es útil para calcular remuneraciones al spot. Para ello poner en paramBIdxs los indices",
                 "que seleccionan los costos marginales de un nodo y en TopeDeB_NReal el tope puesto al precio spot."});
}
void TCronOper_sumaDobleProductoConDurposTopeado::inicializarResultado() {
  // Also checks that both indices read the same result file, which the product in Evaluar depends
  // on.
  TCronOperDosIndices::inicializarResultado();
  if (resRecorteCronVar) dimensionar(resRecorteCronVar);
}
void TCronOper_sumaDobleProductoConDurposTopeado::Evaluar() {
  // The two flags are handed on unchanged with the limit, which applies to the values of the
  // second index. recorte is filled by the call and must be read after it.
  const NReal s =
      resultado()->sumaDobleProductoConDurposTopeado(columnas, columnasB, TopeDeB, recorte, separarPorTope, multiplicarPorB);
  resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, s);
  if (resRecorteCronVar) resRecorteCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, recorte);
}
std::string TCronOper_sumaDobleProductoConDurposTopeado::nombresCronVarsResultado() const {
  return resRecorteCronVar ? resCronVar->nombre + ", " + resRecorteCronVar->nombre : resCronVar->nombre;
}
std::string TCronOper_sumaDobleProductoConDurposTopeado::textoParametros() const {
  return "TopeDe2= " + NRealToStrGeneral(TopeDeB, 16);
}
std::string TCronOper_sumaDobleProductoConDurposTopeado::lineaDefinicion() const {
  // Both flags are written out as True or False at the end of the line, after the limit, so the
  // definition keeps the whole setup of the operation.
  return TCronOper::lineaDefinicion() + "\t" + q(NombreCronVarONil(resRecorteCronVar)) + "\t" + q(param1Idxs->nombre) +
         "\t" + q(paramBIdxs->nombre) + "\t" + NRealToStrGeneral(TopeDeB, 15) + "\t" + BoolToStrTF(separarPorTope) + "\t" +
         BoolToStrTF(multiplicarPorB);
}

TIPO(TCronOper_promedioPonderadoPorDurpos, "promedioPonderadoPorDurpos")
std::string TCronOper_promedioPonderadoPorDurpos::Ayuda() {
  return lineas({"< promedioPonderadoPorDurpos resCronVar param1Idxs >"});
}
void TCronOper_promedioPonderadoPorDurpos::Evaluar() {
  // Unlike the plain mean of the promedio kind, this one weights the values by duration, so long
  // postes count for more than short ones.
  resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, resultado()->promedioPonderadoPorDurpos(columnas));
}

TIPO(TCronOper_suma_m, "suma_m")
std::string TCronOper_suma_m::Ayuda() {
  return lineas({"<suma_m resCronVar; params: TDAOfTVarIdxs )",
                 "Esta operación realiza la suma de un conjunto de variables especificadas como índices.",
                 "el primer parámetro tiene que ser un entero indicando la cantidad de índices que se sumarán.",
                 "el resto de los parámetros son los nombres de cada uno de los índices a sumar.",
                 "Por Ejemplo, si los índices iA_GWh e iB_GWh seleccionan las energias generadas por la central",
                 "A y la central B respectivamente en todos sus postes, la siguiente definicion guardaría",
                 "la energía generada por las dos centrales en la variabel sumE1E2 que tendría que definirse en (+CronVar)",
                 "suma_m sumE1E2 2 iA_GWh iB_GWh"});
}
// The operations over several indices pass the whole set of column lists in one call instead of
// adding up one result per index.
void TCronOper_suma_m::Evaluar() { resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, resultado()->suma_m(columnasM)); }

TIPO(TCronOper_promedio_m, "promedio_m")
std::string TCronOper_promedio_m::Ayuda() { return lineas({"< promedio_m( res: TCronVar; params: TDAOfTVarIdxs ) >"}); }
void TCronOper_promedio_m::Evaluar() {
  resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, resultado()->promedio_m(columnasM));
}

TIPO(TCronOper_sumaProductoConDurpos_m, "sumaProductoConDurpos_m")
std::string TCronOper_sumaProductoConDurpos_m::Ayuda() {
  return lineas({"< sumaProductoConDurpos_m( res: TCronVar; params: TDAOfTVarIdxs ) >"});
}
void TCronOper_sumaProductoConDurpos_m::Evaluar() {
  resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, resultado()->sumaProductoConDurpos_m(columnasM));
}

TIPO(TCronOper_PromedioPonderadoConDurpos_m, "promedioPonderadoConDurpos_m")
std::string TCronOper_PromedioPonderadoConDurpos_m::Ayuda() {
  return lineas({"< PromedioPonderadoConDurpos_m( res: TCronVar; params: TDAOfTVarIdxs ) >"});
}
void TCronOper_PromedioPonderadoConDurpos_m::Evaluar() {
  // The lists are handed over together because an average over all indices is in general not the
  // average of the averages of each index.
  resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, resultado()->promedioPonderadoConDurpos_m(columnasM));
}

TIPO(TCronOper_Maximo_m, "maximo_m")
std::string TCronOper_Maximo_m::Ayuda() {
  return lineas({"<maximo_m resCronVar; params: TDAOfTVarIdxs )",
                 "Esta operación obtiene el máximo valor de un conjunto de variables especificadas como índices.",
                 "El primero pámetro es la cronVar resultado.",
                 "El segundo parámetro tiene que ser un entero indicando la cantidad de índices en que se buscará el máximo.",
                 "el resto de los parámetros son los nombres de cada uno de los índices a sumar.",
                 "Por Ejemplo, si los índices iA_GWh e iB_GWh seleccionan las energias generadas por la central",
                 "A y la central B respectivamente en todos sus postes, la siguiente definicion guardaría",
                 "la máxima energía generada entre las dos centrales en la variabel maxE1E2 que tendría que definirse en (+CronVar)",
                 "maximo_m maxE1E2 2 iA_GWh iB_GWh"});
}
void TCronOper_Maximo_m::Evaluar() {
  // One number per cell is kept; which index it came from is not recorded.
  resCronVar->setValor(ctx->kPasoActual, ctx->kCronicaActual, resultado()->maximo_m(columnasM));
}
#undef TIPO

// ---------------------------------------------------------------------------------------------
// Definition texts
// ---------------------------------------------------------------------------------------------

void CompactarLineasVacias(TDAofString& l, int32_t n) {
  // The kept entries are moved into a new list, which avoids shifting the rest of the vector at
  // each removal. The moved-from entries of l are dropped when r replaces it at the end.
  TDAofString r;
  r.reserve(l.size());
  int32_t cnt = 0;
  for (std::string& s : l) {
    if (!s.empty()) {
      // Any text ends the run, so each run of empty entries is counted from zero. With n = 1 the
      // list a, empty, empty, b becomes a, empty, b; with n = 0 all empty entries go.
      cnt = 0;
      r.push_back(std::move(s));
    } else if (++cnt <= n) {
      r.push_back(std::move(s));
    }
  }
  l = std::move(r);
}

void QuitarVaciaAntesDe(TDAofString& l, const std::string& prefijo) {
  TDAofString r;
  r.reserve(l.size());
  for (std::string& s : l) {
    // This compare is a starts-with test, and an entry shorter than the prefix does not match. The
    // empty entries to delete have already been copied to r, so they are taken off its end: x,
    // empty, empty, +y with prefix + becomes x, +y.
    if (s.compare(0, prefijo.size(), prefijo) == 0)
      while (!r.empty() && r.back().empty()) r.pop_back();
    r.push_back(std::move(s));
  }
  l = std::move(r);
}

// Writes the same word that the help texts ask for when an optional result is not wanted.
std::string NombreCronVarONil(const TCronVar* v) { return v ? v->nombre : "nil"; }

// Gives the names alone, for lines where the count is not part of this list; an empty list gives
// an empty text. ListaIndices is the form with the count.
std::string NombresIndices(const TDAOfTVarIdxs& a) {
  std::string s;
  for (size_t k = 0; k < a.size(); ++k) s += (k ? "\t" : "") + q(a[k]->nombre);
  return s;
}

// Two indices a and b give 2, a, b separated by tabs, and an empty list gives just 0, so the field
// is never missing.
std::string ListaIndices(const TDAOfTVarIdxs& a) {
  std::string s = std::to_string(a.size());
  for (const TVarIdxs* i : a) s += "\t" + q(i->nombre);
  return s;
}

// Same format as NombresIndices, for chronicle variables. The pointers are dereferenced, so the
// list must hold no nulls.
std::string NombresCronVars(const TDAOfCronVar& a) {
  std::string s;
  for (size_t k = 0; k < a.size(); ++k) s += (k ? "\t" : "") + q(a[k]->nombre);
  return s;
}

// Same format as ListaIndices, with the count ahead of the names; no null pointers are allowed.
std::string ListaCronVars(const TDAOfCronVar& a) {
  std::string s = std::to_string(a.size());
  for (const TCronVar* v : a) s += "\t" + q(v->nombre);
  return s;
}

// Counted list of free texts; each one goes through q so that its blanks do not split it.
std::string ListaTextos(const TDAofString& a) {
  std::string s = std::to_string(a.size());
  for (const std::string& t : a) s += "\t" + q(t);
  return s;
}

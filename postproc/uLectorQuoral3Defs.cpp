/*
 * Turns a quoral definitions file into the reader's lists of result files, indices, chronicle
 * variables, operations and prints. LeerDefiniciones loads the lines into memory, and leerArchivo
 * then walks the sections in a fixed order, with LeerLineaDefinicion moving the shared cursor
 * iLinea. The order matters: the date window needs the result files, and later definitions refer
 * by name to indices and variables read before them. Without leerResultados no result file is
 * opened, and definition lines are replaced by tags tied to their objects. Exceptions raised while
 * reading leave as EErrorDeLectura with the line number of the file on disk.
 */
#include "postproc/uLectorQuoral3Defs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unordered_map>

#include "model/uauxiliares.h"
#include "model/ucosa.h"
#include "model/ufechas.h"
#include "model/uparseadorsupersimple.h"
#include "postproc/upreprocesador.h"

namespace {

// leerQuoral sizes its line table to this before reading, and refuses an eleventh name before it
// would index past the end.
constexpr int32_t kMaxArchivosResultados = 10;
// leerQuoral replaces kPatronViejo by this pattern on an exact text match, whatever version the
// file declares.
const char* const kPatronUsual = "{$carpetaCorrida}quoral_{$semillaSim}_{$escenario}_d*.xlt";
const char* const kPatronViejo = "{$carpetaCorrida}quoral_{$semillaSim}x{$nCronicasSim}_{$escenario}.xlt";

// Commas and semicolons separate words just as blanks do, so "a, b;c" holds three words.
bool esSeparador(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ';'; }

// The next piece of the line (leading separators skipped; the separator that ends it removed).
std::string pieza(std::string& linea) {
  // Traced on "  ab, c": i stops at 2 and j at 4, the piece is "ab", and erasing five characters
  // leaves " c". A line of separators alone gives an empty piece, which callers take as no more
  // words.
  size_t i = 0;
  while (i < linea.size() && esSeparador(linea[i])) ++i;
  size_t j = i;
  while (j < linea.size() && !esSeparador(linea[j])) ++j;
  std::string p = linea.substr(i, j - i);
  // When the piece reaches the end of the line, j + 1 is one past its size, hence the min.
  linea.erase(0, std::min(linea.size(), j + 1));
  return p;
}

// A name of the older single-file naming, "quoral_<seed>x<middle>_<scenario>.<ext>", becomes the
// usual pattern of its folder; empty when it has not that form.
std::string convertirNombreAntiguo(const std::string& nombre) {
  const size_t s = nombre.find_last_of("/\\");
  const std::string carpeta = s == std::string::npos ? std::string() : nombre.substr(0, s);
  const std::string archivo = s == std::string::npos ? nombre : nombre.substr(s + 1);
  // For "quoral_31x100_base.xlt" x is 9, u is 13 and p is 18, so the seed is "31", the scenario
  // "base" and the result "quoral_31_base_d*.xlt"; the middle part is dropped. An empty seed,
  // middle or scenario makes the name not convertible.
  if (archivo.compare(0, 7, "quoral_") != 0) return {};
  const size_t x = archivo.find('x', 7);
  if (x == std::string::npos || x == 7) return {};
  const size_t u = archivo.find('_', x + 1);
  if (u == std::string::npos || u == x + 1) return {};
  // The first dot after the underscore ends the scenario, so a scenario name that contains a dot
  // is cut there.
  const size_t p = archivo.find('.', u + 1);
  if (p == std::string::npos || p == u + 1) return {};
  const std::string semilla = archivo.substr(7, x - 7), escenario = archivo.substr(u + 1, p - u - 1);
  const std::string base = "quoral_" + semilla + "_" + escenario + "_d*.xlt";
  return carpeta.empty() ? base : UnirCarpeta(carpeta, base);
}

}  // namespace

void TListaComentarioObjeto::Agregar(const void* objeto, const TDAofString& l) {
  // CR LF goes between lines and not after the last one. The object pointer is only a key here;
  // the list does not own it.
  std::string t;
  for (size_t k = 0; k < l.size(); ++k) t += (k ? "\r\n" : "") + l[k];
  items.push_back({t, objeto});
}

// ---------------------------------------------------------------------------------------------
// Dates
// ---------------------------------------------------------------------------------------------

std::string TLectorQuoral3Defs::fechaIniStr() const {
  // 0.0 means the date is unset and is written as the simulation placeholder; setFechaIniStr turns
  // that placeholder back into 0.0, so the pair round-trips.
  return fechaIni == 0.0 ? "{$fechaIniSim}" : DateTimeToStrSistema(fechaIni);
}
std::string TLectorQuoral3Defs::fechaFinStr() const {
  return fechaFin == 0.0 ? "{$fechaFinSim}" : DateTimeToStrSistema(fechaFin);
}
// The placeholder must match exactly. leerFechas passes lines already trimmed by
// LeerLineaDefinicion, so indentation in the file does no harm.
void TLectorQuoral3Defs::setFechaIniStr(const std::string& s) { fechaIni = s == "{$fechaIniSim}" ? 0.0 : StrToDateTimeFecha(s); }
void TLectorQuoral3Defs::setFechaFinStr(const std::string& s) { fechaFin = s == "{$fechaFinSim}" ? 0.0 : StrToDateTimeFecha(s); }

// ---------------------------------------------------------------------------------------------
// Lines and words
// ---------------------------------------------------------------------------------------------

TLectorQuoral3Defs::TTipoLinea TLectorQuoral3Defs::LeerLineaDefinicion(std::string& linea, const std::string& esperada) {
  // Returns the next line that is not blank, classed as comment, definition or the expected
  // marker. Running out of lines is an error and not a result, so loops that wait for a marker
  // need no end test of their own.
  const std::string fin =
      "Llegue al final del archivo sin terminar de leer las definiciones. Probablemente hay una sección mal abierta o "
      "mal cerrada. Esperando:" +
      esperada;
  linea.clear();
  if (iLinea >= static_cast<int32_t>(lineas.size())) throw std::runtime_error(fin);
  for (;;) {
    if (iLinea >= static_cast<int32_t>(lineas.size())) throw std::runtime_error(fin);
    linea = Trim(lineas[static_cast<size_t>(iLinea)]);
    // Advanced before the line is classified: on return iLinea is the line's position counted from
    // 1, and iLinea - 1 is its index in lineas. Callers that store or replace the line rely on
    // this.
    ++iLinea;
    // LeerPalabra counts words from here, so an error can name the parameter of the current line.
    nParametro = 0;
    if (linea.empty()) continue;
    // Inside a block comment nothing else is recognised, not even a section marker. The line
    // holding "*)" still counts wholly as comment.
    if (enComentario) {
      if (linea.find("*)") != std::string::npos) enComentario = false;
      return TTipoLinea::Comentario;
    }
    if (linea.compare(0, 2, "//") == 0) {
      linea.erase(0, 2);
      if (linea.empty()) continue;
      return TTipoLinea::Comentario;
    }
    if (linea.compare(0, 2, "(*") == 0) {
      enComentario = true;
      return TTipoLinea::Comentario;
    }
    return linea == esperada ? TTipoLinea::Esperada : TTipoLinea::Definicion;
  }
}

std::string TLectorQuoral3Defs::LeerPalabra(std::string& linea) {
  // A quoted word is rebuilt from its pieces with one blank between them: from "mi  var" in quotes
  // the word is mi var. Inner runs of separators are therefore not kept, which is why file names
  // go through NombreDeArchivo.
  std::string p = pieza(linea);
  if (p.empty()) return p;
  // Counted once per word, however many pieces a quoted one takes; an exhausted line adds nothing.
  ++nParametro;
  if (p.front() != '"') return p;
  while (!(p.size() >= 2 && p.back() == '"') && !linea.empty()) p += " " + pieza(linea);
  // The length test keeps a lone quote, which is both first and last character, from passing as a
  // closed word.
  if (p.size() >= 2 && p.back() == '"') return p.substr(1, p.size() - 2);
  return p.substr(1);  // no closing quote: the text after the opening one
}

std::string TLectorQuoral3Defs::NombreDeArchivo(std::string& linea) {
  // A quoted path is taken as it stands between its quotes (blanks, commas and semicolons kept).
  size_t i = 0;
  while (i < linea.size() && esSeparador(linea[i])) ++i;
  // Without a closing quote the line is left untouched and falls through to LeerPalabra.
  if (i < linea.size() && linea[i] == '"') {
    const size_t f = linea.find('"', i + 1);
    if (f != std::string::npos) {
      ++nParametro;
      std::string p = linea.substr(i + 1, f - i - 1);
      // Drops the closing quote and the one character after it, normally the separator.
      linea.erase(0, std::min(linea.size(), f + 2));
      return p;
    }
  }
  return LeerPalabra(linea);
}

int32_t TLectorQuoral3Defs::entero(std::string& linea) {
  const std::string w = LeerPalabra(linea);
  int32_t v = 0;
  if (!TryStrToIntDecimal(w, v)) throw std::runtime_error("\"" + w + "\" no es un valor entero válido");
  return v;
}

int32_t TLectorQuoral3Defs::enteroEntre(std::string& linea, int32_t minimo, int32_t maximo, const char* que) {
  const int32_t v = entero(linea);
  // Both bounds are accepted values.
  if (v < minimo || v > maximo)
    throw std::runtime_error(std::string(que) + " " + std::to_string(v) + " fuera de rango: debe estar entre " +
                             std::to_string(minimo) + " y " + std::to_string(maximo));
  return v;
}

int32_t TLectorQuoral3Defs::cantidad(std::string& linea) {
  // A negative count is read as zero entries.
  const int32_t n = std::max(0, entero(linea));
  // An entry takes at least one character, so a count above the characters left cannot be met.
  // After the 3 of "3 a b c" five characters remain and 3 passes; a count of 900 is refused before
  // a caller loops or allocates on it.
  if (static_cast<size_t>(n) > linea.size())
    throw std::runtime_error("la cantidad " + std::to_string(n) + " es mayor que lo que queda de la línea (" +
                             std::to_string(linea.size()) + " caracteres)");
  return n;
}

NReal TLectorQuoral3Defs::real(std::string& linea) {
  return EvaluarRealDefinicion(LeerPalabra(linea));
}

NReal EvaluarRealDefinicion(const std::string& w) {
  TEvaluadorExpresionesSimples ev(true);
  NReal x = 0.0;
  // The empty word of an exhausted line is refused here without reaching the evaluator.
  if (w.empty() || !ev.EvaluarFloat(w, x)) throw std::runtime_error("\"" + w + "\" no es un valor real válido");
  return x;
}

bool TLectorQuoral3Defs::booleano(std::string& linea) {
  const std::string w = LeerPalabra(linea);
  // Only the first character decides: an empty word, "0", "False" and "falso" are false, while
  // "1", "-1" or other text is true.
  return !(w.empty() || w[0] == '0' || w[0] == 'F' || w[0] == 'f');
}

TVarIdxs* TLectorQuoral3Defs::BuscarIndice(const std::string& nombre) const {
  // "nil" in whatever case is a valid answer meaning no index, so callers must expect null; an
  // unknown name throws. Other names are matched with their case, and the first of two equal names
  // wins.
  if (minusculas(nombre) == "nil") return nullptr;
  for (const auto& i : indices)
    if (i->nombre == nombre) return i.get();
  throw std::runtime_error("No se encuentra el indice " + nombre + " leyendo la línea " + std::to_string(iLinea));
}

TCronVar* TLectorQuoral3Defs::BuscarCronVar(const std::string& nombre) const {
  // Same contract as BuscarIndice. The pointer is borrowed from cronVars and dies when the list is
  // cleared by another read.
  if (minusculas(nombre) == "nil") return nullptr;
  for (const auto& v : cronVars)
    if (v->nombre == nombre) return v.get();
  throw std::runtime_error("No se encuentra la cronVar " + nombre + " leyendo la línea " + std::to_string(iLinea));
}

// ---------------------------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------------------------

void TLectorQuoral3Defs::buscarApertura(const std::string& apertura) {
  // Whatever stands before the opening marker is skipped, definitions included. A section placed
  // earlier than its turn is passed over, and the search for it then ends in the end-of-lines
  // error.
  std::string l;
  while (LeerLineaDefinicion(l, apertura) != TTipoLinea::Esperada) {
  }
}

template <class F>
void TLectorQuoral3Defs::leerSeccion(const std::string& apertura, const std::string& cierre, const char* ctx, F alDefinir) {
  buscarApertura(apertura);
  std::string l;
  for (;;) {
    const TTipoLinea t = LeerLineaDefinicion(l, cierre);
    if (t == TTipoLinea::Esperada) break;
    if (t == TTipoLinea::Comentario) continue;
    try {
      // alDefinir works on a copy or a const reference, so l is still the whole line when the
      // handler below quotes it.
      const void* obj = alDefinir(l);
      if (obj != nullptr && !comentariosPendientes.empty()) {
        comentarios.Agregar(obj, comentariosPendientes);
        comentariosPendientes.clear();
      }
    } catch (const std::exception& e) {
      // Adds section, line and parameter number while iLinea and nParametro still describe the
      // failing line. The position given here counts the compacted lines; LeerDefiniciones appends
      // the number in the file.
      throw std::runtime_error(std::string(e.what()) + "\r\n" + ctx + std::to_string(iLinea) + ", Parámetro Nro " +
                               std::to_string(nParametro) + ": " + l);
    }
  }
}

void TLectorQuoral3Defs::leerQuoral(bool leerResultados) {
  // Starts at the largest int32 so that the first file opened lowers it. When no results are read
  // it keeps this value, unless unaCronica sets it to 1 later.
  contexto.setMinNCronicas(2147483647);
  archivosResultados.clear();
  resultados.clear();
  // Points into resultados, so it must be reset together with that list.
  resultadoMinCronicas = nullptr;
  buscarApertura("+Quoral");
  lineasArchivosResultados.assign(kMaxArchivosResultados, 0);
  int32_t i = 0;
  std::string l;
  for (;;) {
    const TTipoLinea t = LeerLineaDefinicion(l, "-Quoral");
    if (t == TTipoLinea::Esperada) break;
    if (t == TTipoLinea::Comentario) continue;
    if (i >= kMaxArchivosResultados)
      throw std::runtime_error("La sección +Quoral admite a lo sumo " + std::to_string(kMaxArchivosResultados) +
                               " archivos de resultados; sobra el de la línea " + std::to_string(iLinea) + ": " + l);
    lineasArchivosResultados[static_cast<size_t>(i)] = iLinea - 1;
    std::string nombre = NombreDeArchivo(l);
    if (nombre == kPatronViejo) nombre = kPatronUsual;
    // Only a literal name from a version below 10 is converted; one with a wildcard or a
    // placeholder is already a pattern.
    if (version < 10 && nombre.find('*') == std::string::npos && nombre.find("{$") == std::string::npos) {
      const std::string c = convertirNombreAntiguo(nombre);
      if (c.empty())
        throw std::runtime_error("El nombre de archivo de resultados " + nombre + " no tiene la forma antigua quoral_" +
                                 "<semilla>x<crónicas>_<escenario>.<extensión> (línea " + std::to_string(iLinea) + ")");
      nombre = c;
    }
    archivosResultados.push_back(nombre);
    if (leerResultados) {
      auto r = std::make_unique<TResultadosSim_MultiARchivo>(nombre, contexto.salida);
      // The strict comparison keeps the earlier file when two have the same count. The raw pointer
      // stays good after the move into resultados, because moving a unique_ptr does not move its
      // object.
      if (r->NCronicas() < contexto.getMinNCronicas()) {
        contexto.setMinNCronicas(r->NCronicas());
        resultadoMinCronicas = r.get();
      }
      // The first file alone supplies the simulator version and the start date.
      if (resultados.empty()) {
        versionSimulador = r->encabezado->version;
        fechaIniResultados = r->encabezado->inicioSimulacion;
      }
      resultados.push_back(std::move(r));
    }
    ++i;
  }
  lineasArchivosResultados.resize(static_cast<size_t>(i));
}

void TLectorQuoral3Defs::leerFechas(bool leerResultados) {
  buscarApertura("+Fechas");
  int32_t n = 0;
  std::string l;
  // Turns a date into a step counted from 1, then sets the filter to the date of that step, so the
  // filter always lies on a step boundary. Outside result mode there is no horizon to search, and
  // both become zero.
  auto paso = [&](NReal fecha, bool esFin, int32_t& k, NReal& filtro) {
    if (!leerResultados) {
      k = 0;
      filtro = 0.0;
      return;
    }
    if (resultadoMinCronicas == nullptr)
      throw std::runtime_error("La sección +Quoral no nombra ningún archivo de resultados: no hay pasos para las fechas");
    // An unset date is the horizon's start or end.
    k = fecha == 0.0 ? (esFin ? resultadoMinCronicas->NPasos() + 1 : 1) : resultadoMinCronicas->FechaToKPaso(fecha);
    filtro = resultadoMinCronicas->KPasoToFecha(k);
  };
  for (;;) {
    const TTipoLinea t = LeerLineaDefinicion(l, "-Fechas");
    if (t == TTipoLinea::Esperada) break;
    if (t == TTipoLinea::Comentario) continue;
    // Position alone tells start from end; lines after the second are counted and otherwise
    // ignored.
    if (n == 0) {
      lineaFechaIni = iLinea - 1;
      setFechaIniStr(l);
      paso(fechaIni, false, kPasoIni, contexto.fechaIniFiltro);
    } else if (n == 1) {
      lineaFechaFin = iLinea - 1;
      setFechaFinStr(l);
      paso(fechaFin, true, kPasoFin, contexto.fechaFinFiltro);
    }
    ++n;
  }
  // kPasoFin is exclusive. With 12 steps and both dates unset the window runs from 1 to 13, which
  // gives 12 steps.
  contexto.nPasosFiltro = kPasoFin - kPasoIni;
  if (leerResultados && contexto.nPasosFiltro < 1)
    throw std::runtime_error("El horizonte del estudio es NULO!!. Revise el filtro de fechas.");
}

void TLectorQuoral3Defs::LeerDefiniciones(const std::string& archivo, bool leerResultados, bool pararDespuesDeIndices) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(archivo, ec))
    throw std::runtime_error("TLectorQuoral3Defs.LeerDefiniciones: Error, no existe el archivo quoral " + archivo);
  lineaFechaIni = lineaFechaFin = -1;
  lineasArchivosResultados.clear();
  comentariosPendientes.clear();
  lineas.clear();
  lineasDelArchivo.clear();
  iLinea = 0;
  try {
    {
      // Compacted as CompactarLineasVacias(1) and QuitarVaciaAntesDe("-") do, keeping each
      // line's number in the file.
      TLectorDeLineas f(archivo);
      std::string l;
      int32_t n = 0, vacias = 0;
      while (f.LeerLinea(l)) {
        ++n;
        // Only the first line is checked, and before it is stored.
        if (n == 1) ExigirFinesDeLineaPlantilla(l, archivoEnMensajes.empty() ? archivo : archivoEnMensajes);
        // Keeps one blank line of a run. The file lines "a", blank, blank, "-X" end as "a", "-X"
        // in lineas, with 1 and 4 in lineasDelArchivo.
        if (l.empty() && ++vacias > 1) continue;
        if (!l.empty()) vacias = 0;
        if (l.compare(0, 1, "-") == 0)
          while (!lineas.empty() && lineas.back().empty()) {
            // Both lists shrink together; if they drifted apart, reported line numbers would be
            // wrong.
            lineas.pop_back();
            lineasDelArchivo.pop_back();
          }
        lineas.push_back(l);
        lineasDelArchivo.push_back(n);
      }
    }
    leerArchivo(leerResultados, pararDespuesDeIndices);
  } catch (const std::exception& e) {
    // The line read last (the last line when the file ended first).
    const size_t k = std::min<size_t>(static_cast<size_t>(std::max(iLinea, 1)), lineasDelArchivo.size());
    // iLinea can still be 0 if loading failed, and then the first stored line is named; 0 is
    // reported when nothing was stored.
    const int32_t linea = k == 0 ? 0 : lineasDelArchivo[k - 1];
    const std::string nombrado = archivoEnMensajes.empty() ? archivo : archivoEnMensajes;
    throw EErrorDeLectura(std::string(e.what()) + " (archivo: " + nombrado + ", línea: " + std::to_string(linea) + ")",
                          nombrado, linea, "");
  }
}

// Two prints of one workbook on sheets of the same name (the workbook's names ignore case): the
// workbook could not be written.
void TLectorQuoral3Defs::exigirHojasDistintas(const std::vector<int32_t>& lineasDePrints) {
  std::unordered_map<std::string, size_t> vistas;
  for (size_t k = 0; k < printCronVars.size() && k < lineasDePrints.size(); ++k) {
    const TPrintCronVar& p = *printCronVars[k];
    // Prints that do not go to the workbook may share a name.
    if (!p.usaExcel()) continue;
    // Names are compared in their sheet form, so two print names that differ only in what
    // StrToIdentificador alters also collide.
    const std::string hoja = StrToIdentificador(p.nombre);
    const auto [it, nueva] = vistas.emplace(minusculas(hoja), k);
    if (nueva) continue;
    const auto lineaEnArchivo = [&](size_t j) { return lineasDelArchivo[static_cast<size_t>(lineasDePrints[j] - 1)]; };
    // Moves the cursor back from the section's end to the repeated print, so that the handler in
    // LeerDefiniciones names that line.
    iLinea = lineasDePrints[k];
    throw std::runtime_error("La hoja " + hoja + " está dos veces en la sección +PrintCronVars (líneas " +
                             std::to_string(lineaEnArchivo(it->second)) + " y " + std::to_string(lineaEnArchivo(k)) +
                             "): cada impresión necesita una hoja de nombre propio");
  }
}

void TLectorQuoral3Defs::leerArchivo(bool leerResultados, bool pararDespuesDeIndices) {
  enComentario = false;
  const size_t pv = lineas.empty() ? std::string::npos : lineas[0].find("VERSION=");
  if (pv != std::string::npos) {
    // Skips the eight characters of "VERSION=", so "VERSION=12" gives 12. Without this header the
    // version is 0 and the first line is read as ordinary content.
    version = StrToIntDecimal(Trim(lineas[0].substr(pv + 8)));
    iLinea = 1;
  } else {
    version = 0;
    iLinea = 0;
  }
  leerQuoral(leerResultados);
  leerFechas(leerResultados);
  if (version < 5) {
    unaCronica = false;
    kCronicaUnica = -1;
  }
  // Must follow leerQuoral, which sets the count from the files; a single-chronicle study
  // overrides it.
  if (unaCronica) contexto.setMinNCronicas(1);

  contexto.Escribir("Leyendo índices. .. ");
  indices.clear();
  leerSeccion("+Indices", "-Indices", "Leyendo índices, en la Línea ", [&](std::string l) -> const void* {
    const std::string n = LeerPalabra(l), a = LeerPalabra(l), v = LeerPalabra(l), r = LeerPalabra(l);
    // Index left unresolved, since no results are open; its line becomes the tag that leads back
    // to the object.
    if (!leerResultados) {
      indices.push_back(std::make_unique<TVarIdxs>(n, a, v, r));
      lineas[static_cast<size_t>(iLinea - 1)] = tags.NuevoTag(indices.back().get());
      return indices.back().get();
    }
    if (r != "*") {
      int32_t k = 0;
      if (!TryStrToIntDecimal(r, k)) throw std::runtime_error("\"" + r + "\" no es un valor entero válido");
      // Result files are numbered from 1 in the order of the +Quoral section.
      if (k - 1 < 0 || k - 1 >= static_cast<int32_t>(resultados.size()))
        throw std::runtime_error("No se encuentra el quoRal número " + std::to_string(k) + " leyendo la línea " +
                                 std::to_string(iLinea));
      auto i = std::make_unique<TVarIdxs>(n, a, v, r);
      i->Resolver(resultados[static_cast<size_t>(k - 1)].get());
      indices.push_back(std::move(i));
    } else {
      // "*" makes one index per result file with the number appended to its name: P over three
      // files gives P1, P2 and P3, and later definitions must use those names.
      for (size_t k = 0; k < resultados.size(); ++k) {
        const std::string sk = std::to_string(k + 1);
        auto i = std::make_unique<TVarIdxs>(n + sk, a, v, sk);
        i->Resolver(resultados[k].get());
        indices.push_back(std::move(i));
      }
    }
    return nullptr;
  });
  // An early stop leaves the later lists as they were and keeps the version read from the file.
  if (pararDespuesDeIndices) return;

  contexto.Escribir("Leyendo CronVars. .. ");
  cronVars.clear();
  leerSeccion("+CronVars", "-CronVars", "Leyendo CronVars, en la Línea ", [&](std::string l) -> const void* {
    cronVars.push_back(std::make_unique<TCronVar>(LeerPalabra(l), &contexto));
    lineas[static_cast<size_t>(iLinea - 1)] = tags.NuevoTag(cronVars.back().get());
    return cronVars.back().get();
  });
  contexto.Escribir("Leyendo CronOpers. .. ");
  cronOpers.clear();
  leerSeccion("+CronOpers", "-CronOpers", "Leyendo CronOpers, en la Línea ", [&](const std::string& l) -> const void* {
    cronOpers.push_back(InterpretarCronOper(l, leerResultados));
    lineas[static_cast<size_t>(iLinea - 1)] = tags.NuevoTag(cronOpers.back().get());
    return cronOpers.back().get();
  });
  contexto.Escribir("Leyendo PostOpers. .. ");
  postOpers.clear();
  leerSeccion("+PostOpers", "-PostOpers", "Leyendo PostOpers, en la Línea ", [&](const std::string& l) -> const void* {
    postOpers.push_back(InterpretarPostOper(l, leerResultados));
    lineas[static_cast<size_t>(iLinea - 1)] = tags.NuevoTag(postOpers.back().get());
    return postOpers.back().get();
  });
  contexto.Escribir("Leyendo Prints. .. ");
  printCronVars.clear();
  std::vector<int32_t> lineasDePrints;  // index into lineas (from 1) of each print
  leerSeccion("+PrintCronVars", "-PrintCronVars", "Leyendo PrintCronVars, en la Línea ",
              [&](const std::string& l) -> const void* {
                printCronVars.push_back(InterpretarPrintCronVar(l));
                lineasDePrints.push_back(iLinea);
                lineas[static_cast<size_t>(iLinea - 1)] = tags.NuevoTag(printCronVars.back().get());
                return printCronVars.back().get();
              });
  exigirHojasDistintas(lineasDePrints);
  // A full read ends at the field's initial value, so later tests of version no longer see the
  // number the file declared.
  version = 17;
}

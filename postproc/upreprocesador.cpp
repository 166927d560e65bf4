/*
 * Fills templates line by line with variable values and computed expressions, and writes the
 * result in one go. PreprocesarArchivo reads the lines, tracks whether it is inside a +Quoral
 * section and sends each line to the plain filler or to the one that protects file paths. Both end
 * in SustituirEnLinea, which looks names up in the variable list. That list fills each value as it
 * is added, so variables must be added after those they refer to.
 */
#include "postproc/upreprocesador.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "model/uarchivoseguro.h"
#include "model/uauxiliares.h"
#include "model/uparseadorsupersimple.h"

void TListaDeVariablesPP::Agregar(const std::string& nombre, const std::string& valor) {
  AgregarVariable(std::make_unique<TVariablePP>(TVariablePP{nombre, valor}));
}

void TListaDeVariablesPP::AgregarVariable(std::unique_ptr<TVariablePP> v) {
  // Runs before the variable joins the list, so a value that names its own variable raises unless
  // an earlier entry has that name.
  v->valor = SustituirEnLinea(v->valor, *this);
  if (v->valor.find("{$") != std::string::npos || v->valor.find('}') != std::string::npos)
    throw std::runtime_error("El valor de la variable " + v->nombre + " no puede contener \"{$\" ni \"}\": " + v->valor);
  items.push_back(std::move(v));
}

// The first match wins: a second variable added under the same name stays in the list but is not
// found. Names are compared exactly, case included.
const TVariablePP* TListaDeVariablesPP::Buscar(const std::string& nombre) const {
  for (const auto& v : items)
    if (v->nombre == nombre) return v.get();
  return nullptr;
}

std::string SustituirEnLinea(const std::string& linea_, const TListaDeVariablesPP& variables) {
  std::string linea = linea_;
  // Starting from the rightmost opening means the next "}" belongs to that form. With b = "1",
  // "{$a{$b}}" becomes "{$a1}", and then the variable a1 is looked up.
  size_t p = linea.rfind("{$");
  while (p != std::string::npos) {
    const size_t e = linea.find('}', p);
    if (e == std::string::npos)
      throw std::runtime_error("Atención no encontré cierre } sustituyendo: " + linea.substr(p, 8));
    const std::string nombre = Trim(linea.substr(p + 2, e - p - 2));
    std::string r;
    if (!nombre.empty() && nombre[0] == '#') {
      if (nombre.size() < 2) throw std::runtime_error("{$#} no es una secuenca válida");
      const char letra = static_cast<char>(std::toupper(static_cast<unsigned char>(nombre[1])));
      const std::string expr = Trim(nombre.substr(2));
      TEvaluadorExpresionesSimples ev(true);
      double x = 0.0;
      if (expr.empty() || !ev.EvaluarFloat(expr, x))
        throw std::runtime_error("\"" + expr + "\" no es una expresión válida");
      // Rounds halves upwards: 2.5 gives 3 and -2.5 gives -2.
      if (letra == 'I') r = std::to_string(static_cast<long long>(std::floor(x + 0.5)));
      else r = NRealToStrGeneral(x, 15);  // "F" and any other letter: the shortest general form
    } else {
      const TVariablePP* v = variables.Buscar(nombre);
      if (v == nullptr) throw std::runtime_error("No encontré definición para la variable: " + nombre);
      r = v->valor;
    }
    linea = linea.substr(0, p) + r + linea.substr(e + 1);
    // At p = 0 nothing is left of the form, and p - 1 would wrap round to a search of the whole
    // line.
    if (p == 0) break;
    p = linea.rfind("{$", p - 1);
  }
  return linea;
}

namespace {

bool esSeparadorDePalabras(char c) { return c == '\t' || c == ' ' || c == ',' || c == ';'; }

// A result-file line of +Quoral: its first word is filled alone and, when the filled path holds a
// separator, written as one double-quoted word, so that the reader takes the whole path. A word
// already quoted in the template, a comment and the rest of the line are filled as they stand.
std::string SustituirLineaDeArchivo(const std::string& l, const TListaDeVariablesPP& variables) {
  size_t i = 0;
  while (i < l.size() && esSeparadorDePalabras(l[i])) ++i;
  if (i == l.size() || l[i] == '"' || l.compare(i, 2, "//") == 0 || l.compare(i, 2, "(*") == 0)
    return SustituirEnLinea(l, variables);
  size_t j = i;
  while (j < l.size() && !esSeparadorDePalabras(l[j])) {
    // Jumps to the closing brace, so the blank inside "{$#F 1}" does not end the word.
    const size_t cierre = l.compare(j, 2, "{$") == 0 ? l.find('}', j) : std::string::npos;
    j = cierre == std::string::npos ? j + 1 : cierre + 1;  // a macro is part of the word
  }
  std::string palabra = SustituirEnLinea(l.substr(i, j - i), variables);
  // With dir = "C:\a b\", the word {$dir}sal.txt becomes "C:\a b\sal.txt" in quotes. A word that
  // already holds a quote is not wrapped again.
  if (std::any_of(palabra.begin(), palabra.end(), esSeparadorDePalabras) && palabra.find('"') == std::string::npos)
    palabra = "\"" + palabra + "\"";
  return l.substr(0, i) + palabra + SustituirEnLinea(l.substr(j), variables);
}

}  // namespace

void ExigirFinesDeLineaPlantilla(const std::string& primeraLinea, const std::string& archivo) {
  if (primeraLinea.find('\r') == std::string::npos) return;
  throw std::runtime_error("El archivo " + archivo +
                           " tiene los fines de línea sólo con CR (retorno de carro): guárdelo con fines de línea LF o "
                           "CR LF.");
}

void PreprocesarArchivo(const std::string& plantilla, const std::string& salida, const TListaDeVariablesPP& variables) {
  // Binary mode keeps the CR characters visible on every platform, which the line-end check relies
  // on.
  std::ifstream f(plantilla, std::ios::binary);
  if (!f) throw std::runtime_error("No encuentro el archivo: " + plantilla);
  std::string texto, l;
  bool enQuoral = false;
  int32_t n = 0;
  while (std::getline(f, l)) {
    ++n;
    // Dropped before the check below, which would otherwise refuse a CR LF file.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (n == 1) ExigirFinesDeLineaPlantilla(l, plantilla);
    const std::string t = Trim(l);
    // The markers are recognised in the unfilled line, so a variable whose value is "+Quoral" does
    // not open a section.
    const bool marca = t == "+Quoral" || t == "-Quoral";
    try {
      texto += (enQuoral && !marca ? SustituirLineaDeArchivo(l, variables) : SustituirEnLinea(l, variables)) + "\n";
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string(e.what()) + " (archivo: " + plantilla + ", línea: " + std::to_string(n) + ")");
    }
    // Changed after the marker line has been written, so the mode applies from the next line on.
    if (marca) enQuoral = t == "+Quoral";
  }
  // Reached once every line has been filled: a form that fails leaves the output file untouched.
  // Lines go out ending in LF, the last one included.
  EscribirArchivoPorTemporal(salida, texto);
}

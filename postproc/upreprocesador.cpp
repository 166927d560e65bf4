#include "postproc/upreprocesador.h"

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
  v->valor = SustituirEnLinea(v->valor, *this);
  if (v->valor.find("{$") != std::string::npos || v->valor.find('}') != std::string::npos)
    throw std::runtime_error("El valor de la variable " + v->nombre + " no puede contener \"{$\" ni \"}\": " + v->valor);
  items.push_back(std::move(v));
}

const TVariablePP* TListaDeVariablesPP::Buscar(const std::string& nombre) const {
  for (const auto& v : items)
    if (v->nombre == nombre) return v.get();
  return nullptr;
}

std::string SustituirEnLinea(const std::string& linea_, const TListaDeVariablesPP& variables) {
  std::string linea = linea_;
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
      if (letra == 'I') r = std::to_string(static_cast<long long>(std::floor(x + 0.5)));
      else r = NRealToStrGeneral(x, 15);  // "F" and any other letter: the shortest general form
    } else {
      const TVariablePP* v = variables.Buscar(nombre);
      if (v == nullptr) throw std::runtime_error("No encontré definición para la variable: " + nombre);
      r = v->valor;
    }
    linea = linea.substr(0, p) + r + linea.substr(e + 1);
    if (p == 0) break;
    p = linea.rfind("{$", p - 1);
  }
  return linea;
}

void ExigirFinesDeLineaPlantilla(const std::string& primeraLinea, const std::string& archivo) {
  if (primeraLinea.find('\r') == std::string::npos) return;
  throw std::runtime_error("El archivo " + archivo +
                           " tiene los fines de línea sólo con CR (retorno de carro): guárdelo con fines de línea LF o "
                           "CR LF.");
}

void PreprocesarArchivo(const std::string& plantilla, const std::string& salida, const TListaDeVariablesPP& variables) {
  std::ifstream f(plantilla, std::ios::binary);
  if (!f) throw std::runtime_error("No encuentro el archivo: " + plantilla);
  std::string texto, l;
  int32_t n = 0;
  while (std::getline(f, l)) {
    ++n;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (n == 1) ExigirFinesDeLineaPlantilla(l, plantilla);
    try {
      texto += SustituirEnLinea(l, variables) + "\n";
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string(e.what()) + " (archivo: " + plantilla + ", línea: " + std::to_string(n) + ")");
    }
  }
  EscribirArchivoPorTemporal(salida, texto);
}

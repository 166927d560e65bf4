// Template variables written {$name}, and formatted expressions {$#F expr} and {$#I expr}, filled
// line by line from the right so that an inner form is replaced first.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct TVariablePP {
  std::string nombre, valor;
};

class TListaDeVariablesPP {
 public:
  std::vector<std::unique_ptr<TVariablePP>> items;
  // The value is filled with the variables already in the list. A value holding "{$" or "}" after
  // that is refused: it could become part of an outer form.
  void Agregar(const std::string& nombre, const std::string& valor);
  void AgregarVariable(std::unique_ptr<TVariablePP> v);
  const TVariablePP* Buscar(const std::string& nombre) const;
};

std::string SustituirEnLinea(const std::string& linea, const TListaDeVariablesPP& variables);
// Raises when the first line of a template (its line end dropped) holds a CR: the file's lines end
// in CR alone and would read as one line.
void ExigirFinesDeLineaPlantilla(const std::string& primeraLinea, const std::string& archivo);
// Copies the template to salida (through the one write helper) filling every line. Raises when the
// template cannot be opened, or names the template and the line of a form that fails to fill;
// nothing is left open on any path. In +Quoral a result-file path that holds a blank (or a comma or
// semicolon) once filled is written as one double-quoted word.
void PreprocesarArchivo(const std::string& plantilla, const std::string& salida, const TListaDeVariablesPP& variables);

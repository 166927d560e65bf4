// Named cases of a case file: each holds a free text. No run reads them.
#pragma once

#include <string>

#include "model/uCosaConNombre.h"

class TCaso : public TCosaConNombre {
 public:
  std::string data;

  TCaso() = default;
  TCaso(int32_t capa_, std::string nombre_, std::string data_)
      : TCosaConNombre(capa_, std::move(nombre_)), data(std::move(data_)) {}

  static void Rec(Schema<TCaso> s) {
    TCosaConNombre::Rec(s);
    s.add("data", &TCaso::data, {0});
  }
  std::string DescClase() const override { return "Caso"; }
};

class TCasosLst : public TListaDeCosasConNombre {
 public:
  // Bare construction (reading): the list holds what the file holds.
  TCasosLst() = default;
  // A new list, named "Casos", holding the case "Base".
  static std::unique_ptr<TCasosLst> Create();

  // Appends a new case (layer 0, empty text); nil, list unchanged, when an item has that name.
  TCaso* AgregarCaso(const std::string& nombre_);
};

// Registers TCaso and TCasosLst (once; later calls do nothing).
void ucasos_Inicializar();

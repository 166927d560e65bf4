/*
 * Builds the list of named cases, refuses a repeated name when appending, and registers both
 * classes a single time however often it is asked.
 */
#include "engine/ucasos.h"

#include <mutex>

std::unique_ptr<TCasosLst> TCasosLst::Create() {
  auto l = std::make_unique<TCasosLst>();
  l->nombre = "Casos";
  l->Nombre = "Casos";
  l->AgregarCaso("Base");
  return l;
}

TCaso* TCasosLst::AgregarCaso(const std::string& nombre_) {
  if (BuscarPorNombre(nombre_) != nullptr) return nullptr;
  auto c = std::make_unique<TCaso>(0, nombre_, std::string());
  // Taken before the move, since afterwards c is empty and the list owns the case.
  TCaso* res = c.get();
  Add(std::move(c));
  return res;
}

void ucasos_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uCosaConNombre_Inicializar();
    RegistrarClase<TCaso>("TCaso");
    RegistrarClase<TCasosLst>("TCasosLst");
  });
}

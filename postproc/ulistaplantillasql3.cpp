/*
 * Keeps a list of result templates in text form, picks the definitions files of the active ones,
 * and takes over lists read from a case file. The reader and the writer go through the base named
 * list first and then next_nid, so the two must stay in step. DesdeLeido accepts either this class
 * or the plain named list, and moves the items of the latter into a new list without copying them.
 */
#include "postproc/ulistaplantillasql3.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

void TListaPlantillasQuoral3::Create_ReadFromText(TArchiTexto& f) {
  TListaDeCosasConNombre::Create_ReadFromText(f);
  f.ReadInteger("next_nid", next_nid);
}

void TListaPlantillasQuoral3::WriteToText(TArchiTexto& f) const {
  TListaDeCosasConNombre::WriteToText(f);
  f.WriteInteger("next_nid", next_nid);
}

// Gives null for an item of another class, so callers have to test the result.
TPlantillaQuoral3_rec* TListaPlantillasQuoral3::Plantilla(int32_t i) const {
  return dynamic_cast<TPlantillaQuoral3_rec*>(TListaDeCosas::Items(i));
}

TDAofString TListaPlantillasQuoral3::ArchivosDePlantillasActivas(const TDAofNInt& filtro) const {
  TDAofString res;
  for (int32_t k = 0; k < Count(); ++k) {
    TPlantillaQuoral3_rec* p = Plantilla(k);
    if (p == nullptr || !p->activa) continue;
    if (!filtro.empty() && std::find(filtro.begin(), filtro.end(), p->capa) == filtro.end()) continue;
    // Localizar may change the path held in the reference, so getArchi has to be read after it.
    if (!p->archi || !p->archi->Localizar()) continue;
    res.push_back(p->archi->getArchi());
  }
  return res;
}

std::unique_ptr<TListaPlantillasQuoral3> TListaPlantillasQuoral3::DesdeLeido(std::unique_ptr<TCosa> leido,
                                                                           const std::string& clave) {
  if (!leido) return nullptr;
  if (auto* l = dynamic_cast<TListaPlantillasQuoral3*>(leido.get())) {
    // Released before the new pointer takes the same object, so that it has one owner at a time.
    leido.release();
    return std::unique_ptr<TListaPlantillasQuoral3>(l);
  }
  auto* vieja = dynamic_cast<TListaDeCosasConNombre*>(leido.get());
  // The exact type is compared: a class derived from the plain list is refused rather than
  // stripped of its own data.
  if (vieja == nullptr || typeid(*vieja) != typeid(TListaDeCosasConNombre))
    throw std::runtime_error("El objeto de clase " + leido->NombreClase() +
                             " no es de la clase que espera el campo: " + clave);
  // Each item is checked before any is moved; null items pass and are carried over.
  for (int32_t k = 0; k < vieja->Count(); ++k) {
    TCosa* item = vieja->TListaDeCosas::Items(k);
    if (item != nullptr && dynamic_cast<TPlantillaQuoral3_rec*>(item) == nullptr)
      throw std::runtime_error("El objeto de clase " + item->NombreClase() +
                               " no es de la clase que espera el campo: " + clave);
  }
  auto l = std::make_unique<TListaPlantillasQuoral3>(vieja->capa, vieja->Nombre);
  l->nombre = vieja->nombre;
  for (std::unique_ptr<TCosa>& item : vieja->Clear()) l->Add(std::move(item));
  return l;
}

void ulistaplantillasql3_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uCosaConNombre_Inicializar();
    RegistrarClase<TPlantillaQuoral3_rec>("TPlantillaQuoral3_rec");
    RegistrarClase<TListaPlantillasQuoral3>("TListaPlantillasQuoral3");
  });
}

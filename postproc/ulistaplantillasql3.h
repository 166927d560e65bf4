// The case's list of result templates: each names a definitions file of the results program and
// says whether it is selected.
#pragma once

#include <memory>
#include <string>

#include "model/uCosaConNombre.h"

class TPlantillaQuoral3_rec : public TCosaConNombre {
 public:
  bool activa = false;
  std::unique_ptr<TArchiRef> archi;  // the definitions file

  // Bare construction (reading).
  TPlantillaQuoral3_rec() = default;
  TPlantillaQuoral3_rec(int32_t capa_, std::string nombre_, bool activa_, std::string archivo)
      : TCosaConNombre(capa_, std::move(nombre_)), activa(activa_), archi(std::make_unique<TArchiRef>(std::move(archivo))) {}

  static void Rec(Schema<TPlantillaQuoral3_rec> s) {
    TCosaConNombre::Rec(s);
    s.add("activa", &TPlantillaQuoral3_rec::activa, {0}, "F");
    s.add("archi", &TPlantillaQuoral3_rec::archi, {0});
  }
  std::string DescClase() const override { return "Plantilla Quoral3"; }
};

class TListaPlantillasQuoral3 : public TListaDeCosasConNombre {
 public:
  int32_t next_nid = 1;

  // Bare construction (reading): next_nid comes from the file.
  TListaPlantillasQuoral3() = default;
  // An empty list.
  TListaPlantillasQuoral3(int32_t capa_, std::string nombre_) : TListaDeCosasConNombre(capa_, std::move(nombre_)) {}
  static std::unique_ptr<TListaPlantillasQuoral3> Create(int32_t capa_, const std::string& nombre_) {
    return std::make_unique<TListaPlantillasQuoral3>(capa_, nombre_);
  }

  // The named-list form, then next_nid.
  void Create_ReadFromText(TArchiTexto& f) override;
  void WriteToText(TArchiTexto& f) const override;

  TPlantillaQuoral3_rec* Plantilla(int32_t i) const;

  // Definitions files of the selected templates whose file is found, in list order. filtro holds
  // layers; empty: every layer. A file found through the search folders is returned, and kept in
  // its reference, under the found path.
  TDAofString ArchivosDePlantillasActivas(const TDAofNInt& filtro) const;

  // The list a case-file key held: this class as is, or the older plain named list (its items
  // templates) taken over with next_nid 1. Nil stays nil; anything else raises, naming the key.
  static std::unique_ptr<TListaPlantillasQuoral3> DesdeLeido(std::unique_ptr<TCosa> leido, const std::string& clave);
};

// Registers TPlantillaQuoral3_rec, then TListaPlantillasQuoral3 (once; later calls do nothing).
void ulistaplantillasql3_Inicializar();

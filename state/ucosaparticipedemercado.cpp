/*
 * Keeps a list of a participant's published variables chosen as result columns, and writes their
 * headers and values as tab-separated text. Publishing registers a descriptor and, on request,
 * resolves its address and appends it to the list; a later pass drops the entries not marked for
 * publication. Headers and values line up because both walk the same list, so it must not change
 * between the two.
 */
#include "state/ucosaparticipedemercado.h"

#include <ostream>
#include <stdexcept>

#include "model/uconsola.h"

TCosaParticipeDeMercado::TCosaParticipeDeMercado(int32_t capa_, std::string nombre_)
    : TCosaConNombre(capa_, std::move(nombre_)) {}

// The stream leaves the globals' set when freed; the list in use holds no descriptor of its own.
TCosaParticipeDeMercado::~TCosaParticipeDeMercado() = default;

void TCosaParticipeDeMercado::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TCosaConNombre::DespuesDeLeer(version, idHilo);
  // With the stream gone, the next PrepararMemoria creates a new one from the globals it receives.
  madreUniforme.reset();
  varsEnUso.Clear();
  if (lpd) lpd->propietario = this;
}

void TCosaParticipeDeMercado::AgregarACapas(std::vector<TCapa>& capas, TCosa* propietario, TListaDeCosas* lista) {
  TCosaConNombre::AgregarACapas(capas, propietario, lista);
  if (!lpd) return;
  for (int32_t i = 0; i < lpd->Count(); ++i) lpd->Items(i)->AgregarACapas(capas, this, lpd.get());
}

void TCosaParticipeDeMercado::PubliVars() {
  // A redefinition that published its own variables before calling this would lose its columns,
  // since the list is emptied here.
  TCosaConNombre::PubliVars();
  varsEnUso.Clear();
}

void TCosaParticipeDeMercado::PrepararMemoria(TCatalogoReferencias* /*catalogo*/, TGlobs* globs_) {
  globs = globs_;
  // A second call keeps the existing stream, even though globs may now point to other globals.
  if (!madreUniforme && globs != nullptr && globs->madresUniformes)
    madreUniforme = globs->madresUniformes->nuevaMadre(hashClaseYNombre());
}

// ---------------------------------------------------------------------------------------------
// Result columns
// ---------------------------------------------------------------------------------------------

void TCosaParticipeDeMercado::DepurarVariablesEnUso() {
  // Deleting moves the next entry into position i, so the index advances only past a kept one.
  // With marks yes, no, yes it goes 0, 1, 1 and stops at 2.
  int32_t i = 0;
  while (i < varsEnUso.Count()) {
    const TVarDef* v = varsEnUso.Items(i);
    if (v->flg_publicar) {
      ConsolaEscribirLinea(nombre + ": " + v->nombre + " PUBLICADA ");
      ++i;
    } else {
      ConsolaEscribirLinea(nombre + ": " + v->nombre + " DELETE ");
      varsEnUso.Delete(i);
    }
  }
}

void TCosaParticipeDeMercado::EscribirEncabezadosVariables(std::ostream& f, int32_t fila) {
  // Tested before the loop so that an unknown row writes not even the tabs; it also means the
  // default case below can only be row 3.
  if (fila < 0 || fila > 3) return;
  for (const TVarDef* v : varsEnUso.items) {
    f << '\t';
    switch (fila) {
      case 0: f << v->getNombreCosa(); break;
      case 1: f << v->getUnidades(); break;
      case 2: f << v->getNombre(); break;
      default: f << v->getIdxStr(); break;
    }
  }
}

void TCosaParticipeDeMercado::EscribirValoresVariables(std::ostream& f) {
  for (const TVarDef* v : varsEnUso.items) f << '\t' << v->AsStr();
}

// ---------------------------------------------------------------------------------------------
// Publishing with use
// ---------------------------------------------------------------------------------------------

bool TCosaParticipeDeMercado::ponerEnUso(const std::string& nombre_) {
  TVarDef* v = BuscarVarDef(*this, nombre_);
  if (v == nullptr) return false;
  // The address is resolved before the variable enters the list, because the writers go straight
  // to its value.
  v->ResolverDireccion();
  varsEnUso.Add(v);
  return true;
}

void TCosaParticipeDeMercado::PublicarVariableNR(const std::string& nombre_, const std::string& unidades,
                                                 int32_t precision, int32_t decimales, NReal* direccion,
                                                 bool usar) {
  // Publishing must come first: ponerEnUso finds the descriptor by name among those already
  // published.
  PubliVarNR(*this, nombre_, unidades, precision, decimales, direccion);
  if (usar && !ponerEnUso(nombre_))
    throw std::runtime_error("TCosaParticipeDeMercado.PublicarVariableNR: no se encuentra la variable " + nombre_);
}

void TCosaParticipeDeMercado::PublicarVariableNI(const std::string& nombre_, const std::string& unidades,
                                                 NInt* direccion, bool usar) {
  PubliVarNI(*this, nombre_, unidades, direccion);
  if (usar && !ponerEnUso(nombre_))
    throw std::runtime_error("TCosaParticipeDeMercado.PublicarVariableNI: no se encuentra la variable " + nombre_);
}

void TCosaParticipeDeMercado::PublicarVariableB(const std::string& nombre_, const std::string& unidades,
                                                bool* direccion, bool usar) {
  PubliVarB(*this, nombre_, unidades, direccion);
  if (usar && !ponerEnUso(nombre_))
    throw std::runtime_error("TCosaParticipeDeMercado.PublicarVariableB: no se encuentra la variable " + nombre_);
}

void TCosaParticipeDeMercado::PublicarVariableVNR(const std::string& nombre_, const std::string& unidades,
                                                  int32_t precision, int32_t decimales, TDAofNReal* direccion,
                                                  bool porPoste, bool usar) {
  PubliVarVNR(*this, nombre_, unidades, precision, decimales, direccion, porPoste);
  if (usar) ponerEnUso(nombre_);
}

void TCosaParticipeDeMercado::PublicarVariableVNI(const std::string& nombre_, const std::string& unidades,
                                                  TDAofNInt* direccion, bool porPoste, bool usar) {
  PubliVarVNI(*this, nombre_, unidades, direccion, porPoste);
  if (usar) ponerEnUso(nombre_);
}

// Base of everything that takes part in a run (actors, random sources, fuels, the case): a named
// object with a link to the case's global parameters, its own labelled uniform stream, the slot
// for its dated parameter sheets and the list of its published variables in use (the result
// columns). It also defines the participant protocol through which the run engine prepares
// memory, registers sheets, sizes and declares the optimiser's state, moves state between the
// participant and the future-cost table, writes result columns and signals the start of a run.
//
// The base implementations are empty or minimal; participants override what they need. The
// engine calls each operation on every participant of a list, in list order.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "model/uCosaConNombre.h"
#include "model/uVarDefs.h"
#include "model/ufichasLPD.h"
#include "model/uglobs.h"
#include "numerics/umadresuniformes.h"
#include "numerics/xmatdefs.h"

class TAdminEstados;

class TCosaParticipeDeMercado : public TCosaConNombre {
 public:
  // Published variables of this object that are in use, in the order they were put in use. The
  // descriptors belong to varDefs; the list is emptied whenever the object publishes again.
  TListaRefVarDefs varsEnUso;
  // The case's global parameters; set by PrepararMemoria. Not owned.
  TGlobs* globs = nullptr;
  // Own labelled stream, created in the globals' stream set by the first PrepararMemoria.
  std::unique_ptr<TMadreUniformeEtiquetada> madreUniforme;
  // Dated parameter sheets; nil here. Subclasses bind it to their case key "lpd".
  std::unique_ptr<TFichasLPD> lpd;

  // Bare construction (reading).
  TCosaParticipeDeMercado() = default;
  TCosaParticipeDeMercado(int32_t capa_, std::string nombre_);
  ~TCosaParticipeDeMercado() override;

  // No keys of its own.
  static void Rec(Schema<TCosaParticipeDeMercado> s) { TCosaConNombre::Rec(s); }

  // Drops the stream and the variables in use; the sheet list (when read) gets this owner.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  // This object joins its layer, then every sheet of lpd, with this owner and lpd as list.
  void AgregarACapas(std::vector<TCapa>& capas, TCosa* propietario, TListaDeCosas* lista) override;
  // Rebuilds the published variables and empties varsEnUso; redefinitions call it first.
  void PubliVars() override;

  // ----- Participant protocol ----------------------------------------------------------------
  // Links the globals and, the first time, creates the own stream labelled with hashClaseYNombre.
  // Redefinitions must call it.
  virtual void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_);
  // Expands the sheet lists over the run's dates and registers them with the globals' updater.
  virtual void RegistrarFichas(TCatalogoReferencias* /*catalogo*/) {}
  // A participant with state takes the current counter value as the index of each of its
  // variables and increments the counter: ixr continuous, ixd discrete, iauxr and iauxd
  // per-state-point real and integer work tables.
  virtual void DimensionarEstado(int32_t& /*ixr*/, int32_t& /*ixd*/, int32_t& /*iauxr*/, int32_t& /*iauxd*/) {}
  // Registers the variables at the indices taken (Registrar_Continua, _ContinuaAux, _Discreta).
  virtual void DeclararVariablesDeEstado(TAdminEstados& /*CF*/) {}
  // Takes the state from the table's state vectors at its indices.
  virtual void LeerEstadoDesdeCF() {}
  // Writes into the table's state vectors: the evolved state when evolucionar, else the current.
  virtual void EscribirEstadoEnCF(bool /*evolucionar*/) {}
  // Returns to the state saved when the state was taken.
  virtual void RestaurarEstado() {}
  // Keeps the variables in use that a result template marked; drops and reports the others.
  virtual void DepurarVariablesEnUso();
  // A TAB and the header text of each variable in use for row fila (0 owner, 1 units, 2 name,
  // 3 element number); other rows write nothing. No line end.
  virtual void EscribirEncabezadosVariables(std::ostream& f, int32_t fila);
  // A TAB and the value of each variable in use. No line end.
  virtual void EscribirValoresVariables(std::ostream& f);
  // Writes the state at the end of a chronicle.
  virtual void DumpEstado(std::ostream& /*f*/) {}
  virtual void InicioSim() {}
  virtual void InicioOpt() {}

  // ----- Publishing with use (from PubliVars) ------------------------------------------------
  // Publish the variable; when usar, the variable of that name is resolved and put in use. The
  // scalar forms raise when it cannot be found; the vector forms then do nothing.
  void PublicarVariableNR(const std::string& nombre_, const std::string& unidades, int32_t precision,
                          int32_t decimales, NReal* direccion, bool usar);
  void PublicarVariableNI(const std::string& nombre_, const std::string& unidades, NInt* direccion, bool usar);
  void PublicarVariableB(const std::string& nombre_, const std::string& unidades, bool* direccion, bool usar);
  void PublicarVariableVNR(const std::string& nombre_, const std::string& unidades, int32_t precision,
                           int32_t decimales, TDAofNReal* direccion, bool porPoste, bool usar);
  void PublicarVariableVNI(const std::string& nombre_, const std::string& unidades, TDAofNInt* direccion,
                           bool porPoste, bool usar);

 private:
  // Resolves the published variable of that name and puts it in use; false when there is none.
  bool ponerEnUso(const std::string& nombre_);
};

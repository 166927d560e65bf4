// The network case of the load flow: every record of a RAW file, the bus merging of bus ties, the
// numbering of the active buses, the bus admittance system, the load-flow problem and reading its
// solution back. Everything the solve needs (revision, admittance system, the equations' context)
// belongs to the network case, so several network cases can be solved at once in one process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "loadflow/flowequations_unit.h"
#include "loadflow/intlist.h"
#include "loadflow/matcpx.h"
#include "loadflow/uactoresflucar.h"
#include "loadflow/ucpxresolvecuacs.h"
#include "loadflow/usistema.h"

// Receives the trace lines of reading and solving; none by default.
using TTrazaFlucar = std::function<void(const std::string&)>;

class TSalaFlucar {
 public:
  TSalaFlucar() = default;
  TSalaFlucar(const TSalaFlucar&) = delete;
  TSalaFlucar& operator=(const TSalaFlucar&) = delete;

  // Reads the case from the file archivo with its last extension replaced by ".raw"; raises on
  // every error, naming the path tried.
  void LeerArchivoRaw(const std::string& archivo);
  // The same from an open stream (nombre names it in errors).
  void LeerRaw(std::istream& f, const std::string& nombre);

  void ConectarActores();
  // Numbers the active buses and checks that every island of them (buses joined by in-service
  // branches and transformers) holds a swing bus; raises naming the buses of one that does not.
  void NumerarBarras();
  void RevisarIslas() const;
  void CargarMY();
  // With conTaps: every in-service two-winding transformer whose tap controls the voltage of its
  // from-bus (COD1 = 1, CNTRL = 1) makes that bus regulated (IDE 2, its VM held) and its to-bus
  // the opposite one; raises on the transformers it cannot take.
  void CargarTaps();
  // The series terms the regulating transformer t stamps at ratio 1 (its branch's in revision 26).
  TSerieReguladora SerieReguladora(const TRaw_TransformerAdjust& t) const;
  // Declares unknowns, equations and derivatives of the load flow on p (N equations, 2N
  // unknowns, 3N with conTaps), start values from the buses' VM and VA.
  void DefinirProblema(TProblemaCPX& p);
  // Voltages of the solution into the buses and, with regulated transformers, their solved ratio;
  // on failure the text is kept in mensajeNoConvergencia.
  void LeerSolucion(const TProblemaCPX& p, bool convergio);

  TRaw_Bus* BuscarBarraSlack() const;
  TRaw_Generator* BuscarGenerador(int32_t I, const std::string& id) const;
  TRaw_Load* BuscarCarga(int32_t I, const std::string& id) const;
  // First bus of barras with that number; nullptr for 0; raises for another missing number.
  TRaw_Bus* I_To_TodasLasBarras(const TActorFlucar* actor, int32_t I) const;
  // Row 1..N of a bus number (following merges); -1 for 0; raises for a number with no active bus.
  int32_t I_to_N_Barras(const TActorFlucar* actor, int32_t I) const;
  // The bus a record joins for number I: the bus of that number, or the end of its merge chain.
  TRaw_Bus* Unir(const TActorFlucar* actor, int32_t I) const;
  // Merges the buses of a bus tie: the group keeps the strongest kind among its buses (swing, then
  // voltage-controlled, then load bus) with that bus's set point; raises for two swing buses, or
  // two voltage-controlled buses of different set points, in one group.
  void FusionarBarras(TRaw_Branch& union_);
  // The voltage a bus holds: the VS of its last in-service generator, else its VM.
  double Consigna(const TRaw_Bus& b) const;

  // The end powers of a branch or transformer at the buses' current voltages.
  TFlujoElemento Flujo(const TCuadripolo& m, const TActorBiBarra* e) const;
  TFlujoElemento Flujo(const TCuadripolo& m, const TActorTriBarra* e) const;

  std::vector<std::unique_ptr<TActorFlucar>> actores;
  std::vector<TRaw_Bus*> barras, barrasActivas;
  std::vector<TRaw_Load*> cargas;
  std::vector<TRaw_FixedShunt*> shuntsFijos;
  std::vector<TRaw_Generator*> generadores;
  std::vector<TRaw_Branch*> ramas, uniones;
  std::vector<TRaw_TransformerAdjust*> trafos;
  std::vector<TRaw_AreaInterchange*> areas;
  std::vector<TRaw_SwitcheShunt*> shuntsConmutables;
  std::vector<TRaw_Registro*> lineasMultiseccion, zonas, transferencias, propietarios;
  TIntList barrasReguladas, barrasOpuestas;
  // Paired by position with barrasReguladas: the transformer whose tap regulates that bus.
  std::vector<TRaw_TransformerAdjust*> reguladores;
  double SBASE = 100.0;
  int32_t revisionRaw = 26;
  // A branch whose impedance modulus is at or below this (or not a number) is a bus tie.
  double umbralUnion = 1.01e-4;
  std::string archivo;  // the file read, for messages
  bool conTaps = false;
  std::unique_ptr<TSistema> MY;
  int32_t nBarrasActivas = 0;
  // The bus equations of the problem last defined.
  TEcuacionesFlucar ecuaciones;
  std::string mensajeNoConvergencia;
  TTrazaFlucar traza;

 private:
  void escribir(const std::string& s) const {
    if (traza) traza(s);
  }
  // The in-service branch a revision-26 adjustment record names (I, J, CKT); raises when there is
  // none or it is a bus tie.
  TRaw_Branch* ramaDelAjuste(const TRaw_TransformerAdjust& t) const;
  template <class T>
  T* agregar(std::unique_ptr<T> r);
  void leerSecciones(TLectorRaw& f);
  std::unordered_map<int32_t, TRaw_Bus*> porNumero_;
};

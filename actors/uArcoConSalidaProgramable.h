// A link whose disconnection the optimiser may schedule. The discrete state X_Desc counts the
// notice, the disconnection and the wait before a new scheduling:
//    0            in service, free to schedule a disconnection
//    N .. 2       in service during the notice, counting down
//    1            disconnected
//   -(D+A)..-(A+1) disconnected, counting up
//   -A .. -1      in service, not yet free to schedule again, counting up
// (N notice steps, D disconnection steps, A steps before a new scheduling). The future-cost table
// stores X + D + A. Every forced move is valued with the move the state really makes; from X = 1
// that is to -(D + A), a move of -(D + A + 1).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "actors/uArcos.h"

class TFichaArcoConSalidaProgramable : public TFichaArco {
 public:
  int32_t NPasosDePreAviso = 0;
  int32_t NPasosDeDesconexion = 0;
  int32_t NPasosAntesNuevaProg = 0;
  NReal CostoPorDesconexion = 0.0;  // [USD]

  using TFichaArco::TFichaArco;

  static void Rec(Schema<TFichaArcoConSalidaProgramable> s);
  // Refuses negative step counts.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
};

class TArcoConSalidaProgramable : public TArco {
 public:
  int32_t X_Desc_Ini = 0;
  NInt X_Desc = 0;
  NInt X_DescSiguiente = 0;
  NReal dCF = 0.0;  // [USD]
  TFichaArcoConSalidaProgramable* fichaProg = nullptr;

  using TArco::TArco;

  static void Rec(Schema<TArcoConSalidaProgramable> s);
  std::string DescClase() const override { return "Arco con salida programable."; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaArcoConSalidaProgramable); }
  void PubliVars() override;

  void DimensionarEstado(int32_t& ixr_, int32_t& ixd_, int32_t& iauxr_, int32_t& iauxd_) override;
  void DeclararVariablesDeEstado(TAdminEstados& CF) override;
  void LeerEstadoDesdeCF() override;
  void EscribirEstadoEnCF(bool evolucionar) override;
  void RestaurarEstado() override;

  void InicioCronica() override;
  // The availability draws of the base do not apply to this kind.
  void SortearDisponibilidad(bool) override {}
  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;

  bool Desconectado() const;
  // The move of the stored state this step from X (the decision to disconnect when X = 0).
  NInt DeltaDelPaso() const;
  // Values of the discrete variable: D + N + A + 1.
  NInt NValores() const;

 protected:
  void registrarEnActualizador() override;

 private:
  NInt D() const { return fichaProg->NPasosDeDesconexion; }
  NInt N() const { return fichaProg->NPasosDePreAviso; }
  NInt A() const { return fichaProg->NPasosAntesNuevaProg; }
};

// Start procedure of the unit: registers TArcoConSalidaProgramable and its sheet (once).
void uArcoConSalidaProgramable_Inicializar();

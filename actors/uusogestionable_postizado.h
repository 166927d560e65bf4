// TUsoGestionable_postizado: a managed load. It takes a share of a demand's power in each block
// (pgpp), hands it back to the node and lets the dispatch place the same energy among the
// blocks of the step (pdpp), each block carrying a utility per MWh. Its power P = pgpp - pdpp is
// positive where energy was moved out of the block.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <typeinfo>

#include "actors/uDemandas.h"

class TFichaUsoGestionable_postizado : public TFichaLPD {
 public:
  TDAofNReal fdpp;  // per block: manageable share of the demand's power
  TDAofNReal uvpp;  // per block: utility of the managed energy [USD/MWh]

  TFichaUsoGestionable_postizado() = default;
  TFichaUsoGestionable_postizado(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                                 std::unique_ptr<TPeriodicidad> periodicidad_, TDAofNReal fdpp_, TDAofNReal uvpp_)
      : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)), fdpp(std::move(fdpp_)), uvpp(std::move(uvpp_)) {}

  static void Rec(Schema<TFichaUsoGestionable_postizado> s);
  std::string InfoAd() const override { return "Uso Gestionable."; }
  void EscribirFilaParametros(std::ostream& f) const override;
  // Extends both arrays to n entries repeating the last one (an empty one with 0).
  void ExtenderAPostes(int32_t n);
};

class TUsoGestionable_postizado : public TActorUniNodal {
 public:
  Ref<TDemanda> Demanda;
  TFichaUsoGestionable_postizado* pa = nullptr;  // kept by the sheet updater
  NReal EnergiaGestionableDelPaso = 0.0;         // [MWh]
  TDAofNReal pgpp;                               // per block [MW]
  TDAofNReal pdpp;                               // per block [MW]

  TUsoGestionable_postizado() = default;
  // Owns lpd_.
  TUsoGestionable_postizado(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                            std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, TDemanda* demanda_,
                            std::unique_ptr<TFichasLPD> lpd_);

  static void Rec(Schema<TUsoGestionable_postizado> s);
  // A load whose Demanda is empty in the file is refused here, naming it.
  void Create_ReadFromText(TArchiTexto& f) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Uso Gestionable Postizado"; }
  std::string InfoAd() const override { return {}; }
  const std::type_info& ClaseDeFicha() const override { return typeid(TFichaUsoGestionable_postizado); }
  // Refuses a load without its demand.
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void RegistrarFichas(TCatalogoReferencias* catalogo) override;
  void PubliVars() override;

  void PrepararPaso_ps() override;
  void ReservarIndicesLP(int32_t& ivar_, int32_t& ivae_, int32_t& ires_) override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  void FijarCotasLP(TSimplex& spx) override;
  void LeerSolucionLP(TSimplex& spx) override;
  bool NombreColumnaLP(int32_t j, std::string& nombre_) const override;
  bool NombreFilaLP(int32_t i, std::string& nombre_) const override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;
};

// The message refusing a managed load without its demand.
std::string MensajeUsoGestionableSinDemanda(const std::string& nombre);

// Start procedure of the unit: registers TUsoGestionable_postizado and its sheet (once).
void uusogestionable_postizado_Inicializar();

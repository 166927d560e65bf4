// TDemandaDetallada: a demand whose hourly profile is read hour by hour from a binary hourly data
// file along the run's dates. The file name is resolved against the case's folder when the case
// is read, and the file must exist then.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "actors/uDemandas.h"
#include "actors/udatoshorariosdetallados.h"

class TDemandaDetallada : public TDemanda {
 public:
  std::unique_ptr<TArchiRef> ArchiDatos;
  std::unique_ptr<TDatosHorariosDetallados> lector;  // opened at the first memory preparation

  TDemandaDetallada() = default;
  TDemandaDetallada(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                    std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, const TDAofNReal& falla_profundidad_,
                    const TDAofNReal& falla_costo_, std::string archivo);

  static void Rec(Schema<TDemandaDetallada> s);
  // Locates the file: a missing one raises the missing-file error naming the actor.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string DescClase() const override { return "Demanda Detallada"; }
  std::string InfoAd() const override { return ArchiDatos ? ArchiDatos->archi : std::string(); }
  // Opens the reader once; a prepared case's horizons must lie inside the file's dates.
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;

  void InicioPaso() override;
  void CargarCoeficientesLP(TSimplex& spx) override;
  NReal PotenciaFirme() override;
};

// Start procedure of the unit: registers TDemandaDetallada (once).
void udemandadetallada_Inicializar();

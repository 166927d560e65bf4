// TParqueEolico_vxy: a wind farm whose source gives the wind as two velocity components on two
// terminals. The direction picks one of 16 sectors (N, NNE, ..., NNO clockwise from north), each
// with its own power curve and aerodynamic loss factor; the speed times that factor and fMultV
// enters the sector's curve. Then the block-power pattern of the wind farm.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "hydro_renewables/uParqueEolico.h"

inline constexpr const char* rsparqueeolico_vxy = "Parque eólico_vxy";

class TParqueEolico_vxy : public TGeneradorPorPostes {
 public:
  static constexpr int32_t kSectores = 16;
  // Key suffixes of the sector curves, sector 0 to 15.
  static const std::array<const char*, kSectores> kNombresSectores;

  NReal fdisp = 0.0;
  NReal tRepHoras = 0.0;
  TDAofNReal fPerdidasAerodinamicas;  // one per sector
  NReal fMultV = 1.0;
  std::unique_ptr<TFVectR> CurvaVP;   // the single curve of files before version 40
  // The curves of sectors 0 to 15 (keys CurvaVP_<sector>).
  std::unique_ptr<TFVectR> CurvaVP_N, CurvaVP_NNE, CurvaVP_NE, CurvaVP_ENE, CurvaVP_E, CurvaVP_ESE, CurvaVP_SE,
      CurvaVP_SSE, CurvaVP_S, CurvaVP_SSO, CurvaVP_SO, CurvaVP_OSO, CurvaVP_O, CurvaVP_ONO, CurvaVP_NO, CurvaVP_NNO;
  // The curves of a file of version 40, sector 0 to 15, moved into the sectors after reading.
  std::unique_ptr<TFVectR> v40_0, v40_1, v40_2, v40_3, v40_4, v40_5, v40_6, v40_7, v40_8, v40_9, v40_10, v40_11,
      v40_12, v40_13, v40_14, v40_15;
  using TCurvaMiembro = std::unique_ptr<TFVectR> TParqueEolico_vxy::*;
  static const std::array<TCurvaMiembro, kSectores> kCurvas;
  static const std::array<TCurvaMiembro, kSectores> kCurvasV40;
  std::unique_ptr<TFVectR>& curva(int32_t sector) { return this->*kCurvas[static_cast<size_t>(sector)]; }
  Ref<TFuenteAleatoria> fuenteDeViento;
  std::string nombreBorne_vx;
  std::string nombreBorne_vy;

  TArrayOfFVectR punterosCurvas;  // the function reads the curves through it
  TDAofNReal multiplicadores;
  int32_t idBorne_vx = -1, idBorne_vy = -1;
  int32_t idFuncion = -1;
  NReal VVel_x = 0.0, VVel_y = 0.0;

  TParqueEolico_vxy() = default;
  TParqueEolico_vxy(int32_t capa_, std::string nombre_, const TFecha* nacimiento_, const TFecha* muerte_,
                    std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_, NReal fdisp_, NReal tRepHoras_,
                    TDAofNReal fPerdidas_, NReal fMultV_, std::array<std::unique_ptr<TFVectR>, kSectores> curvas_,
                    TFuenteAleatoria* fuente_, std::string borne_vx_, std::string borne_vy_);

  static void Rec(Schema<TParqueEolico_vxy> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  // Older files: one curve for every sector, or the curves of version 40 in their order. Refuses
  // a fPerdidasAerodinamicas without one value per sector.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override { return {}; }
  std::string DescClase() const override { return rsparqueeolico_vxy; }
  void PubliVars() override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;

  void SortearDisponibilidad(bool sortear) override;
  void PrepararPaso_ps() override;
  void LeerSolucionLP(TSimplex& spx) override;
  void VolcarDatosDelPaso(std::ostream& f, char separador) override;
  NReal FactorDisponibilidad(int32_t) const override { return fdisp; }
  NReal TiempoDeReparacionHoras(int32_t) const override { return tRepHoras; }

 private:
  void verificarSectores() const;
};

// Start procedure of the unit: registers TParqueEolico_vxy (once).
void uParqueEolico_vxy_Inicializar();

// Slave of a master drawn less often than the step (draw period longer than the step): in a
// simulation it holds the draw of the period in force [tA, tB) over the steps inside it and keeps
// the next period's draw ready; in an optimisation it passes the master's draws through.
#pragma once

#include "sources/uEsclavizador.h"

class TEsclavizadorSobreMuestreado : public TEsclavizador {
 public:
  TFecha tA;  // start of the period in force
  TFecha tB;  // its end: the date of the next draw
  TDAofNReal borneraA, borneraB, borneraAux;
  NReal fraccionDePeriodo = 0.0;  // step hours / master's period
  NReal sorteosPorDia = 0.0;      // 24 / master's period, in single precision (dump only)
  bool hayNuevoSorteo = false;
  bool primerSorteo = true;

  TEsclavizadorSobreMuestreado(int32_t capa_, std::string nombre_, std::unique_ptr<TFuenteAleatoria> fuente_);

  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void InicioCronica() override;
  void SortearPaso(bool sortear) override;
  void CalcularSalidasDelPaso() override;
  void RestaurarEstado() override;
  void LeerEstadoDesdeCF() override { fuente->LeerEstadoDesdeCF(); }
  NReal CostoAdicionalDelPaso() override { return fuente->CostoAdicionalDelPaso() * fraccionDePeriodo; }
  void VolcarBornera(std::ostream& f, char c) const override;
};

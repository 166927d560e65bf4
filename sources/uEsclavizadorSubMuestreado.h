// Slave of a master drawn several times per step (draw period shorter than the step): each step
// it draws the master once per sample and summarises the samples into the master's terminal
// array, by their mean or by the sample at the step's drawn hour.
//
// Sample i covers the hours from i · period on (period = the master's draw period in hours); the
// hour h of the step belongs to sample h div period.
#pragma once

#include "sources/uEsclavizador.h"

class TEsclavizadorSubMuestreado : public TEsclavizador {
 public:
  TFecha fechaMuestra;
  int32_t nMuestrasDelPaso = 0;
  std::vector<TDAofNReal> borneras;  // the master's whole array after each sample
  TDAofNInt posteDeMuestra;          // block of each sample's first hour
  TDAofNReal auxMuestras;
  // (ResumirPromediando of the base holds the master's flag, given at creation.)
  TDAofNInt idMuestraBorne;  // per master entry: the sample at the drawn hour

  TEsclavizadorSubMuestreado(int32_t capa_, std::string nombre_, std::unique_ptr<TFuenteAleatoria> fuente_,
                             bool ResumirPromediando_);

  // Raises when the master's period does not divide the step.
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void InicioCronica() override;
  void SortearPaso(bool sortear) override;
  void CalcularSalidasDelPaso() override;
  void RestaurarEstado() override;
  void LeerEstadoDesdeCF() override;
  NReal CostoAdicionalDelPaso() override { return fuente->CostoAdicionalDelPaso(); }
  void VolcarBornera(std::ostream& f, char c) const override;

 private:
  int32_t periodo() const { return fuente->durPasoDeSorteoEnHoras; }
  // Sample i with draw flag s: the calendar at fechaMuestra unless enCalendarioDelPaso, the
  // master's state restored first when restaurar.
  void muestra(int32_t i, bool s, bool enCalendarioDelPaso, bool restaurar);
  void resumirEnLaMaestra();
};

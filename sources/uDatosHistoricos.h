// Historical records read from a time-series file, positioned by date: the position of any date
// in the records for a year offset, as one or two sample indices with weights, and the weighted
// value of a series there. Positions wrap over the records' span rounded up to whole years.
#pragma once

#include <memory>

#include "model/ufechas.h"
#include "sources/useriestemporales.h"

class TDatosHistoricos : public TSeriesDeDatos {
 public:
  int32_t nPuntosCiclosCompletos = 0;
  int32_t nAniosMasUno = 0;
  int32_t NPuntos = 0;
  int32_t NPuntosCiclo = 0;
  NReal dtPaso = 0.0;
  NReal pasosPorDia = 0.0;
  int16_t mesIniH = 0, diaIniH = 0;
  bool pasoDivideAlDia = false;
  std::unique_ptr<TFecha> fechaPrimera;
  std::unique_ptr<TFecha> fechaUltima;  // the day after the records end
  int32_t anioIniH = 0;
  int32_t nAnios = 0;
  NReal dtPrimera = 0.0, duracionDatos = 0.0, duracionAnios = 0.0;

  explicit TDatosHistoricos(const std::string& archivo);
  TDatosHistoricos(std::istream& entrada, const std::string& archivo);

  // One index and weight when the period divides the day, else two.
  void PrepararInterpolacion(TDAofNInt& indices, TDAofNReal& pesos) const;
  // The position of fecha in the records, desplazamientoAnios years on, into the prepared arrays.
  // Every position falls inside the records.
  void PosicionEnDatos(int32_t desplazamientoAnios, NReal fecha, TDAofNInt& indices, TDAofNReal& pesos) const;
  // Σ pesos[i] · element indices[i] + 1 of series kSerie of the current set.
  NReal ValorInterpolado(int32_t kSerie, const TDAofNInt& indices, const TDAofNReal& pesos);

 private:
  void calcularFechasH();
};

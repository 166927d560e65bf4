// TDatosHorariosDetallados: the reader of a binary file of hourly values (little-endian):
//   offset 0   64-bit real, date-time of the first hour (days since 1899-12-30)
//   offset 8   64-bit real, date of the last day of data (its start)
//   offset 16  one 64-bit real per hour, consecutive from the first hour, 24 a day
// It keeps one day in a buffer for interpolated reads and fills longer buffers on request. Every
// read is bounds-checked against the file's size; each reader has its own stream, so every copy
// of a case reads with its own.
#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

#include "numerics/xmatdefs.h"

// The largest hourly power a file of the demands may hold, in MW (far above any system's peak).
inline constexpr NReal kMaxPotenciaHoraria = 1.0e7;

// Refuses a value of valores that is not finite, is negative (when noNegativos) or is above
// maximo, naming the file and the hour: its number from the file's first hour (primeraHora + 1)
// and its date-time (fecha of the first value of valores, one value an hour). quien opens the
// message (the actor).
void ExigirValoresHorarios(std::span<const NReal> valores, int64_t primeraHora, NReal fecha, bool noNegativos,
                           NReal maximo, const std::string& archivo, const std::string& quien);

inline constexpr const char* kMsgDatosHorariosSinUnDia =
    "DatosHorariosDetallados.Create !!! Error. No logre leer ni un dia de datos. Archivo:";
inline constexpr const char* kMsgDatosHorariosReadBuff =
    "TDatosHorariosDetallados.ReadBuff: fallo en lectura del archivo de datos. Revise que el rango de fechas sea el "
    "deseado.";

class TDatosHorariosDetallados {
 public:
  std::string archivo;
  NReal fechaInicial = 0.0;  // first hour of the file
  NReal fechaFinal = 0.0;    // start of the last day of data
  TDAofNReal buffer;         // one day
  NReal inicioBuffer = 0.0, finBuffer = 0.0;

  // Opens the file and reads its header and first day; raises the messages above (a header that
  // is not a pair of finite dates with the last day not before the first hour is refused too).
  explicit TDatosHorariosDetallados(std::string archivo_);
  TDatosHorariosDetallados(const TDatosHorariosDetallados&) = delete;
  TDatosHorariosDetallados& operator=(const TDatosHorariosDetallados&) = delete;

  // The value at a date-time, interpolated between the hours around it.
  NReal ValorEnFecha(NReal fecha);
  // Fills destino with the consecutive hourly values from the hour of dia. Raises
  // kMsgDatosHorariosReadBuff, followed by the file and the hours asked for, when the file does
  // not hold them all. Only the reader's own buffer
  // changes the window ValorEnFecha works on.
  void ReadBuff(std::span<NReal> destino, NReal dia);
  // Hourly values the file holds.
  int64_t NHoras() const { return nHoras_; }
  // Every value of the file through ExigirValoresHorarios, read a few days at a time.
  void ExigirValores(bool noNegativos, NReal maximo, const std::string& quien);

 private:
  std::ifstream f_;
  int64_t nHoras_ = 0;
  // Reads n values from hour h (0 = first hour of the file); the count read.
  int64_t leer(std::span<NReal> destino, int64_t h);
  void leerBufferPropio(NReal dia);
};

// Time-series files: one or more real series sampled at a fixed period from a first date,
// optionally in several sets of the same series, read into memory (TSeriesDeDatos).
//
// The file (CR LF or LF lines; words separated by runs of tabs, blanks, commas or semicolons):
//   [VERSION_FORMATO_SERIES v]          optional header (version 0 without it)
//   NSeries                             (on the header line itself when v is 0)
//   year month day hour minute second   of the first sample
//   period in hours
//   samples per series
//   samples per cycle
//   [number of sets]                    version 3 on
//   [marks: "x" at position k marks series k]   version 1 on
//   per set: [two free lines (version 3 on)], a line of names, one line per sample (a first
//   number that is ignored, then one real per series).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "numerics/matreal.h"
#include "numerics/xmatdefs.h"

// A series file that cannot be opened or read; the message names the file and, for a reading
// error, the line (counted from 1).
class ESeriesDeDatos : public std::runtime_error {
 public:
  std::string archivo;
  int32_t linea = 0;  // 0: the file could not be opened
  ESeriesDeDatos(const std::string& mensaje, std::string archivo_, int32_t linea_)
      : std::runtime_error(mensaje), archivo(std::move(archivo_)), linea(linea_) {}
};

class TSeriesDeDatos {
 public:
  int32_t VersionFormatoSeries = 0;
  std::string nombreArchivo;
  int32_t NSeriesArchivo = 0;
  int32_t anioIni = 0, mesIni = 0, diaIni = 0, horaIni = 0, minutoIni = 0, segundoIni = 0;
  NReal PeriodoDeMuestreo_horas = 0.0;
  int32_t NPuntosPorSerie = 0;
  int32_t NConjuntos = 1;
  NReal NPuntosPorCiclo = 0.0;
  TDAofString nombresSeries;
  // conjuntos[s][j]: series j of set s; sample k (1..NPuntosPorSerie) is element k.
  std::vector<std::vector<std::unique_ptr<TVectR>>> conjuntos;
  int32_t nSeriesSinMarca = 0, nSeriesMarcadas = 0;
  TDAofString nombresSinMarca, nombresMarcadas;
  std::vector<uint8_t> marcas;
  NReal dtPrimeraMuestra = 0, dtInicioAnio = 0, dtInicioDia = 0, dtOrigenCiclo = 0, duracionCicloDias = 0,
        dtMuestraDias = 0, faseInicial = 0;
  int32_t conjuntoActual = 1;  // 1-based
  std::vector<TVectR*> seriesConjuntoActual, seriesSinMarca, seriesMarcadas;

  // Reads the file; ESeriesDeDatos when it cannot be opened or read.
  explicit TSeriesDeDatos(const std::string& archivo);
  // The same reader on a stream named archivo in messages.
  TSeriesDeDatos(std::istream& entrada, const std::string& archivo);
  virtual ~TSeriesDeDatos();
  TSeriesDeDatos(const TSeriesDeDatos&) = delete;
  TSeriesDeDatos& operator=(const TSeriesDeDatos&) = delete;

  // Set k (1-based) becomes current.
  void SeleccionarConjunto(int32_t k);
  // Appends a series to every set: series[s] for set s (copied), or zeros when series is nil.
  void AgregarSerie(const std::string& nombre, const std::vector<const TVectR*>* series, bool marca);
  // Series k (from 0) of the current set; unmarked zero series named "sa_<n>" are appended first
  // while k is beyond the last one.
  TVectR& GetSerie(int32_t k);

 private:
  void leer(std::istream& entrada);
  void calcularFechas();
  void separarPorMarcas();
};

// Reader of the simulation's results files (tab-separated text): the header with the rows that
// name the columns, then the step lines streamed one at a time through a fixed buffer into one
// array of values, the column lookup of an actor's variable, date and step conversions and the
// per-step aggregates the chronicle operations accumulate.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/udiagnosticos.h"
#include "numerics/xmatdefs.h"

// Lines of a text file read through a fixed buffer (CR LF or LF; the line end is dropped).
class TLectorDeLineas {
 public:
  static constexpr size_t kTamBuffer = 10240;
  explicit TLectorDeLineas(const std::string& archivo);
  ~TLectorDeLineas();
  TLectorDeLineas(const TLectorDeLineas&) = delete;
  TLectorDeLineas& operator=(const TLectorDeLineas&) = delete;
  // The next line into linea; false (linea empty) at the end of the file.
  bool LeerLinea(std::string& linea);
  // No byte left to read.
  bool Fin();
  // Back to the file's first byte.
  void Rebobinar();
  const std::string& archivo() const { return archivo_; }

 private:
  bool llenar();
  std::string archivo_;
  std::FILE* f_ = nullptr;
  std::array<char, kTamBuffer> buf_{};
  size_t pos_ = 0, fin_ = 0;
};

// "yyyy-mm-dd" or "yyyy-mm-dd hh:nn" (seconds zero) as a day count from 1899-12-30.
NReal StrToFechaResultados(std::string_view texto);
// The text up to the first TAB, trimmed of characters below 33; it and the TAB leave the line.
std::string NextCampo(std::string& linea);

struct TResumenActor {
  std::string clase;
  std::string nombre;
  std::string info;
  TResumenActor(std::string nombre_, std::string clase_, std::string info_)
      : clase(std::move(clase_)), nombre(std::move(nombre_)), info(std::move(info_)) {}
};

class TEncabezadoQuoral {
 public:
  std::string version;
  int32_t lineasLeidas = 0;
  int32_t lineasAntesDeCronicas = 0;
  NReal inicioSimulacion = 0.0, FechaIniSim = 0.0, FechaFinSim = 0.0;
  int32_t NCronicas = 0, NPasos = 0, NPostes = 0, NActores = 0, NColumnas = 0;
  TDAofNReal DurPos;
  NReal horasPaso = 0.0, invHorasPaso = 0.0;
  std::vector<TResumenActor> actores;
  TDAofString nombresCosas, unidades, nombresVariables;
  int32_t primeraCronica = 0, semilla = 0;

  // Reads the header and the first block's rows; f stands after the row of index texts.
  explicit TEncabezadoQuoral(TLectorDeLineas& f);
  virtual ~TEncabezadoQuoral() = default;
};

class TResultadoSim {
 public:
  std::string archivo;
  int32_t cronica = 0, semilla = 0;
  TDAofNReal valores;  // [0] step number, [1] step start date, [2..] the columns
  TEncabezadoQuoral* encabezado = nullptr;  // the header in use
  std::string lineaSiguiente;               // look-ahead: the next line not consumed

  // Opens the file and reads its header; LeerPaso then reads the first step.
  explicit TResultadoSim(const std::string& archivo_);
  virtual ~TResultadoSim();
  TResultadoSim(const TResultadoSim&) = delete;
  TResultadoSim& operator=(const TResultadoSim&) = delete;

  virtual void Reiniciar();
  void ReiniciarYLeerPaso();
  virtual void LeerPaso();
  // No step line left to read.
  virtual bool FinDeArchivo();
  virtual int32_t NCronicas() const { return encabezado->NCronicas; }
  virtual int32_t NPasos() const { return encabezado->NPasos; }
  virtual NReal HorasDelPaso() const { return encabezado->horasPaso; }

  // Steps counted from 1.
  int32_t FechaToKPaso(NReal fecha) const;
  NReal KPasoToFecha(int32_t k) const;
  // -1 when absent. cosa "-" also finds the case's columns named "Sala".
  int32_t BuscarColumna(const std::string& cosa, const std::string& variable) const;
  // One column per block (variable + "_P" + block) when all exist, else the variable's column.
  TDAofNInt ColumnasDeVariable(const std::string& cosa, const std::string& variable) const;

  // Aggregates of the current step. c: columns (block p takes c[min(p, last)]).
  NReal suma(const TDAofNInt& c) const;
  NReal promedio(const TDAofNInt& c) const;
  NReal maximo(const TDAofNInt& c) const;
  void sumaConSigno(const TDAofNInt& c, NReal& positivos, NReal& negativos) const;
  NReal combinar(const std::vector<TDAofNInt>& C, const TDAofNReal& a) const;
  NReal suma_m(const std::vector<TDAofNInt>& C) const;
  NReal promedio_m(const std::vector<TDAofNInt>& C) const;
  NReal maximo_m(const std::vector<TDAofNInt>& C) const;
  NReal sumaProductoConDurpos(const TDAofNInt& c) const;
  NReal sumaProductoConDurposHasta(const TDAofNInt& c, int32_t n) const;
  NReal promedioPonderadoPorDurpos(const TDAofNInt& c) const;
  NReal sumaProductoConDurpos_m(const std::vector<TDAofNInt>& C) const;
  NReal promedioPonderadoConDurpos_m(const std::vector<TDAofNInt>& C) const;
  NReal sumaProductoConDurposTopeado(const TDAofNInt& c, NReal tope, NReal& recorte) const;
  NReal sumaDobleProductoConDurposTopeado(const TDAofNInt& cA, const TDAofNInt& cB, NReal tope, NReal& recorte,
                                          bool separarPorTope, bool multiplicarPorB) const;

 protected:
  // For the multi-part set: no file opened yet.
  struct TSinAbrir {};
  explicit TResultadoSim(TSinAbrir) {}
  void abrir(const std::string& archivo_);
  // Hands out the look-ahead line into actual_ and reads the next one.
  void AvanzarLinea();
  void parsearPaso(const std::string& linea);

  std::unique_ptr<TLectorDeLineas> f_;
  std::unique_ptr<TEncabezadoQuoral> encabezadoPropio_;
  std::string actual_;
  bool hayLookAhead_ = false;
};

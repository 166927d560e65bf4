// The optimiser's state space and future-cost table: declaration of the state variables, walking
// the state points of a step, valuation of a state (interpolated cost, slopes, discrete and
// continuous changes), the binary future-cost file, the coupling of the final frame with another
// table, the resampled table and the table of affine planes.
//
// Time axis: row kT is the start of step kT (steps from 1); the last row is the final frame; a table
// has the number of steps + 2 rows. Slopes are cost per unit of the variable, measured in the
// increasing direction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "model/ucosa.h"
#include "model/ufechas.h"
#include "numerics/xmatdefs.h"
#include "state/uRecCFMP.h"
#include "state/ucontroladordeterministico.h"
#include "state/uodt_types.h"

// ---------------------------------------------------------------------------------------------
// Values of coupled-table variables that the case lacks (persistent)
// ---------------------------------------------------------------------------------------------

class TEngancheCFReal : public TCosa {
 public:
  std::string nombreVar;
  std::string unidades;
  NReal valor = 0.0;

  TEngancheCFReal() = default;
  TEngancheCFReal(std::string nombre, std::string unid, NReal v)
      : nombreVar(std::move(nombre)), unidades(std::move(unid)), valor(v) {}
  static void Rec(Schema<TEngancheCFReal> s);
  // Files older than version 94 carried the units inside the name: "V1[hm3]".
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
};

class TEngancheCFEntero : public TCosa {
 public:
  std::string nombreVar;
  std::string unidades;
  NInt valor = 0;

  TEngancheCFEntero() = default;
  TEngancheCFEntero(std::string nombre, std::string unid, NInt v)
      : nombreVar(std::move(nombre)), unidades(std::move(unid)), valor(v) {}
  static void Rec(Schema<TEngancheCFEntero> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
};

// Registers the coupling-value classes (start procedure of the unit).
void uEstados_Inicializar();

// ---------------------------------------------------------------------------------------------
// Future-cost table
// ---------------------------------------------------------------------------------------------

class TAdminEstados {
 public:
  NInt nVarsContinuas = 0;
  NInt nVarsDiscretas = 0;
  TDAOfDefVarContinua defsContinuas;
  TDAOfDefVarDiscreta defsDiscretas;
  // Case key that set the points of a continuous variable, by the variable's name.
  std::unordered_map<std::string, std::string> clavesDePuntos;
  NInt nPuntosT = 0;
  std::unique_ptr<TFecha> fechaIni;
  std::unique_ptr<TFecha> fechaFin;
  NReal horasDelPaso = 0.0;
  std::unique_ptr<TConstelacion> constelacion;
  bool deterministico = false;
  std::unique_ptr<TControladorDeterministico> controlador;

  TDAofNReal xr;  // continuous state vector
  TDAofNInt xd;   // discrete state vector
  TDAofNInt idxC;
  TDAofNInt idxD;
  NInt ordinalEstrellaActual = 0;

  TAdminEstados(NInt nVarsContinuas, NInt nVarsDiscretas, NInt nPasos);
  TAdminEstados(const TAdminEstados&) = delete;
  TAdminEstados& operator=(const TAdminEstados&) = delete;
  virtual ~TAdminEstados() = default;

  // Building the space.
  // clave: the case key that sets NPuntos (named when the table does not fit in the memory).
  void Registrar_Continua(NInt ixr, NReal xmin, NReal xmax, NInt NPuntos, const std::string& nombre,
                          const std::string& unidades, const std::string& clave = "");
  // Each variable of the grid with its points, and the key that set them when it was given:
  // "Lago_Vol: 11 puntos (NDisc), ...".
  std::string DescribirGrilla() const;
  void Registrar_ContinuaAux(NInt ixr, const std::string& nombre, const std::string& unidades,
                             const std::function<NReal(NReal)>& f);
  void Registrar_Discreta(NInt ixd, NInt NPuntos, const std::string& nombre, const std::string& unidades);
  // With CF the grid shares that matrix (a worker over its master's); without, it owns a zero one.
  void ClearElEspacioTiempo(const TFecha& fechaIni, const TFecha& fechaFin, NReal horasDelPaso,
                            PMatOfNReal CF, bool deterministico);

  // Lookup and the current state point.
  NInt BuscarContinua(const std::string& nombre) const;
  NInt BuscarDiscreta(const std::string& nombre) const;
  NInt nEstrellasPorPuntoT() const { return constelacion ? constelacion->nEstrellas : 0; }
  void SetEstrellaCero();
  void SetOrdinalEstrella(NInt k);
  bool IncEstrella();
  void SetEstadoDeEstrella();
  void FijarIndicesParciales(const TDAofNInt& valsC, const TDAofNInt& valsD, const TDAofNInt& posC,
                             const TDAofNInt& posD);
  static void LimpiarIndices(TDAofNInt& a, TDAofNInt& b);
  bool IncEstrellaParcial(TDAofNInt& valsC, TDAofNInt& valsD, const TDAofNInt& posC,
                          const TDAofNInt& posD) const;
  void SetCF(NInt kT, NReal valor);
  void AcumCF(NInt kT, NReal valor);
  void InterpolarVector(TDAofNReal& destino, NInt offset, const TMatOfNReal& tabla);

  // While the optimiser values a range of state points of a step, no row of the table but
  // filaEscrita changes: a valuation may keep what it sampled of the other rows and take it back
  // (MemoriaDeMuestras() is then a number no other opening gave; 0 while closed). A clone starts
  // closed.
  void AbrirMemoriaDeMuestras(NInt filaEscrita);
  void CerrarMemoriaDeMuestras() { memoriaDeMuestras_ = 0; }
  uint64_t MemoriaDeMuestras() const { return memoriaDeMuestras_; }
  NInt FilaEscrita() const { return filaEscrita_; }

  // Valuation.
  virtual std::unique_ptr<TAdminEstados> Clonar() const;
  virtual NReal costoFuturoEnEstrella(NInt kT);
  virtual NReal costoFuturo(NInt kT);
  virtual void derivadaEnEstrella(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos);
  virtual void derivada(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos);
  virtual void derivadaEnEstrellaConBorde(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos, NInt& borde);
  virtual void derivadaConBorde(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos, NInt& borde, NReal& fraccion);
  virtual NReal deltaCostoDiscretoEnEstrella(NInt ixd, NInt kT, NInt delta);
  virtual NReal deltaCostoDiscreto(NInt ixd, NInt kT, NInt delta);
  virtual NReal deltaCostoContinuoCruzado(NInt ixr1, NInt ixr2, NInt kT, NReal dx1, NReal dx2);
  virtual NReal deltaCostoContinuo(NInt ixr, NInt kT, NReal dx);

  // Final-frame coupling. enganchesContinuos / enganchesDiscretos: lists of TEngancheCFReal /
  // TEngancheCFEntero (nil for none); cosa registers its functions in the mapping evaluator.
  virtual void Enganchar(TAdminEstados& cfFinal, const TListaDeCosas* enganchesContinuos,
                         const TListaDeCosas* enganchesDiscretos, bool promediar,
                         const std::string& uniformizar, bool usarMapeo, const std::string& archivoMapeo,
                         TCosa* cosa, NReal factor);
  virtual void InicializarFrameFinal(TAdminEstados& cfFinal, const TListaDeCosas* enganchesContinuos,
                                     const TListaDeCosas* enganchesDiscretos, bool promediar,
                                     const std::string& uniformizar, NReal factor);
  void InicializarFrameFinal_Mapeo(TAdminEstados& cfFinal, const std::string& archivoMapeo,
                                   const std::string& uniformizar, TCosa* cosa, NReal factor);
  void Uniformizar(const std::string& nombres);
  void LlenarConUltimoFrame();
  void Ecualizar(NInt nPasos);

  // Future-cost file. The write goes to a temporary file beside archivo that then replaces it; its
  // seal records archivoSala, the case file the table was made for, when given.
  void GuardarCFEnArchivo(const std::string& archivo, const std::string& archivoSala = "") const;
  static std::unique_ptr<TAdminEstados> CargarCFDesdeArchivo(const std::string& archivo);
  // Looks in carpeta when archivo does not exist.
  static std::unique_ptr<TAdminEstados> CargarCFAux(const std::string& archivo, const std::string& carpeta);
  bool CompararConCFAux(const TAdminEstados& otra) const;
  // What differs between this table and the one a case declares for it (horizon: dates and time
  // points, step length, and each state variable's name, range and point count), each as
  // "<qué>: <valor en la tabla> en el archivo y <valor de la sala> en la sala", joined by "; ".
  // Empty when they agree. declarada needs no grid.
  std::string DiferenciasConDeclaracion(const TAdminEstados& declarada) const;

  // The table of affine planes read from "pis.txt" and "mus.txt".
  static std::unique_ptr<TAdminEstados> CargarCF_MP_Vantel(const std::string& archivoPis,
                                                           const std::string& archivoMus,
                                                           const TFecha& fechaIni, const TFecha& fechaFin,
                                                           NReal horasDelPaso);

 protected:
  // Everything Clonar copies, into an already created table of the same counts.
  void copiarEnClon(TAdminEstados& clon) const;
  // Row of the grid that kT reads (row 1 of a deterministic table's two-row grid for kT beyond
  // the controller).
  NInt filaGrilla(NInt kT) const { return deterministico ? 1 : kT; }
  NReal interp(NInt kT) { return constelacion->CostoFuturoInterpolado(kT, xr, xd); }
  // After interp at the same state but for continuous variable ixr.
  NReal interpVariando(NInt kT, NInt ixr) { return constelacion->CostoFuturoInterpoladoVariando(kT, ixr, xr, xd); }
  static void reglaBordeEstrella(NReal& dMas, NReal& dMenos, NInt borde);
  static void reglaBorde(NReal& dMas, NReal& dMenos, NInt borde, NReal fraccion);
  // Value of C at its state for the coupling time point (k1, k2, f).
  static NReal valorEnganche(TAdminEstados& C, NInt k1, NInt k2, NReal f);
  // Time point of the coupling with C; raises when C does not cover the end of this table.
  void puntoDeEnganche(TAdminEstados& C, NInt& k1, NInt& k2, NReal& f) const;
  // Average of the coupling value over every grid combination of C's missing variables.
  static NReal promedioFaltantes(TAdminEstados& C, NInt k1, NInt k2, NReal f, const TDAofNInt& faltC,
                                 const TDAofNInt& faltD, TDAofNInt& valsC, TDAofNInt& valsD);

 private:
  uint64_t memoriaDeMuestras_ = 0;
  NInt filaEscrita_ = -1;
};

// ---------------------------------------------------------------------------------------------
// Integrity seal of a future-cost file: a small text file beside it with its size and checksum.
// The table's own layout stays as it is, so a peer still reads it.
// ---------------------------------------------------------------------------------------------

// The largest future cost a table may hold, in USD (far above any system's cost over any
// horizon): a larger value is a damaged table.
inline constexpr NReal kMaxCostoFuturo = 1.0e20;

// archivo + ".sello". A seal is the mark line, the table's size and its FNV-1a checksum, then,
// when it records the case the table was made for, the case file's absolute path (the rest of its
// line) and the checksum of the case file's text. Blanks and line ends after its last line are
// accepted; anything else there is not a seal this program wrote.
std::string ArchivoSelloCF(const std::string& archivo);
// The case a seal records: empty archivo when it records none (a seal of the first form).
struct TSalaDelSello {
  std::string archivo;  // absolute
  std::string huella;   // FNV-1a (64 bits) of the case file's text, 16 hexadecimal digits
};
// Writes the seal of archivo as it is now on disk (through the one write helper), recording
// archivoSala and its text as they are now on disk when given (a path holding a line end, or a
// case file that cannot be read, is not recorded).
void EscribirSelloCF(const std::string& archivo, const std::string& archivoSala = "");
// true when archivo matches its seal; false when it has none. A seal that does not match (or that
// cannot be read) raises, naming both files. sala, when given, receives the case the seal records.
bool VerificarSelloCF(const std::string& archivo, TSalaDelSello* sala = nullptr);
// The FNV-1a checksum of a file's bytes as the seal writes it; empty when it cannot be read.
std::string HuellaDeArchivoCF(const std::string& archivo);

// ---------------------------------------------------------------------------------------------
// A table optimised with one step length, valued by a simulation with another
// ---------------------------------------------------------------------------------------------

class TAdminEstados_sobremuestreado : public TAdminEstados {
 public:
  NReal fechaIniSim = 0.0;
  NReal fechaFinSim = 0.0;
  NReal horasDelPasoSim = 0.0;
  NReal horasDesplazamiento = 0.0;
  NInt k1 = 1, k2 = 2;
  NReal w1 = 1.0, w2 = 0.0;

  // Loads the table and places the simulation horizon on it; the horizon must lie inside the
  // table's.
  static std::unique_ptr<TAdminEstados_sobremuestreado> CargarCFDesdeArchivo(const std::string& archivo,
                                                                            NReal fechaIniSim,
                                                                            NReal fechaFinSim,
                                                                            NReal horasDelPasoSim);
  // Locates simulation time point kT: 0 both table time points, 1 only k1, 2 only k2.
  NInt Ubicar(NInt kT);

  std::unique_ptr<TAdminEstados> Clonar() const override;
  NReal costoFuturoEnEstrella(NInt kT) override;
  NReal costoFuturo(NInt kT) override;
  void derivadaEnEstrella(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos) override;
  void derivada(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos) override;
  void derivadaEnEstrellaConBorde(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos, NInt& borde) override;
  void derivadaConBorde(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos, NInt& borde, NReal& fraccion) override;
  NReal deltaCostoDiscretoEnEstrella(NInt ixd, NInt kT, NInt delta) override;
  NReal deltaCostoDiscreto(NInt ixd, NInt kT, NInt delta) override;
  NReal deltaCostoContinuoCruzado(NInt ixr1, NInt ixr2, NInt kT, NReal dx1, NReal dx2) override;
  NReal deltaCostoContinuo(NInt ixr, NInt kT, NReal dx) override;

  TAdminEstados_sobremuestreado(NInt nVarsContinuas, NInt nVarsDiscretas, NInt nPasos)
      : TAdminEstados(nVarsContinuas, nVarsDiscretas, nPasos) {}

 private:
  template <class F>
  NReal mezclar(NInt kT, F&& f);
  template <class F>
  void mezclarDerivadas(NInt kT, NReal& dMas, NReal& dMenos, NInt* borde, NReal* fraccion, F&& f);
};

// ---------------------------------------------------------------------------------------------
// Future cost given by affine planes over three reservoir volumes
// ---------------------------------------------------------------------------------------------

// Names of the three volume variables of the plane table, in variable order: the reservoirs whose
// coefficients are pi_2, pi_4 and pi_1 (the third volume counts twice).
inline constexpr const char* kNombresVarsCFMP[3] = {"V_Embalse2", "V_Embalse4", "V_Embalse1"};

class TAdminEstados_CFMPVantel : public TAdminEstados {
 public:
  TListaRecCFMP planos;

  TAdminEstados_CFMPVantel(const std::string& archivoPis, const std::string& archivoMus,
                           const TFecha& fechaIni, const TFecha& fechaFin, NReal horasDelPaso);

  std::unique_ptr<TAdminEstados> Clonar() const override;
  NReal costoFuturoEnEstrella(NInt kT) override;
  NReal costoFuturo(NInt kT) override;
  void derivadaEnEstrella(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos) override;
  void derivada(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos) override;
  void derivadaEnEstrellaConBorde(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos, NInt& borde) override;
  void derivadaConBorde(NInt ixr, NInt kT, NReal& dMas, NReal& dMenos, NInt& borde, NReal& fraccion) override;
  NReal deltaCostoDiscretoEnEstrella(NInt ixd, NInt kT, NInt delta) override;
  NReal deltaCostoDiscreto(NInt ixd, NInt kT, NInt delta) override;
  NReal deltaCostoContinuoCruzado(NInt ixr1, NInt ixr2, NInt kT, NReal dx1, NReal dx2) override;
  NReal deltaCostoContinuo(NInt ixr, NInt kT, NReal dx) override;

 private:
  NReal valor(const TRecCFMP*& ganador) const;
  NReal pendiente(NInt ixr);
};

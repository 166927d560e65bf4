// Synthetic-series (CEGH) model: a Gaussian linear filter over a group of correlated series, the
// deformers that turn each Gaussian value into the series' value per period of the year, the
// reducer that the optimiser keeps as state, the model file with its binary cache beside it, and
// the reference-counted cache of loaded models shared by every source (and thread) that names the
// same file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/ufechas.h"
#include "numerics/fddp.h"
#include "numerics/matreal.h"
#include "numerics/xmatdefs.h"

// Resource strings of the unit (default texts of the keys umodelosintcegh.rs_*).
inline constexpr const char* rs_errordimdiscretizacion_vare =
    "Error!. El mínimo valor para una discretización de una variable de estado es 2";
inline constexpr const char* rs_kselectordeformador = "kSelectorDeformador, no especificado para dh:";

// A defect of a model file or of its binary cache: the file, the line (0 in a binary file) and the
// field being read are also kept apart.
class ECEGHArchivo : public std::runtime_error {
 public:
  ECEGHArchivo(const std::string& mensaje, std::string archivo_, int32_t linea_, std::string campo_)
      : std::runtime_error(mensaje), archivo(std::move(archivo_)), linea(linea_), campo(std::move(campo_)) {}
  std::string archivo;
  int32_t linea = 0;
  std::string campo;
};

// Cell probabilities of a reduced variable must add up to 1 within this tolerance.
inline constexpr NReal kToleranciaProbabilidadesCEGH = 1e-3;

// Deformer samples as the binary cache keeps them: scale, centre and 16-bit steps.
struct TDeformadorCuantizado {
  NReal e = 1.0;
  NReal c = 0.0;
  std::vector<int16_t> q;
};

class TModeloCEGH {
 public:
  TModeloCEGH();
  ~TModeloCEGH();
  TModeloCEGH(const TModeloCEGH&) = delete;
  TModeloCEGH& operator=(const TModeloCEGH&) = delete;

  // Loads from the text file or from its binary cache beside it. A cache with a side file is
  // taken when the side file matches it and the text beside it; one without a side file when it is
  // newer than the text (its side file is then written, and a cache in the earlier build's layout
  // is rewritten). A cache set aside, and a cache or side file that cannot be written, are
  // warnings (avisos, also on the console); a text read rewrites both files.
  static std::unique_ptr<TModeloCEGH> Create_LoadFromFile(const std::string& nombreArchivo);
  // The model of a text held in memory (nombreArchivo names it in messages). No cache involved.
  static std::unique_ptr<TModeloCEGH> Create_LoadFromText(const std::string& texto, const std::string& nombreArchivo);
  // The model of the bytes of a binary cache file. Any defect raises ECEGHArchivo.
  static std::unique_ptr<TModeloCEGH> Create_LoadFromCache(const std::string& bytes, const std::string& nombreArchivo);
  // The bytes of the binary cache of this model.
  std::string BytesCache() const;

  // Period index 0..NPeriodos-1 of a date.
  int32_t kSelectorDeformador(const TFecha& fecha) const;
  NReal GaussAValor(NReal w, int32_t serie, int32_t periodo) const;
  NReal ValorAGauss(NReal x, int32_t serie, int32_t periodo) const;
  // Next Gaussian value of series serie (1-based); X holds N entries, W at least min(serie, nB).
  NReal GaussSiguiente(int32_t serie, std::span<const NReal> X, std::span<const NReal> W, int32_t periodo) const;
  NReal GaussSiguienteConSesgo(int32_t serie, std::span<const NReal> X, std::span<const NReal> W, NReal sesgo,
                               NReal factor, int32_t periodo) const;
  int32_t DimensionEstado() const;
  int32_t DimensionRuido() const;

  TMatR R;                       // NReducidas x N
  std::unique_ptr<TMatR> Raux;   // NAux x N, or nil
  TMatR RT;                      // N x NReducidas
  TDAofMatR R_Periodo, RT_Periodo;
  std::unique_ptr<TMatR> MRuidoReducido;
  std::unique_ptr<TMatR> MRuido;
  int32_t VersionFormato = 0;
  std::unique_ptr<TMatR> A, B;   // the single pair, or nil
  TDAofMatR A_Periodo, B_Periodo;
  std::vector<std::unique_ptr<TMatR>> MRuidoReducido_Periodo, MRuido_Periodo;
  int32_t NReducidas = 0;
  int32_t NAux = 0;
  TDAofNInt NPuntosReducidas;
  std::vector<TDAofNReal> ProbabilidadesReducidas;
  TDAofString NombresReducidas;
  TMatOf_ddp_VectDeMuestras Deformadores;  // [serie - 1][periodo]
  int32_t NSeries = 0;
  int32_t Orden = 0;
  int32_t NPeriodos = 0;
  int32_t DurPasoDeSorteoEnHoras = 0;
  TDAofString NombresDeBornes;
  std::unique_ptr<Tf_ddp_GaussianaNormal> Gaussiana;
  int32_t NPuntosDeformador = 0;

  // How the last load went: from the cache, and the warnings it raised (cache ignored or not
  // written).
  bool leidoDeCache = false;
  std::vector<std::string> avisos;

 private:
  // What the cache stores: the reducer as read (before its normalisation) and the deformers'
  // steps, so that a model read back from the cache is the very model of the text.
  TMatR RLeido_;
  std::vector<std::vector<TDeformadorCuantizado>> cuantizados_;

  const TMatR& matA(int32_t periodo) const;
  const TMatR& matB(int32_t periodo) const;
  void calcularDerivadas();
};

// Noise matrix of the first-order filter x(k+1) = A x(k) + B w(k): without a reducer, L with
// L L' = the stationary covariance; with one, L Z whose columns span the noise directions that
// leave every reduced variable unchanged (R and RT are normalised in place). Nil when the
// stationary system is singular.
std::unique_ptr<TMatR> Matriz_RUIDA(const TMatR& A, const TMatR& B, TMatR* RT, TMatR* R);

// Name of the binary cache beside a model file: only the extension of the file's own name
// changes to "bin" (".bin" is appended when it has none, or when it already is "bin").
std::string NombreArchivoCacheCEGH(const std::string& nombreArchivo);

// The side file of a binary cache: cache + ".sello". It records the cache's size and checksum and
// those of the model text it was written from; the cache itself keeps its plain layout.
std::string ArchivoSelloCacheCEGH(const std::string& cache);
// The text of the side file of a cache of these bytes written from a text of these bytes.
std::string TextoSelloCacheCEGH(std::string_view bytesCache, std::string_view texto);
// A cache file written by an earlier build ends in a closing mark of 16 bytes: "TVXSUMA1" and the
// FNV-1a (64 bits, little-endian) checksum of the bytes before it. True when contenido ends in that
// mark, which is then cut off; a mark whose checksum differs raises ECEGHArchivo.
bool QuitarCierreAnteriorCEGH(std::string& contenido, const std::string& nombreArchivo);

void LiberarDeformadores(TMatOf_ddp_VectDeMuestras& tabla);

// One entry of the model cache.
struct TRecModeloCargado {
  std::string nombreArchivo;
  std::unique_ptr<TModeloCEGH> modelo;
  int32_t referencias = 0;
};

// The cache is guarded by one lock: sources of several threads may take and release models at
// once, and a file is loaded only once while others wait for it.
TModeloCEGH* Get_ModeloCEGH(const std::string& nombreArchivo);
void Free_ModeloCEGH(TModeloCEGH*& modelo);
void Asegurar_ModeloCEGH(const std::string& nombreArchivo, TModeloCEGH*& modelo);
// Holders of a cached model (0 when it is not in the cache) and the number of cached models.
int32_t ReferenciasModeloCEGH(const TModeloCEGH* modelo);
int32_t CantidadModelosCEGHCargados();

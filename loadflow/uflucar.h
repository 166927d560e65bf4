// The load-flow driver: one RAW network case read once, rebuilt and solved by Newton for the
// current injections, its zone loads spread over the scalable loads, its reports, and its
// zone-to-zone condensation. Powers are in per unit of the case's SBASE inside, MW and Mvar in the
// records and the reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "loadflow/usalaflucar.h"
#include "loadflow/uzonasflucar.h"

class TFlucar {
 public:
  // Reads the RAW file (its last extension replaced by ".raw").
  explicit TFlucar(const std::string& archivo, TTrazaFlucar traza = {});
  // From a network case already read.
  explicit TFlucar(std::unique_ptr<TSalaFlucar> sala);

  TSalaFlucar& Sala() { return *sala_; }
  const TSalaFlucar& Sala() const { return *sala_; }
  TRaw_Bus* Slack() const { return slack_; }
  TProblemaCPX& Problema() { return *problema_; }

  void PrepararProblema();
  void AnularCargas();
  // Flat start of the free voltage parts: 1 pu at load buses, angle 0 everywhere but the slack.
  void ArranquePlano();
  // Solves to a largest mismatch below tol (per unit of SBASE); the voltages go to the buses also
  // when it fails. iteraciones and err of the last solve are kept.
  bool Resolver(double tol = 1e-8, int32_t maxIter = 20);
  int32_t Iteraciones() const { return iteraciones_; }
  double Error() const { return error_; }
  const std::string& MensajeNoConvergencia() const { return sala_->mensajeNoConvergencia; }

  // The bus with the largest power mismatch at the problem's last point: "barra I (NAME): P MW,
  // Q Mvar de desbalance"; empty before any problem.
  std::string PeorDesbalance() const;

  int32_t IndiceDeZona(int32_t zona) const;
  int32_t NZonas() const { return static_cast<int32_t>(sala_->zonas.size()); }
  void InicializarParticipaciones(TDAofNReal& w);
  void EscalarCargasPorZona(const TDAofNReal& w);
  TRaw_Bus* BuscarBarra(int32_t I) const;

  // The report texts; the caller writes them where the run keeps its files.
  std::string TextoResumenCaso() const;
  std::string TextoFlujos() const;
  std::string TextoLogTensiones(int32_t paso, int32_t cronica, int32_t poste, int32_t iter) const;
  std::string TextoLineasEntreZonas(int32_t a, int32_t b) const;
  void EscribirResumenCaso(const std::string& archivo) const;
  void EscribirFlujos(const std::string& archivo) const;

  // Zone-to-zone operations; zones by number for CapacidadEntreZonas, by position otherwise.
  // Unrated elements make the capacity unlimited (+infinity).
  double CapacidadEntreZonas(int32_t za, int32_t zb) const;
  std::vector<TElementoZonal> ElementosZonales() const;
  // The same into r (emptied first), keeping its memory.
  void ElementosZonales(std::vector<TElementoZonal>& r) const;
  void FlujosEntreZonas(TMatOfNReal& enviado, TMatOfNReal& recibido) const;
  void AnalizarSobrecargas(TMatOfNReal& capacidad, TMatOfNReal& sobrecarga) const;

 private:
  int32_t zonaDeBarra(int32_t I) const;
  // IndiceDeZona of a load's zone; a zone the file lacks is named with the load's line and field.
  int32_t zonaDeCarga(const TRaw_Load& c) const;
  std::string nombreBarra(int32_t I) const;
  std::unique_ptr<TSalaFlucar> sala_;
  TRaw_Bus* slack_ = nullptr;
  std::unique_ptr<TProblemaCPX> problema_;
  int32_t iteraciones_ = 0;
  double error_ = 0;
};

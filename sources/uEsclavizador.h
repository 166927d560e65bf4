// Base of the resampling slaves: a source that replaces, in a run, a master source whose draw
// period differs from the run's step. The slave owns its master and forwards most of the source
// protocol to it; consumers keep reading the master's terminal array, which the slave fills.
#pragma once

#include <memory>

#include "sources/uFuentesAleatorias.h"

class TEsclavizador : public TFuenteAleatoria {
 public:
  std::unique_ptr<TFuenteAleatoria> fuente;  // the master (owned)
  bool maestraConEstado = false;             // the master took state variables

  TEsclavizador(int32_t capa_, std::string nombre_, std::unique_ptr<TFuenteAleatoria> fuente_);

  // Its own terminal array is never read by consumers; not written to files.
  void SortearBornera(TDAofNReal&) override {}
  void ValorEsperadoBornera(TDAofNReal&) override {}

  void PubliVars() override { fuente->PubliVars(); }
  void DimensionarEstado(int32_t& ixr, int32_t& ixd, int32_t& iauxr, int32_t& iauxd) override;
  void DeclararVariablesDeEstado(TAdminEstados& CF) override { fuente->DeclararVariablesDeEstado(CF); }
  void EscribirEstadoEnCF(bool evolucionar) override { fuente->EscribirEstadoEnCF(evolucionar); }
  void DepurarVariablesEnUso() override { fuente->DepurarVariablesEnUso(); }
  void EscribirEncabezadosVariables(std::ostream& f, int32_t fila) override {
    fuente->EscribirEncabezadosVariables(f, fila);
  }
  void EscribirValoresVariables(std::ostream& f) override { fuente->EscribirValoresVariables(f); }
  void DumpEstado(std::ostream& f) override { fuente->DumpEstado(f); }
  void DescripcionCronica(std::string& s) override { fuente->DescripcionCronica(s); }
  void CalcularSalidasDesdeEstado() override { fuente->CalcularSalidasDesdeEstado(); }
  NReal CostoDirectoDelPaso() override { return fuente->CostoDirectoDelPaso(); }
  bool TieneCostoDirecto() const override { return fuente->TieneCostoDirecto(); }
  int32_t NBornesPublicados() const override { return fuente->NBornesPublicados(); }
  int32_t NBornesEstado() const override { return fuente->NBornesEstado(); }
  int32_t NBornesCalculados() const override { return fuente->NBornesCalculados(); }
  bool DependeDe(const TFuenteAleatoria* f) const override { return fuente->DependeDe(f); }
  // The master's derived terminals are evaluated by the sampling.
  void EvaluarFuncionesRegistradas() override {}
  void RegistrarFichas(TCatalogoReferencias* catalogo) override { fuente->RegistrarFichas(catalogo); }
  void InicioSim() override;
  void InicioOpt() override;

  // The master's ten block indices.
  void CopiarIndicesBornera();

 protected:
  // Blocks of the master's array copied between arrays of the master's length.
  void copiarBloque(const TDAofNReal& de, TDAofNReal& a, int32_t ini, int32_t fin) const;
  // The master's terminal description, each line behind c, and its terminal values.
  void volcarBorneraMaestra(std::ostream& f, char c) const;
  // The globals' calendar at dt (moves the step's start date).
  void calendarioEn(NReal dt) const;
};

// The source itself when its draw period is 0 or equals the step of g; otherwise a sub-sampled
// slave "SubMuestreada_<name>" (shorter period) or an over-sampled one "SobreMuestreada_<name>"
// (longer), owning the source, whose esclavizador is set to it.
std::unique_ptr<TFuenteAleatoria> EsclavizarSiCorresponde(std::unique_ptr<TFuenteAleatoria> fuente, const TGlobs& g,
                                                          int32_t capa);

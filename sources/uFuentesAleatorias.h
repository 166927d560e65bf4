// Random sources: the base TFuenteAleatoria with its terminal array ("bornera"), the protocol
// through which the run draws sources, asks for expected values and moves their state, derived
// terminals that actors register on a source, the sheet-driven base TFuenteAleatoriaConFichas,
// the persistent terminal reference TFuenteAleatoria_Borne and the case's list of sources.
//
// The terminal array holds five consecutive blocks:
//   RB  published terminals (entry i is the terminal named i)
//   Wa  additional draws of a source class
//   X   internal state          Xs  next state
//   BC  derived terminals, one per registration, in registration order
// Consumers resolve a terminal name once (idBorne, ResolverIdBorne, RegistrarFuncion) and then read
// bornera[index] at every step. Drawing a step and evaluating derived terminals allocate nothing.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "model/uCosaConNombre.h"
#include "model/uFuncionesReales.h"
#include "model/ufechas.h"
#include "model/ufichasLPD.h"
#include "model/uglobs.h"
#include "state/ucosaparticipedemercado.h"

class TSimplex;
class TFuenteAleatoria;

// A terminal name that the source does not publish, where an index is needed.
class EBorneSinDefinir : public std::runtime_error {
 public:
  std::string fuente;  // the source's name
  std::string borne;   // the terminal's name
  EBorneSinDefinir(const std::string& mensaje, std::string fuente_, std::string borne_)
      : std::runtime_error(mensaje), fuente(std::move(fuente_)), borne(std::move(borne_)) {}
};

// ---------------------------------------------------------------------------------------------
// Registrations of derived terminals
// ---------------------------------------------------------------------------------------------

// func(bornera[idBorneEntrada]) into bornera[idBorneSalida]; never written to a file. The
// function object belongs to the source (one function may serve several registrations).
class TFichaFuncion : public TCosa {
 public:
  TFRenR* func = nullptr;
  int32_t idBorneEntrada = -1;
  int32_t idBorneSalida = -1;
  int32_t horario = -1;  // -1 every block, else the block in which the function is evaluated

  TFichaFuncion() = default;
  TFichaFuncion(int32_t capa_, TFRenR* func_, int32_t idBorneEntrada_, int32_t idBorneSalida_, int32_t horario_)
      : TCosa(capa_), func(func_), idBorneEntrada(idBorneEntrada_), idBorneSalida(idBorneSalida_),
        horario(horario_) {}

  // The registered function object.
  virtual const TCosa* GetFuncion() const { return func; }
  // The function's value on the inputs taken from b.
  virtual NReal EvaluarEn(const TDAofNReal& b) const {
    return func->Evaluar(b[static_cast<size_t>(idBorneEntrada)]);
  }
  virtual bool esBiBorne() const { return false; }
};

// func2(bornera[idBorneX], bornera[idBorneY]).
class TFichaFuncion_biborne : public TFichaFuncion {
 public:
  TFR2enR* func2 = nullptr;
  int32_t idBorneX = -1;
  int32_t idBorneY = -1;

  TFichaFuncion_biborne(int32_t capa_, TFR2enR* func2_, int32_t idBorneX_, int32_t idBorneY_, int32_t idBorneSalida_,
                        int32_t horario_)
      : TFichaFuncion(capa_, nullptr, -1, idBorneSalida_, horario_), func2(func2_), idBorneX(idBorneX_),
        idBorneY(idBorneY_) {}

  const TCosa* GetFuncion() const override { return func2; }
  NReal EvaluarEn(const TDAofNReal& b) const override {
    return func2->Evaluar(b[static_cast<size_t>(idBorneX)], b[static_cast<size_t>(idBorneY)]);
  }
  bool esBiBorne() const override { return true; }
};

// ---------------------------------------------------------------------------------------------
// The source base
// ---------------------------------------------------------------------------------------------

class TFuenteAleatoria : public TCosaParticipeDeMercado {
 public:
  // Registrations (TFichaFuncion / TFichaFuncion_biborne); index = position in block BC.
  std::unique_ptr<TListaDeCosas> FuncionesRegistradas;
  // The registered function objects, each once; freed with the source.
  std::vector<std::shared_ptr<TCosa>> funcionesPropias;
  int32_t durPasoDeSorteoEnHoras = 0;  // 0: the run's step
  std::unique_ptr<TStringList> NombresDeBornes_Publicados;
  bool ResumirPromediando = true;
  bool resumirEnMaestra = false;              // only the sub-sampled slave sets it
  TFuenteAleatoria* esclavizador = nullptr;   // the slave that replaced this source; not owned
  TDAofNReal bornera;
  TDAofNInt posteDeBorne;
  NReal durPasoDeSorteoEnDias = 0.0;
  bool valoresVigentes = false;
  int32_t iniRB = 0, finRB = -1, iniWa = 0, finWa = -1, iniX = 0, finX = -1, iniXs = 0, finXs = -1, iniBC = 0,
          finBC = -1;

  // Bare construction (reading).
  TFuenteAleatoria();
  TFuenteAleatoria(int32_t capa_, std::string nombre_, int32_t durPasoDeSorteoEnHoras_, bool ResumirPromediando_);
  ~TFuenteAleatoria() override;

  static void Rec(Schema<TFuenteAleatoria> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void PubliVars() override;
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  void InicioSim() override;
  void InicioOpt() override;

  // ----- Source protocol ---------------------------------------------------------------------
  virtual void SortearBornera(TDAofNReal& b) = 0;
  virtual void ValorEsperadoBornera(TDAofNReal& b) = 0;
  virtual void CalcularIndicesBornera();
  // Text for the chronicle header of the results file; empty: nothing is written.
  virtual void DescripcionCronica(std::string& s) { s.clear(); }
  // Clears valoresVigentes, then SortearPaso(true).
  virtual void InicioCronica();
  virtual void CalcularSalidasDesdeEstado() {}
  // sortear: SortearBornera; otherwise ValorEsperadoBornera while valoresVigentes is false.
  virtual void SortearPaso(bool sortear);
  virtual void EvaluarFuncionesRegistradas();
  virtual void EvolucionarEstado() {}
  // Raises unless redefined (see TieneCostoDirecto).
  virtual NReal CostoDirectoDelPaso();
  // The class redefines CostoDirectoDelPaso (the dispatch asks only those).
  virtual bool TieneCostoDirecto() const { return false; }
  virtual void CalcularSalidasDelPaso() {}
  virtual int32_t NBornesPublicados() const;
  virtual int32_t NBornesWa() const { return 0; }
  virtual int32_t NBornesEstado() const { return 0; }
  virtual int32_t NBornesCalculados() const;
  virtual NReal CostoAdicionalDelPaso() { return 0.0; }
  // Index of the derived terminal func(nombreBorne); -1 when not registered. Raises for nil func.
  virtual int32_t idBorne(const std::string& nombreBorne, const TCosa* func) const;
  // Index of a published terminal, ignoring case; -1 (after a console notice) when not published.
  virtual int32_t idBorne(const std::string& nombreBorne) const;
  // The same without the notice.
  virtual int32_t BuscarBorne(const std::string& nombreBorne) const;
  virtual std::string NombreBorne(int32_t i) const;
  // Block layout text (five lines joined by line feeds).
  virtual std::string DescripcionBornera() const;
  // Names, layout and values; c starts every line.
  virtual void VolcarBornera(std::ostream& f, char c) const;
  // This source reads terminals of fuente.
  virtual bool DependeDe(const TFuenteAleatoria* /*fuente*/) const { return false; }
  virtual void SetCallbackCambioFicha(TProcCambioFicha /*proc*/) {}
  // Date of the next draw (see the source for the rule by draw period).
  virtual TFecha FechaProximoSorteo() const;

  // ----- Derived terminals and lookup --------------------------------------------------------
  // Index in bornera of func(nombreBorne) evaluated in block horario (-1: every block). The source
  // shares func with the caller (the one form of taking a function: a caller that hands a new one
  // over, e.g. from std::make_unique, leaves it to the source). The same function, compared by
  // identity, on the same terminal gives the index of its first registration. A name that is not
  // published raises EBorneSinDefinir and the source keeps nothing.
  int32_t RegistrarFuncion(std::shared_ptr<TFRenR> func, const std::string& nombreBorne, int32_t horario);
  int32_t RegistrarFuncionBiBorne(std::shared_ptr<TFR2enR> func, const std::string& nombreBorneX,
                                  const std::string& nombreBorneY, int32_t horario);
  // idBorne(nombreBorne), raising EBorneSinDefinir (naming quien, the source and the terminal)
  // where -1 would be used as an index.
  int32_t idBorneExistente(const std::string& nombreBorne, const std::string& quien) const;

  // Entries of the terminal array (also before it is sized).
  int32_t TamanioBornera() const;

  // The sub-sampled slave from which a consumer may read every sample of the step, or nil.
  TFuenteAleatoria* EsclavizadorSubMuestreado(const TGlobs& g) const;

  int32_t NRegistraciones() const { return FuncionesRegistradas ? FuncionesRegistradas->Count() : 0; }
  TFichaFuncion* Registracion(int32_t i) const {
    return static_cast<TFichaFuncion*>(FuncionesRegistradas->Items(i));
  }

 protected:
  // The change procedure that sheet-driven sources register: the owner's cambioFichaPD.
  static void procCambioFicha(TCosaConNombre* propietario);
  void AnularValoresVigentes() { valoresVigentes = false; }
  // fuente.idBorne(borne) for a sheet that reads it; raises EBorneSinDefinir with mensaje when
  // fuente is nil or does not publish borne (mensaje is completed with both names unless exacto).
  // A sheet's reference leads to fuente: it is fuente, or the slave that drives it in the run.
  static bool refiereA(const TFuenteAleatoria* referida, const TFuenteAleatoria* fuente) {
    return fuente != nullptr && (referida == fuente || (referida != nullptr && referida->esclavizador == fuente));
  }
  static int32_t resolverBorneDeFicha(const TFuenteAleatoria* fuente, const std::string& borne,
                                      const std::string& mensaje, bool exacto = false);

 private:
  void iniciarVacia();
  // Takes f unless it is already held.
  void adoptarFuncion(std::shared_ptr<TCosa> f);
  // Offset of block BC as known before the array is sized.
  int32_t baseBC() const;
  [[noreturn]] void errorBorne(const std::string& nombreBorne, const std::string& quien) const;
};

// Adds -CostoAdicionalDelPaso of the source to the objective's constant cell (row nf, column nc).
void CargarCostoAdicionalEnObjetivo(TFuenteAleatoria& fuente, TSimplex& simplex);

// ---------------------------------------------------------------------------------------------
// Sheet-driven sources
// ---------------------------------------------------------------------------------------------

class TFuenteAleatoriaConFichas : public TFuenteAleatoria {
 public:
  using TFuenteAleatoria::TFuenteAleatoria;

  static void Rec(Schema<TFuenteAleatoriaConFichas> s);
  // Refuses files older than version 19.
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  // An empty sheet list when the file had none.
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  // The base preparation, then the sheet list expanded over the run's dates.
  void PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) override;
  std::string InfoAd() const override;
  int32_t FiltrarCapas(const TDAofNInt& capasActivas) override;
  void SetCallbackCambioFicha(TProcCambioFicha proc) override;

  // The class of this source's sheets.
  virtual const std::type_info& ClaseDeFicha() const = 0;

 protected:
  // The sheet list for a source built in memory (constructors of the concrete classes).
  void crearListaDeFichas();
};

// A sheet-driven source whose sheet in force is held in fichaActual (kept by the run's sheet
// updater) and whose sheet change reaches cambioFichaPD.
template <class TFicha>
class TFuenteConFichaActual : public TFuenteAleatoriaConFichas {
 public:
  TFicha* fichaActual = nullptr;

  TFuenteConFichaActual() = default;
  TFuenteConFichaActual(int32_t capa_, std::string nombre_, int32_t durPasoDeSorteoEnHoras_, bool ResumirPromediando_,
                        TDAofString bornes)
      : TFuenteAleatoriaConFichas(capa_, std::move(nombre_), durPasoDeSorteoEnHoras_, ResumirPromediando_) {
    *NombresDeBornes_Publicados = std::move(bornes);
    lpd = std::make_unique<TFichasLPD>(capa_, "lpd", this, typeid(TFicha));
  }

  const std::type_info& ClaseDeFicha() const override { return typeid(TFicha); }
  void RegistrarFichas(TCatalogoReferencias* /*catalogo*/) override {
    lpd->RegistrarConCambioFicha(this, *globs->actualizadorFichas, &fichaActual, static_cast<TFicha**>(nullptr),
                                 &TFuenteAleatoria::procCambioFicha);
  }
  // Appends a sheet (sources built in memory).
  TFicha* AgregarFicha(std::unique_ptr<TFicha> f) {
    TFicha* p = f.get();
    lpd->Add(std::move(f));
    return p;
  }
};

// ---------------------------------------------------------------------------------------------
// A reference to one terminal of a named source
// ---------------------------------------------------------------------------------------------

class TFuenteAleatoria_Borne : public TCosa {
 public:
  Ref<TFuenteAleatoria> fuente;
  std::string borne;
  int32_t idBorneResuelto = -1;  // not persisted

  TFuenteAleatoria_Borne() = default;
  TFuenteAleatoria_Borne(int32_t capa_, TFuenteAleatoria* fuente_, std::string borne_)
      : TCosa(capa_), fuente(fuente_), borne(std::move(borne_)) {}

  static void Rec(Schema<TFuenteAleatoria_Borne> s);
  void AntesDeLeer(int32_t, int32_t) override { idBorneResuelto = -1; }
  // The terminal index, resolved on first use; referente names the holder in the error.
  int32_t ResolverIdBorne(const TCosaConNombre* referente);
};

// The case's named list of sources.
class TListFuenteAleatoria : public TListaDeCosasConNombre {
 public:
  using TListaDeCosasConNombre::TListaDeCosasConNombre;
};

// Start procedure of the unit: registers TListFuenteAleatoria and TFuenteAleatoria_Borne (once).
void uFuentesAleatorias_Inicializar();

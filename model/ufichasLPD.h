// Dated parameter sheets: TFichaLPD (a parameter set that applies from its date until the date of
// the next sheet of its list), its periodicity TPeriodicidad, and TFichasLPD, the owner's
// date-ordered list of sheets, which expands periodic sheets into dated copies before a run and
// installs the sheet in force into a variable of its owner.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "model/ucosa.h"
#include "model/ufechas.h"
#include "numerics/xmatdefs.h"

class TCosaConNombre;
class TGlobs;
class TActualizadorFichasLPD;
class TFichasLPD;

// Resource strings of the unit (default texts of the translation catalogue keys ufichaslpd.*).
inline constexpr const char* rs_ufichaslpd_meselactor = "El actor ";
inline constexpr const char* rs_ufichaslpd_exnotieneficha = " no tiene fichas.";

// ---------------------------------------------------------------------------------------------
// Sorting that tolerates the minute-resolution date comparison
// ---------------------------------------------------------------------------------------------

// Bottom-up stable merge sort. Dates less than a minute apart compare equal, so "equal" is not
// transitive and std::sort's requirements do not hold; a merge never leaves its ranges whatever
// the comparator answers. aux is working storage, kept by the caller to reuse its capacity.
template <class T, class Menor>
void OrdenarPorMezcla(std::vector<T>& v, std::vector<T>& aux, Menor menor) {
  const size_t n = v.size();
  if (n < 2) return;
  aux.resize(n);
  std::vector<T>* src = &v;
  std::vector<T>* dst = &aux;
  for (size_t ancho = 1; ancho < n; ancho *= 2) {
    for (size_t ini = 0; ini < n; ini += 2 * ancho) {
      const size_t med = std::min(ini + ancho, n);
      const size_t fin = std::min(ini + 2 * ancho, n);
      size_t a = ini, b = med, k = ini;
      while (a < med && b < fin) {
        if (menor((*src)[b], (*src)[a])) {
          (*dst)[k++] = std::move((*src)[b++]);
        } else {
          (*dst)[k++] = std::move((*src)[a++]);
        }
      }
      while (a < med) (*dst)[k++] = std::move((*src)[a++]);
      while (b < fin) (*dst)[k++] = std::move((*src)[b++]);
    }
    std::swap(src, dst);
  }
  if (src != &v) {
    for (size_t k = 0; k < n; ++k) v[k] = std::move((*src)[k]);
  }
}

// ---------------------------------------------------------------------------------------------
// Periodicity of a sheet
// ---------------------------------------------------------------------------------------------

class TPeriodicidad : public TCosa {
 public:
  std::unique_ptr<TFecha> iniHorizonte;  // date 0: no bound
  std::unique_ptr<TFecha> finHorizonte;  // date 0: no bound
  NReal ciclosOffset = 0;                // shift of the pattern, in periods
  int32_t ciclosOn = 0;                  // periods in which the sheet applies
  int32_t ciclosOff = 0;                 // following periods in which it does not
  NReal durPeriodoEnHoras = 0;
  int32_t tipo = 0;  // unit of the shifts: 0 years, 1 months, 2 weeks, 3 days

  TPeriodicidad() = default;
  // Takes ownership of both dates (nil stands for date 0).
  TPeriodicidad(std::unique_ptr<TFecha> iniHorizonte_, std::unique_ptr<TFecha> finHorizonte_,
                NReal durPeriodoEnHoras_, int32_t ciclosOn_, int32_t ciclosOff_, NReal ciclosOffset_,
                int32_t tipo_);

  static void Rec(Schema<TPeriodicidad> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;

  // The period in whole units of `tipo` (nearest, halves to even). Raises for an unknown tipo.
  int32_t duracionEnUnidadesCiclos() const;
};

// ---------------------------------------------------------------------------------------------
// A dated sheet
// ---------------------------------------------------------------------------------------------

class TFichaLPD : public TCosa {
 public:
  bool expandida = false;  // a dated copy made by the expansion of a periodic sheet
  // Takes part in the schedule of the run: ordinary sheets and copies; periodic sheets do not.
  bool habilitada = true;
  std::unique_ptr<TPeriodicidad> periodicidad;  // nil for an ordinary sheet
  std::unique_ptr<TFecha> fecha;                // never nil

  // Periodicity keys of files before version 147, bound here only while a sheet is read.
  bool aux_esPeriodica = false;
  std::unique_ptr<TFecha> aux_iniHorizonte;
  std::unique_ptr<TFecha> aux_finHorizonte;
  NReal aux_offset = 0;
  int32_t aux_ciclosOn = 0;
  int32_t aux_ciclosOff = 0;
  NReal aux_durPeriodoEnHoras = 0;
  int32_t aux_tipo = 0;

  TFichaLPD() : fecha(std::make_unique<TFecha>()) {}
  // Owns both objects (a nil date stands for date 0).
  TFichaLPD(int32_t capa_, std::unique_ptr<TFecha> fecha_, std::unique_ptr<TPeriodicidad> periodicidad_);

  static void Rec(Schema<TFichaLPD> s);
  void AntesDeLeer(int32_t version, int32_t idHilo) override;
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  std::string InfoAd() const override;

  // Appends to lista the dated copies of a periodic sheet that may apply in [fechaIni, fechaFin]
  // (widened by one period and half a day each side); an ordinary sheet is just enabled.
  virtual void expandirseEn(TCatalogo* catalogo, int32_t idHilo, TFichasLPD& lista, const TFecha& fechaIni,
                            const TFecha& fechaFin);
  // The sheet's parameter values as the tab-separated cells of one table row.
  virtual void EscribirFilaParametros(std::ostream& f) const = 0;

  // "<date>: <InfoAd>".
  std::string FechaEInfo() const;

 private:
  void limpiarAux();
};

// ---------------------------------------------------------------------------------------------
// The owner's list of sheets
// ---------------------------------------------------------------------------------------------

// Called with the owner after every change of sheet.
using TProcCambioFicha = void (*)(TCosaConNombre* propietario);
using TMetodoCambioFicha = std::function<void()>;

// The owner's variable that receives a sheet, whatever sheet class it is declared with.
struct TRanuraFicha {
  void* dir = nullptr;
  void (*poner)(void* dir, TFichaLPD* ficha) = nullptr;
  TFichaLPD* (*leer)(const void* dir) = nullptr;

  explicit operator bool() const { return dir != nullptr; }
  void set(TFichaLPD* f) const { poner(dir, f); }
  // The variable's current content.
  TFichaLPD* get() const { return leer(dir); }

  template <class T>
  static TRanuraFicha De(T** p) {
    static_assert(std::is_base_of_v<TFichaLPD, T>);
    TRanuraFicha r;
    if (p == nullptr) return r;
    r.dir = p;
    r.poner = [](void* d, TFichaLPD* f) { *static_cast<T**>(d) = static_cast<T*>(f); };
    r.leer = [](const void* d) -> TFichaLPD* { return *static_cast<T* const*>(d); };
    return r;
  }
};

class TFichasLPD : public TListaDeCosas {
 public:
  TCosaConNombre* propietario = nullptr;  // not owned
  TRanuraFicha pFichaActual;              // unset while not registered
  TRanuraFicha pFichaSiguiente;           // unset when the owner does not keep the next sheet
  TProcCambioFicha procCambioFicha = nullptr;
  TMetodoCambioFicha metodoCambioFicha;
  const std::type_info* claseDeFicha = nullptr;  // nil when read without an owner's class

  TFichasLPD() = default;
  TFichasLPD(int32_t capa_, std::string nombre_, TCosaConNombre* propietario_, const std::type_info& claseDeFicha_);

  static void Rec(Schema<TFichasLPD> s);
  // Reads the list and checks that every item is a sheet.
  void Create_ReadFromText(TArchiTexto& f) override;
  // Writes the list without the expanded copies (the file holds only the sheets entered by the
  // user). The copies are skipped, not released, so a registered updater keeps valid entries.
  void WriteToText(TArchiTexto& f) const override;
  // Only sheets enter the list.
  int32_t Add(std::unique_ptr<TCosa> cosa) override;

  TFichaLPD* GetFicha(int32_t i) const { return static_cast<TFichaLPD*>(items[static_cast<size_t>(i)].get()); }

  // Stores the owner's variables (and the owner when not nil), registers the list with the
  // updater and clears both change notifications. T is the sheet class the owner's variables
  // hold; every sheet of the list must be one.
  // (A is TActualizadorFichasLPD, model/uactualizadorlpd.h, which sits above this unit.)
  template <class T, class A>
  void RegistrarEnActualizador(TCosaConNombre* propietario_, A& actualizador, T** pFichaActual_,
                               T** pFichaSiguiente_ = nullptr) {
    for (int32_t i = 0; i < Count(); ++i) {
      if (dynamic_cast<T*>(GetFicha(i)) == nullptr) errorClaseDeFicha(i);
    }
    registrar(propietario_, TRanuraFicha::De(pFichaActual_), TRanuraFicha::De(pFichaSiguiente_));
    actualizador.RegistrarFichas(*this);
  }
  template <class T, class A>
  void RegistrarConCambioFicha(TCosaConNombre* propietario_, A& actualizador, T** pFichaActual_,
                               T** pFichaSiguiente_, TProcCambioFicha proc) {
    RegistrarEnActualizador(propietario_, actualizador, pFichaActual_, pFichaSiguiente_);
    procCambioFicha = proc;
  }

  // Drops old copies, expands every sheet over the run's dates of globs and sorts: both horizons
  // while not prepared, the optimisation one while optimising, the simulation one while
  // simulating; any other run state raises.
  // (G is TGlobs, model/uglobs.h, which sits above this unit.)
  template <class G = TGlobs>
  void expandirFichas(TCatalogo* catalogo, const std::type_identity_t<G>* globs) {
    if (globs == nullptr) throw std::runtime_error("Llamó expandirFichas(globs = nil )");
    expandirFichasSegunEstado(catalogo, globs->idHilo, static_cast<int32_t>(globs->estado), globs->fechaIniOpt.get(),
                              globs->fechaFinOpt.get(), globs->fechaIniSim.get(), globs->fechaFinSim.get());
  }
  // The same from the run state (TEstadoSala) and the horizons' dates (nil: date zero).
  void expandirFichasSegunEstado(TCatalogo* catalogo, int32_t idHilo, int32_t estado, const TFecha* iniOpt,
                                 const TFecha* finOpt, const TFecha* iniSim, const TFecha* finSim);
  // The same over an explicit range and copy number.
  void expandirFichasEnRango(TCatalogo* catalogo, int32_t idHilo, const TFecha& fechaIni, const TFecha& fechaFin);

  // Releases the copies and disables the other sheets; the order is kept.
  void BorrarFichasExpandidas();
  // By date at minute resolution, then by capa.
  void OrdenarPorFecha();

  // The enabled sheet in force at fecha (raw date values), searching from position inicio.
  // 0: ficha in force and fichaSiguiente after it; 1: ficha is the last one (fichaSiguiente the
  // same); -1: fecha lies before every sheet (both the first). Disabled sheets are passed over.
  // A list without enabled sheets gives -1 with both positions -1 and both sheets nil.
  int BuscarFichaVigente(int32_t& i, int32_t& iSiguiente, TFichaLPD*& ficha, TFichaLPD*& fichaSiguiente,
                         NReal fecha, int32_t inicio) const;
  int BuscarFichaVigente(int32_t& i, int32_t& iSiguiente, TFichaLPD*& ficha, TFichaLPD*& fichaSiguiente,
                         const TFecha& fecha, int32_t inicio) const {
    return BuscarFichaVigente(i, iSiguiente, ficha, fichaSiguiente, fecha.dt, inicio);
  }

  // Installs the sheets in force at fecha into the owner and notifies it.
  void SetFichaPorFecha(const TFecha& fecha);
  // Installs sheet i (and the next enabled sheet as next) into the owner and notifies it.
  void SetFichaPorIndice(int32_t i);

  // True, or raises: the owner, an enabled sheet and the owner's variable must exist, the first
  // enabled sheet must apply at fechaIni and, when the owner keeps the next sheet, the last
  // enabled one must be dated at or after fechaFin.
  bool chequeoFechas(const TFecha& fechaIni, const TFecha& fechaFin) const;

  // Positions of the neighbouring enabled sheets (-1 when none).
  int32_t SiguienteHabilitada(int32_t i) const;
  int32_t AnteriorHabilitada(int32_t i) const;

 private:
  void registrar(TCosaConNombre* propietario_, TRanuraFicha actual, TRanuraFicha siguiente);
  [[noreturn]] void errorClaseDeFicha(int32_t i) const;
  void notificar() const;

  std::vector<std::unique_ptr<TCosa>> auxOrden_;
};

// Start procedure of the unit: registers TPeriodicidad and TFichasLPD (once).
void ufichasLPD_Inicializar();

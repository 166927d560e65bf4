// A sheet class and an owner for the tests of the dated sheets and their updater.
#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "model/uCosaConNombre.h"
#include "model/ufechas.h"
#include "model/ufichasLPD.h"

class TFichaPruebaLPD : public TFichaLPD {
 public:
  NReal valor = 0;

  TFichaPruebaLPD() = default;
  TFichaPruebaLPD(NReal dt, int32_t capa_, NReal valor_, std::unique_ptr<TPeriodicidad> p = nullptr)
      : TFichaLPD(capa_, std::make_unique<TFecha>(dt), std::move(p)), valor(valor_) {}

  static void Rec(Schema<TFichaPruebaLPD> s) {
    TFichaLPD::Rec(s);
    s.add("valor", &TFichaPruebaLPD::valor, {0}, "0");
  }
  void EscribirFilaParametros(std::ostream& f) const override { f << valor; }
};

// Another sheet class, for the class check of the registration.
class TFichaOtraLPD : public TFichaLPD {
 public:
  TFichaOtraLPD() = default;
  explicit TFichaOtraLPD(NReal dt) : TFichaLPD(0, std::make_unique<TFecha>(dt), nullptr) {}
  void EscribirFilaParametros(std::ostream&) const override {}
};

// An owner that keeps its current and next sheets and logs every change it is told of.
class TDuenoPrueba : public TCosaConNombre {
 public:
  TFichaPruebaLPD* actual = nullptr;
  TFichaPruebaLPD* siguiente = nullptr;
  std::vector<std::string> cambios;  // "<name>:<valor of current or nil>"
  std::vector<std::string>* bitacora = nullptr;  // shared by several owners, when set

  TDuenoPrueba() = default;
  explicit TDuenoPrueba(std::string n) : TCosaConNombre(0, std::move(n)) {}

  static void alCambiar(TCosaConNombre* p) {
    auto* d = static_cast<TDuenoPrueba*>(p);
    d->cambios.push_back(d->nombre + ":" + (d->actual ? std::to_string(static_cast<int>(d->actual->valor)) : "nil"));
    if (d->bitacora != nullptr) d->bitacora->push_back(d->cambios.back());
  }
};

inline void registrarClasesFichasPrueba() {
  static std::once_flag una;
  std::call_once(una, [] {
    ucosa_Inicializar();
    ufichasLPD_Inicializar();
    RegistrarClase<TFichaPruebaLPD>("TFichaPruebaLPD");
    RegistrarClase<TDuenoPrueba>("TDuenoPrueba");
  });
}

inline NReal fechaDt(int anio, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0) {
  return EncodeDate(anio, mes, dia) + EncodeTime(hora, minuto, segundo);
}

inline TPeriodicidad* periodica(TFichaLPD& f, NReal durHoras, int32_t on, int32_t off, NReal offset = 0,
                                int32_t tipo = 0, NReal ini = 0, NReal fin = 0) {
  f.periodicidad = std::make_unique<TPeriodicidad>(std::make_unique<TFecha>(ini), std::make_unique<TFecha>(fin),
                                                   durHoras, on, off, offset, tipo);
  f.habilitada = false;
  return f.periodicidad.get();
}

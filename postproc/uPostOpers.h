// Post-operations: chronicle variables computed from other chronicle variables once the result
// files have been streamed.
#pragma once

#include <string>

#include "postproc/uHistoVarsOps.h"

class TPostOper {
 public:
  TCronVar* resultado;
  explicit TPostOper(TCronVar* res) : resultado(res) {}
  virtual ~TPostOper() = default;
  virtual void inicializarResultado() = 0;
  virtual void Evaluar() = 0;
  virtual std::string nombreTipo() const = 0;
  virtual bool usaCronVar(const TCronVar* v) const;
  virtual TDAOfCronVar cronVarsParametros() const { return {}; }
  virtual std::string nombresCronVarsParametros() const { return {}; }
  virtual std::string textoParametros() const { return "-"; }
  virtual std::string lineaDefinicion() const;

 protected:
  // Raises, naming the kind, when v has not exactly R's dimensions (kinds that write inputs).
  void exigirDimensionesDe(const TCronVar* v, const char* rol) const;
};

class TPostOperUnReal : public TPostOper {
 public:
  NReal aReal;
  TPostOperUnReal(TCronVar* res, NReal a) : TPostOper(res), aReal(a) {}
  std::string lineaDefinicion() const override;
};

class TPostOperUnaCronVar : public TPostOper {
 public:
  TCronVar* cronVar;
  TPostOperUnaCronVar(TCronVar* res, TCronVar* x) : TPostOper(res), cronVar(x) {}
  // R takes X's four values.
  void inicializarResultado() override;
  bool usaCronVar(const TCronVar* v) const override { return TPostOper::usaCronVar(v) || v == cronVar; }
  TDAOfCronVar cronVarsParametros() const override { return {cronVar}; }
  std::string nombresCronVarsParametros() const override { return cronVar->nombre; }
  std::string lineaDefinicion() const override;
};

class TPostOperUnaCronVarUnReal : public TPostOperUnaCronVar {
 public:
  NReal aReal;
  TPostOperUnaCronVarUnReal(TCronVar* res, TCronVar* x, NReal a) : TPostOperUnaCronVar(res, x), aReal(a) {}
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

class TPostOperDosCronVars : public TPostOperUnaCronVar {
 public:
  TCronVar* cronVarB;
  TPostOperDosCronVars(TCronVar* res, TCronVar* a, TCronVar* b) : TPostOperUnaCronVar(res, a), cronVarB(b) {}
  void inicializarResultado() override;
  bool usaCronVar(const TCronVar* v) const override { return TPostOperUnaCronVar::usaCronVar(v) || v == cronVarB; }
  TDAOfCronVar cronVarsParametros() const override { return {cronVar, cronVarB}; }
  std::string nombresCronVarsParametros() const override { return cronVar->nombre + ", " + cronVarB->nombre; }
  std::string lineaDefinicion() const override;
};

class TPostOperMultiCronVar : public TPostOper {
 public:
  TDAOfCronVar cronVars;
  TPostOperMultiCronVar(TCronVar* res, TDAOfCronVar xs) : TPostOper(res), cronVars(std::move(xs)) {}
  void inicializarResultado() override;
  bool usaCronVar(const TCronVar* v) const override;
  TDAOfCronVar cronVarsParametros() const override { return cronVars; }
  std::string nombresCronVarsParametros() const override;
  std::string lineaDefinicion() const override;
};

#define TARVEX_POSTOPER(CLASE, BASE, PALABRA)                   \
  class CLASE : public BASE {                                   \
   public:                                                      \
    using BASE::BASE;                                           \
    static std::string Tipo() { return PALABRA; }               \
    std::string nombreTipo() const override { return Tipo(); }  \
    void Evaluar() override;

TARVEX_POSTOPER(TPostOper_minEntreCronVarYReal, TPostOperUnaCronVarUnReal, "minEntreCronVarYReal")
  std::string textoParametros() const override;
};
TARVEX_POSTOPER(TPostOper_CrearConstanteReal, TPostOperUnReal, "CrearConstateReal")
  void inicializarResultado() override { resultado->inicializar(1, 1, 0.0, 0.0); }
  std::string textoParametros() const override;
};
TARVEX_POSTOPER(TPostOper_maxEntreCronVarYReal, TPostOperUnaCronVarUnReal, "maxEntreCronVarYReal")
};
TARVEX_POSTOPER(TPostOper_cronVarMasReal, TPostOperUnaCronVarUnReal, "cronVarMasReal")
};
TARVEX_POSTOPER(TPostOper_cronVarPorReal, TPostOperUnaCronVarUnReal, "cronVarPorReal")
};
TARVEX_POSTOPER(TPostOper_restaCronVars, TPostOperDosCronVars, "restaCronVars")
};
TARVEX_POSTOPER(TPostOper_aplicarActualizador, TPostOperUnaCronVarUnReal, "aplicarActualizador")
  std::string textoParametros() const override;
};
TARVEX_POSTOPER(TPostOper_multiplicacionCronVars, TPostOperDosCronVars, "multiplicacionCronVars")
};
TARVEX_POSTOPER(TPostOper_divisionCronVars, TPostOperDosCronVars, "divisionCronVars")
};
TARVEX_POSTOPER(TPostOper_acumularCronVar, TPostOperUnaCronVar, "acumularCronVar")
};
TARVEX_POSTOPER(TPostOper_maximo, TPostOperMultiCronVar, "maximo")
};
TARVEX_POSTOPER(TPostOper_Transponer, TPostOperUnaCronVar, "Transponer")
  void inicializarResultado() override;
};

class TPostOper_combinarCronVars : public TPostOperMultiCronVar {
 public:
  TDAofNReal coeficientes;
  TPostOper_combinarCronVars(TCronVar* res, TDAOfCronVar xs, TDAofNReal coefs)
      : TPostOperMultiCronVar(res, std::move(xs)), coeficientes(std::move(coefs)) {}
  static std::string Tipo() { return "combinarCronVars"; }
  std::string nombreTipo() const override { return Tipo(); }
  void inicializarResultado() override;
  void Evaluar() override;
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

class TPostOper_combinarDespCronVars : public TPostOper_combinarCronVars {
 public:
  TDAofNInt desplazamientos;
  TPostOper_combinarDespCronVars(TCronVar* res, TDAOfCronVar xs, TDAofNReal coefs, TDAofNInt desp)
      : TPostOper_combinarCronVars(res, std::move(xs), std::move(coefs)), desplazamientos(std::move(desp)) {}
  static std::string Tipo() { return "combinarDespCronVars"; }
  std::string nombreTipo() const override { return Tipo(); }
  void inicializarResultado() override;
  void Evaluar() override;
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

class TPostOper_acumularConPisoYTecho : public TPostOperMultiCronVar {
 public:
  TCronVar *incrementos, *piso, *techo;
  NReal ValIni;
  TPostOper_acumularConPisoYTecho(TCronVar* res, TCronVar* inc, TCronVar* piso_, TCronVar* techo_, NReal valIni)
      : TPostOperMultiCronVar(res, {inc, piso_, techo_}), incrementos(inc), piso(piso_), techo(techo_), ValIni(valIni) {}
  static std::string Tipo() { return "acumularConPisoYTecho"; }
  std::string nombreTipo() const override { return Tipo(); }
  void inicializarResultado() override;
  void Evaluar() override;
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

class TPostOper_MultiPromedioMovil : public TPostOperMultiCronVar {
 public:
  int32_t nPasosPromedio;
  TPostOper_MultiPromedioMovil(TCronVar* res, TDAOfCronVar xs, int32_t n)
      : TPostOperMultiCronVar(res, std::move(xs)), nPasosPromedio(n) {}
  static std::string Tipo() { return "MultiPromedioMovil"; }
  std::string nombreTipo() const override { return Tipo(); }
  void inicializarResultado() override;
  void Evaluar() override;
  std::string lineaDefinicion() const override;
};

class TPostOper_AcumCron : public TPostOperUnaCronVar {
 public:
  bool promediar;
  uint8_t sentido;
  TPostOper_AcumCron(TCronVar* res, TCronVar* x, bool prom, uint8_t sent)
      : TPostOperUnaCronVar(res, x), promediar(prom), sentido(sent) {}
  static std::string Tipo() { return "AcumCron"; }
  std::string nombreTipo() const override { return Tipo(); }
  void Evaluar() override;
  std::string lineaDefinicion() const override;
};

class TPostOper_Enventanar : public TPostOperUnaCronVar {
 public:
  NReal pIni, pFin;
  int32_t jIni = 0, jFin = 0;
  TPostOper_Enventanar(TCronVar* res, TCronVar* x, NReal pIni_, NReal pFin_);
  static std::string Tipo() { return "Enventanar"; }
  std::string nombreTipo() const override { return Tipo(); }
  void inicializarResultado() override;
  void Evaluar() override;
  std::string lineaDefinicion() const override;
};

class TPostOper_Recronizar : public TPostOperUnaCronVar {
 public:
  int32_t nSubPasos;
  int32_t nCronicasR = 0, nPasosR = 0;
  NReal horasR = 0.0;
  TPostOper_Recronizar(TCronVar* res, TCronVar* x, int32_t n);
  static std::string Tipo() { return "Recronizar"; }
  std::string nombreTipo() const override { return Tipo(); }
  void inicializarResultado() override;
  void Evaluar() override;
  std::string lineaDefinicion() const override;
};

class TPostOper_cambioPasoDeTiempo : public TPostOperUnaCronVar {
 public:
  NReal horasPasoNuevo;
  uint8_t tipoCPT;
  int32_t iesimaEntrada;
  TPostOper_cambioPasoDeTiempo(TCronVar* res, TCronVar* x, NReal horas, uint8_t tipo, int32_t iesima)
      : TPostOperUnaCronVar(res, x), horasPasoNuevo(horas), tipoCPT(tipo), iesimaEntrada(iesima) {}
  static std::string Tipo() { return "cambioPasoDeTiempo"; }
  std::string nombreTipo() const override { return Tipo(); }
  void inicializarResultado() override;
  void Evaluar() override;
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

class TPostOper_CVaR : public TPostOperUnaCronVar {
 public:
  NReal p1, p2;
  int32_t preOrdenar;
  TPostOper_CVaR(TCronVar* res, TCronVar* x, NReal p1_, NReal p2_, int32_t pre)
      : TPostOperUnaCronVar(res, x), p1(p1_), p2(p2_), preOrdenar(pre) {}
  static std::string Tipo() { return "CVaR"; }
  std::string nombreTipo() const override { return Tipo(); }
  void inicializarResultado() override;
  void Evaluar() override;
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

class TPostOper_MultiOrdenar : public TPostOperMultiCronVar {
 public:
  using TPostOperMultiCronVar::TPostOperMultiCronVar;
  static std::string Tipo() { return "MultiOrdenar"; }
  std::string nombreTipo() const override { return Tipo(); }
  void inicializarResultado() override;
  void Evaluar() override;
};

class TPostOper_MonotonizarCronVars : public TPostOperMultiCronVar {
 public:
  int32_t NPasos;
  bool decreciente;
  TPostOper_MonotonizarCronVars(TCronVar* res, TDAOfCronVar xs, int32_t n, bool dec)
      : TPostOperMultiCronVar(res, std::move(xs)), NPasos(n), decreciente(dec) {}
  static std::string Tipo() { return "monotonizar"; }
  std::string nombreTipo() const override { return Tipo(); }
  void inicializarResultado() override;
  void Evaluar() override;
  std::string textoParametros() const override;
  std::string lineaDefinicion() const override;
};

class TPostOper_potenciaFirmeHidraulica : public TPostOperMultiCronVar {
 public:
  using TPostOperMultiCronVar::TPostOperMultiCronVar;
  static std::string Tipo() { return "potenciaFirmeHidraulica"; }
  std::string nombreTipo() const override { return Tipo(); }
  void inicializarResultado() override;
  void Evaluar() override;
};
#undef TARVEX_POSTOPER

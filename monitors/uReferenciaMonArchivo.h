// The file monitor: two header lines (things and variable names), a line of values each time it
// writes, and at chosen events fixed message lines.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "monitors/uMonitorArchivo.h"
#include "monitors/uReferenciaMonitor.h"

class TReferenciaMonArchivo : public TReferenciaMonMultiVar {
 public:
  std::string filename;
  TDAofMsgs mensajes;  // by event
  // The 13 (event, message) pairs as read, in file order.
  std::string ev0, ev1, ev2, ev3, ev4, ev5, ev6, ev7, ev8, ev9, ev10, ev11, ev12;
  std::string ms0, ms1, ms2, ms3, ms4, ms5, ms6, ms7, ms8, ms9, ms10, ms11, ms12;

  TReferenciaMonArchivo() = default;
  TReferenciaMonArchivo(int32_t capa_, std::string nombre_) : TReferenciaMonMultiVar(capa_, std::move(nombre_)) {}
  static void Rec(Schema<TReferenciaMonArchivo> s);
  void DespuesDeLeer(int32_t version, int32_t idHilo) override;
  void WriteToText(TArchiTexto& f) const override;
  std::string DescClase() const override { return "Monitor de Archivo"; }
  void CrearMonitor(const TCosasMonitoreables& cosas) override;
  int32_t NProcedimientos() const override { return 15; }
};

void uReferenciaMonArchivo_Inicializar();

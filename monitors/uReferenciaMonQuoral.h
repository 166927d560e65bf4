// The results-file monitor: chosen variables, one line per step, between the header and the
// footer of the case's results file, so the results reader takes it as a results file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/usalasdejuego.h"
#include "model/uarchivoseguro.h"
#include "monitors/uReferenciaMonitor.h"

class TMonQuoral : public TMonitores {
 public:
  bool abierto = false;
  std::vector<TVarDef*> vars;
  std::string archivo;  // as the reference names it
  std::string ruta;     // inside the output folder
  TSalaDeJuego* sala;
  std::string encabezados[4];

  TMonQuoral(std::vector<TVarDef*> vars_, std::string archivo_, std::string ruta_, TSalaDeJuego* sala_);
  // An open file gets its footer and is kept.
  ~TMonQuoral() override;

  std::unique_ptr<TProcWrapper> resolverRefProc(int32_t idProc) override;
  int32_t darRefProc(const std::string& nombreProc, TEventoOptSim evento) override;
  std::string NombreClase() const override { return "TMonQuoral"; }

  void AbrirArchivo();
  void EscribirEncabezadoCronica();
  void EscribirPaso();
  void CerrarArchivo();

 private:
  std::unique_ptr<TArchivoSeguro> f_;
  void PrepararEncabezados();
  std::ostream& f();
};

class TReferenciaMonQuoral : public TReferenciaMonMultiVar {
 public:
  Ref<TSalaDeJuego> sala;
  std::string filename;

  using TReferenciaMonMultiVar::TReferenciaMonMultiVar;
  static void Rec(Schema<TReferenciaMonQuoral> s);
  std::string DescClase() const override { return "Monitor de Archivo Para Quoral"; }
  void CrearMonitor(const TCosasMonitoreables& cosas) override;
  int32_t NProcedimientos() const override { return 4; }
};

void uReferenciaMonQuoral_Inicializar();

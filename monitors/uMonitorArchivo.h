// The file monitor's run-time part and the persistent holder of one message per event.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/uVarDefs.h"
#include "model/uarchivoseguro.h"
#include "model/ucosa.h"
#include "monitors/uMonitores.h"

using TDAofMsgs = std::array<std::string, 13>;

class TMonArchivo : public TMonitores {
 public:
  bool abierto = false;
  std::vector<TVarDef*> vars;
  std::string ruta;
  TDAofMsgs mensajes;

  TMonArchivo(std::vector<TVarDef*> vars_, std::string ruta_, const TDAofMsgs& mensajes_);
  // An open file is kept as written so far.
  ~TMonArchivo() override;

  std::unique_ptr<TProcWrapper> resolverRefProc(int32_t idProc) override;
  int32_t darRefProc(const std::string& nombreProc, TEventoOptSim evento) override;
  std::string NombreClase() const override { return "TMonArchivo"; }

  void AbrirArchivo();
  void EscribirArchivo();
  void CerrarArchivo();
  void EscribirMsg(TEventoOptSim evento);

 private:
  std::unique_ptr<TArchivoSeguro> f_;
  std::ostream& f();
  template <TEventoOptSim E>
  void escribirMsg() {
    EscribirMsg(E);
  }
};

// 13 messages indexed by event; no keys of its own.
class TEventoOptSimMsgs : public TCosa {
 public:
  TDAofMsgs msgs;
  TEventoOptSimMsgs() : TCosa(-1) {}
  static void Rec(Schema<TEventoOptSimMsgs> s) { TCosa::Rec(s); }
};

void uMonitorArchivo_Inicializar();

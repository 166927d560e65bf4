// Reader of a definitions file of the results post-processor: result files, date window,
// indices, chronicle variables, chronicle operations and post-operations, with the keyword
// factories; and the streaming run that evaluates them over the result files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "postproc/uHistoVarsOps.h"
#include "postproc/uPostOpers.h"
#include "postproc/uPrintCronVars.h"
#include "postproc/uResultadosSim_MultiArchivo.h"

struct TTagObjeto {
  std::string texto;
  const void* objeto = nullptr;
};

class TListaTagObjeto {
 public:
  std::vector<TTagObjeto> items;
  int32_t contador = 0;
  std::string NuevoTag(const void* objeto) {
    std::string t = "tag" + std::to_string(contador++);
    items.push_back({t, objeto});
    return t;
  }
};

struct TComentarioDeObjeto {
  std::string texto;
  const void* objeto = nullptr;
};

class TListaComentarioObjeto {
 public:
  std::vector<TComentarioDeObjeto> items;
  void Agregar(const void* objeto, const TDAofString& lineas);
};

class TLectorQuoral3Defs {
 public:
  NReal fechaIni = 0.0, fechaFin = 0.0;
  bool unaCronica = false;
  int32_t kCronicaUnica = -1;
  int32_t nParametro = 0;
  int32_t iLinea = 0;
  TDAofNInt lineasArchivosResultados;
  int32_t lineaFechaIni = -1, lineaFechaFin = -1;
  bool enComentario = false;
  TDAofString comentariosPendientes;
  TDAofString lineas;
  // The file's line number (from 1) of each entry of lineas.
  TDAofNInt lineasDelArchivo;
  TListaTagObjeto tags;
  int32_t version = 17;
  TDAofString archivosResultados;
  TResultadoSim* resultadoMinCronicas = nullptr;
  int32_t kPasoIni = -1, kPasoFin = -1;
  std::vector<std::unique_ptr<TVarIdxs>> indices;
  std::vector<std::unique_ptr<TCronVar>> cronVars;
  std::vector<std::unique_ptr<TCronOper>> cronOpers;
  std::vector<std::unique_ptr<TPostOper>> postOpers;
  std::vector<std::unique_ptr<TPrintCronVar>> printCronVars;
  std::vector<std::unique_ptr<TResultadosSim_MultiARchivo>> resultados;
  TListaComentarioObjeto comentarios;
  std::string versionSimulador;
  NReal fechaIniResultados = 2.0;  // 1900-01-01
  // The context of this reader's run (window, chronicle count, current cell, progress lines).
  TContextoPostProceso contexto;
  // The file a refusal names in place of the one read (empty: that one): the template a filled
  // copy was made from, line for line.
  std::string archivoEnMensajes;

  // Progress lines go to salida (nil: nowhere).
  explicit TLectorQuoral3Defs(TSumideroDiagnosticos* salida = nullptr) { contexto.salida = salida; }

  // Every refusal is an EErrorDeLectura whose message ends naming the file and its line.
  void LeerDefiniciones(const std::string& archivo, bool leerResultados, bool pararDespuesDeIndices);

  std::string fechaIniStr() const;
  std::string fechaFinStr() const;
  void setFechaIniStr(const std::string& s);
  void setFechaFinStr(const std::string& s);

  // Services of the factories.
  std::string LeerPalabra(std::string& linea);
  // The first word of a +Quoral line: a quoted word exactly as it stands between its quotes.
  std::string NombreDeArchivo(std::string& linea);
  TVarIdxs* BuscarIndice(const std::string& nombre) const;
  TCronVar* BuscarCronVar(const std::string& nombre) const;
  std::unique_ptr<TCronOper> InterpretarCronOper(const std::string& linea, bool leerResultados);
  std::unique_ptr<TPostOper> InterpretarPostOper(const std::string& linea, bool leerResultados);
  std::unique_ptr<TPrintCronVar> InterpretarPrintCronVar(const std::string& linea);

 private:
  enum class TTipoLinea { Comentario, Definicion, Esperada };
  TTipoLinea LeerLineaDefinicion(std::string& linea, const std::string& esperada);
  void buscarApertura(const std::string& apertura);
  void leerArchivo(bool leerResultados, bool pararDespuesDeIndices);
  void exigirHojasDistintas(const std::vector<int32_t>& lineasDePrints);
  void leerQuoral(bool leerResultados);
  void leerFechas(bool leerResultados);
  template <class F>
  void leerSeccion(const std::string& apertura, const std::string& cierre, const char* contexto_, F alDefinir);
  int32_t entero(std::string& linea);
  // An integer of the line within [minimo, maximo], named que in the refusal.
  int32_t enteroEntre(std::string& linea, int32_t minimo, int32_t maximo, const char* que);
  // A count of entries that follow on the line: never more than the characters left.
  int32_t cantidad(std::string& linea);
  NReal real(std::string& linea);
  bool booleano(std::string& linea);
};

// A real word of a definition line: a number or an expression; raises on other text.
NReal EvaluarRealDefinicion(const std::string& w);

// The streaming run: for every chronicle up to the smallest count and every step of the window,
// every result file is brought to that line and every chronicle operation evaluated, in file
// order; then every post-operation. The reader must have read its file in result mode.
void EjecutarOperaciones(TLectorQuoral3Defs& lector);

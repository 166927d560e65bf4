/*
 * Writes a results file for a run: a file header, a block per chronicle with its number, seed and
 * column headings, one row per step, and a footer at closing. AbrirArchivo must come first,
 * because the other writing procedures get the stream from f(), which throws while nothing is
 * open. The column headings are built once at opening and repeated in each chronicle block.
 * Chronicle, step and date are read from the globals of sala at the moment of writing, so sala
 * must stay alive while the monitor is in use.
 */
#include "monitors/uReferenciaMonQuoral.h"

#include <mutex>
#include <stdexcept>

#include "engine/ucorrida.h"
#include "engine/uresultadossim.h"
#include "monitors/uArchivosMonitor.h"

namespace {
constexpr const char* kFin = "\r\n";
}

TMonQuoral::TMonQuoral(std::vector<TVarDef*> vars_, std::string archivo_, std::string ruta_, TSalaDeJuego* sala_)
    : vars(std::move(vars_)), archivo(std::move(archivo_)), ruta(std::move(ruta_)), sala(sala_) {}

TMonQuoral::~TMonQuoral() {
  if (!abierto) return;
  try {
    CerrarArchivo();
  } catch (...) {
    // the temporary goes with the stream
  }
}

std::unique_ptr<TProcWrapper> TMonQuoral::resolverRefProc(int32_t idProc) {
  switch (idProc) {
    case 1: return envolver(&TMonQuoral::AbrirArchivo);
    case 2: return envolver(&TMonQuoral::EscribirEncabezadoCronica);
    case 3: return envolver(&TMonQuoral::EscribirPaso);
    case 4: return envolver(&TMonQuoral::CerrarArchivo);
    default: errorProc("TMonQuoral.resolverRefProc: Metodo no registrado para ", idProc);
  }
}

int32_t TMonQuoral::darRefProc(const std::string& nombreProc, TEventoOptSim) {
  if (nombreProc == "AbrirArchivo") return 1;
  if (nombreProc == "EscribirEncabezadoCronica") return 2;
  if (nombreProc == "EscribirPaso") return 3;
  if (nombreProc == "CerrarArchivo") return 4;
  throw std::runtime_error("TMonQuoral.darRefProc: Procedimiento no registrado " + nombreProc);
}

std::ostream& TMonQuoral::f() {
  if (!abierto || !f_) throw std::runtime_error("TMonQuoral: el archivo " + archivo + " no está abierto");
  return *f_;
}

void TMonQuoral::AbrirArchivo() {
  f_.reset();
  abierto = false;
  auto nuevo = std::make_unique<TArchivoSeguro>(ruta);
  if (!nuevo->abierto())
    throw std::runtime_error("Falló en: TMonQuoral.AbrirArchiv: " + ruta + "\rVerifique que exista la carpeta destino.");
  f_ = std::move(nuevo);
  abierto = true;
  EscribirEncabezadoArchivoResultados(sala->Corrida(), *f_);
  PrepararEncabezados();
}

void TMonQuoral::PrepararEncabezados() {
  // Plain assignment makes a reopening start afresh instead of piling up columns. The two
  // placeholder cells stand over the step and date columns; each variable then adds one text to
  // all four rows, so two variables make rows of four columns.
  encabezados[0] = "-\t-";
  encabezados[1] = "-\t-";
  encabezados[2] = "-\t-";
  encabezados[3] = "Paso\tFechaInicioDelPaso";
  for (TVarDef* v : vars) {
    std::string t[4];
    v->getTextos(t[0], t[1], t[2], t[3]);
    for (int k = 0; k < 4; ++k) encabezados[k] += "\t" + t[k];
  }
}

void TMonQuoral::EscribirEncabezadoCronica() {
  std::ostream& o = f();
  const TGlobs& g = *sala->globs;
  o << kFin;
  o << "CRONICA:\t" << g.kcronica << "\tSemillaAleatoria:\t" << (g.madresUniformes ? g.madresUniformes->getSemilla() : 0)
    << kFin;
  for (const std::string& e : encabezados) o << e << kFin;
}

void TMonQuoral::EscribirPaso() {
  std::ostream& o = f();
  const TGlobs& g = *sala->globs;
  // Follows the column order of the headings: step, date, then the variables as listed in vars. A
  // missing date leaves an empty cell, so the values stay under their headings.
  o << g.kpaso_ << '\t' << (g.FechaInicioDelPaso ? g.FechaInicioDelPaso->AsStr() : std::string());
  for (TVarDef* v : vars) o << '\t' << v->AsStr();
  o << kFin;
}

void TMonQuoral::CerrarArchivo() {
  std::ostream& o = f();
  // The footer goes in while the stream is still held, and Confirmar comes last so that it covers
  // the footer too.
  EscribirPieArchivoResultados(o);
  abierto = false;
  auto cerrado = std::move(f_);
  if (!cerrado->Confirmar()) throw std::runtime_error("TMonQuoral: no se pudo escribir el archivo " + ruta);
}

void TReferenciaMonQuoral::Rec(Schema<TReferenciaMonQuoral> s) {
  TReferenciaMonMultiVar::Rec(s);
  s.add("filename", &TReferenciaMonQuoral::filename, {0});
  s.add("sala", &TReferenciaMonQuoral::sala, {0});
}

void TReferenciaMonQuoral::CrearMonitor(const TCosasMonitoreables& cosas) {
  // The reference's own sala wins over the one in cosas. The cast yields null both when that one
  // is absent and when it is of another type, and either case is refused before the output path is
  // worked out.
  TSalaDeJuego* s = sala ? sala.get() : dynamic_cast<TSalaDeJuego*>(cosas.sala);
  if (s == nullptr) throw EMonitorException("El monitor " + nombre + " no tiene sala.", 0);
  const std::string ruta = ArchivoEnCarpetaDeSalida(cosas.carpetaSalida, filename, nombre);
  crearMultiVar(cosas, true, [&](std::vector<TVarDef*>& vars) {
    return std::make_unique<TMonQuoral>(vars, filename, ruta, s);
  });
}

void uReferenciaMonQuoral_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] { RegistrarClase<TReferenciaMonQuoral>("TReferenciaMonQuoral"); });
}

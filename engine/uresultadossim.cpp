/*
 * Writes the text files a simulation leaves in the case's output folder and builds their names.
 * For the results file, the run opens the stream, and separate functions write the heading, each
 * chronicle's four title rows, a line per step and the closing line; titles and values must walk
 * actors and then sources in the same order for the columns to agree. The two reports at the end
 * drive their own loop over the steps, applying the sheets without draws or dispatch, and gather
 * their text in memory before writing it.
 */
#include "engine/uresultadossim.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "actors/uActores.h"
#include "engine/ucorrida.h"
#include "engine/usalasdejuego.h"
#include "model/uarchivoseguro.h"
#include "model/uVarDefs.h"
#include "model/uauxiliares.h"
#include "model/ufechas.h"
#include "numerics/umadresuniformes.h"
#include "actors/uGeneradores.h"
#include "actors/uunidades.h"
#include "model/uactualizadorlpd.h"
#include "sources/uFuentesAleatorias.h"
#include "thermal/ugter.h"

#include "model/uCarpetasDeTrabajo.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFinDeLinea = "\r\n";

// Whole seconds since 1970 become days, with no shift for a time zone: 43200 seconds give 25569.5.
NReal ahora() {
  using namespace std::chrono;
  const auto s = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  return 25569.0 + static_cast<NReal>(s) / 86400.0;  // days since 1899-12-30
}

// Both the naming and the removal of results files use this prefix, so the removal finds what the
// naming made. Seed 31 and scenario "base" give "quoral_31_base_d".
std::string prefijoResultados(const TSalaDeJuego& sala) {
  return "quoral_" + std::to_string(sala.globs->semilla_inicial_sim) + "_" + NombreEscenarioActivo(sala) + "_d";
}

// fila picks one of the title rows, 0 to 3. Actors go before sources, as in EscribirLineaDelPaso;
// changing one order alone would put values under the wrong titles.
void encabezados(TCorrida& c, std::ostream& f, int32_t fila) {
  for (TActor* a : c.Actores()) a->EscribirEncabezadosVariables(f, fila);
  for (TFuenteAleatoria* fu : c.Fuentes()) fu->EscribirEncabezadosVariables(f, fila);
}

// A stream keeps its error state, so one check at the end of a block covers all the writes before
// it. The message names the run's results file, whichever stream is passed.
void verificar(std::ostream& f, const TCorrida& c) {
  if (!f) throw std::runtime_error("No se pudo escribir el archivo: " + c.NombreArchivoDeResultados());
}

}  // namespace

// The scenario record wins when there is one; otherwise the name stored in the case is used.
std::string NombreEscenarioActivo(const TSalaDeJuego& sala) {
  return sala.EscenarioActivoRec != nullptr ? sala.EscenarioActivoRec->nombre : sala.EscenarioActivo;
}

std::string RellenarCeros5(int32_t n) {
  std::string s = std::to_string(n);
  if (s.size() < 5) s.insert(0, 5 - s.size(), '0');
  return s;
}

// The folder is joined without a separator, so carpetaCorrida must already end in one. Chronicles
// 1 to 100 of copy 0 end the name in "d00001a00100h0.xlt".
std::string NombreArchivoResultados(const TSalaDeJuego& sala, int32_t idCopia, int32_t primera, int32_t ultima) {
  return sala.carpetaCorrida + prefijoResultados(sala) + RellenarCeros5(primera) + "a" + RellenarCeros5(ultima) + "h" +
         std::to_string(idCopia) + ".xlt";
}

std::string NombreArchivoSimCosto(const TSalaDeJuego& sala) {
  return sala.carpetaCorrida + "simcosto_" + std::to_string(sala.globs->semilla_inicial_sim) + "x" +
         std::to_string(sala.globs->NCronicasSim) + "_" + NombreEscenarioActivo(sala) + ".xlt";
}

// The name carries the current chronicle number, so kcronica must still be that of the chronicle
// being saved.
std::string NombreArchivoEstadoFinCron(const TSalaDeJuego& sala) {
  return sala.carpetaCorrida + "estado_fin_cron_" + std::to_string(sala.globs->semilla_inicial_sim) + "x" +
         std::to_string(sala.globs->kcronica) + "_" + NombreEscenarioActivo(sala) + ".xlt";
}

std::string FechaHoraActual() { return DateTimeToStrFecha(ahora()); }

std::string FechaHoraActualSegundos() {
  const NReal t = ahora();
  const NReal dias = std::floor(t);
  // The day fraction is not exact in binary, so it is rounded to the nearest second instead of
  // cut: 0.5 gives 43200, written 12:00:00. The date is formatted from the whole day alone, which
  // leaves out its hour part, and the time is added after it.
  const int64_t seg = std::llround((t - dias) * 86400.0);
  char buf[16];
  std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", static_cast<int>(seg / 3600), static_cast<int>(seg / 60 % 60),
                static_cast<int>(seg % 60));
  return DateTimeToStrFecha(dias) + buf;
}

std::string NRealToStrResultados(NReal x) { return NRealToStrExponente(x, 12, 1); }

void AbrirArchivoDeResultados(TCorrida& c, int32_t idCopia, int32_t primera, int32_t ultima) {
  c.AbrirArchivoDeResultados(idCopia, primera, ultima);
}

void TCorrida::AbrirArchivoDeResultados(int32_t idCopia, int32_t primera, int32_t ultima) {
  fs::create_directories(sala.carpetaCorrida);
  nombreArchivoResultados_ = NombreArchivoResultados(sala, idCopia, primera, ultima);
  // An open stream cannot be opened again, so a file left from an earlier call is closed first and
  // its error flags are cleared.
  if (archivoResultados_.is_open()) archivoResultados_.close();
  archivoResultados_.clear();
  // Binary mode keeps the CR LF endings as written; text mode on Windows would add another CR. An
  // existing file of the same name is emptied.
  archivoResultados_.open(nombreArchivoResultados_, std::ios::binary | std::ios::trunc);
  if (!archivoResultados_) throw std::runtime_error("No se pudo crear el archivo: " + nombreArchivoResultados_);
  // The classic locale keeps integers free of thousands separators whatever the global locale is.
  archivoResultados_.imbue(std::locale::classic());
}

void TCorrida::CerrarArchivoDeResultados() {
  if (archivoResultados_.is_open()) archivoResultados_.close();
}

void EscribirEncabezadoArchivoResultados(TCorrida& c, std::ostream& f) {
  const TGlobs& g = *c.Sala().globs;
  f << "Versión del simulador:\t_176" << kFinDeLinea;
  f << "Inicio simulación: \t" << FechaHoraActual() << kFinDeLinea;
  f << "FechaIniSim:\t" << g.fechaIniSim->AsStr() << "\tFechaFinSim:\t" << g.fechaFinSim->AsStr() << kFinDeLinea;
  f << "NCronicas:\t" << g.NCronicasSim << kFinDeLinea;
  f << "NPasos:\t" << g.NPasos << kFinDeLinea;
  f << "NPostes:\t" << g.NPostes << kFinDeLinea;
  f << "DurPos[h]:";
  for (NReal d : g.durpos) f << '\t' << NRealToStrPorDefecto(d);
  f << kFinDeLinea;
  f << "NActores:\t" << c.Actores().size() << kFinDeLinea;
  TActor::EscribirEncabezadoListaActores(f, kFinDeLinea);
  for (const TActor* a : c.Actores()) a->EscribirFilaListaActores(f, kFinDeLinea);
  verificar(f, c);
}

void EscribirPieArchivoResultados(std::ostream& f) { f << "Fin simulación:\t" << FechaHoraActual() << kFinDeLinea; }

void EscribirCabezalCronica(TCorrida& c, std::ostream& f) {
  const TGlobs& g = *c.Sala().globs;
  // The CFaux column exists only with an auxiliary table. EscribirLineaDelPaso makes the same
  // test, so the table must not appear or vanish between the titles and the steps of a chronicle.
  const bool aux = c.TablaCFaux() != nullptr;
  f << kFinDeLinea;
  f << "CRONICA:\t" << g.kcronica << "\tSemillaAleatoria:\t" << (g.madresUniformes ? g.madresUniformes->getSemilla() : 0);
  std::string d;
  // A source with an empty description adds no field, so the number of fields on this line varies.
  for (TFuenteAleatoria* fu : c.lstFuentesConDescripcion()) {
    fu->DescripcionCronica(d);
    if (!d.empty()) f << '\t' << d;
  }
  f << kFinDeLinea;
  // Four title rows follow. Each starts with two fields, for step and date, and ends with five run
  // totals, or six with CFaux, matching the step line.
  f << "-\t-";
  encabezados(c, f, 0);
  f << "\t-" << (aux ? "\t-" : "") << "\t-\t-\t-\t-" << kFinDeLinea;
  f << "-\t-";
  encabezados(c, f, 1);
  f << "\t[USD]" << (aux ? "\t[USD]" : "") << "\t[USD]\t[USD]\t[USD]\t[u]" << kFinDeLinea;
  f << "-\t-";
  encabezados(c, f, 2);
  f << "\tCF_AlInicioDelPaso" << (aux ? "\tCFaux" : "") << "\tCPDirecto\tUPDirecta\tCPSimplex\tcntIterPaso" << kFinDeLinea;
  f << "Paso\tFechaInicioDelPaso";
  encabezados(c, f, 3);
  f << "\t0" << (aux ? "\t0" : "") << "\t0\t0\t0\t0" << kFinDeLinea;
  verificar(f, c);
}

// The totals come from the case and the globals, not from arguments, so the step's results must be
// stored there before this is called.
void EscribirLineaDelPaso(TCorrida& c, std::ostream& f) {
  const TSalaDeJuego& s = c.Sala();
  const TGlobs& g = *s.globs;
  f << g.kpaso_ << '\t' << g.FechaInicioDelPaso->AsStr();
  for (TActor* a : c.Actores()) a->EscribirValoresVariables(f);
  for (TFuenteAleatoria* fu : c.Fuentes()) fu->EscribirValoresVariables(f);
  f << '\t' << NRealToStrResultados(s.CF_AlInicioDelPaso);
  if (c.TablaCFaux()) f << '\t' << NRealToStrResultados(s.CFaux);
  f << '\t' << NRealToStrResultados(s.CPDirecto) << '\t' << NRealToStrResultados(s.UPDirectA) << '\t'
    << NRealToStrResultados(s.CPSimplex) << '\t' << g.cntIteracionesDelPaso << kFinDeLinea;
  verificar(f, c);
}

int32_t BorrarArchivosDeResultadosPrevios(const TSalaDeJuego& sala) {
  const std::string prefijo = prefijoResultados(sala);
  std::error_code ec;
  const fs::path carpeta(sala.carpetaCorrida);
  if (!fs::is_directory(carpeta, ec)) return 0;
  // The paths are gathered first and deleted afterwards, so the folder does not change while it is
  // being walked. The separate link test is needed because is_regular_file follows symbolic links.
  std::vector<fs::path> borrar;
  for (const auto& e : fs::directory_iterator(carpeta, ec)) {
    // Only ordinary files of this very folder; the name is compared as plain text.
    if (!e.is_regular_file(ec) || e.is_symlink(ec)) continue;
    const std::string n = e.path().filename().string();
    if (n.size() > prefijo.size() && n.compare(0, prefijo.size(), prefijo) == 0) borrar.push_back(e.path());
  }
  int32_t cnt = 0;
  // With an error code, remove returns false instead of throwing, so a file that cannot be deleted
  // is just not counted.
  for (const fs::path& p : borrar)
    if (fs::remove(p, ec)) ++cnt;
  return cnt;
}

// The text is complete in memory before the file is touched, so an exception from a dump leaves an
// earlier state file as it was.
void EscribirEstadoFinCronica(TCorrida& c) {
  std::ostringstream f;
  f.imbue(std::locale::classic());
  for (TFuenteAleatoria* fu : c.Fuentes()) fu->DumpEstado(f);
  for (TActor* a : c.Actores()) a->DumpEstado(f);
  fs::create_directories(c.Sala().carpetaCorrida);
  EscribirArchivoPorTemporal(NombreArchivoEstadoFinCron(c.Sala()), f.str());
}

namespace {

// Step 1 of a report over the simulation horizon: prepared forward, published, chronicle 1.
void prepararReporte(TCorrida& c, bool publicar) {
  TGlobs& g = *c.Sala().globs;
  g.estado = CES_SIMULANDO;
  g.kcronica = 1;
  c.PrepararMemoriaYListados(true);
  c.PrepararActualizadorDeFichas(true);
  if (publicar) c.PublicarVariables();
  c.InicioCronica();
}

// Unlike the results file, the chronicle count is fixed at 1, because a report covers a single
// pass over the horizon. The last three rows hold the titles of the thermal generators' columns.
void encabezadoReporte(TCorrida& c, std::ostream& f) {
  const TGlobs& g = *c.Sala().globs;
  f << "Versión del simulador:\t_176" << kFinDeLinea;
  f << "Inicio simulación: \t" << FechaHoraActual() << kFinDeLinea;
  f << "FechaIniSim: \t" << g.fechaIniSim->AsStr() << "\tFechaFinSim: \t" << g.fechaFinSim->AsStr() << kFinDeLinea;
  f << "NCronicas:\t1" << kFinDeLinea;
  f << "NPasos:\t" << g.NPasos << kFinDeLinea;
  f << "NPostes:\t" << g.NPostes << kFinDeLinea;
  f << "DurPos[h]:";
  for (NReal d : g.durpos) {
    // Durations are rounded to whole hours and padded to six characters: 4.6 becomes "     5".
    std::string t = std::to_string(std::llround(d));
    if (t.size() < 6) t.insert(0, 6 - t.size(), ' ');
    f << '\t' << t;
  }
  f << kFinDeLinea;
  f << "NActores:\t" << c.Actores().size() << kFinDeLinea;
  TActor::EscribirEncabezadoListaActores(f, kFinDeLinea);
  for (const TActor* a : c.Actores()) a->EscribirFilaListaActores(f, kFinDeLinea);
  f << kFinDeLinea;
  f << "CRONICA:\t" << g.kcronica << "\tSemillaAleatoria:\t" << (g.madresUniformes ? g.madresUniformes->getSemilla() : 0)
    << kFinDeLinea;
  const char* inicio[3] = {"-\t-", "-\t-", "Paso\tFechaInicioDelPaso"};
  for (int32_t k = 0; k < 3; ++k) {
    f << inicio[k];
    for (TGTer* t : c.GTers()) t->EscribirEncabezadoPFirme(f, k);
    f << kFinDeLinea;
  }
}

std::ostringstream flujo() {
  std::ostringstream f;
  f.imbue(std::locale::classic());
  return f;
}

}  // namespace

void ImprimirPotenciasFirmes(TCorrida& c) {
  TSalaDeJuego& sala = c.Sala();
  TGlobs& g = *sala.globs;
  prepararReporte(c, true);
  // A negative step count becomes zero, since the cast to an unsigned size would otherwise ask for
  // a huge array.
  const size_t np = static_cast<size_t>(std::max(g.NPasos, 0));
  // Indexed by generator, then by step from zero; kept whole because the monthly averages are made
  // after the loop.
  std::vector<TDAofNReal> pf(c.GTers().size(), TDAofNReal(np, 0.0));
  TDAofNInt anios(np, 0), meses(np, 0);
  fs::create_directories(sala.carpetaCorrida);
  std::ostringstream porPaso = flujo(), mensual = flujo();
  encabezadoReporte(c, porPaso);
  encabezadoReporte(c, mensual);
  while (g.kpaso_ <= g.NPasos) {
    g.LanzarEvento(E_Sim_InicioPaso);
    // The sheets must be moved to the step's date before the firm power is read, or the values
    // would belong to the previous step.
    g.actualizadorFichas->ActualizarA(*g.FechaInicioDelPaso);
    const size_t k = static_cast<size_t>(g.kpaso_ - 1);
    anios[k] = g.anio;
    meses[k] = g.mes;
    porPaso << g.kpaso_ << '\t' << g.FechaInicioDelPaso->AsStr();
    for (size_t i = 0; i < c.GTers().size(); ++i) {
      pf[i][k] = c.GTers()[i]->PotenciaFirme();
      c.GTers()[i]->EscribirPFirme(porPaso);
    }
    porPaso << kFinDeLinea;
    // SetPaso advances the loop; the next turn takes its step number, date, month and year from
    // the globals.
    g.SetPaso(g.kpaso_ + 1);
  }
  g.estado = CES_SIMULACION_TERMINADA;
  // One line per run of consecutive steps in the same month.
  for (size_t k = 0; k < np;) {
    // fin stops one past the last step of the month. For months 1, 1, 2 and powers 10, 20, 30, the
    // first line averages steps 0 and 1 to 15 and the second gives 30. Every step weighs the same.
    size_t fin = k + 1;
    while (fin < np && meses[fin] == meses[k]) ++fin;
    mensual << anios[k] << '\t' << meses[k];
    for (size_t i = 0; i < c.GTers().size(); ++i) {
      NReal suma = 0.0;
      for (size_t j = k; j < fin; ++j) suma += pf[i][j];
      mensual << '\t' << NRealToStrPorDefecto(suma / static_cast<NReal>(fin - k));
    }
    mensual << kFinDeLinea;
    k = fin;
  }
  porPaso << "Fin simulación: \t" << FechaHoraActualSegundos() << kFinDeLinea;
  const std::string esc = NombreEscenarioActivo(sala);
  EscribirArchivoPorTemporal(sala.carpetaCorrida + "potencias_Termicas_Firmes_porpaso_" + esc + ".xlt", porPaso.str());
  EscribirArchivoPorTemporal(sala.carpetaCorrida + "potencias_Termicas_Firmes_mensuales_" + esc + ".xlt", mensual.str());
}

void ImprimirUnidadesDisponibles(TCorrida& c) {
  TSalaDeJuego& sala = c.Sala();
  TGlobs& g = *sala.globs;
  prepararReporte(c, false);
  // One output column: a generator and one of its unit types.
  struct Columna {
    TActor* gen;
    int32_t tipo;
  };
  std::vector<Columna> columnas;
  std::ostringstream f = flujo();
  f << " \t \t";
  for (TActor* a : c.Actores()) {
    if (dynamic_cast<TGenerador*>(a) == nullptr) continue;
    // The columns are fixed from the sheets in force before the loop. An actor that is not a
    // generator, or has no unit sheet, gets none.
    const int32_t n = a->fichaUnidades != nullptr ? a->fichaUnidades->nTipos() : 0;
    for (int32_t t = 0; t < n; ++t) {
      columnas.push_back({a, t});
      f << a->nombre << '_' << t << '\t';
    }
  }
  f << '\t' << kFinDeLinea;
  while (g.kpaso_ <= g.NPasos) {
    g.LanzarEvento(E_Sim_InicioPaso);
    g.actualizadorFichas->ActualizarA(*g.FechaInicioDelPaso);
    f << g.kpaso_ << '\t' << DateTimeToStrFecha(g.FechaInicioDelPaso->dt) << '\t';
    for (const Columna& col : columnas) {
      // The sheet is read again at each step because updating may have changed it. If it is gone
      // or now has fewer types, the column gets 0, which keeps the row aligned with the titles.
      const TFichaUnidades* u = col.gen->fichaUnidades;
      const bool hay = u != nullptr && col.tipo < u->nTipos();
      f << (hay ? u->nUnidades_Instaladas[static_cast<size_t>(col.tipo)] : 0) << '\t';
    }
    f << '\t' << kFinDeLinea;
    g.SetPaso(g.kpaso_ + 1);
  }
  g.estado = CES_SIMULACION_TERMINADA;
  f << "Fin simulación: \t" << FechaHoraActualSegundos() << "\t\t" << kFinDeLinea;
  fs::create_directories(sala.carpetaCorrida);
  EscribirArchivoPorTemporal(sala.carpetaCorrida + NombreSinCarpetaNiExtension(sala.archivoSala) + "_U_" +
                                 NombreEscenarioActivo(sala) + ".xlt",
                             f.str());
}

// Result files of a simulation in the case's output folder: the results file ("quoral_"), the
// names of the statistics file and of the end-of-chronicle state files, and the removal of the
// results of an earlier run. Lines end with CR LF; numbers and dates never follow the locale.
#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

#include "numerics/xmatdefs.h"

class TCorrida;
class TSalaDeJuego;

// The active scenario's name.
std::string NombreEscenarioActivo(const TSalaDeJuego& sala);
// Left-padded with zeros to five characters (longer numbers stay whole).
std::string RellenarCeros5(int32_t n);

std::string NombreArchivoResultados(const TSalaDeJuego& sala, int32_t idCopia, int32_t primera, int32_t ultima);
std::string NombreArchivoSimCosto(const TSalaDeJuego& sala);
std::string NombreArchivoEstadoFinCron(const TSalaDeJuego& sala);

// The current time as "yyyy-mm-dd hh:nn" (hour part left out at midnight), and with seconds.
std::string FechaHoraActual();
std::string FechaHoraActualSegundos();

// Real of the results file: 12 significant digits, at least one exponent digit (1.50000000000E+3).
std::string NRealToStrResultados(NReal x);

// TCorrida::AbrirArchivoDeResultados.
void AbrirArchivoDeResultados(TCorrida& corrida, int32_t idCopia, int32_t primera, int32_t ultima);
void EscribirEncabezadoArchivoResultados(TCorrida& corrida, std::ostream& f);
void EscribirPieArchivoResultados(std::ostream& f);
void EscribirCabezalCronica(TCorrida& corrida, std::ostream& f);
void EscribirLineaDelPaso(TCorrida& corrida, std::ostream& f);

// Deletes the ordinary files of the output folder whose names begin with "quoral_" + seed + "_"
// + scenario + "_d" (compared as literal text; nothing outside the folder, no pattern). Files
// that cannot be deleted are left. Returns how many were deleted.
int32_t BorrarArchivosDeResultadosPrevios(const TSalaDeJuego& sala);

// Every source, then every actor, dumps its state into the chronicle's state file.
void EscribirEstadoFinCronica(TCorrida& corrida);

// Firm thermal power by step and by month ("potencias_Termicas_Firmes_porpaso" and
// "..._mensuales"), from the sheets in force at each step of the simulation horizon (no draw, no
// dispatch). Leaves the case in the finished simulation state.
void ImprimirPotenciasFirmes(TCorrida& corrida);
// Installed units of each unit type of every generator at each step (case name + "_U_").
void ImprimirUnidadesDisponibles(TCorrida& corrida);

// Allocation counter of the benchmark program: the global operator new is replaced once for the
// whole program (bench/contador_asignaciones.cpp) and counts every call.
#pragma once

// Calls to the global operator new since the program started, from every thread.
long AsignacionesHechas();

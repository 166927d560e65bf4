// Lake evaporation rate by month, from a dry and a wet seasonal table (mm per 91.25-day season).
#pragma once

#include "numerics/xmatdefs.h"

// Evaporation rate [m/s] in month mes (1..12) for the inflow QA against the very dry inflow
// QaMuySeco: the dry table up to QA = QaMuySeco, the wet one from 7.21 times it, linear in between;
// QaMuySeco <= 1 always gives the wet table. A month outside 1..12 raises.
NReal TasaEvaporacionLago(int mes, NReal QA, NReal QaMuySeco);

// Fills the monthly tables (once; later calls do nothing). TasaEvaporacionLago calls it.
void InicializarTasasEvaporacion();

// Forecast-cone calibration: turns each forecast's guide, forcing and aperture settings into what
// the synthetic-series step uses: the guide in Gaussian units, a bias per step and a noise factor
// per step.
#pragma once

#include "model/ufechas.h"
#include "sources/umodelosintcegh.h"
#include "sources/upronostico.h"

// Calibrates every forecast of every scenario for the model; fecha is the cone start of scenarios
// that have none.
void CalibrarConoPronosticos(const TModeloCEGH& modelo, TEscenarioDePronosticos& escenarios, const TFecha& fecha);

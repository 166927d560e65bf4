/*
 * Gives the elapsed time since the date of the sheet in force as a whole number of hours. The
 * value depends on just the sheet and the step's start, so it is computed directly where other
 * sources would draw.
 */
#include "sources/uFuenteTiempo.h"

#include <cmath>
#include <mutex>
#include <ostream>

void TFichaFuenteTiempo::Rec(Schema<TFichaFuenteTiempo> s) {
  TFichaLPD::Rec(s);
  s.add("fechaInicial", &TFichaFuenteTiempo::fechaInicial, {0}, "0");
}

std::string TFichaFuenteTiempo::DescClase() const { return "Ficha de Fuente de tiempo"; }

std::string TFichaFuenteTiempo::InfoAd() const {
  // A sheet without a date shows date zero, the same origin that the calculation uses.
  return "fechaInicial= " + DateTimeToStrSistema(fechaInicial ? fechaInicial->dt : 0.0);
}

void TFichaFuenteTiempo::EscribirFilaParametros(std::ostream& f) const {
  f << DateTimeToStrSistema(fechaInicial ? fechaInicial->dt : 0.0);
}

void TFuenteTiempo::RegistrarFichas(TCatalogoReferencias* /*catalogo*/) {
  lpd->RegistrarEnActualizador(this, *globs->actualizadorFichas, &fichaActual);
}

void TFuenteTiempo::SortearBornera(TDAofNReal& b) {
  if (fichaActual == nullptr || b.empty()) return;
  const NReal t0 = fichaActual->fechaInicial ? fichaActual->fechaInicial->dt : 0.0;
  // Dates are in days, hence the factor 24. The added 0.1 hour keeps rounding from losing an hour:
  // a difference that comes out as 5.9999 hours becomes 6.0999 and truncates to 6, not 5.
  b[0] = static_cast<NReal>(static_cast<int32_t>(std::trunc((globs->FechaInicioDelPaso->dt - t0) * 24.0 + 0.1)));
}

void uFuenteTiempo_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TFuenteTiempo>("TFuenteTiempo");
    RegistrarClase<TFichaFuenteTiempo>("TFichaFuenteTiempo");
  });
}

/*
 * Publishes one fixed number, taken from the sheet in force. SortearBornera writes it and raises
 * valoresVigentes, so later draws return at once until that flag is lowered again; a sheet change
 * asks for this through AnularValoresVigentes.
 */
#include "sources/uFuenteConstante.h"

#include <limits>
#include <mutex>
#include <ostream>

#include "model/uauxiliares.h"

void TFichaFuenteConstante::Rec(Schema<TFichaFuenteConstante> s) {
  TFichaLPD::Rec(s);
  s.add("valor", &TFichaFuenteConstante::valor, {0}, "0.0");
}

void TFichaFuenteConstante::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  // The limits are the lowest and highest finite NReal, so an infinite value falls outside them. A
  // sheet without a date shows as "?" in the message.
  ExigirValorEnRango("TFichaFuenteConstante, ficha del " + (fecha ? fecha->AsStr() : std::string("?")), "valor", valor,
                     std::numeric_limits<NReal>::lowest(), std::numeric_limits<NReal>::max());
}

std::string TFichaFuenteConstante::DescClase() const { return "Ficha de Fuente constante"; }

std::string TFichaFuenteConstante::InfoAd() const { return TFichaLPD::InfoAd() + "V:" + NRealToStrGeneral(valor, 10); }

void TFichaFuenteConstante::EscribirFilaParametros(std::ostream& f) const { f << NRealToStrGeneral(valor, 10); }

void TFuenteConstante::SortearBornera(TDAofNReal& b) {
  // The flag stays down when there is no sheet or no room, so a later call can still write the
  // value.
  if (valoresVigentes || fichaActual == nullptr || b.empty()) return;
  b[0] = fichaActual->valor;
  valoresVigentes = true;
}

void uFuenteConstante_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uFuentesAleatorias_Inicializar();
    RegistrarClase<TFuenteConstante>("TFuenteConstante");
    RegistrarClase<TFichaFuenteConstante>("TFichaFuenteConstante");
  });
}

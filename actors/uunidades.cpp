/*
 * Holds, for one date, how many units of each type are installed and how many are in maintenance,
 * and works out from the two how many can operate. A sheet is filled by its constructor or by a
 * read, in which AntesDeLeer sets defaults, the fields bound in Rec are loaded and DespuesDeLeer
 * brings older layouts to the per-type arrays. The installed array decides the number of types.
 * Queries outside an array answer 0 or false instead of failing.
 */
#include "actors/uunidades.h"

#include <algorithm>
#include <mutex>
#include <ostream>

TFichaUnidades::TFichaUnidades(int32_t capa_, std::unique_ptr<TFecha> fecha_,
                               std::unique_ptr<TPeriodicidad> periodicidad_, const TDAofNInt& instaladas,
                               const TDAofNInt* enMantenimiento, const TDAOfBoolean& altaConIncertidumbre,
                               const TDAOfBoolean& inicioCronicaConIncertidumbre)
    : TFichaLPD(capa_, std::move(fecha_), std::move(periodicidad_)),
      nUnidades_Instaladas(instaladas),
      AltaConIncertidumbre(altaConIncertidumbre),
      InicioCronicaConIncertidumbre(inicioCronicaConIncertidumbre) {
  // A null pointer means no unit is in maintenance. A given array is copied at its own length,
  // even if that differs from the installed one.
  if (enMantenimiento != nullptr)
    nUnidades_EnMantenimiento = *enMantenimiento;
  else
    nUnidades_EnMantenimiento.assign(instaladas.size(), 0);
}

void TFichaUnidades::Rec(Schema<TFichaUnidades> s) {
  TFichaLPD::Rec(s);
  // The same key is bound to a scalar and then to an array, so the version ranges must stay
  // disjoint and agree with the tests in DespuesDeLeer.
  s.add("nUnidades", &TFichaUnidades::aux_nUnidades, {0, 50}, "0");
  s.add("nUnidades", &TFichaUnidades::aux_nUnidadesPorTipo, {50, 124}, "[0| ]");
  s.add("nUnidades_Instaladas", &TFichaUnidades::nUnidades_Instaladas, {124}, "[0| ]");
  s.add("nUnidades_EnMantenimiento", &TFichaUnidades::nUnidades_EnMantenimiento, {124}, "[0| ]");
  s.add("AltaConIncertidumbre", &TFichaUnidades::AltaConIncertidumbre, {100}, "[0| ]");
  s.add("InicioCronicaConIncertidumbre", &TFichaUnidades::InicioCronicaConIncertidumbre, {100}, "[0| ]");
}

void TFichaUnidades::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::AntesDeLeer(version, idHilo);
  // Starts from one type with no units.
  nUnidades_Instaladas.assign(1, 0);
  aux_nUnidades = 0;
}

void TFichaUnidades::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFichaLPD::DespuesDeLeer(version, idHilo);
  // A version 40 file with a count of 3 becomes {3}; a version 60 file with {2, 5} keeps both
  // types.
  if (version < 50)
    nUnidades_Instaladas.assign(1, aux_nUnidades);
  else if (version < 124)
    nUnidades_Instaladas = aux_nUnidadesPorTipo;
  aux_nUnidadesPorTipo.clear();
  // Taken after the conversion above, so the arrays filled below match the final number of types.
  const size_t n = nUnidades_Instaladas.size();
  // Files this old get the first flag set and the second cleared for every type.
  if (version < 100) {
    AltaConIncertidumbre.assign(n, 1);
    InicioCronicaConIncertidumbre.assign(n, 0);
  }
  if (version < 124) nUnidades_EnMantenimiento.assign(n, 0);
}

std::string TFichaUnidades::InfoAd() const {
  return TFichaLPD::InfoAd() + " I:" + TDAofNIntToStr(nUnidades_Instaladas, ';') + " M:" +
         TDAofNIntToStr(nUnidades_EnMantenimiento, ';');
}

// Writes a pair per type, installed then operable, with no closing tab or line end. Installed {4,
// 2} with maintenance {1, 0} gives 4, 3, 2, 2.
void TFichaUnidades::EscribirFilaParametros(std::ostream& f) const {
  for (size_t k = 0; k < nUnidades_Instaladas.size(); ++k) {
    if (k > 0) f << '\t';
    f << nUnidades_Instaladas[k] << '\t' << nUnidadesOperables(static_cast<int32_t>(k));
  }
}

int32_t TFichaUnidades::nUnidadesOperables(int32_t k) const {
  if (k < 0 || static_cast<size_t>(k) >= nUnidades_Instaladas.size()) return 0;
  const size_t i = static_cast<size_t>(k);
  // A type beyond the end of the maintenance array counts as having none there.
  const int32_t m = i < nUnidades_EnMantenimiento.size() ? nUnidades_EnMantenimiento[i] : 0;
  return std::max<int32_t>(0, nUnidades_Instaladas[i] - m);
}

bool TFichaUnidades::altaConIncertidumbre(int32_t k) const {
  return k >= 0 && static_cast<size_t>(k) < AltaConIncertidumbre.size() && AltaConIncertidumbre[static_cast<size_t>(k)];
}

bool TFichaUnidades::inicioCronicaConIncertidumbre(int32_t k) const {
  return k >= 0 && static_cast<size_t>(k) < InicioCronicaConIncertidumbre.size() &&
         InicioCronicaConIncertidumbre[static_cast<size_t>(k)];
}

void uunidades_Inicializar() {
  static std::once_flag una;
  // If a registration throws, the flag stays unset and the next call tries again.
  std::call_once(una, [] {
    ucosa_Inicializar();
    RegistrarClase<TFichaUnidades>("TFichaUnidades");
  });
}

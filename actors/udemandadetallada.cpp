/*
 * Feeds a demand with hourly power taken from a file and adds its share to the node's reserve
 * rows. Once a case is read the file is located; memory preparation then opens it, checks its
 * values and compares its dates with the run's horizons; each step start copies hourly values into
 * potenciaHorariaBase. That order matters, since InicioPaso uses lector without testing it. The
 * reserve term and the firm power work from PD, the power per block.
 */
#include "actors/udemandadetallada.h"

#include <algorithm>
#include <mutex>

#include "actors/unodos.h"
#include "model/ubuscaarchivos.h"
#include "numerics/xmatdefs.h"

TDemandaDetallada::TDemandaDetallada(int32_t capa_, std::string nombre_, const TFecha* nacimiento_,
                                     const TFecha* muerte_, std::unique_ptr<TFichasLPD> lpdUnidades_, TNodo* nodo_,
                                     const TDAofNReal& falla_profundidad_, const TDAofNReal& falla_costo_,
                                     std::string archivo)
    : TDemanda(capa_, std::move(nombre_), nacimiento_, muerte_, std::move(lpdUnidades_), nodo_, falla_profundidad_,
               falla_costo_),
      ArchiDatos(std::make_unique<TArchiRef>(std::move(archivo))) {}

void TDemandaDetallada::Rec(Schema<TDemandaDetallada> s) {
  TDemanda::Rec(s);
  s.add("ArchiDatos", &TDemandaDetallada::ArchiDatos, {0});
}

void TDemandaDetallada::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TDemanda::DespuesDeLeer(version, idHilo);
  // A reader kept from an earlier read is dropped, so the next memory preparation opens the file
  // located now.
  lector.reset();
  if (!ArchiDatos || !ArchiDatos->Localizar())
    throw ExceptionFileNotFound(ArchiDatos ? ArchiDatos->archi : std::string(),
                                "Creando el actor " + NombreClase() + ", " + nombre);
}

void TDemandaDetallada::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TDemanda::PrepararMemoria(catalogo, globs_);
  // lector is set only after the values pass, so a refused file leaves it null and a later call
  // checks again; once it is set, further preparations skip this block.
  if (!lector) {
    auto l = std::make_unique<TDatosHorariosDetallados>(ArchiDatos ? ArchiDatos->archi : std::string());
    // A demand's hourly power: finite, not negative and within the bound, checked once for the file.
    l->ExigirValores(true, kMaxPotenciaHoraria, NombreClase() + ", " + nombre);
    lector = std::move(l);
  }
  if (globs->estado == CES_SIN_PREPARAR) return;
  const NReal primera = lector->fechaInicial;
  // The last day counts in full: with fechaFinal 45000, a horizon ending at 45000.9 passes and one
  // ending at 45001 is refused. Horizon dates that are null are not compared.
  const NReal fin = lector->fechaFinal + 1.0;
  auto fecha = [](NReal dt) { return TFecha(dt).AsStr(); };
  const std::pair<const char*, const TFecha*> inicios[] = {{"la simulación tiene fecha de inicio", globs->fechaIniSim.get()},
                                                           {"la optimización tiene fecha de inicio", globs->fechaIniOpt.get()}};
  for (const auto& [texto, d] : inicios)
    if (d != nullptr && d->dt < primera)
      throw std::runtime_error(std::string("Demanda detallada, comienza en") + ": " + fecha(primera) + " " + texto +
                               ": " + d->AsStr());
  const std::pair<const char*, const TFecha*> fines[] = {{"la simulación tiene fecha de fin", globs->fechaFinSim.get()},
                                                         {"la optimización tiene fecha de fin", globs->fechaFinOpt.get()}};
  for (const auto& [texto, d] : fines)
    if (d != nullptr && d->dt >= fin)
      throw std::runtime_error(std::string("Demanda detallada, termina en") + ": " +
                               fecha(lector->fechaFinal + 23.0 / 24.0) + " " + texto + ": " + d->AsStr());
}

void TDemandaDetallada::InicioPaso() {
  TDemanda::InicioPaso();
  const NReal t0 = globs->FechaInicioDelPaso->dt;
  // In this mode only the first entry is written, with the value at the step's start.
  if (globs->SalaMinutal) {
    if (!potenciaHorariaBase.empty()) potenciaHorariaBase[0] = lector->ValorEnFecha(t0);
  } else {
    lector->ReadBuff(potenciaHorariaBase, t0);
  }
}

void TDemandaDetallada::CargarCoeficientesLP(TSimplex& spx) {
  TDemanda::CargarCoeficientesLP(spx);
  if (!globs->flg_ReservaRotante) return;
  const int32_t np = globs->NPostes;
  // The reserve rows follow the node's np balance rows: with iresNodo() 10 and np 4 they are 14 to
  // 17. Without flg_ReservaRotante the node claims no such rows, hence the return above.
  const int32_t fila = iresNodo() + np;
  for (int32_t k = 0; k < np; ++k) spx.sumarElemento(fila + k, spx.nc, -PD[static_cast<size_t>(k)] * fReserva);
}

NReal TDemandaDetallada::PotenciaFirme() {
  return static_cast<NReal>(nUnidadesOperables(0)) * (PD.empty() ? 0.0 : vmax(PD));
}

void udemandadetallada_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    uActorNodal_Inicializar();
    RegistrarClase<TDemandaDetallada>("TDemandaDetallada");
  });
}

/*
 * Draws the watched variables as curves in a plot window. TReferenciaMonGrafico resolves its
 * variables into a list of series and passes them, with a window and the stored settings, to
 * TMonGraficoSimple, which sets up the whole chart in its constructor. During the run,
 * AgregarPunto adds points and moves xActual, and Reiniciar empties the chart. When the user
 * closes the window, the notice comes back through TDuenoGraficosDeMonitores, which finds the
 * reference by its position.
 */
#include "monitors/uReferenciaMonitorGraficoSimple.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "monitors/uManejadoresDeMonitores.h"

namespace {

// Clamps to the 32-bit limits, so a sum worked out in 64 bits is held at the limit rather than
// wrapping round.
int32_t enRango(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

// ----- TReferenciaSerie -------------------------------------------------------------------------

void TReferenciaSerie::Rec(Schema<TReferenciaSerie> s) {
  TReferenciaDefVar::Rec(s);
  s.add("nombreSerie", &TReferenciaSerie::nombreSerie, {0});
  s.add("color", &TReferenciaSerie::color, {0}, "0");
}

void TReferenciaSerie::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TReferenciaDefVar::DespuesDeLeer(version, idHilo);
  // The run-time colour starts from the stored one; only color is in the schema, so changes to
  // colorEnUso are not written.
  colorEnUso = color;
}

// ----- TMonGraficoSimple ------------------------------------------------------------------------

TMonGraficoSimple::TMonGraficoSimple(std::unique_ptr<TVentanaGrafico> ventana_, TDuenoGraficos* dueno,
                                     const TParametros& p, std::vector<TDescSerie> series, int32_t orden_) {
  // Checked first because the first curve is created from series[0] below.
  if (series.empty())
    throw std::invalid_argument("El monitor gráfico de " + p.etiquetay + " contra " + p.etiquetax +
                                " no tiene ninguna serie Y");
  if (!ventana_) throw std::invalid_argument("TMonGraficoSimple: sin ventana");
  ventana = std::move(ventana_);
  orden = orden_;
  vars.reserve(series.size());
  for (const TDescSerie& s : series) vars.push_back(s.var);
  TVentanaGrafico& v = *ventana;
  TGraficoXY& g = v.grafico;
  // The trace is created with the first curve and told the total number of curves; the loop then
  // adds the rest, starting from index 1. Their order matches vars, which AgregarPunto relies on.
  v.CrearTrazo(p.nombreGrafico, p.MaxNPuntos, true, p.nombre_sx, series[0].nombre, series[0].color, p.x1, p.x2, p.y1,
               p.y2, p.NDivisionesX, p.NDivisionesY, static_cast<int32_t>(series.size()));
  for (size_t k = 1; k < series.size(); ++k) g.AgregarSerie(series[k].nombre, p.MaxNPuntos, true, series[k].color);
  g.SetEtiquetaX(p.etiquetax);
  g.SetEtiquetaY(p.etiquetay);
  g.SetRangoX(p.x1, p.x2);
  g.SetRangoY(p.y1, p.y2);
  g.SetTitulo(p.nombreGrafico);
  v.Mostrar();
  g.DibujarEjeX();
  g.DibujarEjeY();
  g.DibujarTitulo();
  g.DibujarValoresX();
  g.DibujarValoresY();
  g.DibujarMarco();
  if (p.grilla) {
    g.DibujarGrillaX();
    g.DibujarGrillaY();
  }
  v.Actualizar();
  v.TraerAlFrente();
  XIni = p.XIni;
  xActual = p.XIni;
  diffX = p.diffX;
  MaxNPuntos = p.MaxNPuntos;
  // The last x allowed in a sweep. With XIni 0, diffX 2 and MaxNPuntos 10 it is 19: x runs 0, 2,
  // up to 18, which is 10 points, and the next value, 20, starts a new sweep.
  xMax = enRango(static_cast<int64_t>(p.MaxNPuntos) * p.diffX - 1 + p.XIni);
  // Sends the position plus 1, so an unset orden of -1 arrives as 0, which AvisoDeCierre ignores.
  v.SetAvisoDeCierre(dueno, TDuenoGraficosDeMonitores::kMensajeCierre, static_cast<int64_t>(orden) + 1, -1);
}

TMonGraficoSimple::~TMonGraficoSimple() {
  if (ventana) {
    ventana->CerrarDesdeDueno();
    ventana.reset();
  }
}

std::unique_ptr<TProcWrapper> TMonGraficoSimple::resolverRefProc(int32_t idProc) {
  if (idProc == 1) return envolver(&TMonGraficoSimple::AgregarPunto);
  if (idProc == 2) return envolver(&TMonGraficoSimple::Reiniciar);
  errorProc("Metodo no registrado para ", idProc);
}

// The x goes in first, then one y per curve, numbered from 1. The window is refreshed once, after
// all the curves have their value.
void TMonGraficoSimple::AgregarPunto() {
  if (!ventana || !ventana->grafico.trazo) return;
  TTrazoXY& t = *ventana->grafico.trazo;
  t.AgregarX(static_cast<NReal>(xActual));
  for (size_t k = 0; k < vars.size(); ++k) t.AgregarY(static_cast<int32_t>(k) + 1, vars[k]->AsNReal());
  // Added in 64 bits, so an x near the 32-bit limit still compares correctly with xMax.
  const int64_t siguiente = static_cast<int64_t>(xActual) + diffX;
  if (siguiente > xMax) {
    xActual = XIni;
    t.NuevoTrazo();
  } else {
    xActual = enRango(siguiente);
  }
  ventana->Actualizar();
}

// Goes back to the first x and clears the points together, so the next point starts a fresh sweep.
void TMonGraficoSimple::Reiniciar() {
  if (!ventana) return;
  xActual = XIni;
  if (ventana->grafico.trazo) ventana->grafico.trazo->Limpiar();
  ventana->Repintar();
}

// ----- TReferenciaMonGrafico --------------------------------------------------------------------

void TReferenciaMonGrafico::Rec(Schema<TReferenciaMonGrafico> s) {
  TReferenciaMonMultiVar::Rec(s);
  s.add("nombreGrafico", &TReferenciaMonGrafico::nombreGrafico, {0});
  s.add("MaxNPuntos", &TReferenciaMonGrafico::MaxNPuntos, {0}, "0");
  s.add("nombre_sx", &TReferenciaMonGrafico::nombre_sx, {0});
  s.add("etiquetax", &TReferenciaMonGrafico::etiquetax, {0});
  s.add("etiquetay", &TReferenciaMonGrafico::etiquetay, {0});
  s.add("x1", &TReferenciaMonGrafico::x1, {0}, "0.0");
  s.add("x2", &TReferenciaMonGrafico::x2, {0}, "0.0");
  s.add("y1", &TReferenciaMonGrafico::y1, {0}, "0.0");
  s.add("y2", &TReferenciaMonGrafico::y2, {0}, "0.0");
  s.add("NDivisionesX", &TReferenciaMonGrafico::NDivisionesX, {0}, "0");
  s.add("NDivisionesY", &TReferenciaMonGrafico::NDivisionesY, {0}, "0");
  s.add("XIni", &TReferenciaMonGrafico::XIni, {0}, "0");
  s.add("diffX", &TReferenciaMonGrafico::diffX, {0}, "0");
  s.add("grilla", &TReferenciaMonGrafico::grilla, {0}, "F");
}

TMonGraficoSimple::TParametros TReferenciaMonGrafico::Parametros() const {
  TMonGraficoSimple::TParametros p;
  p.nombreGrafico = nombreGrafico;
  p.MaxNPuntos = MaxNPuntos;
  p.nombre_sx = nombre_sx;
  p.etiquetax = etiquetax;
  p.etiquetay = etiquetay;
  p.x1 = x1;
  p.x2 = x2;
  p.y1 = y1;
  p.y2 = y2;
  p.NDivisionesX = NDivisionesX;
  p.NDivisionesY = NDivisionesY;
  p.XIni = XIni;
  p.diffX = diffX;
  p.grilla = grilla;
  return p;
}

// The multi-variable creation pattern, collecting a curve per resolved variable.
void TReferenciaMonGrafico::CrearMonitor(const TCosasMonitoreables& cosas) {
  if (cosas.ventanas == nullptr)
    throw EMonitorException("El monitor gráfico " + nombre + " no se abre: este programa no tiene ventanas.\r", 0);
  std::string errores;
  std::vector<TDescSerie> series;
  for (TReferenciaDefVar* r : referenciasDefVars()) {
    try {
      TVarDef* v = r->ResolverDefVar(cosas);
      const auto* s = dynamic_cast<const TReferenciaSerie*>(r);
      // A plain TReferenciaDefVar in the list is drawn too, under its variable's name and with
      // colour 0.
      series.push_back(TDescSerie{s != nullptr ? s->nombreSerie : r->nombreVar, s != nullptr ? s->colorEnUso : 0, v});
    } catch (const EReferenciaDefVarException& e) {
      errores += e.what();
    }
  }
  // Counted before the series are moved into the monitor, since the exception below still needs
  // the number.
  const auto resueltas = static_cast<int32_t>(series.size());
  if (!series.empty())
    monitor = std::make_unique<TMonGraficoSimple>(cosas.ventanas->CrearVentana(), cosas.duenoGraficos, Parametros(),
                                                  std::move(series), orden);
  // Raised after the chart is created, so the curves that were resolved are still drawn.
  if (!errores.empty()) throw EMonitorException(errores + "En el monitor " + nombre + ".", resueltas);
}

// ----- TDuenoGraficosDeMonitores ----------------------------------------------------------------

void TDuenoGraficosDeMonitores::AvisoDeCierre(int32_t mensaje, int64_t param1, int64_t /*param2*/) {
  if (mensaje != kMensajeCierre || manejador == nullptr) return;
  // param1 counts from 1: with three references, 3 closes the one at index 2, while 0 and 4 are
  // ignored.
  if (param1 < 1 || param1 > manejador->CantidadDeReferencias()) return;
  manejador->DesconectarMonitor(manejador->Referencia(static_cast<int32_t>(param1 - 1)));
}

void uReferenciaMonitorGraficoSimple_Inicializar() {
  static std::once_flag una;
  std::call_once(una, [] {
    RegistrarClase<TReferenciaSerie>("TReferenciaSerie");
    RegistrarClase<TReferenciaMonGrafico>("TReferenciaMonGrafico");
  });
}

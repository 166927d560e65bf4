/*
 * Closes the loop between the dispatch of a step and the network. For every block it puts the
 * dispatched powers on the network's records, solves the load flow, condenses it to zone flows and
 * overloads, and decides whether the step must be dispatched again. InicioDelPaso sets the
 * starting voltages and link limits of a step, NecesitaIterar judges a dispatch and fills the
 * per-block matrices, and PrepararNuevaIteracion reads those same matrices to rewrite the limits
 * for the next dispatch. Vectors kept per link follow the order of caso_.Arcos(), which therefore
 * has to stay the same throughout.
 */
#include "loadflow/uiteradorflucar.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <tuple>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "loadflow/utextoflucar.h"

namespace {
constexpr char TAB = '\t';
constexpr const char* EOL = "\r\n";
constexpr double kTolFlucar = 1e-8;  // largest mismatch, per unit of SBASE
constexpr double kMovimientoMinimo = 0.01;  // MW: a link's flow that moves less stays where it was
// MW: an overload between two zones above this asks for the step to be dispatched again.
constexpr double kSobrecargaMinima = 2.0;
std::string r(double x, int w, int d) { return rFlucar(x, w, d); }

// The logs and dumps of every block: written whole to a temporary beside the file and renamed onto
// it, so a reader never sees half of one, but not flushed to disk one by one (hundreds per run).
void escribirTraza(const std::string& archivo, const std::string& texto) {
  // The process and thread numbers in the name keep simultaneous writers of one file from sharing
  // a temporary.
  const std::string temporal = archivo + ".tmp" + std::to_string(::getpid()) + "_" +
                               std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  bool ok = false;
  {
    std::ofstream f(temporal, std::ios::binary | std::ios::trunc);
    if (f) {
      f.write(texto.data(), static_cast<std::streamsize>(texto.size()));
      // Closing before the test matters: data still in the buffer is written here, and a full disk
      // may only show up now.
      f.close();
      ok = !f.fail();
    }
  }
  std::error_code ec;
  if (ok) std::filesystem::rename(temporal, archivo, ec);
  if (!ok || ec) {
    // The error code keeps a failed removal from throwing, so the caller gets the message about
    // the file it asked for.
    std::filesystem::remove(temporal, ec);
    throw std::runtime_error("No pude escribir el archivo: " + archivo);
  }
}
}  // namespace

// Reads the network once and takes from the untouched file everything later steps return to:
// voltages, load shares and the rating between the zones of each link. A link whose zone is not in
// the network throws here, before any step is run.
TIteradorFlucar::TIteradorFlucar(TVistaCasoFlucar& caso) : caso_(caso) {
  traza_ = caso.ConTraza();
  TTrazaFlucar traza;
  // The callback holds this, so the iterator must stay where it is for as long as its driver
  // lives.
  if (traza_) traza = [this](const std::string& s) { caso_.Traza(s); };
  driver_ = std::make_unique<TFlucar>(caso.ArchivoRaw(), std::move(traza));
  // This first preparation numbers the buses, and the voltages must be copied before any solve
  // writes over them.
  driver_->PrepararProblema();
  for (const TRaw_Bus* b : driver_->Sala().barrasActivas) tensionesIniciales_.emplace_back(b->VM, b->VA);
  nZonas = driver_->NZonas();
  // Zeroed first because InicializarParticipaciones adds onto it. The summary comes afterwards, as
  // it prints the shares.
  cargaPorZona.assign(static_cast<size_t>(nZonas), 0.0);
  driver_->InicializarParticipaciones(cargaPorZona);
  driver_->EscribirResumenCaso(Archivo("caso_base.xlt"));

  // At least one block is dimensioned, so the matrices exist even if the case reports none yet.
  const int32_t nPostes = std::max(caso.Contadores().nPostes, 1);
  auto dimensionar = [&](std::vector<TMatOfNReal>& v) {
    v.resize(static_cast<size_t>(nPostes));
    for (auto& m : v) DimensionarMatriz(m, nZonas);
  };
  dimensionar(flujoEnviado);
  dimensionar(flujoRecibido);
  dimensionar(capacidadEfectiva);
  dimensionar(sobrecargaZonas);
  const auto arcos = caso.Arcos();
  capacidadRed.resize(arcos.size());
  diferenciaArco.assign(arcos.size(), 0.0);
  for (size_t a = 0; a < arcos.size(); ++a) {
    // Zones must exist in the network.
    driver_->IndiceDeZona(arcos[a]->ZonaA());
    driver_->IndiceDeZona(arcos[a]->ZonaB());
    capacidadRed[a] = driver_->CapacidadEntreZonas(arcos[a]->ZonaA(), arcos[a]->ZonaB());
  }
  archivoLog_ = Archivo(caso.Nombre() + "_Sobrecargas.txt");
  log_ = std::string("LOG DE SOBRETENSIONES Y SOBRECARGAS") + EOL + " " + EOL;
  escribirTraza(archivoLog_, log_);
}

// Puts the copy's suffix between stem and extension, so that copies of a case sharing a folder
// write separate files: with suffix "_2", "caso_base.xlt" becomes "caso_base_2.xlt".
std::string TIteradorFlucar::Archivo(const std::string& nombre) const {
  std::filesystem::path p(NombreDeArchivoSeguro(nombre));
  const std::string sufijo = caso_.SufijoCopia().empty() ? std::string() : NombreDeArchivoSeguro(caso_.SufijoCopia());
  const std::string nuevo = p.stem().string() + sufijo + p.extension().string();
  return (std::filesystem::path(caso_.CarpetaSalida()) / nuevo).string();
}

// Measures from the latest reset of inicio_, which each timed stage must set for itself.
double TIteradorFlucar::segundos() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count();
}

void TIteradorFlucar::agregarAlLog(const std::string& texto) {
  log_ += texto;
  // The file is replaced whole on each write, so the full text is kept in log_ and written out
  // again.
  escribirTraza(archivoLog_, log_);
}

void TIteradorFlucar::InicioDelPaso() {
  const TContadoresFlucar c = caso_.Contadores();
  const auto arcos = caso_.Arcos();
  // Every step's first load flow starts from the file's voltages, so its result never depends on
  // the steps (or state points) solved before.
  auto& barras = driver_->Sala().barrasActivas;
  // Only the first solve of the step starts here. The later blocks and dispatches of the step
  // start from the voltages the previous solve left on the buses.
  if (barras.size() == tensionesIniciales_.size())
    for (size_t i = 0; i < barras.size(); ++i) std::tie(barras[i]->VM, barras[i]->VA) = tensionesIniciales_[i];
  // Every step starts from the sheets in force; the network's zone rating caps each link.
  for (size_t a = 0; a < arcos.size(); ++a) {
    TArcoVistaFlucar& arco = *arcos[a];
    arco.ReiniciarLimites();
    TLimitesArco& l = arco.Limites();
    // PrepararNuevaIteracion indexes these three vectors by block without checking, so a short one
    // is stopped here with the link's name.
    const size_t n = static_cast<size_t>(c.nPostes);
    if (l.PMax.size() < n || l.rendimiento.size() < n || l.peaje.size() < n)
      throw std::logic_error("TIteradorFlucar: el arco " + arco.Nombre() + " no tiene límites para cada poste");
    if (!std::isfinite(capacidadRed[a])) continue;  // unrated: the sheet's PMax stands
    for (int32_t b = 0; b < c.nPostes && b < static_cast<int32_t>(l.PMax.size()); ++b)
      l.PMax[static_cast<size_t>(b)] = capacidadRed[a];
  }
}

// Moves block b of the dispatch (counted from 0) onto the network's records. The loads must have
// been zeroed by AnularCargas, and PrepararProblema has to follow before solving. A code without a
// bus, or one that is not in the network, throws instead of silently losing power.
void TIteradorFlucar::CargarPotenciasDelPoste(int32_t b) {
  inicio_ = std::chrono::steady_clock::now();
  TSalaFlucar& sala = driver_->Sala();
  std::fill(cargaPorZona.begin(), cargaPorZona.end(), 0.0);
  double cargaTotal = 0, genTotal = 0, peol = 0, perdidas = 0;
  for (const TActorVistaFlucar* d : caso_.Demandas()) {
    const double p = d->P(b);
    cargaPorZona[static_cast<size_t>(driver_->IndiceDeZona(d->ZonaFlucar()))] += p;
    cargaTotal += p;
  }
  // Zone demand is spread before the actors are placed, because wind and trade then overwrite PL
  // in their own records; in the reverse order the scaling could add demand on top of them.
  driver_->EscalarCargasPorZona(cargaPorZona);

  // Codes and bus numbers are parallel lists, so code k needs a bus at position k.
  auto codigo = [](const TActorVistaFlucar& a, size_t k) {
    if (k >= a.Barras().size())
      throw std::runtime_error("Error. El Actor: " + a.Nombre() + " tiene el código Flucar: " + a.Codigos()[k] +
                               " sin número de barra en barras_flucar ");
    return std::pair<int32_t, const std::string&>(a.Barras()[k], a.Codigos()[k]);
  };
  for (const TActorVistaFlucar* g : caso_.Generadores()) {
    const double p = g->P(b);
    genTotal += p;
    const auto& codigos = g->Codigos();
    if (g->Clase() == "TParqueEolico" || g->Clase() == "TParqueEolico_vxy") {
      if (codigos.empty()) throw std::runtime_error("Error. El Actor: " + g->Nombre() + " no tiene códigos Flucar ");
      const auto [I, id] = codigo(*g, 0);
      TRaw_Load* c = sala.BuscarCarga(I, id);
      if (!c)
        throw std::runtime_error("Error. El Actor: " + g->Nombre() + " tiene el código Flucar: " + std::to_string(I) +
                                 " " + id + ", pero no se encuentra entre las demandas de la sala Flucar ");
      c->STATUS = 1;
      // Wind enters the network as a negative load with no reactive power, through the actor's
      // first code only: 40 MW gives PL = -40.
      c->PL = -p;
      c->QL = 0;
      peol += p;
      continue;
    }
    // The power is spread over the operable units that have a code.
    const int32_t n = std::min<int32_t>(std::max(g->UnidadesOperables(), 0), static_cast<int32_t>(codigos.size()));
    const double s = n > 0 ? p / n : 0.0;
    for (size_t k = 0; k < codigos.size(); ++k) {
      const auto [I, id] = codigo(*g, k);
      TRaw_Generator* rg = sala.BuscarGenerador(I, id);
      if (!rg)
        throw std::runtime_error("Error. El Actor: " + g->Nombre() + " tiene el código Flucar: " + std::to_string(I) +
                                 " " + id + ", pero no se encuentra entre los generadores de la sala Flucar ");
      const bool enServicio = static_cast<int32_t>(k) < n;
      rg->STAT = enServicio ? 1 : 0;
      rg->PG = enServicio ? s : 0.0;
      rg->QG = 0.0;
    }
  }
  for (const TActorVistaFlucar* t : caso_.Comercio()) {
    const auto& codigos = t->Codigos();
    const double p = t->P(b);
    genTotal += p;
    // A trade actor's power is spread over its codes.
    const double parte = codigos.empty() ? 0.0 : p / static_cast<double>(codigos.size());
    for (size_t k = 0; k < codigos.size(); ++k) {
      const auto [I, id] = codigo(*t, k);
      TRaw_Load* c = sala.BuscarCarga(I, id);
      if (!c)
        throw std::runtime_error("OJO; El actor comercio Internacional: " + t->Nombre() + " " + std::to_string(I) + " " +
                                 id + " no se encuentra en el archivo *.RAW");
      c->PL = -parte;
    }
  }
  // The power entering each zone is positive, so a link that takes 100 from A and delivers 97 to B
  // adds -97 + 94 is not summed: it adds -100 + 97 = -3, a loss with negative sign.
  for (const TArcoVistaFlucar* a : caso_.Arcos()) perdidas += a->IngresoA(b) + a->IngresoB(b);
  if (traza_) caso_.Traza("Tarvex: GenTotal " + r(genTotal, 5, 2) + " CargaTotal " + r(cargaTotal, 5, 2) + " Peol: " +
              r(peol, 5, 2) + " Dif: " + r(genTotal + cargaTotal, 5, 2) + "  Perdida Arcos " + r(perdidas, 5, 2));
  // The same balance taken again from the network's in-service records. Comparing the two traces
  // shows power that found no unit or load to go to.
  double G = 0, L = 0;
  for (const TRaw_Generator* g : sala.generadores)
    if (g->STAT == 1) G += g->PG;
  for (const TRaw_Load* c : sala.cargas)
    if (c->STATUS == 1) L -= c->PL;
  if (traza_) caso_.Traza("FLUCAR: GenTotal " + r(G, 5, 2) + " CargaTotal " + r(L, 5, 2) + " Dif: " + r(G + L, 5, 2));
  // Cleared so that no net power of the previous block stays on the slack.
  if (TRaw_Bus* s = driver_->Slack()) s->Pneta = s->Qneta = 0.0;
  tiempoCargaPotencias = segundos();
}

// Solves every block of the latest dispatch and returns true when the step should be dispatched
// again. That takes an overload above kSobrecargaMinima in some block and a link flow that has
// moved since the previous dispatch. At the limit it returns at once without solving, and the
// matrices keep their earlier contents.
bool TIteradorFlucar::NecesitaIterar() {
  const TContadoresFlucar c = caso_.Contadores();
  if (c.cntIteraciones >= c.limite) return false;
  bool resultado = false;
  double mayor = 0.0;
  for (int32_t b = 0; b < c.nPostes; ++b) {
    if (traza_) caso_.Traza("");
    if (traza_) caso_.Traza("Paso " + std::to_string(c.kPaso) + " Cronica: " + std::to_string(c.kCronica) + " Poste: " +
                std::to_string(b + 1) + " Iter: " + std::to_string(c.cntIteraciones - 1));
    driver_->AnularCargas();
    CargarPotenciasDelPoste(b);
    // The problem has to be redefined for each block, since Resolver alone would go on with the
    // powers of the block before.
    driver_->PrepararProblema();

    inicio_ = std::chrono::steady_clock::now();
    bool ok = driver_->Resolver(kTolFlucar);
    ++nResoluciones;
    if (!ok) {
      caso_.Alerta(driver_->MensajeNoConvergencia());
      driver_->EscribirResumenCaso(Archivo("flucar_debug.xlt"));
      driver_->PrepararProblema();
      // The failed attempt has left its voltages on the buses, a poor place to start again, so the
      // retry begins from a flat profile. A second failure ends the run with the step, the block
      // and the worst bus in the message.
      driver_->ArranquePlano();
      ok = driver_->Resolver(kTolFlucar);
      ++nResoluciones;
      if (!ok) {
        caso_.Alerta(driver_->MensajeNoConvergencia());
        driver_->EscribirResumenCaso(Archivo("flucar_debug.xlt"));
        std::string donde = "No logro resolver FLUCAR: caso " + caso_.Nombre() + ", paso " + std::to_string(c.kPaso) +
                            ", crónica " + std::to_string(c.kCronica) + ", poste " + std::to_string(b + 1);
        const std::string peor = driver_->PeorDesbalance();
        if (!peor.empty()) donde += "; " + peor;
        throw std::runtime_error(donde);
      }
    }
    tiempoResolucionFlujo = segundos();
    if (const TRaw_Bus* s = driver_->Slack())
      if (traza_) caso_.Traza("barra Slack " + r(s->Pneta, 5, 2) + " " + r(s->Qneta, 5, 2));

    inicio_ = std::chrono::steady_clock::now();
    const size_t sb = static_cast<size_t>(b);
    driver_->ElementosZonales(elementos_);
    FlujosEntreZonas(elementos_, flujoEnviado[sb], flujoRecibido[sb]);
    // The zone matrices of the block are filled from the same list of elements; elementos_ and
    // trabajoSobrecargas_ are members so that their memory serves every block.
    AnalizarSobrecargas(elementos_, capacidadEfectiva[sb], sobrecargaZonas[sb], trabajoSobrecargas_);
    const double m = MaximoDeMatriz(sobrecargaZonas[sb]);
    const bool log = c.cntIteraciones == c.limiteSim - 1;
    if (caso_.GenerarRaws() || log) {
      const std::string nombre = "Caso Paso_" + std::to_string(c.kPaso) + " Cronica_" + std::to_string(c.kCronica) +
                                 " Poste_" + std::to_string(b + 1) + " Iter " + std::to_string(c.cntIteraciones - 1) +
                                 ".txt";
      if (caso_.GenerarRaws()) escribirDump(b, m, nombre);
      if (log) {
        agregarAlLog(driver_->TextoLogTensiones(c.kPaso, c.kCronica, b, c.cntIteraciones));
        escribirLogArcos(b, nombre);
      }
    }
    // One overloaded block is enough to ask for another dispatch, but the loop goes on so that
    // every block has its matrices filled.
    resultado = resultado || m > kSobrecargaMinima;
    mayor = std::max(mayor, m);
    if (traza_) caso_.Traza(std::to_string(c.cntIteraciones) + " SOBREC " + r(m, 5, 2));
    tiempoAnalisisSobrecargas = segundos();
  }
  // The links' flows of this dispatch against the step's previous one: when none moved, the limits
  // rewritten before it changed nothing that the network sees, and another dispatch would repeat it.
  const auto arcos = caso_.Arcos();
  const size_t n = arcos.size() * static_cast<size_t>(c.nPostes);
  // The first dispatch of a step has nothing to be compared with, nor has one whose number of
  // links or blocks differs, so both count as having moved.
  bool seMovio = c.cntIteraciones <= 1 || flujosAnteriores_.size() != n;
  flujosAnteriores_.resize(n);
  for (int32_t b = 0; b < c.nPostes; ++b)
    for (size_t a = 0; a < arcos.size(); ++a) {
      const double x = arcos[a]->Flujo(b);
      // Stored block after block: with 4 links, link 1 of block 2 sits at 2 * 4 + 1 = 9. The loop
      // runs to the end even after a movement is found, because every entry must be brought up to
      // date for the next comparison.
      double& antes = flujosAnteriores_[static_cast<size_t>(b) * arcos.size() + a];
      if (std::fabs(x - antes) > kMovimientoMinimo) seMovio = true;
      antes = x;
    }
  // Placed after the flows are stored, so they are also kept for a dispatch without overload.
  if (!resultado) return false;
  const std::string paso = "FLUCAR: paso " + std::to_string(c.kPaso) + " crónica " + std::to_string(c.kCronica) +
                           ": sobrecarga de " + r(mayor, 1, 2) + " MW entre zonas ";
  // Optimisation dispatches each step at every state point: its steps are counted, not named.
  if (!seMovio) {
    ++nPasosSinAlivio;
    if (!c.optimizando)
      caso_.Alerta(paso + "tras " + std::to_string(c.cntIteraciones) +
                 " despachos que ya no mueven el flujo de ningún arco; el paso queda así");
    return false;
  }
  // Warns one dispatch ahead, because at the limit itself the function returns before solving.
  // With a limit of 5, the overload is reported at count 4 and true is still returned, so one more
  // dispatch is allowed.
  if (c.cntIteraciones + 1 >= c.limite) {
    ++nPasosEnElLimite;
    if (!c.optimizando)
      caso_.Alerta(paso + "al llegar al límite de " + std::to_string(c.limite) + " despachos del paso" +
                   arcosBajoSuCapacidad(c.nPostes));
  }
  return true;
}

std::string TIteradorFlucar::arcosBajoSuCapacidad(int32_t nPostes) const {
  // A link dispatched below its working capacity in a block where its zones stay overloaded in its
  // direction: either the limit came before its cut reached what the network carries, or the
  // transfer does not come from the links at all.
  std::string nombres;
  const auto arcos = caso_.Arcos();
  for (TArcoVistaFlucar* arco : arcos) {
    const size_t zA = static_cast<size_t>(driver_->IndiceDeZona(arco->ZonaA()));
    const size_t zB = static_cast<size_t>(driver_->IndiceDeZona(arco->ZonaB()));
    for (int32_t b = 0; b < nPostes; ++b) {
      const size_t sb = static_cast<size_t>(b);
      // Only overloads from A to B count, the direction of the link's own flow and limit. The
      // margin keeps a link that is practically at its PMax off the list.
      if (sobrecargaZonas[sb][zA][zB] > kSobrecargaMinima && arco->Flujo(b) < arco->Limites().PMax[sb] - kMovimientoMinimo) {
        nombres += (nombres.empty() ? "" : ", ") + arco->Nombre();
        // One such block is enough, so a link is named only once.
        break;
      }
    }
  }
  return nombres.empty() ? std::string() : "; arcos por debajo de su capacidad: " + nombres;
}

// Applies ReglaArco to every link in every block, using the zone flows and overloads of the last
// load flow solved. The limits are rewritten in place, so changes build up from one dispatch to
// the next until InicioDelPaso resets them.
void TIteradorFlucar::PrepararNuevaIteracion() {
  const TContadoresFlucar c = caso_.Contadores();
  // Nothing is adjusted up to the first count, nor once no further dispatch will be judged.
  if (c.cntIteraciones >= c.limite || c.cntIteraciones <= 1) return;
  double M = 0.0;
  // The largest overload over all blocks goes to each link's rule, beside the overload of its own
  // zones in its own block.
  for (const auto& s : sobrecargaZonas) M = std::max(M, MaximoDeMatriz(s));
  const auto arcos = caso_.Arcos();
  for (int32_t b = 0; b < c.nPostes; ++b) {
    inicio_ = std::chrono::steady_clock::now();
    if (traza_) caso_.Traza("");
    const size_t sb = static_cast<size_t>(b);
    for (size_t a = 0; a < arcos.size(); ++a) {
      TArcoVistaFlucar& arco = *arcos[a];
      const size_t zA = static_cast<size_t>(driver_->IndiceDeZona(arco.ZonaA()));
      const size_t zB = static_cast<size_t>(driver_->IndiceDeZona(arco.ZonaB()));
      TLimitesArco& l = arco.Limites();
      TEntradaReglaArco e;
      // F and H are the same difference for the two directions, each pairing what one zone sends
      // with the mirrored entry of the received matrix. Swapping zA and zB in one term alone would
      // mix the directions.
      e.F = flujoEnviado[sb][zB][zA] - flujoRecibido[sb][zA][zB];
      e.H = flujoEnviado[sb][zA][zB] - flujoRecibido[sb][zB][zA];
      e.C = capacidadEfectiva[sb][zA][zB];
      e.O = sobrecargaZonas[sb][zA][zB];
      e.M = M;
      e.x = arco.Flujo(b);
      e.PMax = l.PMax[sb];
      e.rendimiento = l.rendimiento[sb];
      e.peaje = l.peaje[sb];
      e.contador = c.cntIteraciones;
      e.modRendimiento = caso_.ModificarRendimiento();
      e.modCapacidad = caso_.ModificarCapacidad();
      e.modPeaje = caso_.ModificarPeaje();
      const TSalidaReglaArco s = ReglaArco(e);
      l.rendimiento[sb] = s.rendimiento;
      l.PMax[sb] = s.PMax;
      l.peaje[sb] = s.peaje;
      // There is one entry per link and not per block, so what remains is the value of the last
      // block.
      diferenciaArco[a] = s.diferencia;
    }
    tiempoModificacionParametros = segundos();
  }
}

void TIteradorFlucar::escribirDump(int32_t b, double m, const std::string& nombre) {
  std::ostringstream f;
  f << driver_->TextoFlujos();
  f << " " << EOL << "ARCOS TARVEX " << EOL;
  const auto arcos = caso_.Arcos();
  const size_t sb = static_cast<size_t>(b);
  for (size_t j = 0; j < arcos.size(); ++j) {
    TArcoVistaFlucar& a = *arcos[j];
    const TLimitesArco& l = a.Limites();
    const double ia = a.IngresoA(b), ib = a.IngresoB(b);
    // The flow leaving A is -ia, so this is its excess over the limit: 120 MW against a PMax of
    // 100 gives 20, and a negative value is room left.
    const double dif = -ia - l.PMax[sb];
    f << a.Nombre() << TAB << r(-ia, 5, 2) << TAB << r(-ib, 5, 2) << TAB << " Pmax: " << TAB << r(l.PMax[sb], 1, 2)
      << TAB << " rend: " << TAB << r(l.rendimiento[sb], 5, 3) << TAB << " Pmaxdisponible: " << TAB
      << r(a.PDisponible(b), 1, 2) << TAB << "Perd:" << TAB << r((1 - l.rendimiento[sb]) * ia, 5, 2);
    if (-ia > 0) f << TAB << " Diferencia: " << TAB << r(dif, 5, 3);
    f << EOL;
  }
  f << "SOBRECARGA " << r(m, 5, 2) << EOL << " " << EOL << "GENERADORES TARVEX " << EOL;
  for (const TActorVistaFlucar* g : caso_.Generadores()) f << g->Nombre() << TAB << r(g->P(b), 5, 2) << EOL;
  f << " " << EOL << "CARGAS TARVEX " << EOL;
  for (const TActorVistaFlucar* d : caso_.Demandas()) {
    f << d->Nombre() << TAB << r(d->P(b), 5, 2) << TAB;
    // Failure steps are numbered from 1, unlike blocks, which count from 0.
    for (int32_t k = 1; k <= d->NFallas(); ++k) f << TAB << "Falla " << k << TAB << r(d->PFalla(k, b), 5, 2);
    f << EOL;
  }
  f << " " << EOL << "COMERCIO INTERNACIONAL TARVEX " << EOL;
  for (const TActorVistaFlucar* t : caso_.Comercio()) f << t->Nombre() << TAB << r(t->P(b), 5, 2) << EOL;
  f << EOL << "Tiempo de carga de Pot." << TAB << r(tiempoCargaPotencias, 5, 7) << EOL << "Tiempo de resol de flujo"
    << TAB << r(tiempoResolucionFlujo, 5, 7) << EOL << "Tiempo de analisis de sobrec" << TAB
    << r(tiempoAnalisisSobrecargas, 5, 7) << EOL << "Tiempo de modificacion de param" << TAB
    << r(tiempoModificacionParametros, 5, 7) << EOL;
  escribirTraza(Archivo(nombre), f.str());
}

void TIteradorFlucar::escribirLogArcos(int32_t b, const std::string& nombre) {
  std::ostringstream f;
  f << "LOG CONTROL DE ARCOS" << EOL;
  const size_t sb = static_cast<size_t>(b);
  for (TArcoVistaFlucar* a : caso_.Arcos()) {
    const TLimitesArco& l = a->Limites();
    const int32_t zA = driver_->IndiceDeZona(a->ZonaA()), zB = driver_->IndiceDeZona(a->ZonaB());
    f << a->Nombre() << "  " << r(a->IngresoA(b), 5, 2) << " _ " << r(a->IngresoB(b), 5, 2) << " Pmax: "
      << r(l.PMax[sb], 1, 1) << " rend: " << r(l.rendimiento[sb], 5, 3) << TAB << "Perd:" << TAB
      << r((1 - l.rendimiento[sb]) * a->IngresoA(b), 5, 2) << EOL;
    // The driver's listing takes zone positions, not the numbers the link carries, hence the
    // conversion above.
    f << driver_->TextoLineasEntreZonas(zA, zB);
  }
  escribirTraza(Archivo(nombre), f.str());
}

/*
 * Generates series from a CEGH model, or replays recorded history, through one bornera laid out in
 * blocks: noise RB and Wa, Gaussian state X, real values Y, and their next-step counterparts Xs
 * and Ys. CargarModelos comes first, as it fixes the models and so the block sizes. In simulation
 * InicioCronica fills X and Y, each CalcularSalidasDelPaso writes Xs and Ys, and RestaurarEstado
 * makes them current. In optimisation LeerEstadoDesdeCF rebuilds X from the reduced variables of
 * globs->CF, and EscribirEstadoEnCF projects a state back onto them.
 */
#include "sources/uFuenteSintetizador.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "model/uauxiliares.h"
#include "model/ubuscaarchivos.h"
#include "sources/ucalibrarconopronosticos.h"
#include "sources/ufichasdeterminismos_obsoleta.h"
#include "state/uEstados.h"

namespace {

bool igualesSinCaso(const std::string& a, const std::string& b) {
  // The size test goes first because std::equal reads as many characters of b as a has. The
  // characters are taken as unsigned since std::tolower is undefined for negative values other
  // than EOF.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Largest absolute value accepted for a noise draw; SortearBornera draws again beyond it.
constexpr NReal kCotaRuido = 3.69;

}  // namespace

TFuenteSintetizadorCEGH::TFuenteSintetizadorCEGH() = default;

TFuenteSintetizadorCEGH::TFuenteSintetizadorCEGH(int32_t capa_, std::string nombre_, const std::string& archivoModelo)
    : TFuenteAleatoria(capa_, std::move(nombre_), 0, true) {
  nombreArchivo = std::make_unique<TArchiRef>(archivoModelo);
  nombreArchivoDatosHistoricos = std::make_unique<TArchiRef>();
  nombreArchivoModeloAuxiliar = std::make_unique<TArchiRef>();
  escenariosDePronosticos = std::make_unique<TEscenarioDePronosticos>(capa_);
  // Has to come last: it locates nombreArchivo and throws if the model file is not found.
  CargarModelos();
}

TFuenteSintetizadorCEGH::~TFuenteSintetizadorCEGH() {
  madreEscenarios.reset();
  // A destructor is noexcept by default, so an exception leaving it would end the program; hence
  // the catch that swallows everything.
  try {
    if (modeloAuxiliar) Free_ModeloCEGH(modeloAuxiliar);
    if (modelo) Free_ModeloCEGH(modelo);
  } catch (...) {
  }
  // This pointer is an alias of modelo or modeloAuxiliar, so it is cleared and not released on its
  // own.
  modeloOptimizacion = nullptr;
}

void TFuenteSintetizadorCEGH::Rec(Schema<TFuenteSintetizadorCEGH> s) {
  TFuenteAleatoria::Rec(s);
  using C = TFuenteSintetizadorCEGH;
  // The version ranges are half-open, as the tests in DespuesDeLeer show. The key "nombreArchivo"
  // thus lands in aux_nombreArchivo_v0 for version 9, in aux_nombreArchivo_v10 for version 10, and
  // directly in nombreArchivo from 11 on.
  s.add("nombreArchivo", &C::aux_nombreArchivo_v0, {0, 10});
  s.add("EstadoInicial_Real", &C::aux_EstadoInicial_Real, {0, 10});
  s.add("corridaDeterminista", &C::aux_flag, {0, 10}, "F");
  s.add("nombreArchivo", &C::aux_nombreArchivo_v10, {10, 11});
  s.add("lDeterminismos", &C::aux_lDeterminismos_v10, {10, 11});
  s.add("nombreArchivo", &C::nombreArchivo, {11});
  s.add("lpd", &C::lpd, {11, 56});
  s.add("lDeterminismos", &C::aux_lDeterminismos, {11, 56});
  s.add("sincronizarConHistoricos", &C::sincronizarConHistoricos, {60}, "F");
  s.add("sincronizarConSemillaAleatoria", &C::sincronizarConSemillaAleatoria, {96}, "F");
  s.add("simularConDatosHistoricos", &C::simularConDatosHistoricos, {11}, "F");
  s.add("nombreArchivoDatosHistoricos", &C::nombreArchivoDatosHistoricos, {11});
  s.add("usarModeloAuxiliar", &C::usarModeloAuxiliar, {32}, "F");
  s.add("nombreArchivoModeloAuxiliar", &C::nombreArchivoModeloAuxiliar, {32});
  // Retired settings are read into shared members such as aux_flag, where one overwrites another.
  // The conversion code takes nothing from them; the entries just account for the keys of older
  // files.
  s.add("arranqueConico", &C::aux_flag, {37, 56}, "F");
  s.add("determinismoSoloEstadoInicial", &C::aux_flag, {44, 56}, "F");
  s.add("factor_ruido", &C::aux_factor_ruido, {45, 55}, "[0|]");  // files older than 45: empty
  s.add("fechaInisesgo", &C::aux_fechaInisesgo, {45, 55}, "0");
  s.add("rangoFechaSesgo", &C::aux_real, {45, 55}, "0.0");
  s.add("valorRbVeSeleccionado", &C::aux_flag, {47, 55}, "F");
  s.add("valorProbExcedencia", &C::aux_real, {47, 55}, "0.0");
  for (const char* k : {"valorCalibControlCono", "valorCalibIncDesviacion", "valorCalibMultNormaUno",
                        "valorCalibCantIteraciones", "valorSesgoControlCono", "valorSesgoIncDesviacion",
                        "valorSesgoMultNormaUno"})
    s.add(k, &C::aux_entero, {47, 55}, "0");
  // Up to version 142 the forecasts are a plain list, which convertirVersionesViejas wraps into a
  // single scenario.
  s.add("pronosticos", &C::aux_pronosticos, {55, 143});
  s.add("url_get", &C::url_get, {127});
  s.add("escenariosDePronosticos", &C::escenariosDePronosticos, {143});
}

// Gives the members a known value before the fields are read, so that one absent from an old file
// does not keep a stale value: usarModeloAuxiliar, stored from version 32, ends up false for
// version 20. A null escenariosDePronosticos tells DespuesDeLeer that no scenarios were read.
void TFuenteSintetizadorCEGH::AntesDeLeer(int32_t version, int32_t idHilo) {
  TFuenteAleatoria::AntesDeLeer(version, idHilo);
  modelo = nullptr;
  modeloAuxiliar = nullptr;
  modeloOptimizacion = nullptr;
  nombreArchivoModeloAuxiliar = std::make_unique<TArchiRef>();
  nombreArchivoDatosHistoricos = std::make_unique<TArchiRef>();
  usarModeloAuxiliar = false;
  simularConDatosHistoricos = false;
  sincronizarConHistoricos = false;
  sincronizarConSemillaAleatoria = false;
  escenariosDePronosticos.reset();
  madreEscenarios.reset();
}

// The order matters: the file name is first brought into nombreArchivo, CargarModelos then needs
// it, the conversion needs the loaded model's NSeries, and the temporaries are emptied only after
// the conversion has used them.
void TFuenteSintetizadorCEGH::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TFuenteAleatoria::DespuesDeLeer(version, idHilo);
  if (version < 10) nombreArchivo = std::move(aux_nombreArchivo_v0);
  else if (version < 11) nombreArchivo = std::move(aux_nombreArchivo_v10);
  if (aux_lDeterminismos_v10) aux_lDeterminismos = std::move(aux_lDeterminismos_v10);
  aux_nombreArchivo_v0.reset();
  aux_nombreArchivo_v10.reset();
  if (version < 11) {
    simularConDatosHistoricos = false;
    nombreArchivoDatosHistoricos = std::make_unique<TArchiRef>();
  }
  CargarModelos();
  convertirVersionesViejas(version);
  // From here on the object is present, even if it holds no scenario; PrepararMemoria, InicioSim
  // and InicioOpt dereference it without a test.
  if (!escenariosDePronosticos) escenariosDePronosticos = std::make_unique<TEscenarioDePronosticos>(capa);
  aux_EstadoInicial_Real.clear();
  aux_factor_ruido.clear();
  aux_pronosticos.reset();
}

// Carries old data forward in stages: initial values become one-value sheets, sheets become
// forecast guides, and forecasts become one scenario. For a version 9 file with initial values 120
// and 80 and a model of 3 series, two forecasts get the guides {120} and {80}, a third is added
// without a guide, and the three form a scenario of probability 1.
void TFuenteSintetizadorCEGH::convertirVersionesViejas(int32_t version) {
  if (version < 10 && !aux_EstadoInicial_Real.empty()) {
    aux_lDeterminismos = std::make_unique<TListaDeCosas>(capa, "lDeterminismos");
    for (NReal v : aux_EstadoInicial_Real) aux_lDeterminismos->Add(std::make_unique<TFichaDeterminismo>(capa, TDAofNReal{v}));
  }
  if (aux_lDeterminismos) {
    // A sheet of m values: the guide, followed exactly (no noise) for m steps.
    if (!aux_pronosticos) aux_pronosticos = std::make_unique<TPronosticos>(capa, 0.0);
    for (int32_t i = 0; i < aux_lDeterminismos->Count(); ++i) {
      const auto* d = dynamic_cast<const TFichaDeterminismo*>(aux_lDeterminismos->Items(i));
      if (d == nullptr) continue;
      const int32_t m = static_cast<int32_t>(d->valores.size());
      // A forecast that was already read keeps its other settings and only has its guide replaced
      // by the sheet's values.
      if (i >= aux_pronosticos->Count()) aux_pronosticos->Add(std::make_unique<TPronostico>(capa, m, 0, m, 0, "", ""));
      aux_pronosticos->Pronostico(i)->guia = d->valores;
    }
    aux_lDeterminismos.reset();
  }
  if (version < 56) lpd.reset();  // the old sheets have no effect
  if (version < 143) {
    // One forecast per series (series without one start from the whole stationary noise), in
    // the single scenario, of probability 1.
    auto p = aux_pronosticos ? std::move(aux_pronosticos) : std::make_unique<TPronosticos>(capa, 0.0);
    // The list is filled up to one forecast per series because InicioCronica and LeerEstadoDesdeCF
    // throw when the counts differ.
    while (p->Count() < modelo->NSeries) {
      auto f = std::make_unique<TPronostico>(capa, 0, 0, 0, 0, "", "");
      f->AperturaInicial_pu = 1.0;
      p->Add(std::move(f));
    }
    escenariosDePronosticos = std::make_unique<TEscenarioDePronosticos>(0);
    escenariosDePronosticos->Agregar(std::move(p), 1.0);
  }
}

// Loads the main model and, if asked for, the auxiliary one and the history, then sizes what
// depends on them. It runs from the constructor and after reading, and throws if a model file
// cannot be located or the history does not fit the model.
void TFuenteSintetizadorCEGH::CargarModelos() {
  const std::string contexto = "Creando la fuente " + ClaseNombre();
  if (!nombreArchivo || !nombreArchivo->Localizar())
    throw ExceptionFileNotFound(nombreArchivo ? nombreArchivo->archi : std::string(), contexto);
  Asegurar_ModeloCEGH(nombreArchivo->archi, modelo);
  // The step length always comes from the main model, also when the optimiser works with the
  // auxiliary one.
  durPasoDeSorteoEnHoras = modelo->DurPasoDeSorteoEnHoras;
  if (!NombresDeBornes_Publicados) NombresDeBornes_Publicados = std::make_unique<TStringList>();
  *NombresDeBornes_Publicados = modelo->NombresDeBornes;
  if (usarModeloAuxiliar) {
    if (!nombreArchivoModeloAuxiliar || !nombreArchivoModeloAuxiliar->Localizar())
      throw ExceptionFileNotFound(nombreArchivoModeloAuxiliar ? nombreArchivoModeloAuxiliar->archi : std::string(),
                                  contexto);
    Asegurar_ModeloCEGH(nombreArchivoModeloAuxiliar->archi, modeloAuxiliar);
  }
  // From here on modeloOptimizacion is the model of the optimiser's state, and its NReducidas sets
  // how many continuous variables this source adds to the table.
  modeloOptimizacion = usarModeloAuxiliar ? modeloAuxiliar : modelo;
  XRed.assign(static_cast<size_t>(modeloOptimizacion->NReducidas), 0.0);
  XRedAux.assign(static_cast<size_t>(modeloOptimizacion->NAux), 0.0);
  // The layout follows from the models alone: consumers look the series up in Y while they are
  // prepared, before the source itself is.
  CalcularIndicesBornera();

  if (simularConDatosHistoricos) {
    std::string h = nombreArchivoDatosHistoricos ? nombreArchivoDatosHistoricos->archi : std::string();
    if (nombreArchivoDatosHistoricos) nombreArchivoDatosHistoricos->Localizar();
    datosHistoricos = std::make_unique<TDatosHistoricos>(nombreArchivoDatosHistoricos->archi);
    // dtPaso is in days. The 0.001 absorbs rounding before the cut to whole hours: 0.0416666 days
    // gives 0.9999984 hours, which would be cut to 0, but with the margin becomes 1.
    const int32_t hDatos = static_cast<int32_t>(std::trunc(datosHistoricos->dtPaso * 24.0 + 0.001));
    if (durPasoDeSorteoEnHoras != hDatos)
      throw std::runtime_error(
          "Especificó un archivo de datos historicos con distinta duración de paso de sorteo que la del archivo del "
          "modelo.");
    // Historical values are fetched by series position, ValorInterpolado(s - 1), so the two lists
    // of names have to agree.
    if (datosHistoricos->nombresSeries != *NombresDeBornes_Publicados)
      throw std::runtime_error("Los bornes en el archivo del modelo difieren de los bornes en el archivo de datos historicos.");
  } else {
    // A null datosHistoricos is what the other methods test to know that the series come from the
    // model.
    datosHistoricos.reset();
  }
}

// ---------------------------------------------------------------------------------------------
// Terminal layout
// ---------------------------------------------------------------------------------------------

int32_t TFuenteSintetizadorCEGH::NBornesPublicados() const { return modelo ? modelo->DimensionRuido() : 0; }

// The number of Wa terminals is the column count of the reduced noise matrix. With one matrix per
// period, the first one sets the size for all periods, which is why LeerEstadoDesdeCF also stops
// at finWa.
int32_t TFuenteSintetizadorCEGH::NBornesWa() const {
  const TModeloCEGH* m = modeloOptimizacion;
  if (m == nullptr) return 0;
  if (m->MRuidoReducido) return m->MRuidoReducido->nc;
  if (!m->MRuidoReducido_Periodo.empty() && m->MRuidoReducido_Periodo[0]) return m->MRuidoReducido_Periodo[0]->nc;
  return 0;
}

// The state is X followed by Y, dimEstado() entries each; RestaurarEstado copies the same 2 * N
// entries.
int32_t TFuenteSintetizadorCEGH::NBornesEstado() const { return 2 * dimEstado(); }

void TFuenteSintetizadorCEGH::CalcularIndicesBornera() { TFuenteAleatoria::CalcularIndicesBornera(); }

// Finds a series by name, ignoring case, and returns the index of its current value in Y, without
// the older lags. The result is -1 when the name is unknown or no model is loaded.
int32_t TFuenteSintetizadorCEGH::BuscarBorne(const std::string& nombreBorne) const {
  if (!modelo) return -1;
  for (int32_t s = 0; s < modelo->NSeries; ++s)
    if (igualesSinCaso(modelo->NombresDeBornes[static_cast<size_t>(s)], nombreBorne)) return iniY() + s;
  return -1;
}

int32_t TFuenteSintetizadorCEGH::idBorne(const std::string& nombreBorne) const { return BuscarBorne(nombreBorne); }

std::string TFuenteSintetizadorCEGH::NombreBorne(int32_t i) const {
  const int32_t k = i - iniY();
  if (!modelo || k < 0 || k >= dimEstado()) return "?";
  // Each lag repeats the series in the same order, so the remainder gives the name: with 3 series
  // and order 2, position 4 is the second series of the older lag.
  return modelo->NombresDeBornes[static_cast<size_t>(k % modelo->NSeries)];
}

std::string TFuenteSintetizadorCEGH::DescripcionBornera() const {
  const int32_t N = dimEstado();
  // Both ends are included: X starting at 10 with 4 entries is shown as 10..13.
  auto linea = [](const char* etiqueta, int32_t a, int32_t b) {
    return std::string(etiqueta) + std::to_string(a) + ".." + std::to_string(b);
  };
  return linea("RB: ", iniRB, finRB) + "\n" + linea("Wa: ", iniWa, finWa) + "\n" + linea("X: ", iniX, iniX + N - 1) +
         "\n" + linea("Y: ", iniY(), iniY() + N - 1) + "\n" + linea("Xs: ", iniXs, iniXs + N - 1) + "\n" +
         linea("Ys: ", iniYs(), iniYs() + N - 1) + "\n" + linea("BC: ", iniBC, finBC);
}

void TFuenteSintetizadorCEGH::VolcarBornera(std::ostream& f, char c) const {
  TFuenteAleatoria::VolcarBornera(f, c);
  f << c << DescripcionBornera() << '\n';
}

// ---------------------------------------------------------------------------------------------
// Preparation and published variables
// ---------------------------------------------------------------------------------------------

void TFuenteSintetizadorCEGH::PrepararMemoria(TCatalogoReferencias* catalogo, TGlobs* globs_) {
  TFuenteAleatoria::PrepararMemoria(catalogo, globs_);
  fuenteGaussiana = std::make_unique<Tf_ddp_GaussianaNormal>(madreUniforme.get(), 0);
  // The scenario choice has a generator of its own, so picking a scenario takes no number from the
  // noise sequence. It is created once; if it stays null, elegirEscenario does without a draw.
  if (!madreEscenarios && globs->madresUniformes)
    madreEscenarios = globs->madresUniformes->nuevaMadre(hashClaseYNombre() + 1543);
  escenariosDePronosticos->FijarDuraciones(durPasoDeSorteoEnHoras);
  if (datosHistoricos) {
    // Two cursors are kept, one for the current date and one for the next, and RestaurarEstado
    // swaps them as the step advances.
    datosHistoricos->PrepararInterpolacion(cursorActualIdx, cursorActualPeso);
    datosHistoricos->PrepararInterpolacion(cursorSiguienteIdx, cursorSiguientePeso);
    // Base for the shift in years between simulated and recorded dates. A simulation starting in
    // 2020 with history from 1990 gives 31, so chronicle 1 is shifted 30 years and begins in 1990,
    // and chronicle 2 begins in 1991. When synchronised with history the base is 0.
    anioBase = sincronizarConHistoricos ? 0 : globs->fechaIniSim->anio() - datosHistoricos->anioIniH + 1;
  }
}

void TFuenteSintetizadorCEGH::PubliVars() {
  TFuenteAleatoria::PubliVars();
  // The entries are published by address: the array must have its final size.
  if (bornera.size() < static_cast<size_t>(TamanioBornera())) bornera.resize(static_cast<size_t>(TamanioBornera()), 0.0);
  if (!modelo) return;
  const int32_t n = modelo->NSeries, N = dimEstado();
  auto serie = [&](int32_t k) { return modelo->NombresDeBornes[static_cast<size_t>(k % n)]; };
  auto pub = [&](const std::string& nombre_, const char* unidades, int32_t k) {
    PublicarVariableNR(nombre_, unidades, 12, 3, &bornera[static_cast<size_t>(k)], true);
  };
  for (int32_t k = 0; k < NBornesPublicados(); ++k) pub("RB_" + serie(k), "p.u.", iniRB + k);
  // These are numbered from 1 because a column of the reduced noise matrix does not belong to one
  // series.
  for (int32_t k = 0; k < NBornesWa(); ++k) pub("Wa_" + std::to_string(k + 1), "p.u.", iniWa + k);
  for (int32_t k = 0; k < N; ++k) pub("X_" + serie(k), "p.u.", iniX + k);
  for (int32_t k = 0; k < N; ++k) pub("Y_" + serie(k), "_", iniY() + k);
  for (int32_t k = 0; k < N; ++k) pub("Xs_" + serie(k), "p.u.", iniXs + k);
  for (int32_t k = 0; k < N; ++k) pub("Ys_" + serie(k), "_", iniYs() + k);
  for (int32_t k = 0; k < NBornesCalculados(); ++k) pub("BC_" + std::to_string(k + 1), "_", iniBC + k);
  PublicarVariableVNR("XRed", "-", 15, 15, &XRed, false, true);
}

void TFuenteSintetizadorCEGH::InicioSim() {
  TFuenteAleatoria::InicioSim();
  // The cones are calibrated again for the main model, since InicioOpt calibrates the same
  // scenarios for modeloOptimizacion, which may be a different one.
  CalibrarConoPronosticos(*modelo, *escenariosDePronosticos, *globs->fechaIniSim);
}

// ---------------------------------------------------------------------------------------------
// Draws, scenario and state
// ---------------------------------------------------------------------------------------------

void TFuenteSintetizadorCEGH::SortearBornera(TDAofNReal& b) {
  // Simulation needs only RB, while optimisation also uses Wa to rebuild the state. The single
  // loop relies on Wa lying right after RB in the bornera.
  const int32_t fin = optimizando() ? finWa : finRB;
  for (int32_t k = iniRB; k <= fin; ++k) {
    NReal w;
    // A value out of bounds is discarded and not clipped: 4.1 leads to a new draw instead of
    // piling up at 3.69. Written as a negation, the test also rejects a NaN.
    do {
      w = fuenteGaussiana->rnd();
    } while (!(w >= -kCotaRuido && w <= kCotaRuido));
    b[static_cast<size_t>(k)] = w;
  }
}

void TFuenteSintetizadorCEGH::ValorEsperadoBornera(TDAofNReal& b) {
  const int32_t fin = optimizando() ? finWa : finRB;
  // Zero is the mean of the noise, as the normal density and its cut are both symmetric.
  for (int32_t k = iniRB; k <= fin; ++k) b[static_cast<size_t>(k)] = 0.0;
}

void TFuenteSintetizadorCEGH::elegirEscenario() {
  const int32_t n = escenariosDePronosticos ? escenariosDePronosticos->Count() : 0;
  if (n == 0) {
    escenario = nullptr;
    return;
  }
  // With a single scenario, or without a generator, no number is drawn and p is 1.
  const NReal p = n < 2 || !madreEscenarios ? 1.0 : madreEscenarios->rnd();
  escenario = escenariosDePronosticos->GetEscenarioPorP(p);
}

void TFuenteSintetizadorCEGH::SortearPaso(bool sortear) {
  TFuenteAleatoria::SortearPaso(sortear);
  // In optimisation each call chooses a scenario anew, whereas in simulation the one chosen by
  // InicioCronica holds for the whole chronicle.
  if (optimizando()) elegirEscenario();
}

// Years between a simulated date and the recorded one. The seed has priority over the other two
// modes; by default each chronicle moves the window one year forward, so a base of 31 gives 30,
// 29, 28 for chronicles 1, 2, 3.
int32_t TFuenteSintetizadorCEGH::desplazamientoAnios() const {
  if (sincronizarConSemillaAleatoria) return anioBase - globs->semillaActual;
  if (sincronizarConHistoricos) return anioBase;
  return anioBase - globs->kcronica;
}

// Sets X and Y for all lags at the start of a chronicle, either from history or from the forecast
// guide plus scaled noise. The second way reads the RB block, so that noise must be in the bornera
// beforehand.
void TFuenteSintetizadorCEGH::InicioCronica() {
  TFuenteAleatoria::InicioCronica();
  elegirEscenario();
  const TModeloCEGH& m = *modelo;
  const int32_t n = m.NSeries;
  const NReal ini = globs->fechaIniSim->dt;
  const NReal pasoDias = durPasoDeSorteoEnHoras / 24.0;
  if (datosHistoricos) {
    const int32_t e = desplazamientoAnios();
    // Lag f lies f draw steps before the start and fills its own block of n entries: with 3
    // series, lag 1 of series 2 goes to position 1 * 3 + 2 - 1 = 4. The deformer is chosen by the
    // lag's own date.
    for (int32_t f = 0; f < m.Orden; ++f) {
      const NReal fecha = ini - f * pasoDias;
      datosHistoricos->PosicionEnDatos(e, fecha, cursorActualIdx, cursorActualPeso);
      const int32_t p = m.kSelectorDeformador(TFecha(fecha));
      for (int32_t s = 1; s <= n; ++s) {
        const NReal v = datosHistoricos->ValorInterpolado(s - 1, cursorActualIdx, cursorActualPeso);
        const size_t k = static_cast<size_t>(f * n + s - 1);
        bornera[static_cast<size_t>(iniY()) + k] = v;
        bornera[static_cast<size_t>(iniX) + k] = m.ValorAGauss(v, s, p);
      }
    }
    return;
  }
  // Every series takes its starting point from its own forecast, so a missing scenario or a
  // different count stops the run.
  if (escenario == nullptr || escenario->Count() != n)
    throw std::runtime_error("Falta especificar el valor inicial de alguno de los Bornes en " + nombre);
  const NReal inicioCono = escenario->fechaIniCono ? escenario->fechaIniCono->dt : 0.0;
  // True when the simulation begins less than one draw step away from the start of the cone, in
  // either direction.
  const bool enElInicio = std::abs(ini - inicioCono) < durPasoDeSorteoEnDias;
  for (int32_t s = 1; s <= n; ++s) {
    const TPronostico& F = *escenario->Pronostico(s - 1);
    for (int32_t f = 0; f < m.Orden; ++f) {
      const NReal fecha = ini - f * pasoDias;
      int32_t ks = -1, kf = -1;
      F.IndicesEnCono(fecha, ks, kf);
      const int32_t p = m.kSelectorDeformador(TFecha(fecha));
      auto guia = [&](int32_t k) {
        return k >= 0 && static_cast<size_t>(k) < F.guia_eg.size() ? F.guia_eg[static_cast<size_t>(k)] : 0.0;
      };
      // Outside the guide the Gaussian value is 0, except at the start of the cone, where the
      // guide's entry Orden - 1 is used.
      NReal x = ks >= 0 ? guia(ks) : (enElInicio ? guia(m.Orden - 1) : 0.0);
      // A model has either one noise matrix or one per period; if neither is found, the start is
      // the bare guide.
      const TMatR* raiz = m.MRuido ? m.MRuido.get()
                                   : (static_cast<size_t>(p) < m.MRuido_Periodo.size() ? m.MRuido_Periodo[static_cast<size_t>(p)].get()
                                                                                       : nullptr);
      if (raiz) {
        // Scales the noise around the guide: the cone's factor where there is one, the initial
        // opening at the start of the cone, and 1 elsewhere. An opening of 0 starts exactly on the
        // guide, and 1 applies the whole noise.
        const NReal c = kf >= 0 ? F.factor[static_cast<size_t>(kf)] : (enElInicio ? F.AperturaInicial_pu : 1.0);
        NReal r = 0.0;
        for (int32_t j = 1; j <= raiz->nc && iniRB + j - 1 <= finRB; ++j)
          r += raiz->leerElemento(s, j) * bornera[static_cast<size_t>(iniRB + j - 1)];
        x += r * c;
      }
      const size_t k = static_cast<size_t>(f * n + s - 1);
      bornera[static_cast<size_t>(iniX) + k] = x;
      bornera[static_cast<size_t>(iniY()) + k] = m.GaussAValor(x, s, p);
    }
  }
}

// Writes the state of the next step into Xs and Ys and leaves X and Y as they are, since each
// series' equation reads the complete current X. Simulation with history takes the next values
// from the records; otherwise the model produces them.
void TFuenteSintetizadorCEGH::EvolucionarEstado() {
  const TModeloCEGH& m = optimizando() ? *modeloOptimizacion : *modelo;
  const int32_t n = m.NSeries, N = m.DimensionEstado();
  const NReal ahora = globs->FechaInicioDelPaso->dt;
  const NReal siguiente = ahora + durPasoDeSorteoEnHoras / 24.0;
  // With a single matrix A the period does not matter and 0 is passed; otherwise the matrices are
  // those of the current step's date.
  const int32_t p = m.A ? 0 : m.kSelectorDeformador(TFecha(ahora));
  NReal* b = bornera.data();
  const std::span<const NReal> X(b + iniX, static_cast<size_t>(N));
  const std::span<const NReal> W(b + iniRB, static_cast<size_t>(NBornesPublicados()));
  if (datosHistoricos && !optimizando()) {
    // The position is that of the next date, and so is the deformer ps below, because the result
    // belongs to Xs and Ys.
    datosHistoricos->PosicionEnDatos(desplazamientoAnios(), siguiente, cursorSiguienteIdx, cursorSiguientePeso);
    const int32_t ps = m.kSelectorDeformador(TFecha(siguiente));
    for (int32_t s = 1; s <= n; ++s) {
      const NReal v = datosHistoricos->ValorInterpolado(s - 1, cursorSiguienteIdx, cursorSiguientePeso);
      b[iniYs() + s - 1] = v;
      b[iniXs + s - 1] = m.ValorAGauss(v, s, ps);
    }
  } else {
    const int32_t nPron = escenario ? escenario->Count() : 0;
    for (int32_t s = 1; s <= n; ++s) {
      int32_t ks = -1, kf = -1;
      const TPronostico* F = s <= nPron ? escenario->Pronostico(s - 1) : nullptr;
      const bool activo = F != nullptr && F->IndicesEnCono(ahora, ks, kf);
      NReal x;
      if (activo) {
        // Bias 0 and factor 1 stand in when the cone has no entry for this date.
        const NReal sesgo = ks >= 0 ? F->sesgo[static_cast<size_t>(ks)] : 0.0;
        const NReal factor = kf >= 0 ? F->factor[static_cast<size_t>(kf)] : 1.0;
        x = m.GaussSiguienteConSesgo(s, X, W, sesgo, factor, p);
      } else {
        x = m.GaussSiguiente(s, X, W, p);
      }
      b[iniXs + s - 1] = x;
    }
  }
  // Moves each lag one block back: with 2 series and 6 state entries, X[0..3] goes to Xs[2..5] and
  // the oldest block drops out. Y is moved in the same way, so older real values are copied and
  // not recomputed.
  for (int32_t k = 0; k < N - n; ++k) {
    b[iniXs + n + k] = b[iniX + k];
    b[iniYs() + n + k] = b[iniY() + k];
  }
  // The opposite of the history condition above: there Ys was read directly, here it is derived
  // from Xs with the deformer of the next date.
  if (!datosHistoricos || optimizando()) {
    const int32_t ps = m.kSelectorDeformador(TFecha(siguiente));
    for (int32_t s = 1; s <= n; ++s) b[iniYs() + s - 1] = m.GaussAValor(b[iniXs + s - 1], s, ps);
  }
}

void TFuenteSintetizadorCEGH::CalcularSalidasDelPaso() {
  // The cost is accumulated with += further down, so it restarts at 0; it also stays 0 when the
  // method returns early.
  costoAdicional = 0.0;
  EvolucionarEstado();
  const TModeloCEGH& m = *modeloOptimizacion;
  if (!optimizando() || m.NReducidas == 0 || !globs->CF) return;
  // The change of the next step's future cost that the source's own transition causes.
  const TMatR& R = reductor(PeriodoActual(m));
  const int32_t N = m.DimensionEstado();
  XRedDelta.assign(static_cast<size_t>(m.NReducidas), 0.0);
  // Projects Xs - X onto the reduced variables, giving the change that the evolution brings to
  // each of them.
  for (int32_t i = 1; i <= R.nf; ++i) {
    NReal d = 0.0;
    for (int32_t j = 1; j <= R.nc && j <= N; ++j)
      d += R.leerElemento(i, j) * (bornera[static_cast<size_t>(iniXs + j - 1)] - bornera[static_cast<size_t>(iniX + j - 1)]);
    XRedDelta[static_cast<size_t>(i - 1)] = d;
  }
  // Each variable's cost change is looked up separately in the table of the next step and the
  // results are added. ixr + j is the variable's place among all the continuous ones.
  for (int32_t j = 0; j < m.NReducidas; ++j)
    costoAdicional += globs->CF->deltaCostoContinuo(ixr + j, globs->kPasoOpt + 1, XRedDelta[static_cast<size_t>(j)]);
}

// ---------------------------------------------------------------------------------------------
// The optimiser's state
// ---------------------------------------------------------------------------------------------

const TMatR& TFuenteSintetizadorCEGH::reductor(int32_t p) const {
  const TModeloCEGH& m = *modeloOptimizacion;
  // When there are matrices per period, p is a zero-based index into them; with the single R it is
  // ignored.
  if (!m.R_Periodo.empty()) return m.R_Periodo[static_cast<size_t>(p)];
  return m.R;
}

void TFuenteSintetizadorCEGH::InicioOpt() {
  TFuenteAleatoria::InicioOpt();
  CalibrarConoPronosticos(*modeloOptimizacion, *escenariosDePronosticos, *globs->fechaIniSim);
  const TModeloCEGH& m = *modeloOptimizacion;
  // The products are appended below, so a second optimisation would otherwise keep those of the
  // first.
  P_Periodo.clear();
  auto producto = [](const TMatR& RT, const TMatR& R) {
    TMatR r(RT.nf, R.nc);
    for (int32_t i = 1; i <= RT.nf; ++i)
      for (int32_t j = 1; j <= R.nc; ++j) {
        NReal a = 0.0;
        for (int32_t k = 1; k <= RT.nc; ++k) a += RT.leerElemento(i, k) * R.leerElemento(k, j);
        r.ponerElemento(i, j, a);
      }
    return r;
  };
  // P = RT * R takes a full state to its reduced variables and back. With 6 state entries and 2
  // reduced variables, RT is 6x2, R is 2x6 and P is 6x6. LeerEstadoDesdeCF uses it to find what
  // part of the guide the reduced variables leave out.
  if (m.A) {
    P = producto(m.RT, m.R);
  } else if (!m.R_Periodo.empty()) {
    for (size_t p = 0; p < m.R_Periodo.size(); ++p) P_Periodo.push_back(producto(m.RT_Periodo[p], m.R_Periodo[p]));
  }
}

void TFuenteSintetizadorCEGH::DimensionarEstado(int32_t& nContinuas, int32_t&, int32_t&, int32_t&) {
  // The current count becomes this source's offset before its own variables are added: if 3 exist
  // and the model has 2, ixr is 3 and the count becomes 5.
  ixr = nContinuas;
  nContinuas += modeloOptimizacion ? modeloOptimizacion->NReducidas : 0;
}

void TFuenteSintetizadorCEGH::DeclararVariablesDeEstado(TAdminEstados& CF) {
  const TModeloCEGH& m = *modeloOptimizacion;
  // No generator is given because the object only serves to invert the normal distribution, not to
  // draw.
  Tf_ddp_GaussianaNormal normal(nullptr, 0);
  for (int32_t r = 0; r < m.NReducidas; ++r) {
    const int32_t n = m.NPuntosReducidas[static_cast<size_t>(r)];
    CF.Registrar_Continua(ixr + r, -2.5, 2.5, n, m.NombresReducidas[static_cast<size_t>(r)], "p.u. GN");
    TDefVarContinua& d = *CF.defsContinuas[static_cast<size_t>(ixr + r)];
    const TDAofNReal& q = m.ProbabilidadesReducidas[static_cast<size_t>(r)];
    NReal c = 0.0;
    // Replaces the registered grid by points placed at the middle of each probability band. For
    // probabilities 0.2, 0.6 and 0.2 the accumulated areas are 0.1, 0.5 and 0.9; adding half
    // before and half after each point is what centres them.
    for (int32_t j = 0; j < n; ++j) {
      c += q[static_cast<size_t>(j)] / 2.0;
      d.x[static_cast<size_t>(j)] = normal.inversaArea(c);
      c += q[static_cast<size_t>(j)] / 2.0;
    }
    // Each variable's own step, computed as the table's file recomputes it on reading.
    d.dx = PasoDeGrilla(d.x);
  }
}

// Rebuilds the full state X, and Y from it, for the table point held in globs->CF->xr. It uses the
// Wa noise, so SortearBornera or ValorEsperadoBornera has to fill that block first, and P must
// come from InicioOpt.
void TFuenteSintetizadorCEGH::LeerEstadoDesdeCF() {
  const TModeloCEGH& m = *modeloOptimizacion;
  const int32_t n = m.NSeries, N = m.DimensionEstado();
  const int32_t p = PeriodoActual(m);
  const int32_t nPron = escenario ? escenario->Count() : 0;
  const NReal ahora = globs->FechaInicioDelPaso->dt;
  auto guia = [&](int32_t i) {
    // A series without a forecast, or a date outside the guide, contributes 0.
    if (i >= nPron) return 0.0;
    const TPronostico& F = *escenario->Pronostico(i);
    int32_t ks = -1, kf = -1;
    F.IndicesEnCono(ahora, ks, kf);
    return ks >= 0 && static_cast<size_t>(ks) < F.guia_eg.size() ? F.guia_eg[static_cast<size_t>(ks)] : 0.0;
  };
  const bool unPar = m.A != nullptr;
  const TMatR* M = unPar ? m.MRuidoReducido.get()
                         : (static_cast<size_t>(p) < m.MRuidoReducido_Periodo.size()
                                ? m.MRuidoReducido_Periodo[static_cast<size_t>(p)].get()
                                : nullptr);
  // Noise that the reduced variables do not carry, as row fila of the matrix times the Wa block;
  // it is 0 when the model has no such matrix.
  auto ruido = [&](int32_t fila) {
    NReal r = 0.0;
    if (M == nullptr) return r;
    for (int32_t k = 1; k <= M->nc && iniWa + k - 1 <= finWa; ++k)
      r += M->leerElemento(fila, k) * bornera[static_cast<size_t>(iniWa + k - 1)];
    return r;
  };
  NReal* X = bornera.data() + iniX;
  if (m.NReducidas > 0) {
    // A scenario that does not give one forecast per series cannot steer the reduced state.
    if (nPron != n) throw std::runtime_error("Falta especificar el valor inicial de alguno de los Bornes en " + nombre);
    const TDAofNReal& xr = globs->CF->xr;
    for (int32_t j = 0; j < m.NReducidas; ++j) XRed[static_cast<size_t>(j)] = xr[static_cast<size_t>(ixr + j)];
    const TMatR& RT = unPar ? m.RT : m.RT_Periodo[static_cast<size_t>(p)];
    const TMatR& Q = unPar ? P : P_Periodo[static_cast<size_t>(p)];
    // The guide covers the first block; the older blocks of a higher order are expanded alone.
    TDAofNReal g(static_cast<size_t>(N), 0.0);
    for (int32_t s = 0; s < n; ++s) g[static_cast<size_t>(s)] = guia(s);
    for (int32_t j = 1; j <= N; ++j) {
      NReal a = 0.0;
      for (int32_t r = 1; r <= RT.nc; ++r) a += RT.leerElemento(j, r) * XRed[static_cast<size_t>(r - 1)];
      a += ruido(j);
      // Starts from the guide and subtracts its projection, so q is only the part that the reduced
      // variables cannot express. With one entry, a guide of 2 and P = 0.25, q is 2 - 0.5 = 1.5.
      // Adding the whole guide would count the projected part twice.
      NReal q = g[static_cast<size_t>(j - 1)];
      for (int32_t k = 1; k <= Q.nc && k <= N; ++k) q -= Q.leerElemento(j, k) * g[static_cast<size_t>(k - 1)];
      X[j - 1] = a + q;
    }
  } else {
    // Without reduced variables nothing is read from the table: the state is guide plus noise, and
    // the remainder repeats the guides over the older lags.
    for (int32_t k = 0; k < N; ++k) X[k] = (nPron > 0 ? guia(k % nPron) : 0.0) + ruido(k + 1);
  }
  for (int32_t k = 0; k < N; ++k)
    bornera[static_cast<size_t>(iniY() + k)] = m.GaussAValor(X[k], k % n + 1, p);
}

// Gives the simulated state in the Gaussian scale of another model. The result points into the
// bornera or into estadoConvertido, which the next conversion overwrites, so it is to be used at
// once.
const NReal* TFuenteSintetizadorCEGH::estadoParaCF(const TModeloCEGH& destino) {
  const NReal* X = bornera.data() + iniX;
  if (&destino == modelo) return X;
  // Gaussian values of the target model for the main model's values of every lag.
  const int32_t n = modelo->NSeries;
  const int32_t N = destino.DimensionEstado();
  estadoConvertido.assign(static_cast<size_t>(N), 0.0);
  for (int32_t i = 0; i < destino.Orden; ++i) {
    const NReal fecha = globs->FechaInicioDelPaso->dt - i * durPasoDeSorteoEnHoras / 24.0;
    // Each model has its own deformers, so the passage goes through the real values in Y, with the
    // period of each lag's date. Both models must list the series in the same order.
    const int32_t pi = destino.kSelectorDeformador(TFecha(fecha));
    for (int32_t s = 1; s <= n; ++s) {
      const size_t k = static_cast<size_t>(i * n + s - 1);
      // A target of higher order asks for lags that the main model does not keep, and those stay
      // at 0: with 2 series and orders 1 and 2, entries 2 and 3.
      if (k >= static_cast<size_t>(dimEstado())) continue;
      estadoConvertido[k] = destino.ValorAGauss(bornera[static_cast<size_t>(iniY()) + k], s, pi);
    }
  }
  return estadoConvertido.data();
}

// Projects the state onto the reduced variables and stores them in xr from ixr on, where the table
// lookup expects them. Without a table it does nothing.
void TFuenteSintetizadorCEGH::EscribirEstadoEnCF(bool) {
  const TModeloCEGH& m = *modeloOptimizacion;
  if (!globs->CF) return;
  TDAofNReal& xr = globs->CF->xr;
  if (globs->usandoCFaux && m.Raux) {
    // The auxiliary table describes the main model's state.
    const NReal* X = optimizando() ? bornera.data() + iniX : estadoParaCF(*modelo);
    const TMatR& Ra = *m.Raux;
    for (int32_t i = 1; i <= Ra.nf; ++i) {
      NReal a = 0.0;
      for (int32_t j = 1; j <= Ra.nc; ++j) a += Ra.leerElemento(i, j) * X[j - 1];
      XRedAux[static_cast<size_t>(i - 1)] = a;
      xr[static_cast<size_t>(ixr + i - 1)] = a;
    }
    // XRed is left untouched here, as the auxiliary table has its own vector XRedAux.
    return;
  }
  if (m.NReducidas == 0) return;
  // While optimising, X already belongs to modeloOptimizacion; in simulation it belongs to the
  // main model and may need converting.
  const NReal* X = optimizando() ? bornera.data() + iniX : estadoParaCF(m);
  const TMatR& R = reductor(PeriodoActual(m));
  for (int32_t i = 1; i <= R.nf; ++i) {
    NReal a = 0.0;
    for (int32_t j = 1; j <= R.nc; ++j) a += R.leerElemento(i, j) * X[j - 1];
    XRed[static_cast<size_t>(i - 1)] = a;
    xr[static_cast<size_t>(ixr + i - 1)] = a;
  }
}

void TFuenteSintetizadorCEGH::RestaurarEstado() {
  const int32_t N = dimEstado();
  // One loop covers both pairs, which requires Y to follow X and Ys to follow Xs, each N entries
  // long.
  for (int32_t k = 0; k < 2 * N; ++k) bornera[static_cast<size_t>(iniX + k)] = bornera[static_cast<size_t>(iniXs + k)];
  if (datosHistoricos) {
    // The next position becomes the current one without copying; EvolucionarEstado refills the
    // other cursor.
    std::swap(cursorActualIdx, cursorSiguienteIdx);
    std::swap(cursorActualPeso, cursorSiguientePeso);
  }
}

// Zero-based period of the model for the current step, taken from the calendar fields of globs
// according to the model's step length. A length without a case throws.
int32_t TFuenteSintetizadorCEGH::PeriodoActual(const TModeloCEGH& m) const {
  int32_t k = 0;
  switch (m.DurPasoDeSorteoEnHoras) {
    case 1:
      k = globs->horaDelAnio;
      break;
    case 24:
      // Seven periods mean days of the week. Otherwise the day of the year is capped, so day 366
      // shares index 364 with day 365.
      k = m.NPeriodos == 7 ? globs->diaDeLaSemana - 1 : std::min(globs->diaDelAnio - 1, 364);
      break;
    case 168:
      k = globs->semanaDelAnio - 1;
      break;
    case 336:
      // Integer division groups the weeks in pairs: weeks 1 and 2 give 0, weeks 3 and 4 give 1.
      k = (globs->semanaDelAnio - 1) / 2;
      break;
    case 672:
      k = (globs->semanaDelAnio - 1) / 4;
      break;
    case 730:
      k = globs->mes - 1;
      break;
    default:
      throw std::runtime_error(std::string(rs_kselectordeformador) + " " + std::to_string(durPasoDeSorteoEnHoras));
  }
  // Wraps what exceeds the model's periods: week 53 gives 52, which with 52 periods becomes 0.
  return modPositivo(k, m.NPeriodos);
}

// Builds outputs without a table or noise: the Gaussian state is set to 0 and each series' first Y
// entry is the real value of that 0 in the current period.
void TFuenteSintetizadorCEGH::CalcularSalidasDesdeEstado() {
  const TModeloCEGH& m = optimizando() ? *modeloOptimizacion : *modelo;
  const int32_t p = PeriodoActual(m);
  for (int32_t k = 0; k < m.DimensionEstado(); ++k) bornera[static_cast<size_t>(iniX + k)] = 0.0;
  for (int32_t s = 1; s <= m.NSeries; ++s) bornera[static_cast<size_t>(iniY() + s - 1)] = m.GaussAValor(0.0, s, p);
}

// ---------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------

void TFuenteSintetizadorCEGH::DescripcionCronica(std::string& s) {
  s.clear();
  if (!datosHistoricos) return;
  if (sincronizarConHistoricos) {
    s = ClaseNombre() + "\t" + std::to_string(globs->anio);
    return;
  }
  // The floor of 1 prevents a division by zero in the remainder below.
  const int32_t nAnios = std::max(1, datosHistoricos->nAnios);
  // The years repeat once the record is used up: with 30 years from 1990, chronicle 30 shows 2019
  // and chronicle 31 shows 1990 again.
  const int32_t anio = modPositivo(globs->kcronica - 1, nAnios) + datosHistoricos->anioIniH;
  s = ClaseNombre() + "\t" + std::to_string(anio) + ", " +
      std::to_string(cursorActualIdx.empty() ? 0 : cursorActualIdx[0]);
}

void TFuenteSintetizadorCEGH::DumpEstado(std::ostream& f) {
  // Only the current values are written, the first NSeries entries of Y; older lags are left out.
  for (int32_t s = 0; s < modelo->NSeries; ++s)
    f << nombre << "." << modelo->NombresDeBornes[static_cast<size_t>(s)] << " = "
      << NRealToStrGeneral(bornera[static_cast<size_t>(iniY() + s)], 15) << '\n';
}

void uFuenteSintetizador_Inicializar() {
  static std::once_flag una;
  // The units this source builds on are initialised before its own class is registered, and
  // call_once makes repeated calls do nothing.
  std::call_once(una, [] {
    uFuentesAleatorias_Inicializar();
    upronostico_Inicializar();
    ufichasdeterminismos_obsoleta_Inicializar();
    RegistrarClase<TFuenteSintetizadorCEGH>("TFuenteSintetizadorCEGH");
  });
}

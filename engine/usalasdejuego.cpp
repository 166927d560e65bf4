/*
 * Loads a case from its text file, brings older file versions up to the present shape, and
 * prepares it for a run. The load reads the keys declared in Rec, converts and completes the lists
 * in DespuesDeLeer, then resolves cross references and, when asked, activates a scenario. The case
 * owns its objects through the lists, while ListaDeActores holds plain pointers into them, so it
 * has to be rebuilt whenever those lists change. Activation moves objects of inactive layers aside
 * and sets the path that CargarCF later uses to put a future-cost table into the globals. Folder
 * names come from the context and the case path, so both must be set before output or table names
 * are built.
 */
#include "engine/usalasdejuego.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "engine/ucontextotrabajo.h"
#include "engine/ucorrida.h"
#include "engine/uoptimizacion.h"
#include "model/uconsola.h"
#include "model/uCarpetasDeTrabajo.h"
#include "model/uauxiliares.h"
#include "model/ubuscaarchivos.h"
#include "model/uconsola.h"
#include "model/uVarDefs.h"
#include "postproc/uLectorQuoral3Defs.h"
#include "state/uEstados.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// List of references
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Keys and reading hooks
// ---------------------------------------------------------------------------------------------

namespace {

// The template list's key: its own class, or the plain named list older files hold.
class TCampoDefPlantillas final : public TCampoDefMiembro<TSalaDeJuego, std::unique_ptr<TListaPlantillasQuoral3>> {
 public:
  using TCampoDefMiembro::TCampoDefMiembro;
  TTipoCampo tipo() const override { return TTipoCampo::Cosa; }
  // This key has no one-line text form: ValorToStr gives nothing and Evaluar accepts any text
  // without touching the field. The value passes through leer and escribir alone.
  std::string ValorToStr(const TCosa&, bool) const override { return {}; }
  bool Evaluar(TCosa&, const std::string&, TArchiTexto*, bool) const override { return true; }
  void leer(TCosa& c, TArchiTexto& f) const override {
    // Read as a plain TCosa because the class found under the key depends on the file's age;
    // DesdeLeido then takes ownership and turns it into the template list.
    std::unique_ptr<TCosa> leido;
    f.ReadCosa(nombre, leido);
    ref(c) = TListaPlantillasQuoral3::DesdeLeido(std::move(leido), nombre);
  }
  // An absent key leaves the pointer as it was; DespuesDeLeer creates the list when it is still
  // null.
  void defecto(TCosa&, TArchiTexto&) const override {}
  void escribir(const TCosa& c, TArchiTexto& f) const override { escribirCosa(f, nombre, ref(c).get()); }
};

}  // namespace

TCorrida& TSalaDeJuego::Corrida() {
  // The run object is built from a reference to this case, so it is made on demand and must not
  // outlive the case.
  if (!corrida_) corrida_ = std::make_shared<TCorrida>(*this);
  return *corrida_;
}

void TSalaDeJuego::Optimizar(bool llenarConUltimoFrame) { TOptimizador(*this).Optimizar(llenarConUltimoFrame); }

TSalaDeJuego::~TSalaDeJuego() {
  // The run object goes first, while the lists and globals it was built on are still whole.
  corrida_.reset();
  EscenarioActivoRec = nullptr;
  // Members are destroyed in reverse order of declaration, so Escenarios dies before globs.
  // Clearing the pointer here keeps globs from holding a deleted scenario during its own
  // destruction.
  if (globs) globs->escenarioActivo = nullptr;
}

// The braces give the file version at which a key starts and, when there is a second number, the
// version at which it ends. The last text, where present, is the default. A new starting version
// here needs its counterpart in DespuesDeLeer, which supplies values for files too old to have the
// key.
void TSalaDeJuego::Rec(Schema<TSalaDeJuego> s) {
  TCosaConNombre::Rec(s);
  s.add("descripcion", &TSalaDeJuego::descripcion, {0});
  s.add("globs", &TSalaDeJuego::globs, {0});
  s.add("gens", &TSalaDeJuego::gens, {0});
  s.add("dems", &TSalaDeJuego::dems, {0});
  // Files before version 73 do not fill this field from here; DespuesDeLeer gives them an empty
  // list.
  s.add("sums", &TSalaDeJuego::sums, {73});
  s.add("nods", &TSalaDeJuego::nods, {0});
  s.add("arcs", &TSalaDeJuego::arcs, {0});
  // Same field: the newer key first, so that an older file's value is not overwritten.
  s.add("ComercioInternacional", &TSalaDeJuego::ComercioInternacional, {4});
  s.add("spots", &TSalaDeJuego::ComercioInternacional, {0, 4});
  s.add("UsosGestionables", &TSalaDeJuego::UsosGestionables, {79});
  s.add("listaFuentes", &TSalaDeJuego::listaFuentes, {0});
  s.add("funcs", &TSalaDeJuego::funcs, {0, 9});
  s.add("estabilizarInicio", &TSalaDeJuego::estabilizarInicio, {0}, "F");
  // A run parameter: its value lives in the globals (read above).
  s.recDef()->defs.push_back(std::make_unique<TCampoDefParametroDeLosGlobs<TSalaDeJuego, bool>>(
      "RandSeed_SincronizarAlInicioDeCadaCronica", &TSalaDeJuego::globs,
      &TParametrosCorrida::RandSeed_SincronizarAlInicioDeCadaCronica, TVersiones{99}, "F"));
  s.add("usarArchivoParaInicializarFrameInicial", &TSalaDeJuego::usarArchivoParaInicializarFrameInicial, {0}, "0");
  s.add("MultiplicadorCF_Enganche", &TSalaDeJuego::MultiplicadorCF_Enganche, {168}, "1");
  // Two keys share this field, split at version 46: a version 45 file fills it through archivoCF
  // below, a version 46 file through this one.
  s.add("archivoCF_ParaEnganches", &TSalaDeJuego::archivoCF_ParaEnganches, {46});
  s.add("archivoCF", &TSalaDeJuego::archivoCF_ParaEnganches, {0, 46});
  s.add("archivoSala_ParaEnganches", &TSalaDeJuego::archivoSala_ParaEnganches, {46});
  s.add("engancharConSala", &TSalaDeJuego::engancharConSala, {46}, "F");
  s.add("engancharConSala_escenario", &TSalaDeJuego::engancharConSala_escenario, {95});
  s.add("archivoCFaux", &TSalaDeJuego::archivoCFaux, {33});
  s.add("enganchesContinuos", &TSalaDeJuego::enganchesContinuos, {0});
  s.add("enganchesDiscretos", &TSalaDeJuego::enganchesDiscretos, {0});
  s.add("enganchar_promediando_desaparecidas", &TSalaDeJuego::enganchar_promediando_desaparecidas, {64}, "F");
  s.add("uniformizar_promediando", &TSalaDeJuego::uniformizar_promediando, {65});
  s.add("flg_usar_enganche_mapeo", &TSalaDeJuego::flg_usar_enganche_mapeo, {145}, "F");
  s.add("enganche_mapeo", &TSalaDeJuego::enganche_mapeo, {145});
  s.add("flg_IncluirPagosPotenciaYEnergiaEn_CF", &TSalaDeJuego::flg_IncluirPagosPotenciaYEnergiaEn_CF, {146}, "T");
  s.add("Combustibles", &TSalaDeJuego::Combustibles, {54});
  s.add("usarIteradorFlucar", &TSalaDeJuego::usarIteradorFlucar, {79}, "F");
  s.add("GenerarRaws", &TSalaDeJuego::GenerarRaws, {81}, "F");
  // Also takes the older plain named list.
  s.recDef()->defs.push_back(std::make_unique<TCampoDefPlantillas>("PlantillasQuoral3", &TSalaDeJuego::PlantillasQuoral3,
                                                                   TVersiones{75}, "", nullptr));
  s.add("Escenarios", &TSalaDeJuego::Escenarios, {92});
  s.add("EscenarioActivo", &TSalaDeJuego::EscenarioActivo, {93});
  s.add("modo_Ejecucion", &TSalaDeJuego::modo_Ejecucion, {154}, "0");
  s.add("flg_ImprimirArchivos_Estado_Fin_Cron", &TSalaDeJuego::flg_ImprimirArchivos_Estado_Fin_Cron, {130}, "F");
  s.add("Casos", &TSalaDeJuego::Casos, {170});
}

// Puts back the state that a read might not overwrite, so that nothing from an earlier use of the
// object survives into the new case.
void TSalaDeJuego::AntesDeLeer(int32_t version, int32_t /*idHilo*/) {
  funcs.reset();
  trabajo_ = nullptr;
  preparada = false;
  UsosGestionables.reset();
  estabilizarInicio = false;
  usarArchivoParaInicializarFrameInicial = 0;
  archivoCF_ParaEnganches = std::make_unique<TArchiRef>();
  usarIteradorFlucar = false;
  GenerarRaws = false;
  // The key archivoCFaux starts at version 33. A version 32 file therefore gets its reference
  // object here, since no key will supply it.
  if (version < 33) archivoCFaux = std::make_unique<TArchiRef>();
  archiCF_Escenario.clear();
  avisosLectura.clear();
}

void TSalaDeJuego::aviso(const std::string& texto) { avisosLectura.push_back(texto); }

namespace {

std::unique_ptr<TListaDeCosasConNombre> listaVacia(const std::string& nombre) {
  return std::make_unique<TListaDeCosasConNombre>(0, nombre);
}

std::unique_ptr<TListaEscenarios> escenariosNuevos() { return std::make_unique<TListaEscenarios>("Escenarios"); }

const char* const kAvisoGlobs = "Advertencia: no se pudieron leer las variables globales. Asignando valores por defecto.";

std::string avisoLista(const std::string& que) {
  return "Advertencia: no se pudo leer la lista de " + que + ". Asignando la lista vacía.";
}

}  // namespace

// The items every version must have; the missing ones are created with their warnings.
void TSalaDeJuego::crearFaltantes(int32_t idHilo, bool conSuministros) {
  // Each item is created only when still null, so what the file supplied is kept and raises no
  // warning. DespuesDeLeer fills the lists an old version could not contain before calling this,
  // which keeps the warnings for lists the file should have had.
  if (!globs) {
    // One block of one hour: a block of no length cannot be divided by.
    globs = std::make_unique<TGlobs>("globs", idHilo, std::make_unique<TFecha>(0.0), std::make_unique<TFecha>(0.0),
                                     std::make_unique<TFecha>(0.0), std::make_unique<TFecha>(0.0),
                                     std::make_unique<TFecha>(0.0), TDAofNReal{1.0});
    aviso(kAvisoGlobs);
  }
  // nombre becomes the name of the new list, while que is the wording used in the warning.
  auto faltante = [this](std::unique_ptr<TListaDeCosasConNombre>& l, const char* nombre, const char* que) {
    if (l) return;
    l = listaVacia(nombre);
    aviso(avisoLista(que));
  };
  faltante(gens, "gens", "generadores");
  faltante(nods, "nods", "nodos");
  faltante(dems, "dems", "demandas");
  faltante(arcs, "arcs", "arcos");
  faltante(ComercioInternacional, "Comercio Internacional", "spots de mercado");
  faltante(listaFuentes, "fuentes", "fuentes");
  if (!enganchesContinuos) {
    enganchesContinuos = std::make_unique<TListaDeCosas>(0, "EnganchesContinuos");
    aviso(avisoLista("Enganches Continuos"));
  }
  if (!enganchesDiscretos) {
    enganchesDiscretos = std::make_unique<TListaDeCosas>(0, "EnganchesDiscretos");
    aviso(avisoLista("Enganches Discretos"));
  }
  // False is passed for files older than 9, whose sums the caller has just set.
  if (conSuministros) faltante(sums, "sums", "suministros de combustible");
}

void TSalaDeJuego::elegirEscenarioActivo() {
  EscenarioActivoRec = nullptr;
  if (!Escenarios || Escenarios->Count() == 0) return;
  if (EscenarioActivo != "??") EscenarioActivoRec = Escenarios->BuscarEscenario(EscenarioActivo);
  if (EscenarioActivoRec == nullptr) EscenarioActivoRec = Escenarios->Escenario(0);
  if (EscenarioActivoRec != nullptr) EscenarioActivo = EscenarioActivoRec->nombre;
}

std::vector<TListaDeCosasConNombre*> TSalaDeJuego::ListasDeActores() const {
  // The order matters beyond listing: when two actors share a name, the one met first here keeps
  // it and the later one is renamed.
  return {nods.get(), dems.get(), sums.get(), gens.get(), arcs.get(), ComercioInternacional.get(),
          UsosGestionables.get()};
}

// Works in two passes, because a suffix can only be chosen once all names are known. For actors
// named "G", "G" and "G$1", the first keeps "G"; the second finds "G$1" taken by the third and
// becomes "G$2"; the third keeps "G$1". Afterwards no two actors share a name, so the rebuild
// after filtering renames nothing unless names were changed in between.
void TSalaDeJuego::armarListaDeActores() {
  ListaDeActores.Vaciar();
  std::vector<TCosaConNombre*> actores;
  std::unordered_set<std::string> usados;  // every name as read, then every name given
  for (TListaDeCosasConNombre* l : ListasDeActores()) {
    if (l == nullptr) continue;
    for (int32_t k = 0; k < l->Count(); ++k)
      if (TCosaConNombre* a = l->Items(k)) {
        actores.push_back(a);
        usados.insert(a->nombre);
      }
  }
  std::unordered_set<std::string> dados;
  for (TCosaConNombre* a : actores) {
    // A repeated name takes the first free "$k" suffix, free also of the names still to come.
    const std::string antes = a->nombre;
    // Compared with the names already given out, not with all names read; otherwise even the first
    // holder of a name would be renamed.
    if (dados.count(antes) > 0) {
      std::string candidato;
      int32_t k = 0;
      do candidato = antes + "$" + std::to_string(++k);
      while (usados.count(candidato) > 0);
      a->nombre = candidato;
      usados.insert(candidato);
      // The former name is kept because references in the file were written with it;
      // redirigirReferenciasRenombradas reads these pairs.
      renombrados_.emplace_back(a, antes);
    }
    dados.insert(a->nombre);
    ListaDeActores.AgregarReferencia(a);
  }
}

// References read under an actor's former name follow it to its new name, unless another actor
// of the same class kept that name (the first one then answers, as for any repeated name).
void TSalaDeJuego::redirigirReferenciasRenombradas(TCatalogoReferencias& catalogo) const {
  // If a demand and a later generator are both "X", the generator becomes "X$1" and references to
  // a generator "X" follow it, while those to the demand stay. When two generators lose the name,
  // the first renamed one takes the references, as they no longer match "X" when the second is
  // reached.
  for (const auto& [actor, antes] : renombrados_) {
    const std::string clase = actor->NombreClase();
    int32_t idx = 0;
    if (ListaDeActores.BuscarPorClaseYNombre(clase, antes, idx)) continue;
    for (TFichaReferencia& r : catalogo.fichas)
      if (r.clase == clase && r.nombre == antes) r.nombre = actor->nombre;
  }
}

// Converts by version first, then fills whatever is still null, and builds the actor view last,
// when all the lists it walks exist.
void TSalaDeJuego::DespuesDeLeer(int32_t version, int32_t idHilo) {
  TCosaParticipeDeMercado::DespuesDeLeer(version, idHilo);
  if (version < 9) {
    // Set before crearFaltantes so that these old files get no warning about a list their format
    // did not offer.
    sums = listaVacia("Suministros Combustible");
    crearFaltantes(idHilo, false);
    UsosGestionables = listaVacia("UsosGestionables");
  } else {
    // Each threshold repeats the starting version of the key in Rec. A version 80 file, for
    // example, skips the tests for 73, 79, 54 and 75 but takes those for 145, 92 and 93. These
    // assignments come before crearFaltantes, which would otherwise warn about sums.
    if (version < 73) sums = listaVacia("sums");
    if (version < 79) UsosGestionables = listaVacia("UsosGestionables");
    if (version < 145) {
      flg_usar_enganche_mapeo = false;
      enganche_mapeo.clear();
    }
    if (version < 54) Combustibles = listaVacia("Combusitbles");
    if (version < 75) PlantillasQuoral3 = TListaPlantillasQuoral3::Create(capa, "PlantillasQuoral3");
    if (version < 92) Escenarios = escenariosNuevos();
    // This mark makes elegirEscenarioActivo go straight to the first scenario.
    if (version < 93) EscenarioActivo = "??";
    crearFaltantes(idHilo, true);
    // Reached with a null list when a file of version 79 or later lacks the key; it is replaced
    // without a warning.
    if (!UsosGestionables) UsosGestionables = listaVacia("UsosGestionables");
  }
  // Files older than the reseeding key reseed at the start of each chronicle.
  if (version < 99 && globs) globs->RandSeed_SincronizarAlInicioDeCadaCronica = true;
  // Files of any version end with every list, so that scenarios and lookups never meet a nil.
  if (!Combustibles) Combustibles = listaVacia("Combusitbles");
  if (!PlantillasQuoral3) PlantillasQuoral3 = TListaPlantillasQuoral3::Create(capa, "PlantillasQuoral3");
  if (!Escenarios) {
    Escenarios = escenariosNuevos();
    EscenarioActivo = "??";
  }
  if (!Casos) Casos = TCasosLst::Create();
  elegirEscenarioActivo();

  ListaFuentes_A.Vaciar();
  ListaFuentes_B.Vaciar();
  // Emptied just before the actor view is built, so the pairs cargarSala uses belong to this read
  // alone.
  renombrados_.clear();
  armarListaDeActores();
  FuentesReemplazadas.Vaciar();
  funcs.reset();
}

void TSalaDeJuego::RegistrarFunciones(TEvaluadorExpresionesSimples& catalogo) {
  TCosaParticipeDeMercado::RegistrarFunciones(catalogo);
  for (TCosaConNombre* a : ListaDeActores)
    if (a != nullptr) a->RegistrarFunciones(catalogo);
  // Random sources are not part of ListaDeActores and need their own pass.
  if (listaFuentes)
    for (int32_t k = 0; k < listaFuentes->Count(); ++k)
      if (TCosa* f = listaFuentes->TListaDeCosas::Items(k)) f->RegistrarFunciones(catalogo);
}

void TSalaDeJuego::AgregarACapas(std::vector<TCapa>& capas, TCosa* /*propietario*/, TListaDeCosas* /*lista*/) {
  // The case is the root of the tree, so it passes itself as owner and the list being walked as
  // container; its own owner and list arguments are ignored.
  auto agregar = [&](TListaDeCosas* l) {
    if (l == nullptr) return;
    for (int32_t k = 0; k < l->Count(); ++k)
      if (TCosa* c = l->Items(k)) c->AgregarACapas(capas, this, l);
  };
  agregar(listaFuentes.get());
  agregar(Combustibles.get());
  agregar(PlantillasQuoral3.get());
  // The actors under the lists that own them, in the order of ListaDeActores.
  for (TListaDeCosasConNombre* l : ListasDeActores()) agregar(l);
}

// Marks the variables named by the active templates, then lets each actor and source prune its
// own. An index whose actor is not found is skipped silently, while an unknown variable of a known
// actor writes an error line and the loop goes on.
void TSalaDeJuego::MarcarVariablesUsadasEnPlantillas() {
  const TDAofString archivos = PlantillasQuoral3 ? PlantillasQuoral3->ArchivosDePlantillasActivas({}) : TDAofString{};
  for (const std::string& archivo : archivos) {
    TLectorQuoral3Defs lector;
    lector.LeerDefiniciones(archivo, false, true);
    for (const auto& idx : lector.indices) {
      TCosaConNombre* cosa = BuscarCosa(idx->nombreActor);
      if (cosa == nullptr) continue;
      // Definitions may not have been published yet, and the search below needs them.
      if (!cosa->varDefs) cosa->PubliVars();
      TVarDef* v = BuscarVarDef(*cosa, idx->nombreVariable);
      if (v == nullptr) {
        Contexto().Linea("ERROR en plantilla Quoral3: " + archivo + ", el índice : " + idx->nombreVariable +
                             " no corresponde a ninguna variable publicada.");
        continue;
      }
      v->flg_publicar = true;
      const std::string base = NombreBase(idx->nombreVariable);
      // When the index's variable has a base name that is also published, that variable is kept in
      // use too.
      if (!base.empty())
        if (TVarDef* b = BuscarVarDef(*cosa, base)) b->flg_publicar = true;
    }
  }
  auto depurar = [](TCosa* c) {
    if (auto* p = dynamic_cast<TCosaParticipeDeMercado*>(c)) p->DepurarVariablesEnUso();
  };
  // Pruning waits until all templates have been read, since a later template may name variables an
  // earlier one does not. Fuels and the globals can be marked above, as BuscarCosa finds them, but
  // are not pruned here.
  for (TCosaConNombre* a : ListaDeActores) depurar(a);
  if (listaFuentes)
    for (int32_t k = 0; k < listaFuentes->Count(); ++k) depurar(listaFuentes->TListaDeCosas::Items(k));
}

void TSalaDeJuego::PubliVars() {
  TCosaParticipeDeMercado::PubliVars();
  // The auxiliary cost is published with its flag on only when an auxiliary file is named; the
  // pointer itself may be null.
  const bool conCFaux = archivoCFaux && !archivoCFaux->getArchi().empty();
  PublicarVariableNR("CF_AlInicioDelPaso", "[USD]", 12, 1, &CF_AlInicioDelPaso, true);
  PublicarVariableNR("CFaux", "[USD]", 12, 1, &CFaux, conCFaux);
  PublicarVariableNR("CPSimplex", "[USD]", 12, 1, &CPSimplex, true);
  PublicarVariableNR("CPDirecto", "[USD]", 12, 1, &CPDirecto, true);
  PublicarVariableNR("CPOperativo", "[USD]", 12, 1, &CPOperativo, true);
  PublicarVariableNR("UPDirectA", "[USD]", 12, 1, &UPDirectA, true);
  PublicarVariableNR("PagosPorDisponibilidadDelPaso", "[USD]", 12, 1, &PagosPorDisponibilidadDelPaso, true);
  PublicarVariableNR("PagosAdicionalesPorEnergiaDelPaso", "[USD]", 12, 1, &PagosAdicionalesPorEnergiaDelPaso, true);
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

namespace {

// Absolute folder of a file, with a trailing separator.
std::string carpetaDe(const std::string& archivo) {
  // The error code form does not throw; if the absolute path cannot be formed, the path is used as
  // given. With "/" as separator, "/casos/a/../b/sala.sla" gives "/casos/b/", and a file in the
  // root gives "/" without doubling the separator.
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(archivo), ec);
  if (ec) p = fs::path(archivo);
  std::string c = p.lexically_normal().parent_path().string();
  if (c.empty() || c.back() != kSeparadorCarpetas) c += kSeparadorCarpetas;
  return c;
}

}  // namespace

void TSalaDeJuego::fijarNombresDeArchivos(const std::string& archivo) {
  archivoSala = archivo;
  carpetaSala = carpetaDe(archivo);
  const std::string nombreCorto = minusculas(NombreSinCarpetaNiExtension(archivo));
  const TContextoCorrida& c = Contexto();
  // A folder named by the context is used exactly as it stands. Otherwise a subfolder with the
  // file's lower-case short name is used: "casos/Norte.sla" leads to "norte" under the run folder.
  carpetaCorrida = !c.carpetaSalida.empty() ? c.carpetaSalida : CarpetaRunDir() + nombreCorto + kSeparadorCarpetas;
  carpetaDebug = !c.carpetaDebug.empty() ? c.carpetaDebug : CarpetaDebug() + nombreCorto + kSeparadorCarpetas;
}

void TSalaDeJuego::FijarContexto(std::shared_ptr<const TContextoCorrida> contexto) {
  // A null argument becomes the default context, so contexto_ can be dereferenced without a test
  // in Contexto and Detenida.
  contexto_ = contexto ? std::move(contexto) : TContextoCorrida::PorDefecto();
  // The output folders depend on the context, so they are worked out again if a case file is
  // already known.
  if (!archivoSala.empty()) fijarNombresDeArchivos(archivoSala);
}

bool TSalaDeJuego::Detenida() const {
  if (globs && globs->abortar) return true;
  if (trabajo_ != nullptr && trabajo_->Detenido()) return true;
  if (contexto_->Detenido()) {
    // Once copied, the stop is found by the first test on later calls. A stop from trabajo_ is not
    // copied and is asked for each time.
    if (globs) globs->abortar = true;
    return true;
  }
  return false;
}

std::string TSalaDeJuego::TextoCarpetaEnLugarDeSala(const std::string& archivo) {
  return archivo + " es una carpeta, no un archivo de sala (.sla)";
}

std::unique_ptr<TSalaDeJuego> TSalaDeJuego::cargarSala(int32_t idHilo, const std::string& archivo,
                                                        const std::string& escenario, bool /*opcionLectura*/,
                                                        std::shared_ptr<const TContextoCorrida> contexto) {
  if (!contexto) contexto = TContextoCorrida::PorDefecto();
  std::error_code ec;
  // Tested before existence so that a folder gets its own message. A failed query counts as not
  // being a folder and falls through to the next check.
  if (std::filesystem::is_directory(archivo, ec))
    throw std::runtime_error("TSalaDeJuego.cargarSala: " + TextoCarpetaEnLugarDeSala(archivo));
  if (!ExisteArchivo(archivo)) throw std::runtime_error("TSalaDeJuego.cargarSala: no se encuentra el archivo " + archivo);
  // "__principal__" is a keyword rather than a scenario name, so it is exempt. Checking before the
  // read rejects a bad name without parsing the whole file.
  if (!escenario.empty() && escenario != "__principal__")
    ValidarNombreDeEscenario(escenario, "pedido al cargar " + archivo);

  TCatalogoReferencias catalogo;
  std::unique_ptr<TSalaDeJuego> sala;
  std::vector<std::string> avisos;
  std::vector<TValorNoConvertido> noConvertidos;
  {
    // The reader collects references by name in catalogo while parsing; they are resolved further
    // down, once all objects exist. Its notices are moved out before the block ends and the reader
    // is destroyed.
    std::unique_ptr<TArchiTexto> f = TArchiTexto::CreateForRead(idHilo, &catalogo, archivo);
    // Relative names inside the case are taken from the case's folder; the current directory
    // of the process is never changed.
    f->carpetaBase = carpetaDe(archivo);
    // A worker copy never writes to (or waits on) the console; the context's sink takes the
    // reports of the window's case when it has one.
    f->avisosEnConsola = idHilo == 0;
    f->diagnosticos = contexto->sumidero;
    f->ReadCosa("sala", sala);
    avisos = std::move(f->avisos);
    noConvertidos = std::move(f->valoresNoConvertidos);
  }
  // A value that could not be converted is an error of the case, not a default to run on.
  if (!noConvertidos.empty()) {
    // Only the first failed value is raised, with its file, line and key.
    const TValorNoConvertido& v = noConvertidos.front();
    throw EErrorDeLectura("TSalaDeJuego.cargarSala: " + v.Texto(), v.archivo, v.linea, v.clave);
  }
  if (!sala) throw std::runtime_error("TSalaDeJuego.cargarSala: el archivo " + archivo + " no contiene la sala");
  sala->avisosLector = std::move(avisos);
  // Must come before the folder names are set, because those are taken from the context when it
  // supplies them.
  sala->contexto_ = contexto;
  sala->fijarNombresDeArchivos(archivo);

  // Scenario names end up in file names.
  for (int32_t k = 0; k < sala->Escenarios->Count(); ++k)
    if (const TEscenario_rec* e = sala->Escenarios->Escenario(k))
      ValidarNombreDeEscenario(e->nombre, "escenario del archivo " + archivo);
  if (!sala->engancharConSala_escenario.empty())
    ValidarNombreDeEscenario(sala->engancharConSala_escenario, "engancharConSala_escenario del archivo " + archivo);

  // Has to precede the resolution: afterwards the old names would already have been looked up. The
  // pairs are dropped next, as they serve this load only.
  sala->redirigirReferenciasRenombradas(catalogo);
  sala->renombrados_.clear();
  if (catalogo.NPendientes() > 0) {
    // The globals belong to no list, so a temporary view lets references to them be resolved
    // first; the actors, sources and fuels follow in the second step.
    TVistaDeCosasConNombre aux("aux");
    aux.AgregarReferencia(sala->globs.get());
    catalogo.ResolverReferencias(aux);
    // The report of what stays unresolved goes to the case's output folder.
    ResolverReferenciasDeLaCarga(catalogo, {&sala->ListaDeActores, sala->listaFuentes.get(), sala->Combustibles.get()},
                                 sala->carpetaCorrida + "errRefs.txt");
  }
  sala->fijarNombresDeArchivos(archivo);
  // The globals end with thread 0 whichever idHilo the load used.
  sala->globs->idHilo = 0;
  ValidarGlobs(*sala->globs, archivo, TUsoDeGlobs::Carga);

  // Activation comes after the references are resolved, so active objects may point to ones that
  // the filter removes; cosasInactivas keeps those alive. With "__principal__" and no scenario in
  // the file, the name is empty and ActivarEscenario raises.
  if (!escenario.empty()) {
    std::string nombre = escenario;
    if (nombre == "__principal__") nombre = sala->EscenarioActivoRec != nullptr ? sala->EscenarioActivoRec->nombre : "";
    sala->ActivarEscenario(nombre);
  }
  return sala;
}

// ---------------------------------------------------------------------------------------------
// Scenarios, future cost, lookups
// ---------------------------------------------------------------------------------------------

void TSalaDeJuego::filtrar(TListaDeCosas* lista, const TDAofNInt& capas) {
  if (lista == nullptr) return;
  std::vector<std::unique_ptr<TCosa>> quedan;
  for (auto& c : lista->items) {
    if (!c) continue;
    // With active layers 0 and 2, items of layers 0, 1 and 2 are split so that the first and third
    // stay, in order, and the second moves to cosasInactivas. Null items are dropped.
    if (std::find(capas.begin(), capas.end(), c->capa) != capas.end()) {
      // A kept object may hold layered parts of its own, so it filters itself with the same
      // layers.
      c->FiltrarCapas(capas);
      quedan.push_back(std::move(c));
    } else {
      cosasInactivas.push_back(std::move(c));
    }
  }
  lista->items = std::move(quedan);
}

void TSalaDeJuego::ExigirDemandas() const {
  // A case whose active layers leave no demand has nothing to supply: every figure would be 0.
  if (dems && dems->Count() > 0) return;
  // Builds the layer list for the message, such as "[0, 2]"; without an active scenario it reads
  // "[]".
  std::string capas;
  if (EscenarioActivoRec != nullptr)
    for (const int32_t c : EscenarioActivoRec->capasActivas) capas += (capas.empty() ? "" : ", ") + std::to_string(c);
  throw std::runtime_error(MensajeCampoInvalido(
      "TEscenario_rec " + EscenarioActivo, "capasActivas", "[" + capas + "]",
      "no queda ninguna demanda en la sala (revise la lista dems y las capas de sus demandas): no hay nada que "
      "optimizar ni simular",
      archivoSala));
}

// Filtering only narrows the lists. After activating layers {0}, a second scenario with {0, 1}
// does not bring back objects of layer 1, which remain in cosasInactivas.
void TSalaDeJuego::ActivarEscenario(const std::string& nombre_) {
  ValidarNombreDeEscenario(nombre_, "al activarlo");
  TEscenario_rec* e = Escenarios ? Escenarios->BuscarEscenario(nombre_) : nullptr;
  if (e == nullptr) {
    // The case's scenarios, so that a mistyped name can be put right.
    std::string hay;
    for (int32_t i = 0; Escenarios && i < Escenarios->Count(); ++i)
      if (const TEscenario_rec* x = Escenarios->Escenario(i)) hay += (hay.empty() ? "" : ", ") + x->nombre;
    throw std::runtime_error("ActivarEscenario. ERROR: no se encuentra el escenario: " + nombre_ +
                             (hay.empty() ? ". La sala no tiene escenarios." : ". Escenarios de la sala: " + hay));
  }
  EscenarioActivoRec = e;
  EscenarioActivo = e->nombre;
  if (globs) globs->escenarioActivo = e;
  filtrar(listaFuentes.get(), e->capasActivas);
  for (TListaDeCosasConNombre* l : ListasDeActores()) filtrar(l, e->capasActivas);
  // The filter has moved some actors out of their lists, so the view is rebuilt to leave them out.
  armarListaDeActores();
  filtrar(Combustibles.get(), e->capasActivas);
  // A relative table name is taken from the case's folder. CargarCF reads an empty result as a
  // scenario without a table of its own.
  archiCF_Escenario = ResolverEnCarpeta(carpetaSala, e->archi_CF);
}

std::string TSalaDeJuego::NombreArchivoCF(const std::string& escenario) const {
  std::string nombre = escenario;
  // With carpetaCorrida "/run/norte/" and active scenario "base", "__principal__" gives
  // "/run/norte/CF_base.bin".
  if (nombre == "__principal__") nombre = EscenarioActivoRec != nullptr ? EscenarioActivoRec->nombre : std::string();
  return carpetaCorrida + "CF_" + nombre + ".bin";
}

std::unique_ptr<TAdminEstados> TSalaDeJuego::LeerArchivoCF(const std::string& archivo) const {
  try {
    return TAdminEstados::CargarCFDesdeArchivo(archivo);
  } catch (const std::exception& e) {
    throw std::runtime_error("No se pudo leer el archivo de costo futuro " + archivo + ": " + e.what());
  }
}

std::string AvisoDeOtraSala(const std::string& archivoCF, const TSalaDelSello& hechaPara, const std::string& archivoSala) {
  if (hechaPara.archivo.empty()) return {};
  std::error_code ec;
  // Compares the files themselves, not their spelling, so two paths to one file count as the same.
  // If the recorded file no longer exists, the result is false and the notice speaks of another
  // case.
  const bool misma = std::filesystem::equivalent(hechaPara.archivo, archivoSala, ec);
  // Silent only when both the file and its fingerprint agree. The same file with a changed
  // fingerprint is reported as another text of this case.
  if (misma && HuellaDeArchivoCF(archivoSala) == hechaPara.huella) return {};
  return "Aviso: el archivo de costo futuro " + archivoCF + " se hizo para " +
         (misma ? "otro texto de esta sala (" + hechaPara.archivo + ")" : "la sala " + hechaPara.archivo) +
         ": se usa con la sala " + archivoSala + ".";
}

// Checks existence, seal, origin and fit before the globals receive the table. A file named by the
// scenario must exist, whereas the default one may be absent.
bool TSalaDeJuego::CargarCF(bool liberarAnterior) {
  if (!globs) return false;
  // The old table is released before the new one is looked for, so after a false result or an
  // exception the globals no longer hold it.
  if (liberarAnterior && globs->CF != nullptr) globs->LiberarCF();
  // Cleared at the start and set again after adoption, so a failed load never leaves a file name
  // here.
  archivoCFCargado.clear();
  std::string archivo;
  if (archiCF_Escenario.empty()) {
    // No table under the default name is normal: the case may need none.
    archivo = NombreArchivoCF("__principal__");
    if (!ExisteArchivo(archivo)) return false;
  } else {
    archivo = archiCF_Escenario;
    if (!ExisteArchivo(archivo))
      throw std::runtime_error("No se encuentra el archivo de costo futuro del escenario " + EscenarioActivo + ": " +
                               archivo);
  }
  // The table's seal: a mismatch raises; a table without one (a peer's, or copied in) is used
  // with a notice.
  TSalaDelSello hechaPara;
  if (!VerificarSelloCF(archivo, &hechaPara))
    Contexto().Linea("Aviso: el archivo de costo futuro " + archivo + " no tiene sello (" + ArchivoSelloCF(archivo) +
                     "): se usa sin verificar su integridad.");
  // A table made for another case file, or for an earlier text of this one, is used (the
  // planner's choice) with one line saying so.
  if (const std::string a = AvisoDeOtraSala(archivo, hechaPara, archivoSala); !a.empty()) Contexto().Linea(a);
  std::unique_ptr<TAdminEstados> cf = LeerArchivoCF(archivo);
  // Runs before adoption, so a table rejected here does not reach the globals.
  ComprobarCFDeLaSala(*this, *cf, archivo);
  globs->AdoptarCF(std::move(cf));
  archivoCFCargado = archivo;
  return true;
}

TCosaConNombre* TSalaDeJuego::BuscarCosa(const std::string& nombre_, const TListaConNombre** lista) const {
  if (lista != nullptr) *lista = nullptr;
  if (nombre_ == "globs") return globs.get();
  // Searched in this order, and the first match wins. Names are made unique among actors only, so
  // a source or fuel sharing an actor's name is hidden by the actor.
  const TListaConNombre* listas[] = {&ListaDeActores, listaFuentes.get(), &FuentesReemplazadas, Combustibles.get()};
  for (const TListaConNombre* l : listas) {
    if (l == nullptr) continue;
    if (TCosaConNombre* c = l->BuscarPorNombre(nombre_)) {
      if (lista != nullptr) *lista = l;
      return c;
    }
  }
  return nullptr;
}

std::string TSalaDeJuego::NombreArchivoEnCarpetaCorrida(const std::string& a, const std::string& b) const {
  // Unlike the folder name, the file name keeps its case: "casos/Norte.sla" with "x" and "y" gives
  // "Norte_x_y.txt" in the run folder.
  return carpetaCorrida + NombreSinCarpetaNiExtension(archivoSala) + "_" + a + "_" + b + ".txt";
}

void usalasdejuego_Inicializar() {
  static std::once_flag una;
  // Concurrent callers wait until the first has finished, so none goes on with a half-filled class
  // registry. If registration throws, the next call tries again.
  std::call_once(una, [] {
    uglobs_Inicializar();
    ulistaplantillasql3_Inicializar();
    RegistrarClase<TSalaDeJuego>("TSalaDeJuego");
  });
}

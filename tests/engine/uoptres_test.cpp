/*
 * Checks the text tables written for an optimisation run, one for the whole run and one per
 * reporting actor, against golden files and for what stays on disk after a stop, a discard or an
 * error. A scene builds a tiny problem in its own temporary folder, and its driver walks the steps
 * backwards, feeding made-up values to the writer. The writer must be opened first, fed step by
 * step, and then closed to put its tables in place. Tests compare raw bytes and the folder's
 * listing, so both a changed separator and a leftover file show up.
 */
#include "engine/uoptres.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "actors/uActores.h"
#include "model/uauxiliares.h"
#include "model/uglobs.h"
#include "state/uEstados.h"
#include "tests/registro_operaciones.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the "\r\n" line ends that the comparisons rely on. A file that cannot be
// opened reads as an empty string.
std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Reports its stored volume at every state point and a value per step.
class TActorReporte : public TActor {
 public:
  TAdminEstados* cf = nullptr;
  NReal x = 0, valor = 0;
  TActorReporte(std::string n, TAdminEstados* cf_) : TActor(0, std::move(n), nullptr, nullptr, nullptr), cf(cf_) {}
  void LeerEstadoDesdeCF() override { x = cf->xr[0]; }
  void PrepararPaso_ps() override { valor = 2 * x; }
  void EscribirEstadoOpt(std::ostream& f) override { f << '\t' << NRealToStrGeneral(x, 6); }
  void EscribirValorOpt(std::ostream& f) override { f << '\t' << NRealToStrGeneral(valor, 6); }
};
// Initialising a namespace-scope constant makes this call run before the tests, so no test has to
// make it.
const bool kOperaciones = registrarOperaciones<TActorReporte>();


// Members are destroyed in reverse order, so the actor goes before the state manager it points to
// without owning.
struct Escena {
  fs::path carpeta;
  std::unique_ptr<TGlobs> g;
  std::unique_ptr<TAdminEstados> cf;
  std::unique_ptr<TActorReporte> actor;

  explicit Escena(const std::string& nombre, bool sortear = true) {
    // The process id keeps test processes running at the same time out of each other's folders.
    carpeta = CarpetaDePruebas() / ("tarvex_optres_" + std::to_string(getpid()) + "_" + nombre);
    fs::remove_all(carpeta);
    fs::create_directories(carpeta);
    const NReal ini = static_cast<NReal>(DiaDeFechaCivil(2024, 1, 1));
    // Fourteen days are 336 hours, which at 168 hours a step gives the two steps set below.
    g = std::make_unique<TGlobs>("globs", 0, std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini + 14),
                                 std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini),
                                 std::make_unique<TFecha>(ini + 14), TDAofNReal{168});
    g->estado = CES_OPTIMIZANDO;
    g->NPasos = 2;
    g->SortearOpt = sortear;
    g->NCronicasOpt = 5;
    g->semilla_inicial_opt = 31;
    g->fActPaso = 0.9981630295;
    cf = std::make_unique<TAdminEstados>(1, 1, 2);
    // Three points of the continuous state times two values of the discrete one give the six state
    // points that the loops over i run through.
    cf->Registrar_Continua(0, 0, 20, 3, "V", "hm3");
    cf->Registrar_Discreta(0, 2, "U", "");
    cf->ClearElEspacioTiempo(TFecha(ini), TFecha(ini + 14), 168, nullptr, false);
    // Frame 3 lies one past the last step and holds the final costs, from 333.33 at i = 0 down to
    // 125 at i = 5. The driver fills just frames 2 and 1.
    for (NInt i = 0; i < 6; ++i) cf->constelacion->SetCF(3, i, 1000.0 / (i + 3));
    actor = std::make_unique<TActorReporte>("Almacen", cf.get());
    g->SetPaso(2);
  }
  ~Escena() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, which matters inside a
    // destructor.
    fs::remove_all(carpeta, ec);
  }
  // The trailing slash is needed because the writer joins folder and file name as plain text.
  std::string dir() const { return carpeta.string() + "/"; }

  // The single-thread driver's calls over steps 2 and 1, with made-up step values.
  void correr(TArchivosOptRes& a, int32_t pasos = 2) {
    for (int32_t n = 0; n < pasos; ++n) {
      const int32_t k = g->kpaso_;
      a.IniciarLineaOptActores(*g);
      cf->SetEstrellaCero();
      for (NInt i = 0; i < 6; ++i) {
        cf->SetEstadoDeEstrella();
        // Set directly, so the table shows a value that identifies its cell: step 2, point 4 gives
        // 24.125.
        actor->valor = 10.0 * k + i + 0.125;
        a.EscribirEstadoActoresOpt();
        cf->constelacion->SetCF(k, i, 1000.0 * k + 37.5 * i + 0.0625);
        cf->IncEstrella();
      }
      // Written once the six costs of frame k are in and before the step moves on, since the line
      // belongs to the current step.
      a.EscribirLineaOptRes(*g, *cf);
      a.TerminarLineaOptActores();
      g->SetPaso(k - 1);
    }
  }
  std::vector<std::string> archivos() const {
    std::vector<std::string> r;
    // Directory order is unspecified, hence the sort below. Temporaries would be listed too, so an
    // exact match also proves none remain.
    for (const auto& e : fs::directory_iterator(carpeta)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }
};

const std::string kDorados = std::string(TARVEX_FIXTURES) + "/uoptres/";

TEST(ArchivosOptRes, TablaYTablaDeActorConSorteos) {
  Escena e("sorteos");
  TArchivosOptRes a;
  a.AbrirArchivosOptRes(*e.g, *e.cf, e.dir(), "base", true, {e.actor.get()});
  e.correr(a);
  a.CerrarArchivosOptRes();
  // The "31x5" in the names is the initial seed and the number of chronicles set in the scene;
  // without draws it becomes "VE".
  EXPECT_EQ(e.archivos(), (std::vector<std::string>{"optAlmacen_31x5_base.xlt", "optres_31x5_base.xlt"}));
  EXPECT_EQ(leer(e.carpeta / "optres_31x5_base.xlt"), leer(kDorados + "optres_31x5_base.xlt"));
  EXPECT_EQ(leer(e.carpeta / "optAlmacen_31x5_base.xlt"), leer(kDorados + "optAlmacen_31x5_base.xlt"));
}

TEST(ArchivosOptRes, FormaMultiHiloDifiereSoloEnLaSegundaLinea) {
  Escena e("multihilo");
  // Same formula as the driver's, because this writer takes the costs from frames that are already
  // complete.
  for (int32_t k = 1; k <= 2; ++k)
    for (NInt i = 0; i < 6; ++i) e.cf->constelacion->SetCF(k, i, 1000.0 * k + 37.5 * i + 0.0625);
  e.g->SetProcAlertas([](const std::string&) {});
  EscribirResultadosOpt(*e.g, *e.cf, e.carpeta.string(), "base");
  EXPECT_EQ(e.g->kpaso_, 1);
  const std::string multi = leer(e.carpeta / "optres_31x5_base.xlt");
  EXPECT_EQ(multi, leer(kDorados + "optres_31x5_base_mh.xlt"));
  std::string simple = leer(kDorados + "optres_31x5_base.xlt");
  // The search text is 11 characters long, counting the space and the tab. Dropping that space is
  // the one difference allowed between the two forms.
  simple.replace(simple.find("fActPaso: \t"), 11, "fActPaso:\t");
  EXPECT_EQ(multi, simple);
  EXPECT_EQ(e.archivos().size(), 1u);  // no temporary left
}

TEST(ArchivosOptRes, SinSorteosYSinTablasDeActores) {
  Escena e("ve", false);
  // The unnamed stream closes at the end of the statement, so the old content is on disk before
  // the writer opens.
  std::ofstream(e.carpeta / "optAlmacen_VE_base.xlt") << "viejo";
  std::ofstream(e.carpeta / "optres_VE_base.xlt") << "viejo";
  TArchivosOptRes a;
  // The actor is passed even with its tables switched off, so that its stale file can be found by
  // name and removed.
  a.AbrirArchivosOptRes(*e.g, *e.cf, e.dir(), "base", false, {e.actor.get()});
  // The old per-actor table is gone at once; the old table stays until the new one is complete.
  EXPECT_FALSE(fs::exists(e.carpeta / "optAlmacen_VE_base.xlt"));
  EXPECT_EQ(leer(e.carpeta / "optres_VE_base.xlt"), "viejo");
  e.correr(a, 1);  // stopped after step 2
  a.CerrarArchivosOptRes();
  EXPECT_EQ(e.archivos(), (std::vector<std::string>{"optres_VE_base.xlt"}));
  const std::string t = leer(e.carpeta / "optres_VE_base.xlt");
  // The cut falls where the line of step 1 begins; adding 2 keeps the "\r\n" that ends the line of
  // step 2.
  const std::string dorado = leer(kDorados + "optres_31x5_base.xlt");
  // Same lines as the full run with draws, ending with the line of step 2.
  EXPECT_EQ(t, dorado.substr(0, dorado.find("\r\n1\t") + 2));
}

TEST(ArchivosOptRes, FallaNoDejaArchivosAMedias) {
  Escena e("falla");
  std::ofstream(e.carpeta / "optres_31x5_base.xlt") << "anterior";
  {
    TArchivosOptRes a;
    a.AbrirArchivosOptRes(*e.g, *e.cf, e.dir(), "base", true, {e.actor.get()});
    e.correr(a, 1);
    // Discarding after a written step must leave the earlier table untouched and remove the
    // unfinished ones.
    a.DescartarArchivosOptRes();
  }
  EXPECT_EQ(e.archivos(), (std::vector<std::string>{"optres_31x5_base.xlt"}));
  EXPECT_EQ(leer(e.carpeta / "optres_31x5_base.xlt"), "anterior");
  {
    TArchivosOptRes a;  // destroyed open: nothing is put in place
    a.AbrirArchivosOptRes(*e.g, *e.cf, e.dir(), "base", true, {e.actor.get()});
  }
  EXPECT_EQ(e.archivos(), (std::vector<std::string>{"optres_31x5_base.xlt"}));

  TArchivosOptRes a;
  const std::string falta = e.dir() + "no_existe/";
  try {
    a.AbrirArchivosOptRes(*e.g, *e.cf, falta, "base", false, {});
    // A non-fatal failure, so the check on the open flag after the handler still runs.
    ADD_FAILURE();
  } catch (const std::runtime_error& ex) {
    // The message names the final table, not a temporary.
    EXPECT_EQ(std::string(ex.what()), "No es posible crear el archivo: " + falta + "optres_31x5_base.xlt");
  }
  EXPECT_FALSE(a.archivosOptAbiertos);
}

TEST(ArchivosOptRes, NombresQueSalenDeLaCarpeta) {
  // Either kind of slash is refused, and so is ".." anywhere in the name, even in the middle as in
  // "x..y".
  for (const char* malo : {"a/b", "a\\b", "..", "x..y", "../fuera"}) {
    SCOPED_TRACE(malo);
    Escena e("nombres");
    TActorReporte malActor(malo, e.cf.get());
    TArchivosOptRes a;
    // The bad name comes in once as the actor's and once as the run's; both must be refused with
    // nothing left in the folder.
    EXPECT_THROW(a.AbrirArchivosOptRes(*e.g, *e.cf, e.dir(), "base", true, {&malActor}), ENombreArchivoOpt);
    EXPECT_THROW(a.AbrirArchivosOptRes(*e.g, *e.cf, e.dir(), malo, true, {e.actor.get()}), ENombreArchivoOpt);
    EXPECT_TRUE(e.archivos().empty());
    EXPECT_FALSE(a.archivosOptAbiertos);
  }
  // A single dot is accepted, and default globals yield the "VE" form.
  EXPECT_EQ(TArchivosOptRes::NombreOptActor(TGlobs(), "/r/", "G.1", "base"), "/r/optG.1_VE_base.xlt");
}

}  // namespace

/*
 * Follows a market participant through the steps of a run, using a small test class with one
 * continuous and one discrete state, a sheet list and published variables. Preparation ties it to
 * the globals and gives it a random stream; after that it can register its sheets, claim indices
 * in the state vector and exchange its state with the CF table. Publication hands over addresses
 * of its fields, from which headings and values are written later. Every test gets fresh globals,
 * so streams and registered sheet lists do not carry over from one test to the next.
 */
#include "state/ucosaparticipedemercado.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/ufechas.h"
#include "state/uEstados.h"

namespace {

// A sheet with one parameter.
class TFichaParticipePrueba : public TFichaLPD {
 public:
  NReal valor = 0;

  TFichaParticipePrueba() = default;
  TFichaParticipePrueba(NReal dt, NReal valor_) : TFichaLPD(0, std::make_unique<TFecha>(dt), nullptr), valor(valor_) {}

  // The base goes first so that the inherited sheet fields are part of the schema too.
  static void Rec(Schema<TFichaParticipePrueba> s) {
    TFichaLPD::Rec(s);
    s.add("valor", &TFichaParticipePrueba::valor, {0}, "0");
  }
  void EscribirFilaParametros(std::ostream& f) const override { f << valor; }
};

// A participant with a continuous state (a volume that rises 10 per step) and a discrete one, a
// sheet list, and published variables of every kind, some in use.
class TParticipePrueba : public TCosaParticipeDeMercado {
 public:
  NReal volumen = 0;
  // Copy of the volume taken when the state is read, for RestaurarEstado to go back to.
  NReal volumenGuardado = 0;
  NInt estado = 0;
  bool encendido = false;
  TDAofNReal potencias;
  TDAofNInt unidades;
  bool usarUnidades = true;
  // Positions in the state vectors, -1 until DimensionarEstado hands them out.
  int32_t ixr = -1, ixd = -1, iauxr = -1;
  // Not owned: it points into lpd, and the updater sets it to the sheet in force.
  TFichaParticipePrueba* fichaActual = nullptr;

  TParticipePrueba() = default;
  explicit TParticipePrueba(std::string n) : TCosaParticipeDeMercado(0, std::move(n)) {
    lpd = std::make_unique<TFichasLPD>(0, "lpd", this, typeid(TFichaParticipePrueba));
  }

  // Only the sheet list is added here; volumes, indices and the current sheet belong to the run
  // and are not in the schema.
  static void Rec(Schema<TParticipePrueba> s) {
    TCosaParticipeDeMercado::Rec(s);
    s.add("lpd", &TParticipePrueba::lpd, {0});
  }

  // Needs globs, so PrepararMemoria must come first. The updater receives the address of
  // fichaActual, which ties the registration to this very object.
  void RegistrarFichas(TCatalogoReferencias* catalogo) override {
    lpd->expandirFichas(catalogo, globs);
    lpd->RegistrarEnActualizador(this, *globs->actualizadorFichas, &fichaActual);
  }
  // Takes the current value of each counter and leaves it one higher for the next participant. The
  // fourth counter is left alone because there is no discrete auxiliary variable.
  void DimensionarEstado(int32_t& ixr_, int32_t& ixd_, int32_t& iauxr_, int32_t&) override {
    ixr = ixr_++;
    ixd = ixd_++;
    iauxr = iauxr_++;
  }
  // Uses the indices from DimensionarEstado, so it must run after it. The name prefix keeps
  // variables of different participants apart, and three points on 0 to 100 give volumes 0, 50 and
  // 100.
  void DeclararVariablesDeEstado(TAdminEstados& CF) override {
    CF.Registrar_Continua(ixr, 0, 100, 3, nombre + "_vol", "hm3");
    CF.Registrar_Discreta(ixd, 2, nombre + "_estado", "-");
  }
  void LeerEstadoDesdeCF() override {
    volumen = globs->CF->xr[ixr];
    estado = globs->CF->xd[ixd];
    volumenGuardado = volumen;
  }
  // Evolving changes volumen itself, not just the table, so a caller that wants the earlier state
  // must call RestaurarEstado and write again.
  void EscribirEstadoEnCF(bool evolucionar) override {
    if (evolucionar) volumen += 10;
    globs->CF->xr[ixr] = volumen;
    globs->CF->xd[ixd] = estado;
  }
  void RestaurarEstado() override { volumen = volumenGuardado; }

  // The base call empties the list of variables in use, so it has to precede the publications.
  // Their order here is the order of the result columns.
  void PubliVars() override {
    TCosaParticipeDeMercado::PubliVars();
    PublicarVariableNR("Volumen", "hm3", 5, 2, &volumen, true);
    PublicarVariableNI("Estado", "-", &estado, false);
    PublicarVariableB("Encendido", "-", &encendido, true);
    PublicarVariableVNR("P", "MW", 3, 2, &potencias, true, true);
    PublicarVariableVNI("U", "u", &unidades, false, usarUnidades);
  }
};

// SetUp runs before every test, but the class registry is filled once per process.
void registrarClases() {
  static std::once_flag una;
  std::call_once(una, [] {
    ucosa_Inicializar();
    ucosanubeseable_Inicializar();
    uCosaConNombre_Inicializar();
    ufichasLPD_Inicializar();
    RegistrarClase<TFichaParticipePrueba>("TFichaParticipePrueba");
    RegistrarClase<TParticipePrueba>("TParticipePrueba");
  });
}

NReal dia(int a, int m, int d) { return static_cast<NReal>(DiaDeFechaCivil(a, m, d)); }
std::unique_ptr<TFecha> fecha(NReal dt) { return std::make_unique<TFecha>(dt); }

class Participe : public ::testing::Test {
 protected:
  void SetUp() override {
    registrarClases();
    // One weekly block; optimisation and simulation over the same two months.
    globs = std::make_unique<TGlobs>("globs", 0, fecha(dia(2024, 1, 1)), fecha(dia(2024, 3, 1)), fecha(0.0),
                                     fecha(dia(2024, 1, 1)), fecha(dia(2024, 3, 1)), TDAofNReal{168.0});
  }
  // Outlives the participants declared in a test body, so their streams can still leave its set
  // when they are destroyed.
  std::unique_ptr<TGlobs> globs;
};

// Drawing advances the stream, so two streams compare equal only when both start from the same
// point.
std::vector<NReal> sorteos(TMadreUniforme& m, int n) {
  std::vector<NReal> r;
  for (int i = 0; i < n; ++i) r.push_back(m.rnd());
  return r;
}

TEST_F(Participe, StreamLabelledByClassAndNameCreatedOnce) {
  // The globals may already hold streams, so the counts below are relative to this one.
  const int base = globs->madresUniformes->Count();
  TParticipePrueba a("p1"), b("p1"), c("p2");
  EXPECT_EQ(a.madreUniforme, nullptr);
  a.PrepararMemoria(nullptr, globs.get());
  TMadreUniformeEtiquetada* primera = a.madreUniforme.get();
  ASSERT_NE(primera, nullptr);
  EXPECT_EQ(a.globs, globs.get());
  EXPECT_EQ(primera->etiqueta, hashClaseYNombre("TParticipePrueba", "p1"));
  EXPECT_EQ(globs->madresUniformes->getMadre(base), primera);

  // A second preparation keeps the stream and the set does not grow.
  a.PrepararMemoria(nullptr, globs.get());
  EXPECT_EQ(a.madreUniforme.get(), primera);
  EXPECT_EQ(globs->madresUniformes->Count(), base + 1);

  // Same class and name: the same sequence after the set is reseeded; another name differs.
  b.PrepararMemoria(nullptr, globs.get());
  c.PrepararMemoria(nullptr, globs.get());
  EXPECT_NE(c.madreUniforme->etiqueta, primera->etiqueta);
  // Reseeding puts all streams back at their start; a and b share a label and so draw the same
  // five numbers, though each has its own stream.
  globs->madresUniformes->Reiniciar(1234);
  const std::vector<NReal> sa = sorteos(*a.madreUniforme, 5);
  EXPECT_EQ(sorteos(*b.madreUniforme, 5), sa);
  EXPECT_NE(sorteos(*c.madreUniforme, 5), sa);

  // A freed participant's stream leaves the set.
  {
    TParticipePrueba d("p3");
    d.PrepararMemoria(nullptr, globs.get());
    EXPECT_EQ(globs->madresUniformes->Count(), base + 4);
  }
  EXPECT_EQ(globs->madresUniformes->Count(), base + 3);
}

TEST_F(Participe, ReadCopyOwnsItsSheetsAndRegistersThem) {
  TParticipePrueba p("p1");
  p.lpd->Add(std::make_unique<TFichaParticipePrueba>(dia(2024, 1, 1), 1.0));
  p.lpd->Add(std::make_unique<TFichaParticipePrueba>(dia(2024, 2, 1), 2.0));
  p.PrepararMemoria(nullptr, globs.get());
  p.PubliVars();
  // Only Volumen and Encendido count: P is also asked for, but potencias is still empty and an
  // empty vector is skipped.
  ASSERT_EQ(p.varsEnUso.Count(), 2);

  // The copy goes through the reader: no stream, nothing in use, the sheets owned by the copy.
  std::unique_ptr<TParticipePrueba> q = ClonarComo<TParticipePrueba>(p, nullptr, 0);
  EXPECT_EQ(q->madreUniforme, nullptr);
  EXPECT_EQ(q->varsEnUso.Count(), 0);
  ASSERT_NE(q->lpd, nullptr);
  ASSERT_EQ(q->lpd->Count(), 2);
  // The list must name the copy as its owner, not p, since the layers below take the owner from
  // the participant being added.
  EXPECT_EQ(q->lpd->propietario, q.get());

  // Layers: the participant, then each sheet with the participant as owner and lpd as list.
  std::vector<TCapa> capas;
  q->AgregarACapas(capas, nullptr, nullptr);
  ASSERT_EQ(capas.size(), 1u);
  const std::vector<TCosaRec>& recs = capas[0].cosas;
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].cosa, q.get());
  EXPECT_EQ(recs[0].propietario, nullptr);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(recs[i].cosa, q->lpd->Items(i - 1));
    EXPECT_EQ(recs[i].propietario, q.get());
    EXPECT_EQ(recs[i].lista, q->lpd.get());
  }

  // Preparing the run registers the list; the updater then installs the sheet in force.
  q->PrepararMemoria(nullptr, globs.get());
  q->RegistrarFichas(nullptr);
  ASSERT_EQ(globs->actualizadorFichas->listas.size(), 1u);
  EXPECT_EQ(globs->actualizadorFichas->listas[0], q->lpd.get());
  globs->actualizadorFichas->Ordenar(true);
  globs->actualizadorFichas->Inicializar(TFecha(dia(2024, 1, 1)), TFecha(dia(2024, 3, 1)));
  // 10 February lies after the start of both sheets, and the later one, from 1 February with valor
  // 2, is in force.
  globs->actualizadorFichas->ActualizarA(TFecha(dia(2024, 2, 10)));
  ASSERT_NE(q->fichaActual, nullptr);
  EXPECT_EQ(q->fichaActual->valor, 2.0);
}

TEST_F(Participe, StateIndicesDeclarationAndRoundTrip) {
  TParticipePrueba a("a"), b("b");
  // A plain base participant has no state; placed between the other two it shows that it uses up
  // no index, as b still gets 1.
  TCosaParticipeDeMercado sinEstado(0, "s");
  std::vector<TCosaParticipeDeMercado*> lista = {&a, &sinEstado, &b};
  for (auto* p : lista) p->PrepararMemoria(nullptr, globs.get());

  int32_t ixr = 0, ixd = 0, iauxr = 0, iauxd = 0;
  for (auto* p : lista) p->DimensionarEstado(ixr, ixd, iauxr, iauxd);
  EXPECT_EQ(ixr, 2);
  EXPECT_EQ(ixd, 2);
  EXPECT_EQ(iauxr, 2);
  EXPECT_EQ(iauxd, 0);
  EXPECT_EQ(b.ixr, 1);
  EXPECT_EQ(b.ixd, 1);

  // The counters must have passed through all participants by now, because their totals fix the
  // size of the table.
  globs->AdoptarCF(std::make_unique<TAdminEstados>(ixr, ixd, 4));
  TAdminEstados& CF = *globs->CF;
  for (auto* p : lista) p->DeclararVariablesDeEstado(CF);
  // Comes after the declarations, since the grid is built from the ranges and point counts they
  // give.
  CF.ClearElEspacioTiempo(TFecha(dia(2024, 1, 1)), TFecha(dia(2024, 3, 1)), 168.0, nullptr, false);
  EXPECT_EQ(CF.BuscarContinua("b_vol"), 1);
  EXPECT_EQ(CF.BuscarDiscreta("a_estado"), 0);
  EXPECT_EQ(CF.nEstrellasPorPuntoT(), 3 * 3 * 2 * 2);

  // Point with a at its middle volume, b at its top volume and discrete state 1.
  CF.SetEstrellaCero();
  // Indices pick grid points, and SetEstadoDeEstrella turns them into values: 1 and 2 on the
  // volume grid become 50 and 100.
  CF.idxC = {1, 2};
  CF.idxD = {0, 1};
  CF.SetEstadoDeEstrella();
  for (auto* p : lista) p->LeerEstadoDesdeCF();
  EXPECT_EQ(a.volumen, 50.0);
  EXPECT_EQ(b.volumen, 100.0);
  EXPECT_EQ(b.estado, 1);

  for (auto* p : lista) p->EscribirEstadoEnCF(true);
  // The volume of b goes to 110, past its declared top of 100: writing the state does not clip it.
  EXPECT_EQ(CF.xr, (TDAofNReal{60.0, 110.0}));
  for (auto* p : lista) p->RestaurarEstado();
  // RestaurarEstado only resets the participant, so the state has to be written once more, without
  // evolving, to bring the table back.
  for (auto* p : lista) p->EscribirEstadoEnCF(false);
  EXPECT_EQ(CF.xr, (TDAofNReal{50.0, 100.0}));
  EXPECT_EQ(CF.xd, (TDAofNInt{0, 1}));
}

TEST_F(Participe, VariablesInUseAndResultColumns) {
  TParticipePrueba p("gen");
  p.volumen = 12.5;
  p.encendido = true;
  p.potencias = {1.5, 2.0};
  p.unidades = {};  // an empty vector publishes nothing: put in use, it is skipped silently
  ASSERT_NO_THROW(p.PubliVars());

  ASSERT_EQ(p.varsEnUso.Count(), 3);
  EXPECT_EQ(p.varsEnUso.Items(0)->nombre, "Volumen");
  EXPECT_EQ(p.varsEnUso.Items(1)->nombre, "Encendido");
  EXPECT_EQ(p.varsEnUso.Items(2)->nombre, "P");
  // Published but not in use.
  EXPECT_NE(BuscarVarDef(p, "Estado"), nullptr);

  // One string per heading row: participant, unit, variable and element index. Scalars have index
  // 0, vector elements count from 1 and carry a suffix such as P_P2, and a row past the fourth is
  // empty.
  const std::vector<std::string> filas = {
      "\tgen\tgen\tgen\tgen",
      "\thm3\t-\tMW\tMW",
      "\tVolumen\tEncendido\tP_P1\tP_P2",
      "\t0\t0\t1\t2",
      "",
  };
  for (int32_t fila = 0; fila < static_cast<int32_t>(filas.size()); ++fila) {
    std::ostringstream f;
    p.EscribirEncabezadosVariables(f, fila);
    EXPECT_EQ(f.str(), filas[static_cast<size_t>(fila)]) << "fila " << fila;
  }
  std::ostringstream v;
  p.EscribirValoresVariables(v);
  // The first number given at publication sets the significant digits: 5 for Volumen gives
  // 1.2500E+01, 3 for P gives 1.50E+00.
  EXPECT_EQ(v.str(), "\t1.2500E+01\tTrue\t1.50E+00\t2.00E+00");
  // Values are read live at every line.
  p.volumen = 0.5;
  std::ostringstream v2;
  p.EscribirValoresVariables(v2);
  EXPECT_EQ(v2.str().substr(0, 11), "\t5.0000E-01");

  // A vector with elements is put in use as one variable.
  p.unidades = {3, 4};
  p.PubliVars();
  ASSERT_EQ(p.varsEnUso.Count(), 4);
  EXPECT_EQ(p.varsEnUso.Items(3)->nombre, "U");

  // Publishing again starts from an empty list; the base publication alone leaves it empty.
  p.TCosaParticipeDeMercado::PubliVars();
  EXPECT_EQ(p.varsEnUso.Count(), 0);
  for (int32_t fila = 0; fila < 4; ++fila) {
    std::ostringstream f;
    p.EscribirEncabezadosVariables(f, fila);
    EXPECT_EQ(f.str(), "");
  }
  std::ostringstream vacio;
  p.EscribirValoresVariables(vacio);
  EXPECT_EQ(vacio.str(), "");
}

TEST_F(Participe, DepurarKeepsMarkedVariablesAndReportsEach) {
  TParticipePrueba p("gen");
  p.potencias = {1.0};
  p.PubliVars();
  ASSERT_EQ(p.varsEnUso.Count(), 3);
  // Marks are set after publishing, because publishing rebuilds the list.
  p.varsEnUso.Items(1)->flg_publicar = true;  // only Encendido is used by a template

  testing::internal::CaptureStdout();
  p.DepurarVariablesEnUso();
  const std::string salida = testing::internal::GetCapturedStdout();
  // One line per variable in publication order, including the removed ones; the space before each
  // line break is part of the text.
  EXPECT_EQ(salida, "gen: Volumen DELETE \ngen: Encendido PUBLICADA \ngen: P DELETE \n");
  ASSERT_EQ(p.varsEnUso.Count(), 1);
  EXPECT_EQ(p.varsEnUso.Items(0)->nombre, "Encendido");
}

}  // namespace

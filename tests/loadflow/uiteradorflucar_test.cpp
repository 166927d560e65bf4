// The step iterator on a made-up two-zone network (zones NORTE and SUR joined by one line rated
// 50 MVA), driven through a fake view of a case: two blocks, a link NORTE -> SUR.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "loadflow/uiteradorflucar.h"
#include "tests/loadflow/flucar_prueba.h"

namespace {

struct TActorFalso : TActorVistaFlucar {
  std::string nombre, clase = "TGeneradorFalso";
  int32_t zona = 1;
  TDAofNReal p;
  TDAofNInt barras;
  TDAofString codigos;
  int32_t unidades = 1;
  TActorFalso() = default;
  TActorFalso(std::string n, std::string c, int32_t z, TDAofNReal p_, TDAofNInt b, TDAofString cod, int32_t u)
      : nombre(std::move(n)), clase(std::move(c)), zona(z), p(std::move(p_)), barras(std::move(b)),
        codigos(std::move(cod)), unidades(u) {}
  const std::string& Nombre() const override { return nombre; }
  const std::string& Clase() const override { return clase; }
  int32_t ZonaFlucar() const override { return zona; }
  double P(int32_t b) const override { return p[static_cast<size_t>(b)]; }
  const TDAofNInt& Barras() const override { return barras; }
  const TDAofString& Codigos() const override { return codigos; }
  int32_t UnidadesOperables() const override { return unidades; }
};

struct TArcoFalso : TArcoVistaFlucar {
  std::string nombre = "N-S";
  int32_t zonaA = 1, zonaB = 2;
  TDAofNReal flujo;
  TLimitesArco ficha, limites;  // the sheet's values and the step's working limits
  const std::string& Nombre() const override { return nombre; }
  int32_t ZonaA() const override { return zonaA; }
  int32_t ZonaB() const override { return zonaB; }
  double IngresoA(int32_t b) const override { return -flujo[static_cast<size_t>(b)]; }
  double IngresoB(int32_t b) const override { return flujo[static_cast<size_t>(b)] * limites.rendimiento[static_cast<size_t>(b)]; }
  double Flujo(int32_t b) const override { return flujo[static_cast<size_t>(b)]; }
  double PDisponible(int32_t b) const override { return limites.PMax[static_cast<size_t>(b)]; }
  void ReiniciarLimites() override { limites = ficha; }
  TLimitesArco& Limites() override { return limites; }
};

struct TCasoFalso : TVistaCasoFlucar {
  std::string carpeta, sufijo, raw = FixtureFlucar("dos_zonas.raw");
  TContadoresFlucar c;
  bool modRend = true, modCap = true, modPeaje = false, raws = false;
  std::vector<TActorVistaFlucar*> gens, dems, comercio;
  std::vector<TArcoVistaFlucar*> arcos;
  std::vector<std::string> alertas, traza;
  std::string Nombre() const override { return "caso/dos zonas"; }
  std::string ArchivoRaw() const override { return raw; }
  std::string CarpetaSalida() const override { return carpeta; }
  std::string SufijoCopia() const override { return sufijo; }
  TContadoresFlucar Contadores() const override { return c; }
  bool ModificarRendimiento() const override { return modRend; }
  bool ModificarCapacidad() const override { return modCap; }
  bool ModificarPeaje() const override { return modPeaje; }
  bool GenerarRaws() const override { return raws; }
  std::span<TActorVistaFlucar* const> Generadores() const override { return gens; }
  std::span<TActorVistaFlucar* const> Demandas() const override { return dems; }
  std::span<TActorVistaFlucar* const> Comercio() const override { return comercio; }
  std::span<TArcoVistaFlucar* const> Arcos() const override { return arcos; }
  void Traza(const std::string& s) override { traza.push_back(s); }
  void Alerta(const std::string& s) override { alertas.push_back(s); }
};

class IteradorFlucar : public ::testing::Test {
 protected:
  void SetUp() override {
    caso.carpeta = CarpetaDePrueba(::testing::UnitTest::GetInstance()->current_test_info()->name()).string();
    caso.c = {3, 1, 0, 4, 4, 2};
    norte = TActorFalso{"G_NORTE", "TGeneradorFalso", 1, {100, 60}, {1}, {"'1 '"}, 1};
    sur = TActorFalso{"G_SUR", "TGeneradorFalso", 2, {30, 30}, {3, 3}, {"'1 '", "'2 '"}, 2};
    dNorte = TActorFalso{"D_NORTE", "TDemanda", 1, {-20, -20}, {}, {}, 1};
    dSur = TActorFalso{"D_SUR", "TDemanda", 2, {-110, -70}, {}, {}, 1};
    arco.flujo = {80, 40};
    arco.ficha = {{0.98, 0.98}, {1.0, 1.0}, {500, 500}};
    arco.limites = arco.ficha;
    caso.gens = {&norte, &sur};
    caso.dems = {&dNorte, &dSur};
    caso.arcos = {&arco};
  }
  TCasoFalso caso;
  TActorFalso norte, sur, dNorte, dSur;
  TArcoFalso arco;
};

TEST_F(IteradorFlucar, CargaLasPotenciasDelPosteEnLaRed) {
  TIteradorFlucar it(caso);
  TSalaFlucar& s = it.Driver().Sala();
  it.Driver().AnularCargas();
  it.CargarPotenciasDelPoste(0);
  // Zone SUR's 110 MW split over its two scalable loads in base-case shares (90 and 30 MW).
  EXPECT_NEAR(s.BuscarCarga(4, "'1 '")->PL, 110.0 * 90.0 / 120.0, 1e-9);
  EXPECT_NEAR(s.BuscarCarga(4, "'2 '")->PL, 110.0 * 30.0 / 120.0, 1e-9);
  EXPECT_NEAR(s.BuscarCarga(4, "'1 '")->QL, 110.0 * 90.0 / 120.0 / 3.0, 1e-9);
  EXPECT_NEAR(s.BuscarCarga(2, "'1 '")->PL, 20.0, 1e-9);
  // Two operable units with two codes: half each.
  EXPECT_DOUBLE_EQ(s.BuscarGenerador(3, "'1 '")->PG, 15.0);
  EXPECT_DOUBLE_EQ(s.BuscarGenerador(3, "'2 '")->PG, 15.0);
  // Three operable units but two codes: the power is spread over the codes used.
  sur.unidades = 3;
  it.CargarPotenciasDelPoste(0);
  EXPECT_DOUBLE_EQ(s.BuscarGenerador(3, "'1 '")->PG + s.BuscarGenerador(3, "'2 '")->PG, 30.0);
  // One operable unit: the second RAW generator is switched off.
  sur.unidades = 1;
  it.CargarPotenciasDelPoste(0);
  EXPECT_DOUBLE_EQ(s.BuscarGenerador(3, "'1 '")->PG, 30.0);
  EXPECT_EQ(s.BuscarGenerador(3, "'2 '")->STAT, 0);
  // None operable: all off.
  sur.unidades = 0;
  it.CargarPotenciasDelPoste(0);
  EXPECT_EQ(s.BuscarGenerador(3, "'1 '")->STAT, 0);
  EXPECT_EQ(s.BuscarGenerador(3, "'1 '")->PG, 0.0);
}

TEST_F(IteradorFlucar, ParqueEolicoYComercioSonCargasNegativas) {
  TActorFalso eolico{"EOL", "TParqueEolico", 2, {12, 8}, {3, 3}, {"'EO'", "'1 '"}, 1};
  TActorFalso comercio{"IMPO", "TComercioInternacional", 2, {10, 10}, {4, 4}, {"'1 '", "'2 '"}, 1};
  caso.gens.push_back(&eolico);
  caso.comercio.push_back(&comercio);
  TIteradorFlucar it(caso);
  TSalaFlucar& s = it.Driver().Sala();
  it.Driver().AnularCargas();
  it.CargarPotenciasDelPoste(0);
  const TRaw_Load* eo = s.BuscarCarga(3, "'EO'");
  EXPECT_EQ(eo->STATUS, 1);
  EXPECT_DOUBLE_EQ(eo->PL, -12.0);
  // The trade actor's 10 MW spread over its two codes.
  EXPECT_DOUBLE_EQ(s.BuscarCarga(4, "'1 '")->PL, -5.0);
  EXPECT_DOUBLE_EQ(s.BuscarCarga(4, "'2 '")->PL, -5.0);
}

TEST_F(IteradorFlucar, CodigosQueNoEstanEnLaRedSonErrores) {
  norte.codigos = {"'9 '"};
  TIteradorFlucar it(caso);
  try {
    it.CargarPotenciasDelPoste(0);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error. El Actor: G_NORTE tiene el código Flucar: 1 '9 ', pero no se encuentra entre los "
                           "generadores de la sala Flucar ");
  }
  norte.codigos = {"'1 '"};
  TActorFalso comercio{"IMPO", "TComercioInternacional", 2, {10, 10}, {4}, {"'X'"}, 1};
  caso.comercio.push_back(&comercio);
  try {
    it.CargarPotenciasDelPoste(0);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "OJO; El actor comercio Internacional: IMPO 4 'X' no se encuentra en el archivo *.RAW");
  }
}

TEST_F(IteradorFlucar, LineaSobrecargadaPideOtroDespachoYRecortaElArco) {
  TIteradorFlucar it(caso);
  // Step start: the working limits come from the sheet, then the zone rating caps PMax.
  arco.limites = {{0.5, 0.5}, {9, 9}, {1, 1}};
  it.InicioDelPaso();
  EXPECT_EQ(arco.limites.rendimiento, arco.ficha.rendimiento);
  EXPECT_EQ(arco.limites.peaje, arco.ficha.peaje);
  EXPECT_EQ(arco.limites.PMax, (TDAofNReal{50, 50}));
  EXPECT_EQ(arco.ficha.PMax, (TDAofNReal{500, 500}));  // the sheet is never written

  caso.c.cntIteraciones = 1;
  it.PrepararNuevaIteracion();  // nothing before the first dispatch
  EXPECT_EQ(arco.limites.PMax, (TDAofNReal{50, 50}));
  ASSERT_TRUE(it.NecesitaIterar());  // about 90 MW on a 50 MVA line in block 1
  EXPECT_EQ(it.nResoluciones, 2);
  const double O = it.sobrecargaZonas[0][0][1];
  EXPECT_GT(O, 30.0);
  EXPECT_DOUBLE_EQ(it.capacidadEfectiva[0][0][1], 50.0);
  EXPECT_TRUE(caso.alertas.empty());

  caso.c.cntIteraciones = 2;
  it.PrepararNuevaIteracion();
  const double F = it.flujoEnviado[0][1][0] - it.flujoRecibido[0][0][1];
  // The cut is taken from the link's own flow where the network carries more between the zones.
  const double x = arco.Flujo(0);
  const double exceso = x > 0.0 ? std::max(0.0, std::fabs(F) - x) : 0.0;
  EXPECT_NEAR(arco.limites.PMax[0], std::max(0.0, (1.0 - std::fabs(O + 2.0) / 50.0) * std::fabs(F) - exceso), 1e-9);
  EXPECT_GE(arco.limites.rendimiento[0], 0.0);
  EXPECT_LE(arco.limites.rendimiento[0], 1.0);

  // The next step starts again from the sheet and the rating.
  it.InicioDelPaso();
  EXPECT_EQ(arco.limites.PMax, (TDAofNReal{50, 50}));
}

// An overload the re-dispatch no longer moves ends the step at once; one still there at the last
// load flow before the limit is named: both in the run's lines, with the step and chronicle.
TEST_F(IteradorFlucar, SobrecargaQueNoSeAliviaTerminaElPasoConNombre) {
  TIteradorFlucar it(caso);
  it.InicioDelPaso();
  caso.c.limite = 4;
  caso.c.cntIteraciones = 1;
  ASSERT_TRUE(it.NecesitaIterar());
  caso.c.cntIteraciones = 2;
  it.PrepararNuevaIteracion();
  ASSERT_TRUE(caso.alertas.empty());
  // The same dispatch again: the links did not move.
  EXPECT_FALSE(it.NecesitaIterar());
  EXPECT_EQ(it.nPasosSinAlivio, 1);
  ASSERT_EQ(caso.alertas.size(), 1u);
  EXPECT_EQ(caso.alertas[0].rfind("FLUCAR: paso 3 crónica 1: sobrecarga de ", 0), 0u) << caso.alertas[0];
  EXPECT_NE(caso.alertas[0].find("tras 2 despachos que ya no mueven el flujo de ningún arco"), std::string::npos);
  // A dispatch that moved the link, at the last load flow before the limit.
  arco.flujo = {70, 40};
  caso.c.cntIteraciones = 3;
  EXPECT_TRUE(it.NecesitaIterar());
  EXPECT_EQ(it.nPasosEnElLimite, 1);
  ASSERT_EQ(caso.alertas.size(), 2u);
  EXPECT_NE(caso.alertas[1].find("al llegar al límite de 4 despachos del paso"), std::string::npos) << caso.alertas[1];
  // The link carries at least its cut: nothing more is said.
  ASSERT_LE(arco.limites.PMax[0], 70.0);
  EXPECT_EQ(caso.alertas[1].find("por debajo"), std::string::npos) << caso.alertas[1];
  // Dispatched below the capacity it was cut to while its zones stay overloaded: named.
  arco.limites.PMax = {500, 500};
  arco.flujo = {80, 40};
  EXPECT_TRUE(it.NecesitaIterar());
  ASSERT_EQ(caso.alertas.size(), 3u);
  EXPECT_NE(caso.alertas[2].find("al llegar al límite de 4 despachos del paso; arcos por debajo de su capacidad: N-S"),
            std::string::npos)
      << caso.alertas[2];
}

TEST_F(IteradorFlucar, SinSobrecargaNoPideOtroDespacho) {
  dSur.p = {-40, -40};
  TIteradorFlucar it(caso);
  caso.c.cntIteraciones = 1;
  EXPECT_FALSE(it.NecesitaIterar());
  // At the limit no load flow runs.
  caso.c.cntIteraciones = 4;
  EXPECT_FALSE(it.NecesitaIterar());
  EXPECT_EQ(it.nResoluciones, 2);
}

TEST_F(IteradorFlucar, ArchivosEnLaCarpetaDeSalidaUnicosPorCopia) {
  caso.raws = true;
  caso.sufijo = "_h2";
  caso.c.cntIteraciones = 3;  // the simulation limit minus one: the logs are written
  TIteradorFlucar it(caso);
  it.InicioDelPaso();
  it.NecesitaIterar();
  namespace fs = std::filesystem;
  const fs::path d(caso.carpeta);
  EXPECT_TRUE(fs::exists(d / "caso_base_h2.xlt"));
  const std::string log = LeerArchivoDePrueba(d / "caso_dos zonas_Sobrecargas_h2.txt");
  EXPECT_EQ(log.rfind("LOG DE SOBRETENSIONES Y SOBRECARGAS\r\n \r\nCaso Paso: 3 Cronica: 1 Poste: 0 Iter 3\r\n", 0), 0u);
  EXPECT_NE(log.find("SOBRECARGA EN LINEA  \t'NORTE-2\t'SUR-3  \t\t'1 '"), std::string::npos);
  // The arc-control log replaces the dump of the same name.
  const std::string arcos = LeerArchivoDePrueba(d / "Caso Paso_3 Cronica_1 Poste_1 Iter 2_h2.txt");
  EXPECT_EQ(arcos.rfind("LOG CONTROL DE ARCOS\r\nN-S  -80.00 _ 78.40 Pmax: 50.0 rend: 0.980\tPerd:\t-1.60", 0), 0u);
  EXPECT_NE(arcos.find("\t\tLINEA  \t'NORTE-2\t'SUR-3  \t'1 '"), std::string::npos);
  // Nothing in the current folder.
  EXPECT_FALSE(fs::exists("caso_base.xlt"));
}

TEST_F(IteradorFlucar, ZonaDeArcoAusenteDeLaRedEsError) {
  arco.zonaB = 7;
  try {
    TIteradorFlucar it(caso);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No encontré la zona: 7");
  }
}

}  // namespace

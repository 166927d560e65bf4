// Reservoir plant: case-file keys and older layouts, level-volume model, inflow and losses, water
// value and state.
#include "hydro_renewables/uHidroConEmbalse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "hydro_renewables/uTasaEvaporacionLago.h"
#include "model/uVarDefs.h"
#include "model/uparseadorsupersimple.h"
#include "tests/hydro_renewables/hidro_prueba.h"

namespace {

// Fixture that runs registrarClasesHidroPrueba before each test body, so the tests that read
// records by class name from text start with those classes registered. It holds no state of its
// own: each test builds its globals, nodes and plants locally.
class HidroConEmbalse : public ::testing::Test {
 protected:
  void SetUp() override { registrarClasesHidroPrueba(); }
};

// Builds a one-record case file in memory, reads it back through TArchiTexto and hands the sheet
// to the caller. The version goes into the header line, so the same keys can be read as different
// layouts. Throws if the record read is not a TFichaHidroConEmbalse, so callers can dereference
// the result.
std::unique_ptr<TFichaHidroConEmbalse> leerFicha(int version, const std::string& claves) {
  // The date literal follows the layout: versions below 46 write day/month/year with slashes,
  // later ones year-month-day with hyphens.
  const std::string texto = "VERSION=" + std::to_string(version) +
                            "\n_= <+TFichaHidroConEmbalse>\n  capa= 0;\n  fecha= " +
                            (version < 46 ? "01/01/2000" : "2000-01-01") + ";\n" + claves +
                            "<-TFichaHidroConEmbalse>;\n";
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "ficha.txt", 0, nullptr);
  r.avisosEnConsola = false;
  std::unique_ptr<TCosa> c;
  r.ReadCosa("_", c);
  auto* f = dynamic_cast<TFichaHidroConEmbalse*>(c.get());
  if (f == nullptr) throw std::runtime_error("no es una TFichaHidroConEmbalse");
  // The cast pointer and c refer to the same object, so c must let go before a second unique_ptr
  // takes it, or it would be deleted twice. Releasing only after the null check leaves c to free
  // the object when the cast fails.
  c.release();
  return std::unique_ptr<TFichaHidroConEmbalse>(f);
}

// Keys of the layout of files 0..12 with distinct values; later old layouts add keys.
std::string claves0a12() {
  // The curve is given here by scalars: hmin 1, hmax 11, Vhmed 200 and Vmax 500. The conversion
  // must turn them into the points (1, 0), (6, 200) and (11, 500), where 6 is the midpoint of the
  // two levels.
  return "  hmin= 1;\n  hmax= 11;\n  Vmax= 500;\n  Vhmed= 200;\n  hDescarga= -3;\n  caQE= 0.01;\n  cbQE= -0.001;\n"
         "  ren= 0.88;\n  Pmax_Gen= 50;\n  Qmax_Turb= 70;\n  fDispo= 0.95;\n  filtracion_Ca= 1.5;\n"
         "  filtracion_Cb= 0.25;\n  QaMuySeco= 30;\n  cotaMV0= 2;\n  cotaMV1= 9;\n  QMV1= 4000;\n"
         "  central_lagoDescarga= <?.?>;\n  centralesAguasArriba= NIL;\n  HayRestriccionEmaxPasoDeTiempo= 1;\n"
         "  EmaxPasoDeTiempo= 1234;\n  HayRestriccionQTmin= 1;\n  QTmin= 12;\n  hObjetivo= 7;\n  cva_delta= 3;\n"
         "  flg_controlCotaObjetivoInferior= 1;\n  flg_controlCotaObjetivoSuperior= 1;\n"
         "  cv_USD_MWh_ValorizadoManual= 42;\n";
}

}  // namespace

// Reads one sheet for each of several old layouts and checks both the plain keys and the values
// that the reader derives for fields those layouts did not have. The derived values come from the
// base keys alone, so one set of expectations serves all the cases.
TEST_F(HidroConEmbalse, FichasDeVersionesAntiguas) {
  // One old layout: the keys it has beyond the base set, and what the fields fed by those keys
  // must hold. Where a layout lacks the key, the expected value is 0 or false, as with tRep in
  // versions 5 and 13.
  struct Caso {
    int version;
    std::string extra;
    NReal tRep;
    bool porPoste, tomarCota;
  };
  const Caso casos[] = {
      {5, "", 0, false, false},
      {13, "  tomarCotaDeLaFuente= 1;\n  fuenteCota= <?.?>;\n  borneCota= x;\n", 0, false, true},
      {15, "  tRepHoras= 24;\n  tomarCotaDeLaFuente= 0;\n  fuenteCota= <?.?>;\n  borneCota= x;\n", 24, false, false},
      {20, "  tRepHoras= 24;\n  ImponerQminPorPoste= 1;\n  tomarCotaDeLaFuente= 0;\n  fuenteCota= <?.?>;\n  borneCota= x;\n",
       24, true, false},
      {27,
       "  tRepHoras= 24;\n  ImponerQminPorPoste= 1;\n  tomarCotaDeLaFuente= 0;\n  fuenteCota= <?.?>;\n  borneCota= x;\n"
       "  cotaActivacionControlCrecida= 9;\n  penalidadControlCrecida= 99;\n",
       24, true, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.version);
    auto f = leerFicha(c.version, claves0a12() + c.extra);
    EXPECT_EQ(f->hmin, 1);
    EXPECT_EQ(f->hmax, 11);
    EXPECT_EQ(f->ren, 0.88);
    EXPECT_EQ(f->QTmin, 12);
    EXPECT_EQ(f->cv_USD_MWh_ValorizadoManual, 42);
    // Old layouts have a single flag for each side of the target level. It is carried over to the
    // simulation flag, while the lower side's optimisation flag stays off even though the file
    // says 1.
    EXPECT_TRUE(f->flg_controlCotaObjetivoInferior_sim);
    EXPECT_TRUE(f->flg_controlCotaObjetivoSuperior_sim);
    EXPECT_FALSE(f->flg_controlCotaObjetivoInferior_opt);
    EXPECT_EQ(f->tRepHoras, c.tRep);
    EXPECT_EQ(f->ImponerQminPorPoste, c.porPoste);
    EXPECT_EQ(f->tomarCotaDeLaFuente, c.tomarCota);
    // Conversions of files before 28, 29, 30, 83 and 85.
    EXPECT_EQ(f->PuntosCotaVolumen_h, (TDAofNReal{1, 6, 11}));
    // The volume at hmin is taken as 0, so Vhmed and Vmax become the volumes of the middle and top
    // points unchanged.
    EXPECT_EQ(f->PuntosCotaVolumen_V, (TDAofNReal{0, 200, 500}));
    // Flood control starts at hmax = 11 and is full at 13, two metres higher. The cotaMV1 = 9 in
    // the keys does not enter.
    EXPECT_EQ(f->cotaControlCrecida_Inicio, 11);
    EXPECT_EQ(f->cotaControlCrecida_Pleno, 13);
    EXPECT_EQ(f->saltoMinimoOperativo, 0.1);
    EXPECT_TRUE(f->flg_CalcularEvaporacionDelLago);
    EXPECT_TRUE(f->flg_CalcularFiltracionDelLago);
    // The full-control flow is the old QMV1. The middle flow checked below is half of it, 2000,
    // and the starting flow is 0.
    EXPECT_EQ(f->QE_ControlDeCrecidaAPleno, 4000);
    // Before 138: flood control by level from the spill flow, the middle level where the fitted
    // volume is the mean of those at 11 and 13 m.
    EXPECT_TRUE(f->flg_ControlCrecidaPorCota);
    EXPECT_EQ(f->QE_ControlDeCrecidaInicio, 0);
    EXPECT_EQ(f->QE_ControlDeCrecidaMedio, 2000);
    // Recomputes the fitted parabola independently of the sheet. With u = h - 1 the three points
    // give V = 30u + 2u^2, so V(11) = 500 and V(13) = 648; their mean, 574, falls at u = 11.03, a
    // level of about 12.03 and not the plain midpoint 12.
    TPoliR p(2);
    p.ajustarMinimosCuadrados(2, f->PuntosCotaVolumen_h, f->PuntosCotaVolumen_V);
    EXPECT_NEAR(p.valorEn(f->cotaControlCrecida_Medio), (p.valorEn(11) + p.valorEn(13)) / 2, 1e-9);
    // The mean-volume equation has a second root far below the reservoir, near -25 m, that would
    // satisfy the check above. These two bounds make sure that the root between start and full
    // control was chosen.
    EXPECT_GT(f->cotaControlCrecida_Medio, 11);
    EXPECT_LT(f->cotaControlCrecida_Medio, 13);
    EXPECT_FALSE(f->flg_ErogadoMin_Falla);
  }
}

// Covers the layouts that already carry the curve as points, and the border between 137 and 138.
// The same flood keys are read under both versions, so any difference in the results comes from
// the version number alone.
TEST_F(HidroConEmbalse, FichasDeVersionesIntermediasYActual) {
  // Keys shared by the three sheets read here. The curve is given directly as points and there is
  // no Vmax or Vhmed, so nothing has to be derived for it.
  const std::string comunes =
      "  hmin= 1;\n  hmax= 11;\n  PuntosCotaVolumen_h= [3| 1, 6, 11];\n  PuntosCotaVolumen_V= [3| 0, 150, 400];\n"
      "  hDescarga= 0;\n  caQE= 0;\n  cbQE= 0;\n  ren= 0.9;\n  Pmax_Gen= 10;\n  Qmax_Turb= 20;\n  fDispo= 1;\n"
      "  tRepHoras= 0;\n  filtracion_Ca= 0;\n  filtracion_Cb= 0;\n  QaMuySeco= 0;\n  cotaMV0= 0;\n  cotaMV1= 0;\n"
      "  QMV1= 300;\n  central_lagoDescarga= <?.?>;\n  centralesAguasArriba= NIL;\n"
      "  HayRestriccionEmaxPasoDeTiempo= 0;\n  EmaxPasoDeTiempo= 0;\n  HayRestriccionQTmin= 0;\n  QTmin= 0;\n"
      "  ImponerQminPorPoste= 0;\n  hObjetivo= 0;\n  cva_delta= 0;\n";
  // 28: the discarded flood keys; no later keys.
  auto f28 = leerFicha(28, comunes +
                               "  flg_controlCotaObjetivoInferior= 1;\n  flg_controlCotaObjetivoSuperior= 0;\n"
                               "  cv_USD_MWh_ValorizadoManual= 0;\n  tomarCotaDeLaFuente= 0;\n  fuenteCota= <?.?>;\n"
                               "  borneCota= ;\n  cotaActivacionControlCrecida= 5;\n  penalidadControlCrecida= 6;\n");
  // The volumes must arrive as written, without being rebuilt from scalars as in the older
  // layouts.
  EXPECT_EQ(f28->PuntosCotaVolumen_V, (TDAofNReal{0, 150, 400}));
  EXPECT_TRUE(f28->flg_controlCotaObjetivoInferior_sim);
  // 13 is again hmax + 2; the cotaActivacionControlCrecida = 5 in the file must not show up here.
  EXPECT_EQ(f28->cotaControlCrecida_Pleno, 13);
  EXPECT_EQ(f28->QE_ControlDeCrecidaAPleno, 300);
  // The file gives 5 and 6 for the dropped keys, yet the field is expected to hold 0 after
  // reading, so neither value lingers in the sheet.
  EXPECT_EQ(f28->aux_descartado, 0);

  // 137 carries the flood keys by level, but files before 138 get the conversion values.
  const std::string hasta137 =
      "  flg_controlCotaObjetivoInferior_sim= 0;\n  flg_controlCotaObjetivoSuperior_sim= 1;\n"
      "  flg_controlCotaObjetivoInferior_opt= 1;\n  flg_controlCotaObjetivoSuperior_opt= 0;\n"
      "  flg_ValorAguaExacto_hObjetivo= 1;\n  cv_USD_MWh_ValorizadoManual= 0;\n  tomarCotaDeLaFuente= 0;\n"
      "  fuenteCota= <?.?>;\n  borneCota= ;\n  cotaControlCrecida_Inicio= 9;\n  cotaControlCrecida_Pleno= 10;\n"
      "  saltoMinimoOperativo= 2;\n  flg_CalcularEvaporacionDelLago= 0;\n  flg_CalcularFiltracionDelLago= 0;\n"
      "  PagoPorDisponibilidad_USD_MWh= 1;\n  PagoPorEnergia_USD_MWh= 2;\n  QE_ControlDeCrecidaAPleno= 800;\n"
      "  AreaCuenca_ha= 7;\n  PuntosControlCrecidaPorCotaYAportes_h= [0| ];\n"
      "  PuntosControlCrecidaPorCotaYAportes_QA= [0| ];\n  flg_ControlCrecidaPOrCotaYAportes= 0;\n"
      "  QE_ControlDeCrecidaInicio= 100;\n  QE_ControlDeCrecidaMedio= 300;\n  cotaControlCrecida_Medio= 9.5;\n"
      "  flg_ControlCrecidaPorCota= 0;\n";
  // The flood values in the text differ on purpose from those of the conversion: 100 and 300
  // against 0 and 400, level 9.5, and flag 0 against true. A reader that kept the file's values
  // would fail the checks below.
  auto f137 = leerFicha(137, comunes + hasta137);
  EXPECT_TRUE(f137->flg_controlCotaObjetivoSuperior_sim);
  EXPECT_TRUE(f137->flg_controlCotaObjetivoInferior_opt);
  EXPECT_TRUE(f137->flg_ValorAguaExacto_hObjetivo);
  // This key is outside the flood conversion, so its value is kept as read, unlike the older
  // layouts, which get 0.1.
  EXPECT_EQ(f137->saltoMinimoOperativo, 2);
  EXPECT_FALSE(f137->flg_CalcularEvaporacionDelLago);
  EXPECT_EQ(f137->PagoPorEnergia_USD_MWh, 2);
  EXPECT_EQ(f137->AreaCuenca_ha, 7);
  EXPECT_TRUE(f137->flg_ControlCrecidaPorCota);
  EXPECT_EQ(f137->QE_ControlDeCrecidaInicio, 0);
  // Half of QE_ControlDeCrecidaAPleno, 800 / 2 = 400, replaces the 300 in the file.
  EXPECT_EQ(f137->QE_ControlDeCrecidaMedio, 400);
  EXPECT_NE(f137->cotaControlCrecida_Medio, 9.5);
  // No key for this flag appears in the text, so it must come out false.
  EXPECT_FALSE(f137->flg_ControlCondicional);

  // 138 keeps the flood keys as read.
  auto f138 = leerFicha(138, comunes + hasta137);
  // From 138 on the file is obeyed, including a flag of 0 that switches off control by level. If
  // the conversion still ran, this would be true and the middle flow 400.
  EXPECT_FALSE(f138->flg_ControlCrecidaPorCota);
  EXPECT_EQ(f138->QE_ControlDeCrecidaMedio, 300);
  EXPECT_EQ(f138->cotaControlCrecida_Medio, 9.5);
}

// Writes a sheet in the current layout, checks which keys the text has, reads it back and compares
// the fields. Values that differ from the helper's sheet are set first, so a field that was
// skipped on writing or reading would show.
TEST_F(HidroConEmbalse, FichaActualSeEscribeYSeLeeIgual) {
  auto f = fichaDePrueba();
  f->flg_ErogadoMin_Falla = true;
  f->QErogadoMin_Falla = 5;
  f->P_forzada = 3;
  auto salida = std::make_unique<std::ostringstream>();
  // Borrowed pointer, taken before the stream is moved into the writer. It is valid only while the
  // writer lives, which is why the text is copied out inside the inner block.
  std::ostringstream* s = salida.get();
  std::string texto;
  {
    TArchiTexto w(std::move(salida), "ficha.txt", false);
    w.WriteCosa("_", f.get());
    w.Cerrar();
    texto = s->str();  // the writer owns the stream
  }
  EXPECT_NE(texto.find("flg_controlCotaObjetivoInferior_sim"), std::string::npos);
  // The search includes the equals sign because the old key is a prefix of the current one ending
  // in _sim; without it the search would match the new key and the check would fail.
  EXPECT_EQ(texto.find("flg_controlCotaObjetivoInferior="), std::string::npos);
  EXPECT_EQ(texto.find("Vmax"), std::string::npos);
  EXPECT_EQ(texto.find("cotaActivacionControlCrecida"), std::string::npos);
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "ficha.txt", 0, nullptr);
  r.avisosEnConsola = false;
  std::unique_ptr<TCosa> c;
  r.ReadCosa("_", c);
  // l only looks into the object; c keeps ownership until the end of the test. The assertion that
  // follows stops the test before a null l is dereferenced.
  auto* l = dynamic_cast<TFichaHidroConEmbalse*>(c.get());
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->PuntosCotaVolumen_V, f->PuntosCotaVolumen_V);
  EXPECT_EQ(l->QErogadoMin_Falla, 5);
  EXPECT_TRUE(l->flg_ErogadoMin_Falla);
  EXPECT_EQ(l->P_forzada, 3);
  EXPECT_EQ(l->cotaControlCrecida_Medio, 11);
  EXPECT_EQ(f->InfoAd(),
            "PMáxGen= 100 MW, QMáxTurb= 200 Hm^3/s, ren= 0.9 p.u., fDisp= 1 p.u., tRep= 0h, hMín= 0 m, hMáx= 10 m, "
            "hDescarga= -50m, Vmáx= 100 m^3");
}

// Reads the same plant body under a version below 133 and one above it. The level-error keys are
// present in both texts, but they only take effect from 133 on.
TEST_F(HidroConEmbalse, PlantaLeeSusClavesPorVersion) {
  const std::string cuerpo =
      "  capa= 0;\n  nacimiento= 0;\n  muerte= 0;\n  nodo= <?.?>;\n  hIni= 7.5;\n  hIniError= 0.3;\n"
      "  aplicarErrorOpt= 1;\n  aplicarErrorSim= 1;\n  NDisc= 9;\n  lpd= NIL;\n  fuenteDeAportes= <?.?>;\n"
      "  nombreBorne= Q;\n  flg_FuenteDeEscurrimientos= 1;\n  flg_ValorizadoManual= 1;\n";
  for (int v : {120, 140}) {
    SCOPED_TRACE(v);
    auto p = leerComo<THidroConEmbalse>("VERSION=" + std::to_string(v) + "\n_= <+THidroConEmbalse>\n" + cuerpo +
                                        "<-THidroConEmbalse>;\n");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->hIni, 7.5);
    EXPECT_EQ(p->NDisc, 9);
    EXPECT_EQ(p->nombreBorne, "Q");
    EXPECT_TRUE(p->flg_ValorizadoManual);
    EXPECT_TRUE(p->flg_FuenteDeEscurrimientos);
    // For 120 the expected error is 0 although the text says 0.3; for 140 it is the 0.3 read. The
    // optimisation flag follows the same threshold.
    EXPECT_EQ(p->hIniError, v >= 133 ? 0.3 : 0.0);
    EXPECT_EQ(p->aplicarErrorOpt, v >= 133);
    // The text says NIL, yet the plant must end up with a sheet list whose owner is the plant
    // itself. The fatal assertion protects the dereference on the next line.
    ASSERT_TRUE(p->lpd);
    EXPECT_EQ(p->lpd->propietario, p.get());
    EXPECT_EQ(p->DescClase(), "Hidroeléctrica con embalse");
  }
}

// Files 167 and 168 carry the object's store flag after capa and the plant's own one after
// flg_ValorizadoManual; each goes to its own flag and nothing after them is lost.
TEST_F(HidroConEmbalse, PlantaLeeSuPropiaMarcaDeNube) {
  // Keys that come after the object's own flags and before the plant's flag. Their values show
  // whether the reader is still in step after the optional keys.
  const std::string cola =
      "  NDisc= 9;\n  lpd= NIL;\n  fuenteDeAportes= <?.?>;\n  nombreBorne= Q;\n  flg_FuenteDeEscurrimientos= 1;\n"
      "  flg_ValorizadoManual= 1;\n";
  // The two versions that carry both flags, plus a neighbour on each side: 166 has none of these
  // keys, and 169 has the object's keys under names starting with nb_.
  for (int v : {166, 167, 168, 169}) {
    SCOPED_TRACE(v);
    const bool conMarcas = v == 167 || v == 168;
    // In 167 and 168 the key flg_nubeseable appears twice with opposite values, 0 after capa and 1
    // at the end. If both readings went to the same field, or were swapped, one of the two flag
    // checks would fail.
    const std::string texto = "VERSION=" + std::to_string(v) + "\n_= <+THidroConEmbalse>\n  capa= 0;\n" +
                              (conMarcas ? "  nid= 4;\n  nid_version= 2;\n  flg_nubeseable= 0;\n" : "") +
                              (v >= 169 ? "  nb_nid= 1;\n  nb_nid_version= 1;\n  nb_flg_nubeseable= 0;\n" : "") +
                              "  nacimiento= 0;\n  muerte= 0;\n  nodo= <?.?>;\n  hIni= 7.5;\n" + cola +
                              (conMarcas ? "  flg_nubeseable= 1;\n" : "") + "<-THidroConEmbalse>;\n";
    auto p = leerComo<THidroConEmbalse>(texto);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->flg_nubeseable);
    // The plant's flag is 1 only where the text has the second key; in 166 and 169 it must remain
    // false.
    EXPECT_EQ(p->flg_nubeseableCentral, conMarcas);
    EXPECT_EQ(p->NDisc, 9);
    EXPECT_TRUE(p->flg_ValorizadoManual);
  }
}

// Level-volume model with the numbers of the sheet of the tests: V = 60 t + 40 t^2, t = h / 10.
TEST_F(HidroConEmbalse, ModeloCotaVolumen) {
  // Checks the coefficients, then the conversions between level, volume and area in both
  // directions, then the thresholds that depend on them. A second plant repeats the conversions
  // with a straight curve.
  auto g = globsDePrueba({24});
  TNodo n(0, "N");
  TPlantaEnPaso e(g.get(), &n);
  // Puts the sheet in force. The pointer pa and the coefficients checked below belong to the sheet
  // in force, so they are read only after this call.
  activarFichas(*g);
  THidroConEmbalse& p = *e.p;
  ASSERT_NE(p.pa, nullptr);
  EXPECT_NEAR(p.V_min, 0, 1e-9);
  EXPECT_NEAR(p.V_max, 100, 1e-9);
  // The model is V = B t + (C2 / 2) t^2. With a total of D = 100 and a middle volume of 40, C2 = 8
  // (50 - 40) = 80 and B = 4 * 40 - 100 = 60; at t = 0.5 this gives back 30 + 10 = 40.
  EXPECT_NEAR(p.C2, 80, 1e-9);
  EXPECT_NEAR(p.B, 60, 1e-9);
  EXPECT_TRUE(p.modeloCuadratico);
  // Energy in MWh per cubic metre of water and metre of head: efficiency times density times
  // gravity, divided by the 3.6e9 joules in a MWh. The value is about 2.45e-6, hence the very
  // small tolerance.
  EXPECT_NEAR(p.coefRen, 0.9 * 1000 * 9.8 / 3.6e9, 1e-18);
  struct Punto {
    NReal h, V, area;
  };
  // The area is dV/dh = (B + C2 t) / 10 in hm3 per metre, that is, in millions of m2: at 5 m, (60
  // + 40) / 10 gives 10e6. The last point, 12 m, lies above hmax = 10 and checks that the curve is
  // extended rather than cut.
  const Punto puntos[] = {{0, 0, 6e6}, {2.5, 17.5, 8e6}, {5, 40, 10e6}, {10, 100, 14e6}, {12, 129.6, 15.6e6}};
  for (const Punto& q : puntos) {
    SCOPED_TRACE(q.h);
    EXPECT_NEAR(p.VolumenDeCota(q.h), q.V, 1e-9);
    EXPECT_NEAR(p.CotaDeVolumen(q.V), q.h, 1e-9);
    EXPECT_NEAR(p.AreaDeCota(q.h), q.area, 1e-3);
  }
  EXPECT_NEAR(p.areaEnHmin, 6e6, 1e-3);
  // Derivative of the area with level: C2 / 10^2 = 0.8 million m2 per metre, consistent with 6e6
  // at 0 m and 14e6 at 10 m.
  EXPECT_NEAR(p.pendienteDelArea, 0.8e6, 1e-3);
  // Below the parabola's vertex there is no root: the level stops there, never NaN.
  const NReal bajo = p.CotaDeVolumen(-1000);
  EXPECT_FALSE(std::isnan(bajo));
  // The vertex is at t = -B / C2 = -0.75, a level of -7.5 m, where V = -22.5. A volume of -1000
  // lies below it, so the square root would have a negative argument.
  EXPECT_NEAR(bajo, -7.5, 1e-9);
  // Volume thresholds of spill and flood control.
  EXPECT_NEAR(p.V_MV1, 100, 1e-9);
  EXPECT_NEAR(p.V_inicio, 100, 1e-9);
  // Full flood control is at 12 m, above hmax, so its volume comes from the extended curve: 129.6.
  EXPECT_NEAR(p.V_pleno, p.VolumenDeCota(12), 1e-9);

  // A practically straight curve: linear forms and a constant area.
  auto lineal = fichaDePrueba();
  // A middle volume of exactly half the total gives C2 = 0, for which the quadratic root formula
  // would divide by zero. The model has to switch to its linear form.
  lineal->PuntosCotaVolumen_V = {0, 50, 100};
  auto g2 = globsDePrueba({24});
  TPlantaEnPaso l(g2.get(), &n, "L", 5, std::move(lineal));
  activarFichas(*g2);
  EXPECT_FALSE(l.p->modeloCuadratico);
  EXPECT_NEAR(l.p->VolumenDeCota(4), 40, 1e-9);
  EXPECT_NEAR(l.p->CotaDeVolumen(40), 4, 1e-9);
  // 100 hm3 over 10 m is 10e6 m2 at every level, so the values at 1 m and at 9 m must be equal.
  EXPECT_NEAR(l.p->AreaDeCota(1), 10e6, 1e-3);
  EXPECT_NEAR(l.p->AreaDeCota(9), 10e6, 1e-3);
}

// Spoils a valid sheet in one way per case and expects its activation to be refused with a message
// that names the fault. The plant is built outside the try block, so only an error raised while
// putting the sheets in force counts.
TEST_F(HidroConEmbalse, FichasQueElModeloNoPuedeUsar) {
  // cambiar is a plain function pointer, so the lambdas in the table cannot capture anything; all
  // they need is the sheet they receive.
  struct Caso {
    const char* nombre;
    void (*cambiar)(TFichaHidroConEmbalse&);
    const char* mensaje;
  };
  // The first two cases sit just past the limits: 51 gives C2 = 8 (50 - 51) = -8, and 24 gives B =
  // 4 * 24 - 100 = -4.
  const Caso casos[] = {
      // D = 100: mid volume above D / 2 gives C2 < 0, below D / 4 gives B < 0.
      {"area", [](TFichaHidroConEmbalse& f) { f.PuntosCotaVolumen_V = {0, 51, 100}; },
       "Revise los datos del embalse(H), el área decrece al aumentar la cota."},
      {"anula", [](TFichaHidroConEmbalse& f) { f.PuntosCotaVolumen_V = {0, 24, 100}; },
       "Revise los datos del embalse(H), el volumen parece anularse antes de la cota mínima."},
      {"ren0", [](TFichaHidroConEmbalse& f) { f.ren = 0; }, "ren = 0, tiene que ser ren > 0"},
      {"renNeg", [](TFichaHidroConEmbalse& f) { f.ren = -0.5; }, "ren = -0.5"},
      {"pmax", [](TFichaHidroConEmbalse& f) { f.Pmax_Gen = -1; }, "Pmax_Gen = -1"},
      {"qmax", [](TFichaHidroConEmbalse& f) { f.Qmax_Turb = -2; }, "Qmax_Turb = -2"},
      // Both at the initial level, which lies within them.
      {"cotas", [](TFichaHidroConEmbalse& f) { f.hmin = f.hmax = 5; }, "tiene que ser hmin < hmax"},
      {"plano", [](TFichaHidroConEmbalse& f) { f.PuntosCotaVolumen_V = {0, 0, 0}; }, "el volumen no crece con la cota"},
      {"puntos", [](TFichaHidroConEmbalse& f) { f.PuntosCotaVolumen_V = {0, 100}; }, "al menos 3"},
      {"crecida",
       [](TFichaHidroConEmbalse& f) {
         // The flag is turned on together with the bad table. The inflows rise from 1 to 2 while
         // the levels fall from 9 to 8, and the message must name the level list.
         f.flg_ControlCrecidaPOrCotaYAportes = true;
         f.PuntosControlCrecidaPorCotaYAportes_QA = {1, 2};
         f.PuntosControlCrecidaPorCotaYAportes_h = {9, 8};
       },
       "PuntosControlCrecidaPorCotaYAportes_h"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto g = globsDePrueba({24});
    TNodo n(0, "N");
    auto f = fichaDePrueba();
    c.cambiar(*f);
    TPlantaEnPaso e(g.get(), &n, "H", 5, std::move(f));
    try {
      activarFichas(*g);
      // FAIL records the failure and returns from the test, so the cases after it are not run.
      FAIL() << "sin error";
    } catch (const std::runtime_error& ex) {
      const std::string m = ex.what();
      EXPECT_NE(m.find(c.mensaje), std::string::npos) << m;
      EXPECT_NE(m.find("H"), std::string::npos) << m;
    }
  }
}

TEST_F(HidroConEmbalse, TasaDeEvaporacion) {
  // Millimetres per quarter turned into m/s: a quarter of a 365-day year has 7.884e6 s, and a
  // metre has 1000 mm. In summer the dry rate is higher than the wet one.
  const NReal seco = 569 / 7.884e9, humedo = 437 / 7.884e9;  // December to February
  struct Caso {
    int mes;
    NReal QA, QaMuySeco, tasa;
  };
  // The summer rate depends on r = QA / QaMuySeco: dry up to r = 1, wet from r = 7.21, and linear
  // in (r - 1) / 6.21 between them. For 41.05 and 10, r = 4.105 and the weight is 3.105 / 6.21 =
  // 0.5. With QaMuySeco = 0 there is no ratio to form and the wet rate applies. April, July and
  // October cover the other quarters.
  const Caso casos[] = {
      {1, 100, 0, humedo},         // no very dry inflow: always wet
      {1, 100, 1, humedo},
      {12, 10, 20, seco},          // at or below the very dry inflow
      {2, 20, 20, seco},
      {1, 5, 1.1, seco * (1 - (5 / 1.1 - 1) / 6.21) + humedo * (5 / 1.1 - 1) / 6.21},
      {1, 72.1, 10, humedo},       // from 7.21 times
      {1, 41.05, 10, (seco + humedo) / 2},  // halfway
      {4, 0, 0, 224 / 7.884e9},
      {7, 0, 5, 276 / 7.884e9},
      {10, 0, 0, 311 / 7.884e9},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mes);
    // The rates are of the order of 5e-8, so a tolerance such as 1e-9 would let errors of one or
    // two per cent pass.
    EXPECT_NEAR(TasaEvaporacionLago(c.mes, c.QA, c.QaMuySeco), c.tasa, 1e-20);
  }
  EXPECT_THROW(TasaEvaporacionLago(13, 1, 1), std::exception);
}

// Follows the water balance of a step without outflow: inflow from a source, filtration and
// evaporation taken at the current level, and the resulting volume and level. It ends with a level
// imposed by the source.
TEST_F(HidroConEmbalse, AportesYPerdidas) {
  // A date in January selects the summer quarter, and QaMuySeco = 0 below fixes the wet rate, so
  // the evaporation per unit of area is a known constant throughout.
  auto g = globsDePrueba({24}, fechaDt(2020, 1, 1));
  TNodo n(0, "N");
  // Terminal 0 is the inflow and terminal 1 the level; the test writes the source's values
  // straight into bornera by these positions.
  TFuenteFijaHidro fuente("F", {"Q", "cota"});
  fuente.PrepararMemoria(nullptr, g.get());
  auto f = fichaDePrueba();
  f->flg_CalcularEvaporacionDelLago = true;
  f->flg_CalcularFiltracionDelLago = true;
  // Filtration is linear in the level, Ca + Cb h: at 5 m, 2 + 0.5 * 5 = 4.5 m3/s.
  f->filtracion_Ca = 2;
  f->filtracion_Cb = 0.5;
  f->QaMuySeco = 0;
  TPlantaEnPaso e(g.get(), &n, "H", 5, std::move(f), &fuente, "q");
  activarFichas(*g);
  THidroConEmbalse& p = *e.p;
  p.InicioCronica();
  struct Caso {
    NReal hIni, Q;
    bool cortado;
  };
  // One day of 86400 s; at 5 m: filtration 4.5 m3/s, evaporation 437 mm per season over 10 km2.
  const Caso casos[] = {{5, 100, false}, {5, -3, false}, {0.001, 0, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.hIni);
    // Changing hIni has no effect on the level or the volume until InicioCronica derives them
    // again, so the order of these two lines matters.
    p.hIni = c.hIni;
    p.InicioCronica();
    // The inflow is set after InicioCronica and before EscribirEstadoEnCF, whose call fills in the
    // inflow, losses and final volume checked below.
    fuente.bornera[0] = c.Q;
    p.EscribirEstadoEnCF(true);
    // A negative inflow from the source, such as -3, counts as zero and does not take water out of
    // the reservoir.
    const NReal q = std::max(c.Q, 0.0);
    EXPECT_EQ(p.QAportesP, q);
    EXPECT_NEAR(p.QFiltracion, 2 + 0.5 * c.hIni, 1e-12);
    // At 5 m the area is 10e6 m2, so the evaporation is about 0.554 m3/s.
    EXPECT_NEAR(p.QEvaporacion, 437 / 7.884e9 * p.AreaDeCota(c.hIni), 1e-12);
    EXPECT_NEAR(p.VAportes, 86400 * q / 1e6, 1e-12);
    // At 0.001 m the reservoir holds only about 0.006 hm3, while a day of losses would take about
    // 0.2. The loss is therefore cut to the available volume less a margin of 1e-5, which keeps
    // the result above V_min.
    if (c.cortado) {
      // Losses cannot take the volume below the minimum.
      EXPECT_NEAR(p.VPerdidas, std::max(p.V - p.V_min - 1e-5, 0.0), 1e-12);
    } else {
      EXPECT_NEAR(p.VPerdidas, 86400 * (p.QFiltracion + p.QEvaporacion) / 1e6, 1e-12);
    }
    EXPECT_GE(p.Vs_SinErogado, p.V_min);
    // For the first case: 40 + 8.64 - 0.437 gives about 48.20 hm3. The outer maximum repeats the
    // rule that the volume never ends below V_min.
    EXPECT_NEAR(p.Vs_SinErogado, std::max(p.V_min, p.V + p.VAportes - p.VPerdidas), 1e-12);
    EXPECT_NEAR(p.hs_SinErogado, p.CotaDeVolumen(p.Vs_SinErogado), 1e-12);
  }
  // With the level from the source the losses follow the source; the state follows the volume.
  p.pa->tomarCotaDeLaFuente = true;
  p.pa->fuenteCota = &fuente;
  fuente.bornera[1] = 8;
  p.hIni = 5;
  fuente.bornera[0] = 0;
  p.pa->borneCota = "cota";
  // The index is written by hand because the sheet is already in force; 1 is the position of the
  // name cota in the source.
  p.pa->idBorneCota = 1;
  p.InicioCronica();
  p.EscribirEstadoEnCF(true);
  // Two levels are kept apart: h_real, taken from the source, is the one used for losses, while h
  // stays at hIni = 5 and matches the stored volume of 40 hm3.
  EXPECT_EQ(p.h_real, 8);
  EXPECT_EQ(p.h, 5);
  EXPECT_NEAR(p.QFiltracion, 2 + 0.5 * 8, 1e-12);
  EXPECT_NEAR(p.V, 40, 1e-9);
}

// Runs the water value through its sources and corrections, one case at a time: the manual value,
// the slope of the future cost, and the shifts that pull the level towards its target. Each case
// has a fresh plant and globals.
TEST_F(HidroConEmbalse, ValorDelAgua) {
  // dMas and dMenos are the slopes of the future cost towards more and less volume. The base value
  // is the mean fall times fAct: (100 + 300) / 2 * 0.5 = 100. The manual value is discounted in
  // the same way, 50 * 0.5 = 25.
  struct Caso {
    const char* nombre;
    bool manual;
    TEstadoSala estado;
    NReal dMas, dMenos, hObjetivo;
    bool infOpt, supOpt, infSim, supSim, exacto, condicional;
    NReal esperado;
  };
  // fAct 0.5; the future cost falls 100 and 300 USD per hm3 more; level 5 m; cva_delta 40.
  const Caso casos[] = {
      {"manual", true, CES_SIMULANDO, 0, 0, 0, false, false, false, false, false, false, 25},
      {"derivadas", false, CES_OPTIMIZANDO, -100, -300, 0, false, false, false, false, false, false, 100},
      {"inferiorOpt", false, CES_OPTIMIZANDO, -100, -300, 6, true, false, false, false, false, false, 140},
      {"inferiorSoloSim", false, CES_OPTIMIZANDO, -100, -300, 6, false, false, true, false, false, false, 100},
      {"inferiorSim", false, CES_SIMULANDO, -100, -300, 6, false, false, true, false, false, false, 140},
      {"inferiorIgual", false, CES_SIMULANDO, -100, -300, 5, false, false, true, true, false, false, 100},
      {"inferiorExacto", false, CES_SIMULANDO, -100, -300, 6, false, false, true, false, true, false, 40},
      {"inferiorPiso", false, CES_SIMULANDO, -100, -300, 6, false, false, true, false, true, true, 100},
      {"superior", false, CES_SIMULANDO, -100, -300, 4, false, false, false, true, false, false, 60},
      {"superiorExacto", false, CES_SIMULANDO, -100, -300, 4, false, false, false, true, true, false, 40},
      {"superiorTecho", false, CES_SIMULANDO, -100, -300, 4, false, false, false, true, true, true, 40},
      {"superiorOpt", false, CES_OPTIMIZANDO, -100, -300, 4, false, true, false, false, false, false, 60},
      {"fueraDeCorrida", false, CES_SIN_PREPARAR, -100, -300, 6, true, true, true, true, false, false, 100},
      {"negativo", false, CES_SIMULANDO, 100, 50, 0, false, false, false, false, false, false, 0.01},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto g = globsDePrueba({24});
    // The globals take ownership of the future cost; pcf is kept only to set its slopes and to see
    // which stage it was asked for.
    auto cf = std::make_unique<TCFDerivadaFija>();
    TCFDerivadaFija* pcf = cf.get();
    g->AdoptarCF(std::move(cf));
    TNodo n(0, "N");
    auto f = fichaDePrueba();
    f->cv_USD_MWh_ValorizadoManual = 50;
    // The target against the level of 5 m decides the side: 6 activates the lower control and 4
    // the upper one, if the flag for the current state is on. With 5 neither acts, even with both
    // flags set.
    f->hObjetivo = c.hObjetivo;
    // The shift is added below the target, 100 + 40 = 140, and subtracted above it, 100 - 40 = 60.
    // It is not multiplied by fAct.
    f->cva_delta = 40;
    f->flg_controlCotaObjetivoInferior_opt = c.infOpt;
    f->flg_controlCotaObjetivoSuperior_opt = c.supOpt;
    f->flg_controlCotaObjetivoInferior_sim = c.infSim;
    f->flg_controlCotaObjetivoSuperior_sim = c.supSim;
    // In exact mode the value becomes cva_delta itself, 40, instead of being shifted by it.
    f->flg_ValorAguaExacto_hObjetivo = c.exacto;
    // Together with the exact mode this makes cva_delta a bound: a floor below the target,
    // max(100, 40) = 100, and a ceiling above it, min(100, 40) = 40.
    f->flg_ControlCondicional = c.condicional;
    TPlantaEnPaso e(g.get(), &n, "H", 5, std::move(f), nullptr, {}, c.manual);
    activarFichas(*g);
    g->fActPaso = 0.5;
    // The state selects between the _opt and _sim flags. In CES_SIN_PREPARAR neither set applies,
    // so the value stays at 100 with all four flags on.
    g->estado = c.estado;
    g->kPasoOpt = 2;
    pcf->dMasFijo = c.dMas;
    pcf->dMenosFijo = c.dMenos;
    e.p->InicioCronica();
    e.p->CalcularValorDelAgua();
    // In the last case the future cost rises with volume, which would give a negative water value;
    // the result is held at 0.01.
    EXPECT_NEAR(e.p->CV_aguaDec, c.esperado, 1e-9);
    EXPECT_EQ(e.p->CV_aguaInc, e.p->CV_aguaDec);
    // The slopes must be asked for at stage 3 with kPasoOpt = 2, the stage after the current one.
    // The manual case takes its value from the sheet, so no such request is checked.
    if (!c.manual) {
      EXPECT_EQ(pcf->kTPedido, 3);
    }
  }
}

// The initial level is checked against the sheet in force where it is used, bounds included: the
// simulation's start, and every optimisation step for a plant valued by hand (its volume there is
// the initial level's). A later sheet with a lower hmax refuses only the latter.
TEST_F(HidroConEmbalse, CotaInicialDentroDeLaFichaVigenteDondeSeUsa) {
  // manual marks a plant valued by hand, whose initial level is used throughout the optimisation
  // and so has to fit the later sheet as well.
  struct Caso {
    NReal hIni;
    bool manual;
    bool rechazada;
  };
  // 0 and 10 are the bounds of the first sheet and are accepted. The level 9 tells the two rules
  // apart: it fits hmax = 10 but not the later hmax = 8, so only the manual plant is refused,
  // while 8 is accepted as the later sheet's own bound.
  for (const Caso c : {Caso{0, false, false}, Caso{10, false, false}, Caso{-0.5, false, true}, Caso{10.5, false, true},
                       Caso{9, false, false}, Caso{9, true, true}, Caso{8, true, false}}) {
    SCOPED_TRACE(std::to_string(c.hIni) + (c.manual ? " manual" : ""));
    auto g = globsDePrueba({24});
    TNodo n(0, "N");
    auto lpd = listaDeFichas(fichaDePrueba());
    // Second sheet, from 15 January on, with the top level lowered from 10 to 8.
    auto baja = fichaDePrueba(fechaDt(2020, 1, 15));
    baja->hmax = 8;
    lpd->Add(std::move(baja));
    auto p = std::make_unique<THidroConEmbalse>(0, "H", nullptr, nullptr, nullptr, &n, c.hIni, 5, std::move(lpd),
                                                nullptr, "", c.manual);
    p->PrepararMemoria(nullptr, g.get());
    if (!c.rechazada) {
      // The check happens when the sheets are registered, not in the constructor or in
      // PrepararMemoria, which accept a level out of range.
      EXPECT_NO_THROW(p->RegistrarFichas(nullptr));
      continue;
    }
    try {
      p->RegistrarFichas(nullptr);
      ADD_FAILURE() << "aceptada";
    } catch (const std::exception& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("Campo hIni = \"" + NRealToStrGeneral(c.hIni, 10) + "\""), std::string::npos) << m;
      // The message must quote the sheet that was violated: the later one for the manual plant,
      // the first one otherwise. The case at -0.5 breaks the lower bound and is still expected to
      // quote hmax.
      EXPECT_NE(m.find(c.manual ? "hmax = 8 de la ficha del" : "hmax = 10 de la ficha del"), std::string::npos)
          << m;
    }
  }
}

// Follows the state through an optimisation step: sizing, declaring the grid, reading a point,
// writing the final volume and storing the outflow. A plant valued by hand goes alongside to show
// that it takes no part in the state.
TEST_F(HidroConEmbalse, EstadoEnLaOptimizacion) {
  auto g = globsDePrueba({24});
  TNodo n(0, "N");
  TPlantaEnPaso con(g.get(), &n, "H", 5, fichaDePrueba(), nullptr, {}, false);
  TPlantaEnPaso manual(g.get(), &n, "M", 7.5, fichaDePrueba(), nullptr, {}, true);
  activarFichas(*g);
  // The counters are shared, and each plant in turn adds what it needs. Both plants take an
  // auxiliary real, but only the first takes a continuous state.
  int32_t ixr = 0, ixd = 0, iauxr = 0, iauxd = 0;
  con.p->DimensionarEstado(ixr, ixd, iauxr, iauxd);
  manual.p->DimensionarEstado(ixr, ixd, iauxr, iauxd);
  EXPECT_EQ(ixr, 1);  // the manually valued plant is no state variable
  EXPECT_EQ(iauxr, 2);
  auto cf = std::make_unique<TAdminEstados>(1, 0, 4);
  con.p->DeclararVariablesDeEstado(*cf);
  manual.p->DeclararVariablesDeEstado(*cf);
  ASSERT_TRUE(cf->defsContinuas[0]);
  EXPECT_EQ(cf->defsContinuas[0]->nombre, "H_Vol");
  EXPECT_EQ(cf->defsContinuas[0]->NPuntos, 5);
  // The five grid points span the volumes from V_min to V_max, so the last one is 100 hm3.
  EXPECT_NEAR(cf->defsContinuas[0]->x[4], 100, 1e-9);
  g->AdoptarCF(std::move(cf));
  // Gives room for two auxiliary reals at three points. The first index below is the auxiliary and
  // the second the point, so [0][2] belongs to the first plant at point 2.
  g->DimensionarBuffersDelPaso(2, 0, 3);
  g->estado = CES_OPTIMIZANDO;
  (*g->auxRealesDelPasoSiguiente)[0][2] = 77;

  // Each point reads its own volume and the outflow stored for it by the later stage.
  g->CF->ordinalEstrellaActual = 2;
  g->CF->xr[0] = 17.5;
  con.p->LeerEstadoDesdeCF();
  EXPECT_EQ(con.p->V, 17.5);
  EXPECT_NEAR(con.p->h, 2.5, 1e-9);
  EXPECT_EQ(con.p->QEmemoria, 77);
  // On reading, the next volume starts equal to the current one.
  EXPECT_EQ(con.p->Vsiguiente, 17.5);
  con.p->EscribirEstadoEnCF(true);
  // With true the volume written is the one after inflow and losses but without outflow; with
  // false, further down, it is Vsiguiente.
  EXPECT_NEAR(g->CF->xr[0], con.p->Vs_SinErogado, 1e-12);
  con.p->Vsiguiente = 30;
  // The 30 assigned as next volume must outlast RestaurarEstado, because it is what gets written
  // as the final state.
  con.p->RestaurarEstado();
  con.p->EscribirEstadoEnCF(false);
  EXPECT_EQ(g->CF->xr[0], 30);
  con.p->QErogado = 10;
  con.p->GuardarValorMarginal();
  con.p->AcumularValorMarginal(0.5);
  // Saving stores the outflow of 10 and accumulating adds 0.5 * 10, which makes 15. The slot is
  // that of point 2, in the current step's buffer and not in the next step's.
  EXPECT_EQ((*g->auxRealesDelPaso)[0][2], 15);

  // Valued manually, V starts from the initial level at every point, whatever the point before
  // left (before any chronicle V is 0).
  for (NReal antes : {0.0, 90.0}) {
    manual.p->V = antes;
    manual.p->Vsiguiente = antes;
    manual.p->LeerEstadoDesdeCF();
    EXPECT_NEAR(manual.p->V, manual.p->VolumenDeCota(7.5), 1e-12);
    EXPECT_NEAR(manual.p->h, 7.5, 1e-9);
    // Leaves a volume different from the initial one, so the next pass starts from a state that
    // would be wrong if it were carried over.
    manual.p->Vsiguiente = 3;
    manual.p->RestaurarEstado();
  }
  // The optimisation tables get the level and the water value.
  std::ostringstream s;
  con.p->CV_aguaDec = 12.5;
  con.p->EscribirEstadoOpt(s);
  con.p->EscribirValorOpt(s);
  // The level is that of the 30 hm3 set above as next volume, not that of the 17.5 read at the
  // start. Each field begins with a tab, so the calls can be chained on one row.
  EXPECT_EQ(s.str(), "\t" + NRealToStrGeneral(con.p->CotaDeVolumen(30), 6) + "\t12.5");
}

// Checks availability, errors in the initial level, the energy coefficient offered to expressions,
// and the published variables, all on a single plant. Later checks depend on the state left by
// earlier ones.
TEST_F(HidroConEmbalse, DisponibilidadErrorDeCotaYSalidas) {
  auto g = globsDePrueba({24});
  TNodo n(0, "N");
  n.PrepararMemoria(nullptr, g.get());
  auto f = fichaDePrueba();
  f->fDispo = 0.8;
  TPlantaEnPaso e(g.get(), &n, "H", 5, std::move(f));
  activarFichas(*g);
  THidroConEmbalse& p = *e.p;
  // Expected values: the units in service at the availability factor; forced: at full limits.
  p.SortearDisponibilidad(false);
  // Outside a forced draw the limits are scaled by fDispo = 0.8: 100 * 0.8 = 80 MW and 200 * 0.8 =
  // 160 m3/s, with the unit count left at 1.
  EXPECT_EQ(p.NMaqsDisponibles, 1);
  EXPECT_NEAR(p.PmaxUnidad, 80, 1e-12);
  EXPECT_NEAR(p.QmaxUnidad, 160, 1e-12);
  // With availability forced to 1 the unit keeps its full limits. The flag is cleared afterwards
  // so that it does not affect the later draws.
  g->ObligarDisponibilidad_1_Vigente = true;
  p.SortearDisponibilidad(true);
  EXPECT_EQ(p.PmaxUnidad, 100);
  EXPECT_EQ(p.QmaxUnidad, 200);
  g->ObligarDisponibilidad_1_Vigente = false;
  // The firm power is 90 MW; the availability factor of 0.8 set for this sheet does not enter.
  EXPECT_NEAR(p.PotenciaFirme(), 100 * 0.9, 1e-12);

  // Level errors: drawn within +-hIniError, at the chronicle start and at optimisation points.
  p.hIniError = 0.5;
  p.aplicarErrorSim = true;
  // The draws are random, so the loop checks only what must hold for each one: the error bound,
  // and a volume that matches the drawn level and not the level given.
  for (int i = 0; i < 20; ++i) {
    p.InicioCronica();
    EXPECT_LE(std::fabs(p.h - 5), 0.5);
    EXPECT_NEAR(p.V, p.VolumenDeCota(p.h), 1e-12);
    EXPECT_EQ(p.h_real, 5);  // taken before the error
  }
  p.aplicarErrorOpt = true;
  p.SortearDisponibilidad(false);
  EXPECT_EQ(p.errorDeCota, 0);  // only while optimising
  g->estado = CES_OPTIMIZANDO;
  p.SortearDisponibilidad(false);
  EXPECT_LE(std::fabs(p.errorDeCota), 0.5);
  // Zero is the value found above when no error is drawn, so a different value shows that the draw
  // took place.
  EXPECT_NE(p.errorDeCota, 0);

  // The energy coefficient with every installed unit at full flow, as an expression function.
  TEvaluadorExpresionesSimples ev(true);
  p.RegistrarFunciones(ev);
  NReal ce = 0;
  // The function name carries the plant's name and the argument is a volume. 40 hm3 corresponds to
  // 5 m, and the discharge level is -50 m, so the head is 55 m.
  ASSERT_TRUE(ev.EvaluarFloat("CE_H(40)", ce));
  EXPECT_NEAR(ce, (5 + 50) * p.coefRen, 1e-15);

  // Published variables, in use as marked.
  p.PubliVars();
  for (const char* nombre : {"QAportesP", "h_real", "CV_aguaDec", "Dual_QErogadoMin", "Vol", "QEvaporación",
                             "QFiltración", "NMaqsDisponibles", "QErogadoFalla", "Cota"}) {
    // Starts null and receives the definition found; only the existence of each name is checked
    // here.
    TVarDef* v = nullptr;
    EXPECT_TRUE(ExisteVarDef(p, nombre, v)) << nombre;
  }
  std::ostringstream d;
  // The dump shows 5, the level before the error, although the random draws above have moved h.
  p.DumpEstado(d);
  EXPECT_EQ(d.str(), "H.h_Real = 5\n");
}

// A plant with its sheet list writes and reads back to the same text.
TEST_F(HidroConEmbalse, PlantaConFichasIdaYVuelta) {
  auto f = fichaDePrueba();
  f->HayRestriccionQTmin = true;
  f->QTmin = 12.5;
  // Built without a node, globals or source, which are not needed to write the plant to text.
  THidroConEmbalse p(0, "Lago", nullptr, nullptr, nullptr, nullptr, 6.5, 7, listaDeFichas(std::move(f)), nullptr,
                     "Q", false);
  // Returns the text a writer produces for an object. The stream belongs to the writer, and the
  // returned copy is made before the writer is destroyed at the end of the lambda.
  auto escribir = [](const TCosa& c) {
    auto salida = std::make_unique<std::ostringstream>();
    std::ostringstream* s = salida.get();
    TArchiTexto w(std::move(salida), "planta.txt", false);
    w.WriteCosa("_", &c);
    w.Cerrar();
    return s->str();
  };
  const std::string texto = escribir(p);
  auto leida = leerComo<THidroConEmbalse>(texto);
  ASSERT_NE(leida, nullptr);
  // Stops the test if the list did not come back with exactly one sheet, since the next line takes
  // the sheet at index 0.
  ASSERT_EQ(leida->lpd->Count(), 1);
  auto* ficha = dynamic_cast<TFichaHidroConEmbalse*>(leida->lpd->GetFicha(0));
  ASSERT_NE(ficha, nullptr);
  EXPECT_EQ(ficha->QTmin, 12.5);
  EXPECT_EQ(ficha->PuntosCotaVolumen_V, (TDAofNReal{0, 40, 100}));
  EXPECT_EQ(leida->NDisc, 7);
  // Once read (the actor's reading adds its default forcing sheet) the text is stable.
  const std::string leido = escribir(*leida);
  auto otra = leerComo<THidroConEmbalse>(leido);
  ASSERT_NE(otra, nullptr);
  // Compares the second and third texts. The first one is left out because reading adds a sheet
  // that the plant built in code does not have.
  EXPECT_EQ(escribir(*otra), leido);
}

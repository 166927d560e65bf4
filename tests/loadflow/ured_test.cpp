// The RAW reader over its revisions, the element models and the network model, the driver's
// reports and the zone rules.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>

#include "loadflow/uflucar.h"
#include "loadflow/utextoflucar.h"
#include "loadflow/uzonasflucar.h"
#include "model/uauxiliares.h"
#include "model/ucosa.h"
#include "tests/loadflow/flucar_prueba.h"

namespace {

const std::string kGen = "1,'1 ',50,0,99,-99,1.0,0,100,0,1,0,0,1,1,100,999,-999,1,1\n";

// Revision 30: bus lines with GL and BL, branches with RATIO, loads without SCALE, switched shunts
// before the impedance-correction section, four-line transformers.
std::string raw30(const std::string& ramas, const std::string& trafos, const std::string& shunts = "") {
  return " 0, 50.0, 30\nREV 30\n\n"
         "1,'A', 150.0,3,0.0,0.0,1,1,1.0,0.0,1\n"
         "2,'B', 150.0,1,5.0,10.0,1,1,1.0,0.0,1\n"
         "3,'C', 150.0,1,0.0,0.0,1,1,1.0,0.0,1\n0 / BUS\n"
         "3,'1 ',1,1,1,20.0,5.0,0,0,0,0,1\n0 / LOAD\n" + kGen + "0 / GEN\n" + ramas + "0 / BRANCH\n" + trafos +
         "0 / TRAFO\n0 / AREA\n0 / 2TDC\n" + shunts + "0 / SHUNT\n0 / IMP\n0 / MTDC\n0 / MSL\n1,'Z'\n0 / ZONE\n0 / IAT\n"
         "0 / OWN\n0 / FACTS\n";
}

TEST(LectorRaw, Revision33DelIEEE14) {
  TSalaFlucar s;
  std::vector<std::string> traza;
  s.traza = [&](const std::string& l) { traza.push_back(l); };
  s.LeerArchivoRaw(FixtureFlucar("ieee14_plano.raw"));
  EXPECT_EQ(s.revisionRaw, 33);
  EXPECT_EQ(s.barras.size(), 14u);
  EXPECT_EQ(s.cargas.size(), 11u);
  EXPECT_EQ(s.shuntsFijos.size(), 1u);
  EXPECT_EQ(s.generadores.size(), 5u);
  EXPECT_EQ(s.ramas.size(), 17u);
  EXPECT_EQ(s.trafos.size(), 3u);
  EXPECT_EQ(s.zonas.size(), 1u);
  EXPECT_EQ(s.barras[0]->NAME, "'BUS-1  ");  // the first 8 characters, quote included
  EXPECT_EQ(s.cargas[0]->ID, "'1 '");
  EXPECT_EQ(s.cargas[0]->SCALE, 1);
  EXPECT_DOUBLE_EQ(s.trafos[0]->WINDV1, 0.978);
  EXPECT_EQ(s.barras[0]->tipo, 1);
  EXPECT_EQ(s.barras[1]->tipo, 3);
  EXPECT_EQ(s.barras[3]->tipo, 2);
  EXPECT_NE(std::find(traza.begin(), traza.end(), "ESTO es el fin de las FIXED SHUNTS 1"), traza.end());
  EXPECT_NE(std::find(traza.begin(), traza.end(), "ESTO es el fin de los FACTS"), traza.end());
}

TEST(LectorRaw, Revision30YCargasSinScale) {
  auto s = LeerSalaDeTexto(raw30("1,2,'1 ',0.01,0.1,0.0,0,0,0,1.05,2.0,0.0,0.0,0.0,0.0,1,0.0,1,1\n"
                                 "2,3,'1 ',0.01,0.1,0.0,0,0,0,0.001,0.0,0.0,0.0,1,0.0,1,1\n",
                                 "1,3,0,'1 ',1,1,1,0,0,2,'T13',1,1,1\n0.0,0.1,100\n1.0,0,0,0,0,0,0,0,1.1,0.9,1.1,0.9,33,0,0,0\n1.0,0\n",
                                 "3,0,1.05,0.95,0,25.0,1,25.0\n"));
  EXPECT_EQ(s->revisionRaw, 30);
  EXPECT_DOUBLE_EQ(s->barras[1]->GL, 5.0);
  EXPECT_DOUBLE_EQ(s->barras[1]->BL, 10.0);
  EXPECT_EQ(s->cargas[0]->SCALE, 1);
  ASSERT_EQ(s->ramas.size(), 2u);
  EXPECT_DOUBLE_EQ(s->ramas[0]->RATIO, 1.05);
  EXPECT_DOUBLE_EQ(s->ramas[0]->ANGLE, 2.0);
  EXPECT_DOUBLE_EQ(s->ramas[1]->RATIO, 0.0);
  EXPECT_DOUBLE_EQ(s->ramas[1]->GI, 0.001);
  ASSERT_EQ(s->trafos.size(), 1u);
  ASSERT_EQ(s->shuntsConmutables.size(), 1u);
  EXPECT_DOUBLE_EQ(s->shuntsConmutables[0]->BINIT, 25.0);
  EXPECT_DOUBLE_EQ(s->shuntsConmutables[0]->Bpos, 25.0);
}

TEST(LectorRaw, Revision26SinRevisionYTransformadoresDeUnaLinea) {
  std::string t = " 0, 100.0\nREV 26\n\n"
                  "1,'A', 150.0,3,0,0,1,1,1.0,0.0,1\n2,'B', 150.0,1,0,0,1,1,1.0,0.0,1\n0 / BUS\n0 / LOAD\n" + kGen +
                  "0 / GEN\n1,2,'1 ',0.0,0.1,0.0,0,0,0,0.95,0.0,0,0,0,0,1,0.0,1,1\n0 / BRANCH\n"
                  "1,2,'1 ',2,1.1,0.9,1.1,0.9,0.01,0,1,0,0\n0 / TRAFO\n0 / AREA\n0 / 2TDC\n0 / SHUNT\n0\n0\n0\n1,'Z'\n0\n0\n0\n0\n";
  auto s = LeerSalaDeTexto(t);
  EXPECT_EQ(s->revisionRaw, 26);
  ASSERT_EQ(s->trafos.size(), 1u);
  EXPECT_FALSE(s->trafos[0]->ConImpedancia());
  EXPECT_EQ(s->trafos[0]->CNTRL, 1);
  // The ratio of the branch record enters the admittance system.
  TFlucar f(std::move(s));
  f.PrepararProblema();
  const TComplejo y = 1.0 / TComplejo(0.0, 0.1);
  EXPECT_NEAR(std::abs(f.Sala().MY->Coef(1, 1) - y / (0.95 * 0.95)), 0.0, 1e-12);
  EXPECT_NEAR(std::abs(f.Sala().MY->Coef(1, 2) + y / 0.95), 0.0, 1e-12);
}

// Every refusal names the file, the line and, for a field, the field.
TEST(LectorRaw, Errores) {
  struct Caso {
    std::string texto, mensaje;
  };
  const std::string cab = " 0, 100.0, 33\nT\n\n";
  const std::string bus = "1,'A', 150.0,3,1,1,1,1.0,0.0\n0 / BUS\n0 / LOAD\n0 / FS\n0 / GEN\n0 / BR\n";
  const std::string gen = "1,'1 ',50,0,99,-99,1.0,0,100,0,1,0,0,1,1,100,999,-999,1,1\n";
  const std::string carga = "1,'1 ',1,1,1,20.0,5.0,0,0,0,0,1,1\n";
  const Caso casos[] = {
      {cab + "1,'A', 150.0,7,1,1,1,1.0,0.0\n", "línea 4, campo IDE: leer_barras_raw; tipo IDE desconocido:7"},
      {cab + "1,'A', 150.0,400.000,1,1,1,1.0,0.0\n", "línea 4, campo IDE: '400.000' no es un valor entero válido"},
      {cab + "1,'A', 150.0,3,1,1,1,nan,0.0\n", "línea 4, campo VM: Error: no se puede evaluar \"nan\" a un número real"},
      {cab + "1,'A', 150.0,3,1,1,1,1.0\n", "línea 4, campo VA: falta el campo: la línea termina antes"},
      {" 0, -100.0, 33\nT\n\n", "línea 1, campo SBASE: SBASE debe ser positivo; SBASE= -100.000"},
      {cab + "1,'A', 150.0,3,1,1,1,1.0,0.0\n", "línea 5, campo I: el archivo termina antes de este campo"},
      // Without the end of the bus section the loads are read as buses.
      {cab + "1,'A', 150.0,3,1,1,1,1.0,0.0\n" + carga, "línea 5, campo ZONE: '20.0' no es un valor entero válido"},
      {cab + "1,'A', 150.0,3,1,1,1,1.0,0.0\n2,'B', 150.0,1,1,1,1,1.0,0.0\n1,'A', 150.0,3,1,1,1,1.0,0.0\n",
       "línea 6, campo I: la barra 1 ya está definida en la línea 4"},
      {cab + bus + "0 / TR\n0 / AREA\n1,2,3\n", "línea 12: TRaw_TwoTerminal_DCLine. (FALTA IMPLEMENTAR)"},
      {cab + bus + "0 / TR\n0 / AREA\n0\n0\n4\n", "línea 14: TRaw_TransformerImpedanceCorrectionTables. (FALTA IMPLEMENTAR)"},
      {cab + bus + "0 / TR\n0 / AREA\n0\n0\n0\n0\n0\n0\n0\n0\n5\n", "línea 20: TRaw_Facts. (FALTA IMPLEMENTAR) "},
      {cab + "1,'A', 150.0,3,1,1,1,1.0,0.0\n0 / BUS\n0 / LOAD\n0 / FS\n0 / GEN\n1,9,'1 ',0.01,0.1,0,0,0,0,0,0,0,0,1,1,0,1,1\n",
       "línea 9: I_To_TodasLasBarras; Actor:TRaw_Branch; Nombre: ANONIMO; I:9 (Barra no encontrada) "},
      {cab + "1,'A', 150.0,3,1,1,1,1.0,0.0\n0 / BUS\n0 / LOAD\n0 / FS\n0 / GEN\n0 / BR\n"
             "1,1,0,'1 ',2,1,1,0,0,2,'T',1,1,1\n0,0.1,100\n1,0,0,0,0,0,0,0,1.1,0.9,1.1,0.9,33,0,0,0\n1,0\n",
       "línea 10, campo CW: TRaw_TransformerAdjust: CW= 2 y CZ= 1 sin implementar (solo se leen relaciones e impedancias "
       "en por unidad, CW= 1 y CZ= 1); name: 'T'"},
      // A load or a generator on a bus the file does not define: named with its own line.
      {cab + "1,'A', 150.0,3,1,1,1,1.0,0.0\n0 / BUS\n" + carga + "7,'1 ',1,1,1,20.0,5.0,0,0,0,0,1,1\n0 / LOAD\n0 / FS\n" +
           gen + "0 / GEN\n" + ColaRev33(""),
       "línea 7: I_To_TodasLasBarras; Actor:TRaw_Load; Nombre: 7; I:7 (Barra no encontrada) "},
      {cab + "1,'A', 150.0,3,1,1,1,1.0,0.0\n0 / BUS\n0 / LOAD\n0 / FS\n" + gen + "8,'1 ',50,0,99,-99,1.0,0,100,0,1,0,0,"
           "1,1,100,999,-999,1,1\n0 / GEN\n" + ColaRev33(""),
       "línea 9: I_To_TodasLasBarras; Actor:TRaw_Generator; Nombre: 8; I:8 (Barra no encontrada) "},
  };
  for (const Caso& c : casos) {
    try {
      LeerSalaDeTexto(c.texto);
      ADD_FAILURE() << c.mensaje;
    } catch (const EErrorDeLectura& e) {
      EXPECT_EQ(std::string(e.what()), "Archivo RAW prueba.raw, " + c.mensaje);
      EXPECT_EQ(e.archivo, "prueba.raw");
      EXPECT_EQ("línea " + std::to_string(e.linea), c.mensaje.substr(0, c.mensaje.find_first_of(",:")));
    }
  }
}

TEST(LectorRaw, NombreDeArchivo) {
  const auto d = CarpetaDePrueba("NombreDeArchivo");
  std::filesystem::copy_file(FixtureFlucar("ieee14.raw"), d / "caso.v2.raw");
  TSalaFlucar s;
  s.LeerArchivoRaw((d / "caso.v2.txt").string());  // only the last extension is replaced
  EXPECT_EQ(s.barras.size(), 14u);
  TSalaFlucar t;
  try {
    t.LeerArchivoRaw((d / "no.esta.txt").string());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), " Error abriendo archivo " + (d / "no.esta.raw").string());
  }
}

// Three buses in revision 33; extra records added to the branch and shunt sections.
std::string tres(const std::string& fs, const std::string& ramas, const std::string& trafos = "",
                 const std::string& bus2 = "2,'B', 150.0,1,1,1,1,1.0,0.0\n") {
  return " 0, 50.0, 33\nT\n\n1,'A', 150.0,3,1,1,1,1.0,0.0\n" + bus2 + "3,'C', 150.0,1,1,1,1,1.0,0.0\n0 / BUS\n"
         "3,'1 ',1,1,1,20.0,5.0,0,0,0,0,1,1\n0 / LOAD\n" + fs + "0 / FS\n" + kGen + "0 / GEN\n" +
         ColaRev33(ramas, trafos);
}

TEST(Red, ShuntFijoEsAdmitanciaEnSBASEYNoCambiaElTipoDeBarra) {
  TFlucar f(LeerSalaDeTexto(tres("2,'1 ',1,5.0,20.0\n", "1,2,'1 ',0.01,0.1,0,0,0,0,0,0,0,0,1,1,0,1,1\n"
                                                          "2,3,'1 ',0.01,0.1,0,0,0,0,0,0,0,0,1,1,0,1,1\n")));
  f.PrepararProblema();
  const TComplejo y = 1.0 / TComplejo(0.01, 0.1);
  EXPECT_NEAR(std::abs(f.Sala().MY->Coef(2, 2) - (2.0 * y + TComplejo(5.0, 20.0) / 50.0)), 0.0, 1e-12);
  EXPECT_EQ(f.BuscarBarra(2)->IDE, 1);
  EXPECT_EQ(f.BuscarBarra(2)->Qneta, 0.0);
  // Injections on SBASE: 20 MW on 50 MVA.
  EXPECT_DOUBLE_EQ(f.Problema().inicio[3 + 3].real(), -20.0 / 50.0);
  ASSERT_TRUE(f.Resolver());
  // Rebuilding twice leaves the scheduled injections unchanged.
  f.PrepararProblema();
  f.PrepararProblema();
  EXPECT_DOUBLE_EQ(f.BuscarBarra(3)->Pneta, -20.0);
}

TEST(Red, UnaSolaFormaDeTransformadorParaMatrizYFlujos) {
  // Transformer 2-3 with ratio 0.95 at 5 degrees: at the solution the end powers of the elements
  // balance every bus's injection.
  TFlucar f(LeerSalaDeTexto(tres("", "1,2,'1 ',0.01,0.1,0.02,0,0,0,0,0,0,0,1,1,0,1,1\n",
                                 "2,3,0,'1 ',1,1,1,0.001,-0.002,2,'T23',1,1,1\n0.005,0.08,100\n"
                                 "0.95,0,5.0,80,0,0,0,0,1.1,0.9,1.1,0.9,33,0,0,0\n1.0,0\n")));
  f.PrepararProblema();
  ASSERT_TRUE(f.Resolver());
  const TSalaFlucar& s = f.Sala();
  const TFlujoElemento r12 = s.Flujo(s.ramas[0]->Modelo(), s.ramas[0]);
  const TFlujoElemento t23 = s.Flujo(s.trafos[0]->Modelo(), s.trafos[0]);
  EXPECT_NEAR(std::abs(r12.Sji + t23.Sij), 0.0, 1e-9);             // bus 2: no injection
  EXPECT_NEAR(std::abs(t23.Sji - TComplejo(-0.4, -0.1)), 0.0, 1e-9);  // bus 3: the load on SBASE
  EXPECT_NEAR(std::abs(r12.perdidas + t23.perdidas - (r12.Sij + r12.Sji + t23.Sij + t23.Sji)), 0.0, 1e-12);
}

TEST(Red, UnionesFusionanBarrasYSiguenLaCadena) {
  // Ties 1-2 and 3-4, then 2-4: every record ends on bus 1.
  std::string t = " 0, 100.0, 33\nT\n\n1,'A', 150.0,3,1,1,1,1.0,0.0\n2,'B', 150.0,1,1,1,1,1.0,0.0\n"
                  "3,'C', 150.0,1,1,1,1,1.0,0.0\n4,'D', 150.0,1,1,1,1,1.0,0.0\n5,'E', 150.0,1,1,1,1,1.0,0.0\n"
                  "6,'F', 150.0,4,1,1,1,1.0,0.0\n0 / BUS\n4,'1 ',1,1,1,10,2,0,0,0,0,1,1\n6,'1 ',1,1,1,10,2,0,0,0,0,1,1\n"
                  "0 / LOAD\n0 / FS\n" + kGen + "0 / GEN\n";
  t += ColaRev33("1,2,'1 ',0,0.0001,0,0,0,0,0,0,0,0,1,1,0,1,1\n3,4,'1 ',0,0.00005,0,0,0,0,0,0,0,0,1,1,0,1,1\n"
                 "2,4,'1 ',0,0,0,0,0,0,0,0,0,0,1,1,0,1,1\n1,5,'1 ',0,0.000102,0,0,0,0,0,0,0,0,1,1,0,1,1\n");
  TFlucar f(LeerSalaDeTexto(t));
  const TSalaFlucar& s = f.Sala();
  EXPECT_EQ(s.uniones.size(), 3u);
  EXPECT_EQ(s.ramas.size(), 1u);  // 1.02e-4 is a branch
  f.PrepararProblema();
  EXPECT_EQ(s.nBarrasActivas, 2);  // buses 1 and 5; 6 is isolated
  EXPECT_EQ(s.barras[5]->indice, -1);
  EXPECT_EQ(s.I_to_N_Barras(nullptr, 4), 1);
  EXPECT_DOUBLE_EQ(s.barras[0]->Pneta, 50.0 - 10.0);  // the load of bus 4 reaches bus 1
  EXPECT_FALSE(s.cargas[1]->activo());                 // the load of the isolated bus does not
  EXPECT_THROW(s.I_to_N_Barras(nullptr, 6), std::runtime_error);
}

// The 14-bus file with the branch between buses a and b (written a first) replaced by a 1e-6
// reactance written from `de` to `a_`, and the set point of the PV bus pv moved to vm when given.
struct TCasoUnion {
  std::string nombre;
  int de, a_;
  int pv = 0;
  double vm = 0;
  int ide2 = 2;  // IDE of bus 2
};

std::string ieee14ConUnion(const TCasoUnion& c, int* lineaUnion) {
  std::string t = LeerArchivoDePrueba(FixtureFlucar("ieee14.raw"));
  auto numero = [](int n) { return std::to_string(n); };
  std::istringstream in(t);
  std::ostringstream out;
  std::string l;
  int n = 0;
  bool enRamas = false, enGeneradores = false, enBarras = true;
  const int lo = std::min(c.de, c.a_), hi = std::max(c.de, c.a_);
  while (std::getline(in, l)) {
    ++n;
    if (l.rfind("0 /", 0) == 0) {
      enBarras = false;
      enRamas = l.find("BEGIN BRANCH") != std::string::npos;
      enGeneradores = l.find("BEGIN GENERATOR") != std::string::npos;
    }
    std::string campos = l;
    int32_t I = 0, J = 0;
    if (n > 3 && !TryStrToIntDecimal(NextPal(campos), I)) I = 0;
    if (!TryStrToIntDecimal(NextPal(campos), J)) J = 0;
    if (enRamas && I == lo && J == hi) {
      l = "   " + numero(c.de) + ",    " + numero(c.a_) +
          ",'1 ',  0.00000,  0.000001, 0.00000,   0.00,   0.00,   0.00, 0.00000, 0.00000, 0.00000, 0.00000,1,1,   0.0,"
          "   1,1.0000";
      *lineaUnion = n;
    } else if (enBarras) {
      if (c.pv != 0 && I == c.pv) l.replace(l.find("1.0"), 7, rFlucar(c.vm, 7, 5));
      if (I == 2 && c.ide2 != 2) l.replace(l.find(",2,"), 3, "," + std::to_string(c.ide2) + ",");
    } else if (enGeneradores && c.pv != 0 && I == c.pv) {
      const size_t p = l.find(" 1.0", l.find("'1 '") + 40);
      l.replace(p, 8, " " + rFlucar(c.vm, 7, 5));
    }
    out << l << "\n";
  }
  return out.str();
}

TEST(Red, UnionTomaElTipoMasFuerteEnCualquierOrden) {
  const TCasoUnion casos[] = {
      {"PQ-PV", 12, 6},
      {"PV-PQ", 6, 12},
      {"flotante-PV", 1, 2, 2, 1.06},
      {"PV-flotante", 2, 1, 2, 1.06},
  };
  for (const TCasoUnion& c : casos) {
    SCOPED_TRACE(c.nombre);
    int linea = 0;
    const std::string texto = ieee14ConUnion(c, &linea);
    ASSERT_GT(linea, 0);
    TFlucar unida(LeerSalaDeTexto(texto));
    ASSERT_EQ(unida.Sala().uniones.size(), 1u);
    // The same network with the tie as a plain branch of 1e-6 reactance.
    auto s = std::make_unique<TSalaFlucar>();
    s->umbralUnion = 0.0;
    std::istringstream f(texto);
    s->LeerRaw(f, "prueba.raw");
    TFlucar rama(std::move(s));
    ASSERT_TRUE(rama.Sala().uniones.empty());
    for (TFlucar* x : {&unida, &rama}) {
      x->PrepararProblema();
      ASSERT_TRUE(x->Resolver(1e-9)) << x->MensajeNoConvergencia();
    }
    EXPECT_EQ(unida.Sala().nBarrasActivas, 13);
    ASSERT_NE(unida.Slack(), nullptr);
    EXPECT_TRUE(unida.Slack()->activo());
    auto tension = [](const TFlucar& x, int bus) {
      const TRaw_Bus* b = x.Sala().Unir(nullptr, bus);
      return std::polar(b->VM, b->VA / 180.0 * std::numbers::pi);
    };
    for (int bus = 1; bus <= 14; ++bus)
      EXPECT_LT(std::abs(tension(unida, bus) - tension(rama, bus)), 1e-5) << "barra " << bus;
  }
}

// A bus marked isolated stays out with its load whether a line or a bus tie joins it: bus 14 of
// the 14-bus network, IDE 4, with its line 13-14 or with that line made a tie.
TEST(Red, BarraAisladaUnidaPorUnaUnionQuedaFueraConSuCarga) {
  auto resolver = [](bool conUnion) {
    std::string t = LeerArchivoDePrueba(FixtureFlucar("ieee14.raw"));
    t.replace(t.find("'BUS-14  ', 138.0000,1,"), 23, "'BUS-14  ', 138.0000,4,");
    if (conUnion) {
      const std::string linea = "0.17093,  0.34802";
      t.replace(t.find(linea), linea.size(), "0.00000,  0.00000");
    }
    auto f = std::make_unique<TFlucar>(LeerSalaDeTexto(t));
    f->PrepararProblema();
    EXPECT_TRUE(f->Resolver(1e-10, 20));
    return f;
  };
  const auto linea = resolver(false), union_ = resolver(true);
  ASSERT_EQ(union_->Sala().uniones.size(), 1u);
  EXPECT_FALSE(union_->Sala().barras[12]->fusionada);
  EXPECT_FALSE(union_->Sala().barras[13]->fusionada);
  ASSERT_EQ(linea->Sala().nBarrasActivas, 13);
  ASSERT_EQ(union_->Sala().nBarrasActivas, 13);
  for (int32_t k = 0; k < 13; ++k) {
    const TRaw_Bus* a = linea->Sala().barrasActivas[static_cast<size_t>(k)];
    const TRaw_Bus* b = union_->Sala().barrasActivas[static_cast<size_t>(k)];
    EXPECT_NEAR(a->VM, b->VM, 1e-12) << a->I;
    EXPECT_NEAR(a->VA, b->VA, 1e-10) << a->I;
    EXPECT_EQ(a->Pneta, b->Pneta) << a->I;  // bus 13 does not take bus 14's 14.9 MW
  }
}

TEST(Red, UnionDeConsignasDistintasODosFlotantesEsError) {
  const struct {
    TCasoUnion c;
    std::string texto;
  } casos[] = {
      {{"flotante-PV", 1, 2}, "las barras 1 (tensión 1.06000) y 2 (tensión 1.04500), que regulan tensión con consignas "
                              "distintas"},
      {{"PV-PV", 2, 3}, "las barras 2 (tensión 1.04500) y 3 (tensión 1.01000)"},
      {{"dos flotantes", 2, 1, 2, 1.06, 3}, "junta las barras flotantes (IDE 3) 2 y 1"},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.c.nombre);
    int linea = 0;
    const std::string texto = ieee14ConUnion(k.c, &linea);
    try {
      LeerSalaDeTexto(texto);
      ADD_FAILURE();
    } catch (const EErrorDeLectura& e) {
      EXPECT_NE(std::string(e.what()).find(k.texto), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("la unión de barras " + std::to_string(k.c.de) + "-"), std::string::npos)
          << e.what();
      EXPECT_EQ(e.linea, linea);
      EXPECT_EQ(e.archivo, "prueba.raw");
    }
  }
}

// The 14-bus file without the lines that begin with the given texts, and with bus lines changed.
std::string ieee14Cambiado(const std::vector<std::string>& sin,
                           const std::vector<std::pair<std::string, std::string>>& cambios = {}) {
  std::istringstream in(LeerArchivoDePrueba(FixtureFlucar("ieee14.raw")));
  std::ostringstream out;
  std::string l;
  while (std::getline(in, l)) {
    bool quitar = false;
    for (const std::string& p : sin) quitar = quitar || l.rfind(p, 0) == 0;
    for (const auto& [de, a] : cambios)
      if (l.rfind(de, 0) == 0) l = a + l.substr(de.size());
    if (!quitar) out << l << "\n";
  }
  return out.str();
}

TEST(Red, IslasSinBarraFlotanteSeNombranAntesDeResolver) {
  const std::string b78 = "    7,     8,'1 '", b12 = "    1,     2,'1 '", b15 = "    1,     5,'1 '";
  const struct {
    const char* nombre;
    std::string texto, mensaje;
  } casos[] = {
      {"una barra", ieee14Cambiado({b78}), "una isla de la red no tiene barra flotante (IDE 3): barras 8 (1 barra)"},
      {"trece barras", ieee14Cambiado({b12, b15}),
       "una isla de la red no tiene barra flotante (IDE 3): barras 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, ... (13 barras)"},
      {"sin flotante", ieee14Cambiado({}, {{"    1,'BUS-1   ', 138.0000,3", "    1,'BUS-1   ', 138.0000,2"}}),
       "la red no tiene barra flotante (IDE 3) entre sus 14 barras activas"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    TFlucar f(LeerSalaDeTexto(c.texto));
    try {
      f.PrepararProblema();
      ADD_FAILURE();
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "TSalaFlucar.NumerarBarras: " + c.mensaje + " (archivo prueba.raw)");
    }
  }
  // A bus out of service (IDE 4) is left out, with its branch and generator.
  TFlucar f(LeerSalaDeTexto(ieee14Cambiado({}, {{"    8,'BUS-8   ', 138.0000,2", "    8,'BUS-8   ', 138.0000,4"}})));
  f.PrepararProblema();
  EXPECT_EQ(f.Sala().nBarrasActivas, 13);
  EXPECT_TRUE(f.Resolver(1e-9)) << f.MensajeNoConvergencia();
}

TEST(Red, ShuntConmutableBloqueadoEntraComoAdmitancia) {
  std::string r = raw30("1,2,'1 ',0.01,0.1,0,0,0,0,0,0,0,0,1,0,1,1\n2,3,'1 ',0.01,0.1,0,0,0,0,0,0,0,0,1,0,1,1\n", "",
                        "3,0,1.05,0.95,0,25.0,1,25.0\n");
  TFlucar f(LeerSalaDeTexto(r));
  f.PrepararProblema();
  const TComplejo y = 1.0 / TComplejo(0.01, 0.1);
  EXPECT_NEAR(std::abs(f.Sala().MY->Coef(3, 3) - (y + TComplejo(0.0, 25.0 / 50.0))), 0.0, 1e-12);
  EXPECT_EQ(f.BuscarBarra(3)->IDE, 1);
  // The bus line's GL and BL below revision 32 are an admittance too.
  EXPECT_NEAR(std::abs(f.Sala().MY->Coef(2, 2) - (2.0 * y + TComplejo(5.0, 10.0) / 50.0)), 0.0, 1e-12);
  EXPECT_EQ(f.BuscarBarra(2)->Pneta, 0.0);
}

TEST(Driver, EtiquetasDeTensionYSobrecargas) {
  const std::string bus2 = "2,'B', 500.0,1,1,1,1,1.0,0.0\n";
  TFlucar f(LeerSalaDeTexto(tres("", "1,2,'1 ',0.01,0.1,0,0,0,0,0,0,0,0,1,1,0,1,1\n"
                                     "2,3,'1 ',0.01,0.1,0,10,0,0,0,0,0,0,1,1,0,1,1\n", "", bus2)));
  f.PrepararProblema();
  ASSERT_TRUE(f.Resolver());
  struct Caso {
    int bus;
    double vm;
    const char* etiqueta;
  };
  for (const Caso& c : {Caso{3, 0.92, "INFERIOR A MIN  "}, Caso{3, 1.08, "SUPERIOR A MAX  "},
                        Caso{2, 0.9499, "INFERIOR A MIN  "}, Caso{2, 1.06, "SUPERIOR A MIN  "},
                        Caso{2, 0.95, nullptr}, Caso{3, 0.95, nullptr}}) {
    TRaw_Bus* b = f.BuscarBarra(c.bus);
    const double vm = b->VM;
    b->VM = c.vm;
    const std::string log = f.TextoLogTensiones(1, 2, 0, 3);
    b->VM = vm;
    if (c.etiqueta)
      EXPECT_NE(log.find(std::string("\t\t") + c.etiqueta + "\t" + std::to_string(c.bus) + "\t"), std::string::npos)
          << c.bus << " " << c.vm;
    else
      EXPECT_EQ(log.find("\t\t"), log.find("\t\tSOBRECARGA")) << c.bus << " " << c.vm;
  }
  // Only the rated line (10 MVA carrying 20 MW) is overloaded.
  const std::string log = f.TextoLogTensiones(1, 2, 0, 3);
  EXPECT_NE(log.find("SOBRECARGA EN LINEA  \t'B'\t'C'\t\t'1 '\t"), std::string::npos);
  EXPECT_EQ(log.find("'A'\t'B'"), std::string::npos);
  // The rated line only counts between zones: one zone, so capacity A-A is the sum with the
  // unrated line making it unlimited.
  EXPECT_TRUE(std::isinf(f.CapacidadEntreZonas(1, 1)));
}

TEST(Driver, ParticipacionesYEscalado) {
  std::string t = " 0, 100.0, 33\nT\n\n1,'A', 150.0,3,1,1,1,1.0,0.0\n2,'B', 150.0,1,1,1,1,1.0,0.0\n0 / BUS\n"
                  "2,'1 ',1,1,1,30,15,0,0,0,0,1,1\n2,'2 ',1,1,1,10,0,0,0,0,0,1,1\n2,'3 ',1,1,1,-5,0,0,0,0,0,1,1\n"
                  "2,'4 ',1,1,1,8,1,0,0,0,0,1,0\n0 / LOAD\n0 / FS\n" + kGen + "0 / GEN\n" +
                  ColaRev33("1,2,'1 ',0.01,0.1,0,0,0,0,0,0,0,0,1,1,0,1,1\n");
  TFlucar f(LeerSalaDeTexto(t));
  TDAofNReal w(1, 0.0);
  f.InicializarParticipaciones(w);
  EXPECT_DOUBLE_EQ(w[0], 35.0);
  const auto& c = f.Sala().cargas;
  EXPECT_DOUBLE_EQ(c[0]->participacion, 30.0 / 35.0);
  EXPECT_DOUBLE_EQ(c[2]->participacion, 0.0);  // negative base load
  f.AnularCargas();
  f.EscalarCargasPorZona(TDAofNReal{-70.0});
  EXPECT_DOUBLE_EQ(c[0]->PL, 60.0);
  EXPECT_DOUBLE_EQ(c[0]->QL, 30.0);
  EXPECT_DOUBLE_EQ(c[3]->PL, 0.0);  // SCALE 0
  EXPECT_THROW(f.IndiceDeZona(5), std::runtime_error);
}

TEST(Zonas, FlujosCapacidadesYSobrecargas) {
  TMatOfNReal env, rec, cap, sob;
  for (auto* m : {&env, &rec, &cap, &sob}) DimensionarMatriz(*m, 2);
  // One line of 100 carrying 130 from zone 0 to 1: full rating, overload 30.
  std::vector<TElementoZonal> una{{0, 1, 130, -128, 100}, {0, 0, 50, -50, 10}};
  FlujosEntreZonas(una, env, rec);
  AnalizarSobrecargas(una, cap, sob);
  EXPECT_DOUBLE_EQ(env[0][1], 130);
  EXPECT_DOUBLE_EQ(rec[0][1], 128);
  EXPECT_DOUBLE_EQ(cap[0][1], 100);
  EXPECT_DOUBLE_EQ(sob[0][1], 30);
  EXPECT_DOUBLE_EQ(sob[0][0], 0);  // inside one zone: counted, never overloaded
  // Two lines of 100, one with 150: capacity 200 x 100/150. Flow 0 counts as from zj to zi.
  std::vector<TElementoZonal> dos{{0, 1, 150, -148, 100}, {0, 1, 60, -59, 100}, {1, 0, 0.0, 0.0, 40}};
  AnalizarSobrecargas(dos, cap, sob);
  EXPECT_NEAR(cap[0][1], 200.0 * 100.0 / 150.0 + 40.0 * 0 + 40.0 * 100.0 / 150.0, 1e-9);
  // Unrated: never overloaded, unlimited capacity.
  std::vector<TElementoZonal> sinRating{{0, 1, 500, -490, 0}};
  AnalizarSobrecargas(sinRating, cap, sob);
  EXPECT_EQ(sob[0][1], 0.0);
  EXPECT_TRUE(std::isinf(cap[0][1]));
  // Work matrices kept between calls carry nothing from one call to the next.
  TTrabajoSobrecargas trabajo;
  TMatOfNReal cap2 = cap, sob2 = sob;
  for (const auto* e : {&dos, &una, &dos, &sinRating, &una}) {
    AnalizarSobrecargas(*e, cap, sob);
    AnalizarSobrecargas(*e, cap2, sob2, trabajo);
    EXPECT_EQ(cap2, cap);
    EXPECT_EQ(sob2, sob);
  }
}

TEST(Zonas, ReglaDeArco) {
  TEntradaReglaArco e;
  e.F = -128;
  e.H = 130;
  e.C = 100;
  e.O = 30;
  e.M = 30;
  e.x = 130;
  e.PMax = 100;
  e.contador = 3;
  e.modRendimiento = e.modCapacidad = true;
  TSalidaReglaArco s = ReglaArco(e);
  EXPECT_NEAR(s.PMax, (1 - 32.0 / 100.0) * 128, 1e-12);
  EXPECT_DOUBLE_EQ(s.rendimiento, 1.0);  // 130 / 128 > 1
  EXPECT_DOUBLE_EQ(s.diferencia, 30);
  e.O = 1.5;  // a small overload takes the extra term
  EXPECT_NEAR(ReglaArco(e).PMax, (1 - 3.5 / 100.0 - 0.015) * 128, 1e-12);
  {
    // The network carries 297 between the zones while the link was dispatched 289: the cut comes
    // off the link's own flow, or a capacity above it would change nothing.
    TEntradaReglaArco r = e;
    r.F = -297.4;
    r.x = 288.66;
    r.C = 290.3;
    r.O = 5.0;
    EXPECT_NEAR(ReglaArco(r).PMax, (1 - 7.0 / 290.3) * 297.4 - (297.4 - 288.66), 1e-9);
    EXPECT_LT(ReglaArco(r).PMax, r.x);
  }
  e.O = 99;  // a capacity below zero is clamped
  EXPECT_EQ(ReglaArco(e).PMax, 0.0);
  e.O = 0;
  e.contador = 2;
  EXPECT_DOUBLE_EQ(ReglaArco(e).PMax, 100);
  e.M = 2.0;  // no overload above 2 MW: capacity unchanged
  EXPECT_DOUBLE_EQ(ReglaArco(e).PMax, 100);
  e.F = 0.05;  // efficiency 1 whenever |F| < 0.1
  EXPECT_DOUBLE_EQ(ReglaArco(e).rendimiento, 1.0);
  e.F = -100;
  e.H = -50;  // F < 0 and H < 0: F / -H = 2, clamped to 1; F = 50, H = 100: -2 -> 0
  EXPECT_DOUBLE_EQ(ReglaArco(e).rendimiento, 1.0);
  e.F = 50;
  e.H = 100;
  EXPECT_DOUBLE_EQ(ReglaArco(e).rendimiento, 0.0);
  e.H = 0;  // no flow at A's side: efficiency 1
  EXPECT_DOUBLE_EQ(ReglaArco(e).rendimiento, 1.0);
  // Toll: |delta / F| > 0.2 and |delta| > 50.
  e.modPeaje = true;
  e.F = 100;
  e.x = -200;
  EXPECT_DOUBLE_EQ(ReglaArco(e).peaje, 1.0);
  e.x = -140;
  EXPECT_DOUBLE_EQ(ReglaArco(e).peaje, e.peaje);
}

}  // namespace

// The CO2 emission factors of a small hand-made system: one low-cost plant, five high-cost plants
// of known emission rates and an import, over two daily steps of two blocks.
#include "engine/uCalculadorEmisionesCO2.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actors/uGeneradores.h"
#include "actors/unodos.h"
#include "engine/usalasdejuego.h"
#include "model/uglobs.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

// An actor of the trade list: only its block powers matter here.
class TImportacion : public TActorUniNodal {
 public:
  TImportacion(std::string n, TNodo* nodo_) : TActorUniNodal(0, std::move(n), nullptr, nullptr, nullptr, nodo_) {}
};

struct Sistema {
  fs::path carpeta;
  TSalaDeJuego sala;
  std::unique_ptr<TNodo> nodo = std::make_unique<TNodo>(0, "N");
  std::vector<TGenerador*> g;
  TImportacion* imp = nullptr;

  // nHcmr high-cost plants H1.. born 2021.. with rates 0.5, 0.6, ...
  explicit Sistema(int nHcmr, const std::string& nombre) {
    uglobs_Inicializar();
    carpeta = CarpetaDePruebas() / ("tarvex_co2_" + std::to_string(getpid()) + "_" + nombre);
    fs::remove_all(carpeta);
    const NReal ini = EncodeDate(2025, 6, 1);
    sala.globs = std::make_unique<TGlobs>("globs", 0, std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini + 10),
                                          std::make_unique<TFecha>(ini), std::make_unique<TFecha>(ini),
                                          std::make_unique<TFecha>(ini + 20), TDAofNReal{10, 14});
    TGlobs& G = *sala.globs;
    G.HorasDelPaso = 24;
    G.semilla_inicial_sim = 31;
    G.NCronicasSim = 1;
    G.kcronica = 1;
    G.FactorEmisiones_MargenOperativoTipo = 2;
    G.FactorEmisiones_ProyectoEolicoSolar = true;
    G.FechaInicioDelPaso = std::make_unique<TFecha>(ini);
    sala.carpetaCorrida = carpeta.string() + "/";
    sala.gens = std::make_unique<TListaDeCosasConNombre>(0, "gens");
    sala.ComercioInternacional = std::make_unique<TListaDeCosasConNombre>(0, "ci");
    auto agregar = [&](const std::string& n, NReal tasa, bool lcmr, int anio, TDAofNReal P) {
      const TFecha nac(EncodeDate(anio, 1, 1));
      auto gen = std::make_unique<TGenerador>(0, n, &nac, nullptr, nullptr, nodo.get(), tasa, lcmr);
      gen->P = std::move(P);
      g.push_back(gen.get());
      sala.gens->Add(std::move(gen));
    };
    agregar("L1", 0.0, true, 2020, {60, 0});
    agregar("H1", 0.5, false, 2021, {20, 0});
    for (int k = 2; k <= nHcmr; ++k) agregar("H" + std::to_string(k), 0.4 + 0.1 * k, false, 2020 + k, {5, 5});
    auto i = std::make_unique<TImportacion>("I1", nodo.get());
    i->P = {-3, 4};  // an export counts as no import
    imp = i.get();
    sala.ComercioInternacional->Add(std::move(i));
  }
  ~Sistema() { fs::remove_all(carpeta); }
};

std::vector<std::string> lineasDe(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::vector<std::string> v;
  std::string l;
  while (std::getline(f, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    v.push_back(l);
  }
  return v;
}

std::vector<std::string> campos(const std::string& l) {
  std::vector<std::string> v;
  std::string x;
  std::istringstream in(l);
  while (std::getline(in, x, '\t')) v.push_back(x);
  if (!l.empty() && l.back() == '\t') v.push_back("");
  return v;
}

}  // namespace

TEST(EmisionesCO2, FactoresCalculadosAMano) {
  Sistema s(5, "mano");
  TCalculadorEmisionesCO2 c(s.sala, 0);
  c.InicioCronica();
  c.AcumularPaso();
  c.AcumularPaso();
  const TFactoresCO2 f = c.CalcularAnio(2025);
  // Energies of two days: L1 2 x 600, H1 2 x 200, H2..H5 2 x 120 each, imports 2 x 56.
  EXPECT_DOUBLE_EQ(f.EL, 1200);
  EXPECT_DOUBLE_EQ(f.EH, 400 + 4 * 240);
  EXPECT_DOUBLE_EQ(f.EI, 112);
  EXPECT_DOUBLE_EQ(f.CL, 0);
  EXPECT_DOUBLE_EQ(f.CH, 400 * 0.5 + 240 * (0.6 + 0.7 + 0.8 + 0.9));
  EXPECT_DOUBLE_EQ(f.EF_OM_Average, f.CH / (1200 + 1360 + 112));
  EXPECT_DOUBLE_EQ(f.EF_OM_Simple, f.CH / 1360);
  // Hourly supply: 20 hours of 100 MW and 28 of 24 MW; the low-cost energy 1312 MWh covers the
  // 1152 MWh of the base and reaches into the 20 peak hours: Lambda = 28 / 48.
  EXPECT_DOUBLE_EQ(f.Lambda, 28.0 / 48.0);
  EXPECT_DOUBLE_EQ(f.EF_OM_SimpleAdjusted, (20.0 / 48.0) * f.CH / 1360);
  EXPECT_DOUBLE_EQ(f.curva.front(), 100);
  EXPECT_DOUBLE_EQ(f.curva.back(), 24);
  // The five newest plants H5..H1 hold 1360 MWh, above 20% of 2560: the build margin.
  ASSERT_TRUE(f.hayBM);
  EXPECT_DOUBLE_EQ(f.EF_BM, f.CH / 1360);
  EXPECT_DOUBLE_EQ(f.EF_CM, 0.75 * f.EF_OM_SimpleAdjusted + 0.25 * f.EF_BM);
}

// The file: header block per chronicle, one line per calendar year of the chronicle (a year change
// within it closes the year), the layout's column counts.
TEST(EmisionesCO2, ArchivoPorAnio) {
  Sistema s(5, "archivo");
  {
    TCalculadorEmisionesCO2 c(s.sala, 0);
    EXPECT_EQ(c.Archivo(), s.sala.carpetaCorrida + "quoral_CO2_31x1.xlt");
    EXPECT_FALSE(fs::exists(c.Archivo()));  // in place only once closed
    s.sala.globs->FechaInicioDelPaso = std::make_unique<TFecha>(EncodeDate(2025, 12, 31));
    c.InicioCronica();
    c.AcumularPaso();
    s.sala.globs->FechaInicioDelPaso = std::make_unique<TFecha>(EncodeDate(2026, 1, 1));
    c.AcumularPaso();
    c.AcumularPaso();
    c.FinCronica();
    c.Cerrar();
  }
  const auto l = lineasDe(s.sala.carpetaCorrida + "quoral_CO2_31x1.xlt");
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1].rfind("CRONICA:\t1\tSemillaAleatoria:\t", 0), 0u);
  const size_t columnas = 2 + 6 + 1 + 6 + 11 + 100;  // energies, import, emissions, totals and factors, curve
  EXPECT_EQ(campos(l[2]).size(), columnas);
  EXPECT_EQ(campos(l[3]).size(), columnas);
  EXPECT_EQ(campos(l[3])[2], "L1");
  EXPECT_EQ(campos(l[2])[2], "MWh*");
  const auto a2025 = campos(l[4]), a2026 = campos(l[5]);
  EXPECT_EQ(a2025[0], "2025");
  EXPECT_EQ(a2025[1], "24");
  EXPECT_EQ(a2026[0], "2026");
  EXPECT_EQ(a2026[1], "48");
  EXPECT_EQ(a2026.size(), columnas);
  EXPECT_EQ(a2025[2], " 6.0000000000000000E+002");
}

// Too few plants for the build margin: both margins are empty cells, with an alert, and the file
// is still written (the simulation goes on).
TEST(EmisionesCO2, SinGrupoDeMargenDeConstruccion) {
  Sistema s(3, "sinbm");
  TCalculadorEmisionesCO2 c(s.sala, 2);
  EXPECT_EQ(c.Archivo(), s.sala.carpetaCorrida + "quoral_CO2_31x1h2.xlt");
  c.InicioCronica();
  c.AcumularPaso();
  EXPECT_FALSE(c.CalcularAnio(2025).hayBM);
  c.Cerrar();
  const auto l = lineasDe(c.Archivo());
  ASSERT_EQ(l.size(), 5u);
  const auto v = campos(l[4]);
  const size_t base = 2 + 4 + 1 + 4;  // year, hours, energies, emissions
  EXPECT_EQ(v[base + 8], "");
  EXPECT_EQ(v[base + 9], "");
  EXPECT_NE(v[base + 10], "");  // Lambda
}

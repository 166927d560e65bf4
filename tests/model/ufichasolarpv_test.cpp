#include "model/ufichasolarpv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "model/ucosa.h"

namespace {

class FichaSolarPV : public ::testing::Test {
 protected:
  void SetUp() override { ufichasolarpv_Inicializar(); }
};

std::unique_ptr<TFichaSolarPV> leer(const std::string& texto) {
  std::unique_ptr<TCosa> c;
  TArchiTexto r(std::make_unique<std::istringstream>(texto), "ficha.txt", 0, nullptr);
  r.avisosEnConsola = false;
  r.ReadCosa("_", c);
  auto* f = dynamic_cast<TFichaSolarPV*>(c.get());
  if (f == nullptr) throw std::runtime_error("no es un TFichaSolarPV");
  c.release();
  return std::unique_ptr<TFichaSolarPV>(f);
}

}  // namespace

// The sheet is a registered class with its own keys; a current file reads and writes back as it was.
TEST_F(FichaSolarPV, ClavesPropiasIdaYVuelta) {
  const std::string texto =
      "VERSION=170\n_= <+TFichaSolarPV>\n  capa= 0;\n  fecha= 2020-01-01;\n  expandida= 0;\n  periodicidad= NIL;\n"
      "  PMax_Inversor= 2.5;\n  PMax_1000_W_m2= 3;\n  disp= 0.97;\n  tRepHoras= 24;\n"
      "  PagoPorDisponibilidad_USD_MWh= 1.5;\n  PagoPorEnergia_USD_MWh= 40;\n  latitud= -34.9;\n  longitud= -56.2;\n"
      "  inclinacion= 30;\n  azimut= 0;\n  fPerdidas_pu= 0.1;\n  reflexion_suelo= 0.2;\n<-TFichaSolarPV>;\n";
  auto f = leer(texto);
  EXPECT_EQ(f->NombreClase(), "TFichaSolarPV");
  EXPECT_DOUBLE_EQ(f->PMax_Inversor, 2.5);
  EXPECT_DOUBLE_EQ(f->PMax_1000_W_m2_Neta, 3 * 0.9);
  EXPECT_DOUBLE_EQ(f->PagoPorEnergia_USD_MWh, 40);
  EXPECT_EQ(f->InfoAd(), "PMáx= 2.5 MW, fDisp= 0.97 p.u., tRep= 24 hs");
  auto salida = std::make_unique<std::ostringstream>();
  std::ostringstream* s = salida.get();
  TArchiTexto w(std::move(salida), "ficha.txt", false);
  w.WriteCosa("_", f.get());
  w.Cerrar();
  EXPECT_EQ(s->str(), texto);
}

// Older files give the module power from the area and the efficiency, and the inverter limit from
// PMax; older payment keys fill the current fields.
TEST_F(FichaSolarPV, ArchivoAntiguoDerivaLaPotenciaDelModulo) {
  auto f = leer(
      "VERSION=120\n_= <+TFichaSolarPV>\n  capa= 0;\n  fecha= 2010-01-01;\n  expandida= 0;\n  PMax= 1;\n  disp= 1;\n"
      "  tRepHoras= 0;\n  PagoPorDisponibilidad_USD_MWh= 2;\n  PagoPorEnergia_USD_MWh= 3;\n  area= 20000;\n"
      "  latitud= 0;\n  longitud= 0;\n  inclinacion= 0;\n  azimut= 0;\n  rendimiento= 0.15;\n  reflexion_suelo= 0;\n"
      "<-TFichaSolarPV>;\n");
  const double c = 20000 * 0.001 * 0.15 / (1 - 0.0335);  // 3.104 MW: three units
  EXPECT_DOUBLE_EQ(f->fPerdidas_pu, 0.0335);
  EXPECT_DOUBLE_EQ(f->PMax_Inversor, 1);
  EXPECT_DOUBLE_EQ(f->PMax_1000_W_m2, c / 3);
  EXPECT_DOUBLE_EQ(f->PMax_1000_W_m2_Neta, c / 3 * (1 - 0.0335));
  EXPECT_DOUBLE_EQ(f->PagoPorDisponibilidad_USD_MWh, 2);
}

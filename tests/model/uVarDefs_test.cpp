/*
 * Checks typed views over variables held elsewhere: each view reads, converts and parses its
 * target through one common interface. Some cases publish views into the list of a named object
 * and look them up by name; the rest build a view directly over a local variable. The views refer
 * to the variable and hold no copy, so a test changes the variable and expects the view to follow,
 * or sets text through the view and inspects the variable. PubliVars comes before the publishing
 * helpers because it starts the list afresh.
 */
#include "model/uVarDefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/uCosaConNombre.h"
#include "numerics/uevaluador.h"

namespace {

// Turns the outcome of a call into text that can be compared. Only EConvertError gets the prefix,
// so a match on the prefixed string checks the exception type as well as its message. A call that
// throws nothing gives "(sin error)".
std::string mensajeDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const EConvertError& e) {
    return std::string("EConvertError: ") + e.what();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(sin error)";
}

// Names in list order, so one comparison covers content, count and order.
TDAofString nombres(const TCosaConNombre& c) {
  TDAofString res;
  for (const auto& v : c.varDefs->items) res.push_back(v->nombre);
  return res;
}

// A named object that publishes one variable of every kind.
struct TGenerador : TCosaConNombre {
  NReal P = 12.5;
  NInt estado = 3;
  bool encendido = true;
  std::unique_ptr<TFecha> arranque;
  TDAofNReal potencias{1.0, 2.0, 3.0};
  TDAofNInt unidades{4, 5};

  TGenerador() : TCosaConNombre(0, "G1") {}

  void PubliVars() override {
    // The base call empties the list. Without it a second PubliVars would append the same names
    // again.
    TCosaConNombre::PubliVars();
    PubliVarNR(*this, "P", "MW", 12, 3, &P);
    PubliVarNI(*this, "Estado", "-", &estado);
    PubliVarB(*this, "Encendido", "-", &encendido);
    PubliVarFecha(*this, "Arranque", &arranque);
    // A vector adds itself and then one view per element. The last argument picks the suffix: true
    // gives _P1, false gives [1]. With 3 and 2 elements, the six calls here make 11 entries.
    PubliVarVNR(*this, "PPoste", "MW", 12, 3, &potencias, true);
    PubliVarVNI(*this, "Unidades", "-", &unidades, false);
  }
};

TEST(VarDefs, PubliVarsPublicaEnOrdenYReconstruyeLaLista) {
  TGenerador g;
  EXPECT_EQ(BuscarVarDef(g, "P"), nullptr);  // nothing published yet
  g.PubliVars();
  g.PubliVars();  // a second call starts from an empty list
  EXPECT_EQ(nombres(g), (TDAofString{"P", "Estado", "Encendido", "Arranque", "PPoste", "PPoste_P1", "PPoste_P2",
                                     "PPoste_P3", "Unidades", "Unidades[1]", "Unidades[2]"}));
  TVarDef* v = nullptr;
  ASSERT_TRUE(ExisteVarDef(g, "PPoste_P2", v));
  EXPECT_EQ(v->cosa, &g);
  EXPECT_EQ(v->AsNReal(), 2.0);
  // v still holds the match for PPoste_P2, so the null check below shows that a failed search
  // overwrites it.
  EXPECT_FALSE(ExisteVarDef(g, "pposte_p2", v));  // case-sensitive
  EXPECT_EQ(v, nullptr);
  int32_t idx = 0;
  EXPECT_FALSE(g.varDefs->BuscarIndice("X", idx));
  EXPECT_EQ(idx, -1);
  EXPECT_FALSE(BuscarVarDef(g, "P")->flg_publicar);
}

TEST(VarDefs, VectoresYSusVistasDeElemento) {
  struct Caso {
    bool porPoste;
    TDAofString nombres;
    std::vector<int32_t> idx;
  };
  // The vector itself comes first with idx 0. Views named by _P carry their 1-based position in
  // idx, while bracketed ones keep 0 and show the position only in the name.
  for (const Caso& c : {Caso{true, {"x", "x_P1", "x_P2", "x_P3"}, {0, 1, 2, 3}},
                        Caso{false, {"x", "x[1]", "x[2]", "x[3]"}, {0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.porPoste);
    TCosaConNombre r(0, "R");
    TDAofNReal a{1.5, 2.5, 3.5};
    TDAofNInt b{7, 8, 9};
    r.PubliVars();
    auto* vr = PubliVarVNR(r, "x", "u", 10, 4, &a, c.porPoste);
    ASSERT_NE(vr, nullptr);
    EXPECT_EQ(nombres(r), c.nombres);
    for (size_t k = 0; k < c.idx.size(); ++k) EXPECT_EQ(r.varDefs->Items(int32_t(k))->idx, c.idx[k]);
    EXPECT_NE(dynamic_cast<TVarDef_PNR*>(r.varDefs->Items(1)), nullptr);

    r.PubliVars();
    ASSERT_NE(PubliVarVNI(r, "x", "u", &b, c.porPoste), nullptr);
    EXPECT_EQ(nombres(r), c.nombres);
    for (size_t k = 0; k < c.idx.size(); ++k) EXPECT_EQ(r.varDefs->Items(int32_t(k))->idx, c.idx[k]);
    // Item 0 is the vector, so item 3 is the third element, b[2].
    EXPECT_EQ(r.varDefs->Items(3)->AsNInt(), 9);
  }

  TCosaConNombre r(0, "R");
  TDAofNReal vacioR;
  TDAofNInt vacioI;
  r.PubliVars();
  // With no elements nothing is published, not even the vector, and the result is null; callers
  // have to allow for that.
  EXPECT_EQ(PubliVarVNR(r, "x", "u", 10, 4, &vacioR, true), nullptr);
  EXPECT_EQ(PubliVarVNI(r, "y", "u", &vacioI, false), nullptr);
  EXPECT_EQ(r.varDefs->Count(), 0);
}

// Element views read the array as it is at each access, also after it was resized or reassigned.
TEST(VarDefs, LasVistasDeElementoLeenElArregloVivo) {
  TCosaConNombre r(0, "R");
  TDAofNReal a{1.0, 2.0};
  TDAofNInt b{10, 20};
  r.PubliVars();
  PubliVarVNR(r, "a", "u", 10, 4, &a, true);
  PubliVarVNI(r, "b", "u", &b, true);
  TVarDef* a2 = BuscarVarDef(r, "a_P2");
  TVarDef* b2 = BuscarVarDef(r, "b_P2");
  // Resolved before the arrays change, so that a view holding on to this first address would fail
  // the reads below.
  a2->ResolverDireccion();
  b2->ResolverDireccion();

  a[1] = 5.0;
  EXPECT_EQ(a2->AsNReal(), 5.0);

  const NReal* antes = a.data();
  a.resize(1000, 0.0);  // reallocates
  ASSERT_NE(a.data(), antes);
  a[1] = 7.0;
  b = TDAofNInt{1, 2, 3, 4, 5, 6, 7, 8};  // reassigned
  EXPECT_EQ(a2->AsNReal(), 7.0);
  EXPECT_EQ(b2->AsNInt(), 2);
  EXPECT_EQ(BuscarVarDef(r, "a")->AsDAOfNReal().size(), 1000u);

  b2->SetFromStr("42");
  EXPECT_EQ(b[1], 42);

  // Index 1 no longer exists. Both the read and the explicit resolution must check the size again
  // instead of using the earlier address.
  a.resize(1);
  EXPECT_THROW(a2->AsNReal(), std::out_of_range);
  EXPECT_THROW(a2->ResolverDireccion(), std::out_of_range);
}

struct TRegistro {
  NReal x = 0;
  TDAofNInt cuentas;
};

TEST(VarDefs, VectorDentroDeUnRegistro) {
  TCosaConNombre r(0, "R");
  std::vector<TRegistro> regs(2);
  regs[1].cuentas = {3, 4, 5};
  r.PubliVars();
  // The vector is reached as record 1 of regs plus a member pointer, which stays valid when the
  // records move in memory.
  TVarDef_PVNI* v = PubliVarPVNI(r, "c", "-", &regs, 1, &TRegistro::cuentas, true);
  EXPECT_EQ(nombres(r), (TDAofString{"c", "c_P1", "c_P2", "c_P3"}));
  // Unlike the views of a plain vector, these keep idx 0 even with the _P suffix.
  EXPECT_EQ(r.varDefs->Items(1)->idx, 0);
  // typeid on a reference to a polymorphic object gives its dynamic type. The equality demands
  // exactly TVarDef_NI, where a dynamic_cast would also accept a derived class.
  const TVarDef& item1 = *r.varDefs->Items(1);
  EXPECT_EQ(typeid(item1), typeid(TVarDef_NI));
  EXPECT_EQ(v->AsStr(), "3\t4\t5");

  regs.resize(100);  // the records move
  regs[1].cuentas = {30, 40, 50, 60};
  TVarDef* c3 = BuscarVarDef(r, "c_P3");
  EXPECT_EQ(c3->AsNInt(), 50);
  // Count is the highest index, not the size: four elements give 3.
  EXPECT_EQ(v->Count(), 3);
  c3->SetFromStr("-8");
  EXPECT_EQ(regs[1].cuentas[2], -8);

  regs.resize(1);  // the record is gone
  EXPECT_THROW(c3->AsNInt(), std::out_of_range);
  EXPECT_THROW(v->AsStr(), std::out_of_range);

  // An empty inner vector still publishes the vector itself.
  TCosaConNombre s(0, "S");
  s.PubliVars();
  PubliVarPVNI(s, "c", "-", &regs, 0, &TRegistro::cuentas, false);
  EXPECT_EQ(nombres(s), TDAofString{"c"});
}

TEST(VarDefs, FormatoExponente) {
  struct Caso {
    NReal x;
    int32_t precision, decimales;
    const char* texto;
  };
  // precision is the number of significant digits and decimales the least number of exponent
  // digits: 1234.5 with 10 and 4 has nine decimals and E+0003. A longer exponent is not cut, as
  // 1e100 shows with 2. Rounding may carry into the exponent, so 9.99 to two digits becomes
  // 1.0E+1. Negative zero loses its sign, and a single digit has no decimal point.
  for (const Caso& c : {Caso{1234.5, 10, 4, "1.234500000E+0003"},
                        Caso{-0.00012345, 3, 2, "-1.23E-04"},
                        Caso{0.0, 4, 4, "0.000E+0000"},
                        Caso{-0.0, 2, 1, "0.0E+0"},
                        Caso{1e100, 2, 2, "1.0E+100"},
                        Caso{1.0 / 3.0, 20, 9, "3.33333333333333E-0001"},  // at most 15 digits, 4 exponent digits
                        Caso{9.99, 2, 1, "1.0E+1"},
                        Caso{7.0, 1, 0, "7E+0"}}) {
    EXPECT_EQ(NRealToStrExponente(c.x, c.precision, c.decimales), c.texto) << c.x;
  }
}

TEST(VarDefs, ConversionesDeEscalares) {
  TCosaConNombre o(0, "O");
  NReal x = 1234.5;
  NInt n = -7;
  bool b = true;
  TVarDef_NR vr(&o, "x", "MW", 10, 4, &x);
  TVarDef_NI vi(&o, "n", "-", &n);
  TVarDef_B vb(&o, "b", "-", &b);

  EXPECT_EQ(vr.AsStr(), "1.234500000E+0003");
  EXPECT_EQ(vr.AsStrSerializado(), vr.AsStr());
  EXPECT_EQ(vr.AsDAOfNReal(), TDAofNReal{1234.5});
  EXPECT_EQ(vr.AsDAOfNInt(), TDAofNInt{1234});
  EXPECT_TRUE(vr.AsBoolean());
  EXPECT_EQ(vr.AsFecha()->dt, 1234.5);
  // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; 2.51 is past the half and
  // gives 3.
  for (auto [v, r] : {std::pair{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.51, 3}, {-0.4, 0}}) {
    x = v;
    EXPECT_EQ(vr.AsNInt(), r) << v;
  }
  x = 0;
  EXPECT_FALSE(vr.AsBoolean());
  EXPECT_EQ(vr.AsDAOfBoolean(), TDAOfBoolean{0});
  // Real text is evaluated as an expression. If that fails, the variable keeps its last value,
  // here 3.0.
  vr.SetFromStr("2*1.5");
  EXPECT_EQ(x, 3.0);
  EXPECT_THROW(vr.SetFromStr("2*"), EConvertError);
  EXPECT_EQ(x, 3.0);
  // Out of range for NInt: the conversion throws instead of wrapping or clamping.
  x = 1e12;
  EXPECT_THROW(vr.AsNInt(), EConvertError);

  EXPECT_EQ(vi.AsStr(), "-7");
  EXPECT_EQ(vi.AsNReal(), -7.0);
  EXPECT_EQ(vi.AsDAOfNReal(), TDAofNReal{-7.0});
  EXPECT_EQ(vi.AsDAOfBoolean(), TDAOfBoolean{1});
  EXPECT_EQ(vi.AsFecha()->dt, -7.0);
  vi.SetFromStr("+12");
  EXPECT_EQ(n, 12);
  EXPECT_ANY_THROW(vi.SetFromStr("1.5"));
  EXPECT_EQ(n, 12);

  EXPECT_EQ(vb.AsStr(), "True");
  EXPECT_EQ(vb.AsStrSerializado(), "True");
  EXPECT_EQ(vb.AsNReal(), 1.0);
  EXPECT_EQ(vb.AsDAOfNInt(), TDAofNInt{1});
  b = false;
  EXPECT_EQ(vb.AsStr(), "False");
  vb.SetFromStr("True");
  EXPECT_TRUE(b);
  vb.SetFromStr(vb.AsStr() == "True" ? "False" : "True");
  EXPECT_FALSE(b);
  for (auto [t, r] : {std::pair{"", false}, {"0", false}, {"f", false}, {"S", true}, {"1", true}}) {
    vb.SetFromStr(t);
    EXPECT_EQ(b, r) << t;
  }
  EXPECT_EQ(mensajeDe([&] { vb.AsFecha(); }), "EConvertError: Boolean to fecha indefinido");
}

TEST(VarDefs, VariableDeFecha) {
  TCosaConNombre o(0, "O");
  std::unique_ptr<TFecha> f;
  // Takes the address of the owning pointer, so the view can read a missing date as empty text and
  // create the object when text is set.
  TVarDef_Fecha v(&o, "inicio", &f);
  EXPECT_EQ(v.unidades, "");
  EXPECT_EQ(v.AsStr(), "");
  EXPECT_EQ(v.AsFecha(), nullptr);

  v.SetFromStr("2024-03-05 12:00");  // no date held: a new one
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(v.AsStr(), "2024-03-05 12:00");
  EXPECT_EQ(v.AsNReal(), EncodeDate(2024, 3, 5) + 0.5);
  // Holds because this day number is even; noon of an odd day would round up to the next one.
  EXPECT_EQ(v.AsNInt(), static_cast<NInt>(EncodeDate(2024, 3, 5)));  // .5 to even
  EXPECT_EQ(v.AsDAOfNReal(), TDAofNReal{f->dt});
  auto copia = v.AsFecha();
  EXPECT_NE(copia.get(), f.get());
  EXPECT_EQ(copia->dt, f->dt);

  // Code that keeps a raw pointer to the date relies on the object not being replaced.
  TFecha* mismo = f.get();
  v.SetFromStr("2025-01-02");
  EXPECT_EQ(f.get(), mismo);  // set in place
  EXPECT_EQ(v.AsStr(), "2025-01-02");
  v.SetFromStr("Auto");
  EXPECT_EQ(f->dt, 0.0);

  EXPECT_EQ(mensajeDe([&] { v.AsBoolean(); }), "EConvertError: Fecha to boolean indefinido");
  EXPECT_EQ(mensajeDe([&] { v.AsDAOfBoolean(); }), "EConvertError: Fecha to vector boolean indefinido");

  TFecha enSitio(EncodeDate(2000, 1, 1));
  // The view can also sit on a plain TFecha, with no owning pointer behind it.
  TVarDef_Fecha w(&o, "fin", &enSitio);
  w.SetFromStr("2001-02-03");
  EXPECT_EQ(enSitio.AsStr(), "2001-02-03");
}

TEST(VarDefs, ConversionesDeVectores) {
  TCosaConNombre o(0, "O");
  TDAofNReal a{1234.5, -2.5, 0.0};
  TDAofNInt b{1, 0, -3};
  TVarDef_VNR vr(&o, "x", "MW", &a, true, 5, 2);
  TVarDef_VNI vi(&o, "n", "-", &b, false);

  // The 5 and 2 given to the constructor shape only this tab-separated text. The serialized form
  // writes the element count first and the values in short notation.
  EXPECT_EQ(vr.AsStr(), "1.2345E+03\t-2.5000E+00\t0.0000E+00");
  EXPECT_EQ(vi.AsStr(), "1\t0\t-3");
  EXPECT_EQ(vr.AsStrSerializado(), "[3; 1234.5, -2.5, 0]");
  EXPECT_EQ(vi.AsStrSerializado(), "[3; 1, 0, -3]");
  EXPECT_EQ(vr.AsDAOfNInt(), (TDAofNInt{1234, -2, 0}));
  EXPECT_EQ(vi.AsDAOfNReal(), (TDAofNReal{1.0, 0.0, -3.0}));
  EXPECT_EQ(vr.AsDAOfBoolean(), (TDAOfBoolean{1, 1, 0}));
  EXPECT_EQ(vi.AsDAOfBoolean(), (TDAOfBoolean{1, 0, 1}));
  EXPECT_EQ(vr.Count(), 2);
  EXPECT_EQ(vi.Count(), 2);

  EXPECT_EQ(vr.AsStr_i(0), "1.234500000E+0003");  // elements always 10 digits, 4 exponent digits
  EXPECT_EQ(vr.AsNInt_i(1), -2);
  EXPECT_EQ(vr.AsDAOfNReal_i(1), TDAofNReal{-2.5});
  EXPECT_FALSE(vr.AsBoolean_i(2));
  EXPECT_EQ(vi.AsStr_i(2), "-3");
  EXPECT_EQ(vi.AsDAOfBoolean_i(1), TDAOfBoolean{0});
  // Element access is 0-based and checked at both ends: 3 is one past the last, -1 is before the
  // first.
  EXPECT_THROW(vr.AsNReal_i(3), std::out_of_range);
  EXPECT_THROW(vi.AsNInt_i(-1), std::out_of_range);

  struct Error {
    std::function<void()> f;
    const char* mensaje;
  };
  // The calls are wrapped in lambdas so that each one throws inside mensajeDe and not while the
  // table is built.
  for (const Error& e : {
           Error{[&] { vr.AsNReal(); }, "VNR to NR indefinido"},
           Error{[&] { vr.AsNInt(); }, "VNR to NI indefinido"},
           Error{[&] { vr.AsBoolean(); }, "VNR to B indefinido"},
           Error{[&] { vr.AsFecha(); }, "VNR to Fecha indefinido"},
           Error{[&] { vr.AsFecha_i(0); }, "VNR to Fecha indefinido"},
           Error{[&] { vi.AsNReal(); }, "VNI to NR indefinido"},
           Error{[&] { vi.AsNInt(); }, "VNI to NI indefinido"},
           Error{[&] { vi.AsBoolean(); }, "VNI to B indefinido"},
           Error{[&] { vi.AsFecha(); }, "VNI to Fecha indefinido"},
           Error{[&] { vi.AsFecha_i(0); }, "VNI to Fecha indefinido"},
       })
    EXPECT_EQ(mensajeDe(e.f), std::string("EConvertError: ") + e.mensaje);

  // The serialized text reads back; a bad text leaves the vector as it was.
  const TDAofNReal antes = a;
  vr.SetFromStr(vr.AsStrSerializado());
  EXPECT_EQ(a, antes);
  // The 8 is valid and the x is not. The vector must not change until the whole text has been
  // read, or it would be left half written.
  EXPECT_ANY_THROW(vi.SetFromStr("[2; 8, x]"));
  EXPECT_EQ(b, (TDAofNInt{1, 0, -3}));
  vi.SetFromStr("[2; 8, 9]");
  EXPECT_EQ(b, (TDAofNInt{8, 9}));
  EXPECT_ANY_THROW(vr.SetFromStr("[1; a]"));
  EXPECT_EQ(a, antes);
  vr.SetFromStr("[2; 2*3, 1e-3]");
  EXPECT_EQ(a, (TDAofNReal{6.0, 0.001}));
}

TEST(VarDefs, TextosDeEncabezadoDeVectores) {
  TCosaConNombre o(0, "Norte");
  TDAofNReal a{1, 2, 3};
  TDAofNReal vacio;
  struct Caso {
    TDAofNReal* v;
    bool porPoste;
    const char *cosa, *unidades, *nombre, *idx, *nombreTextos, *idxTextos;
  };
  // The single getters and getTextos disagree in two cases. With brackets, getIdxStr repeats the
  // stored 0 while getTextos numbers from 1. For an empty vector the getters give position 0, as
  // in x[0], and getTextos gives position 1, as in x[1].
  for (const Caso& c : {
           Caso{&a, true, "Norte\tNorte\tNorte", "MW\tMW\tMW", "x_P1\tx_P2\tx_P3", "1\t2\t3", "x_P1\tx_P2\tx_P3",
                "1\t2\t3"},
           Caso{&a, false, "Norte\tNorte\tNorte", "MW\tMW\tMW", "x[1]\tx[2]\tx[3]", "0\t0\t0", "x[1]\tx[2]\tx[3]",
                "1\t2\t3"},
           Caso{&vacio, true, "Norte", "MW", "x_P0", "0", "x_P1", "1"},
           Caso{&vacio, false, "Norte", "MW", "x[0]", "0", "x[1]", "1"},
       }) {
    SCOPED_TRACE(c.nombre);
    TVarDef_VNR v(&o, "x", "MW", c.v, c.porPoste, 10, 4);
    EXPECT_EQ(v.getNombreCosa(), c.cosa);
    EXPECT_EQ(v.getUnidades(), c.unidades);
    EXPECT_EQ(v.getNombre(), c.nombre);
    EXPECT_EQ(v.getIdxStr(), c.idx);
    std::string tc, tu, tn, ti;
    v.getTextos(tc, tu, tn, ti);
    EXPECT_EQ(tc, c.cosa);
    EXPECT_EQ(tu, c.unidades);
    EXPECT_EQ(tn, c.nombreTextos);
    EXPECT_EQ(ti, c.idxTextos);
  }
  TVarDef_VNR v(&o, "x", "MW", &vacio, false, 10, 4);
  EXPECT_EQ(v.AsStr(), "");
  EXPECT_EQ(v.AsStrSerializado(), "[0; ]");
  // The highest index of an empty vector, one below 0.
  EXPECT_EQ(v.Count(), -1);
  v.SetFromStr("[2; 1, 2]");
  EXPECT_EQ(v.getNombre(), "x[1]\tx[2]");  // header texts follow the live size
  v.SetFromStr("[0; ]");
  EXPECT_TRUE(vacio.empty());

  NReal x = 1;
  TVarDef_NR s(&o, "p", "MW", 10, 4, &x);
  // For a scalar, getTextos reports the idx field as it was set and leaves the name without a
  // suffix.
  s.idx = 4;
  std::string tc, tu, tn, ti;
  s.getTextos(tc, tu, tn, ti);
  EXPECT_EQ(tc + "|" + tu + "|" + tn + "|" + ti, "Norte|MW|p|4");
}

TEST(VarDefs, NombreBase) {
  // Only the last suffix is removed, so x[1][2] gives x[1]. It must be digits in brackets or
  // digits after an upper-case _P at the very end. Otherwise the result is empty, even for a plain
  // x, so an empty result means "not an element". The list type is spelled out because nested
  // braces cannot be deduced.
  for (auto [nombre, base] : std::initializer_list<std::pair<const char*, const char*>>{
           {"x[12]", "x"}, {"x_P12", "x"}, {"a_b_P2", "a_b"}, {"x[1][2]", "x[1]"},
           {"x_P", ""}, {"x[]", ""}, {"x_Q3", ""}, {"x[a]", ""}, {"", ""}, {"x", ""}, {"]", ""},
           {"x_p3", ""}, {"x_P3_", ""}, {"x[3", ""}}) {
    EXPECT_EQ(NombreBase(nombre), base) << nombre;
  }
}

TEST(VarDefs, ListaDeReferenciasNoLiberaSusElementos) {
  TGenerador g;
  g.PubliVars();
  TListaRefVarDefs enUso;
  enUso.Add(BuscarVarDef(g, "Estado"));
  enUso.Add(BuscarVarDef(g, "P"));
  enUso.Add(BuscarVarDef(g, "Estado"));
  // Neither a valid position nor the -1 of a failed search, so the 0 below must come from the
  // call.
  int32_t idx = -5;
  EXPECT_TRUE(enUso.BuscarIndice("Estado", idx));
  EXPECT_EQ(idx, 0);  // first match
  enUso.Delete(0);
  EXPECT_EQ(enUso.Buscar("P"), BuscarVarDef(g, "P"));
  enUso.Clear();
  // Reads through the view after the reference list was cleared: g still owns it.
  EXPECT_EQ(BuscarVarDef(g, "P")->AsNReal(), 12.5);
}

}  // namespace

// The national example under examples/, on its short variant: optimised and simulated by the batch
// program with 0, 1, 3 and 8 worker threads (same figures, same future-cost table byte for byte),
// and the 0-thread run's results file checked in every step of every chronicle: the energy balance
// of every node and block, the water balance of every reservoir and run-of-river plant of the
// cascade and of the pumped storage, the gas balance of every fuel node and block, the stores
// (battery, LNG terminal, biomass stock, return contract's credit) from step to step, and every
// bound (plants, committed units, links, pipelines, flows, levels and stocks).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/uCorridaBatch.h"
#include "ejemplos/ejemplo_nacional.h"
#include "tests/carpeta_pruebas.h"

namespace fs = std::filesystem;

namespace {

const std::string kEjemplos = std::string(TARVEX_FIXTURES) + "/../../examples";

struct Salida {
  int codigo;
  std::string out, err;
};

fs::path carpetaCopia(const std::string& nombre) {
  return CarpetaDePruebas() / ("tarvex_nacional_" + std::to_string(getpid()) + "_" + nombre);
}

Salida correr(const std::string& nombre, int hilos) {
  const fs::path dir = carpetaCopia(nombre);
  const std::string sala = ejemplo_nacional::Copiar(kEjemplos, dir.string(), nombre, true);
  std::ostringstream out, err;
  testing::internal::CaptureStdout();
  const int c = EjecutarCorridaBatch(
      {"sala=" + sala, "escenario=Base", "optimizar=1", "hilos=" + std::to_string(hilos)}, out, err);
  (void)testing::internal::GetCapturedStdout();
  return {c, out.str(), err.str()};
}

std::string carpetaDe(const std::string& out) {
  const auto p = out.find("Resultados en: ");
  if (p == std::string::npos) return {};
  std::string c = out.substr(p + 15);
  while (!c.empty() && (c.back() == '\n' || c.back() == '\r')) c.pop_back();
  return c;
}

std::string cifras(const std::string& t) {
  const auto p = t.find("CF_VE[MUSD]: ");
  const auto q = t.find("Resultados en: ");
  return p == std::string::npos ? t : t.substr(p, q - p);
}

std::vector<std::string> campos(const std::string& linea) {
  std::vector<std::string> v;
  std::string x;
  std::istringstream in(linea);
  while (std::getline(in, x, '\t')) v.push_back(x);
  return v;
}

// The results file as chronicles of steps; columns by "owner/name", block columns "owner/name_Pk".
struct Resultados {
  std::map<std::string, size_t> columna;
  std::vector<std::vector<std::vector<double>>> cronicas;
  std::vector<double> durpos;  // block hours
  double horas() const {
    double h = 0;
    for (double d : durpos) h += d;
    return h;
  }
  double v(size_t c, size_t p, const std::string& clave) const {
    const auto it = columna.find(clave);
    if (it == columna.end()) throw std::runtime_error("sin columna " + clave);
    return cronicas[c][p][it->second];
  }
  double v(size_t c, size_t p, const std::string& clave, size_t k) const {
    return v(c, p, clave + "_P" + std::to_string(k + 1));
  }
  bool tiene(const std::string& clave) const { return columna.count(clave) != 0; }
};

Resultados leer(const std::string& archivo) {
  std::ifstream in(archivo, std::ios::binary);
  Resultados r;
  std::string linea;
  std::vector<std::vector<std::string>> cab;
  while (std::getline(in, linea)) {
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    if (linea.rfind("DurPos[h]:", 0) == 0) {
      const auto f = campos(linea);
      for (size_t j = 1; j < f.size(); ++j) r.durpos.push_back(std::stod(f[j]));
      continue;
    }
    if (linea.rfind("CRONICA:", 0) == 0) {
      r.cronicas.emplace_back();
      cab.clear();
      for (int i = 0; i < 4 && std::getline(in, linea); ++i) {
        if (!linea.empty() && linea.back() == '\r') linea.pop_back();
        cab.push_back(campos(linea));
      }
      r.columna.clear();
      for (size_t j = 2; j < cab[0].size() && j < cab[2].size(); ++j) r.columna[cab[0][j] + "/" + cab[2][j]] = j;
      continue;
    }
    if (r.cronicas.empty() || linea.empty() || !std::isdigit(static_cast<unsigned char>(linea[0]))) continue;
    const auto f = campos(linea);
    std::vector<double> fila(f.size(), 0.0);
    for (size_t j = 2; j < f.size(); ++j) fila[j] = std::stod(f[j]);
    r.cronicas.back().push_back(std::move(fila));
  }
  return r;
}

std::string leerBinario(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file prints most figures with six significant digits: a balance holds within a few parts in
// 1e5 of the sum of its terms' sizes, and within the step problem's own tolerance (1e-4 MW, m3/s or
// units) when its terms are near zero.
struct Balance {
  double suma = 0, escala = 0;
  Balance& operator+=(double x) {
    suma += x;
    escala += std::abs(x);
    return *this;
  }
  Balance& operator-=(double x) { return *this += -x; }
  double tolerancia() const { return 3e-5 * escala + 1e-4; }
};
#define EXPECT_BALANCE(b) EXPECT_NEAR((b).suma, 0.0, (b).tolerancia())
// x within [a, b] up to the file's precision
testing::AssertionResult Entre(double x, double a, double b) {
  const double t = 2e-5 * std::max({std::abs(x), std::abs(a), std::abs(b), 1.0});
  if (x >= a - t && x <= b + t) return testing::AssertionSuccess();
  return testing::AssertionFailure() << x << " fuera de [" << a << ", " << b << "]";
}
#define EXPECT_ENTRE(x, a, b) EXPECT_TRUE(Entre((x), (a), (b)))

template <class F>
void cadaPaso(const Resultados& r, F&& f) {
  for (size_t c = 0; c < r.cronicas.size(); ++c)
    for (size_t p = 0; p < r.cronicas[c].size(); ++p) {
      SCOPED_TRACE("cronica " + std::to_string(c + 1) + ", paso " + std::to_string(p + 1));
      f(c, p);
    }
}

// Every node and block: the actors at the node and the links with their efficiency.
void ComprobarEnergia(const Resultados& r) {
  struct Arco {
    const char *nombre, *a, *b;
    double rendimiento;
  };
  const Arco arcos[] = {{"NorteCentro", "Norte", "Centro", 0.97}, {"CentroNorte", "Centro", "Norte", 0.96},
                        {"CentroSur", "Centro", "Sur", 0.97}, {"SurCentro", "Sur", "Centro", 0.96}};
  const std::map<std::string, std::vector<std::string>> actores = {
      {"Norte", {"Lago", "Binacional", "PasadaArriba", "PasadaAbajo", "Bombeo", "Eolico", "EolicoVxy", "DemNorte", "Spot"}},
      {"Centro", {"Base", "Ciclo", "Turbina", "Vapor", "Motor", "Diesel", "Rigida", "Combinado", "Biomasa", "DemCentro"}},
      {"Sur", {"CicloGas", "Dual", "Solar", "SolarTermico", "Bateria", "DemSur", "Prestamo", "Gestionable"}}};
  cadaPaso(r, [&](size_t c, size_t p) {
    for (size_t k = 0; k < r.durpos.size(); ++k)
      for (const auto& [nodo, lista] : actores) {
        Balance b;
        // the binational plant's node takes only this side's share of its output
        for (const std::string& a : lista) b += r.v(c, p, a == "Binacional" ? "Binacional/P_Uy_despachada" : a + "/P", k);
        if (nodo == "Norte") b += r.v(c, p, "Bombeo/PBombeado", k);
        for (const Arco& l : arcos) {
          const double x = r.v(c, p, std::string(l.nombre) + "/P", k);
          if (nodo == l.a) b -= x;
          if (nodo == l.b) b += x * l.rendimiento;
        }
        EXPECT_BALANCE(b) << nodo << ", poste " << k + 1;
      }
    // the managed load takes 15 % of the southern demand in each block and serves that energy over
    // the step in the blocks it chooses
    Balance e;
    for (size_t k = 0; k < r.durpos.size(); ++k) {
      const double toma = r.v(c, p, "Gestionable/pgpp", k), da = r.v(c, p, "Gestionable/pdpp", k);
      Balance g;
      g += r.v(c, p, "Gestionable/P", k);
      g -= toma - da;
      EXPECT_BALANCE(g) << "Gestionable, poste " << k + 1;
      EXPECT_NEAR(toma, 0.15 * r.v(c, p, "DemSur/PD", k), 1e-5 * toma + 1e-6) << "poste " << k + 1;
      EXPECT_GE(da, -1e-6) << "poste " << k + 1;
      e += toma * r.durpos[k];
      e -= da * r.durpos[k];
    }
    EXPECT_BALANCE(e) << "Gestionable: energia del paso";
  });
}

// The cascade Lago -> Binacional -> PasadaArriba -> PasadaAbajo and the pumped storage: each
// reservoir's volume at the end of the step is the start's plus inflow, upstream releases and
// pumping, less turbined and spilled water (no evaporation or seepage in this case); the end of a
// step is the start of the next; the turbined flow gives the energy at the step's head; run-of-river
// plants pass on what reaches them.
void ComprobarAgua(const Resultados& r) {
  const double seg = r.horas() * 3600, hm3 = seg / 1e6;  // hm3 per m3/s over the step
  auto erogado = [&](size_t c, size_t p, const std::string& a) {
    return r.v(c, p, a + "/QTurbinado") + r.v(c, p, a + "/QVertido");
  };
  auto energia = [&](size_t c, size_t p, const std::string& a) {
    double e = 0;
    for (size_t k = 0; k < r.durpos.size(); ++k) e += r.v(c, p, a + "/P", k) * r.durpos[k];
    return e;
  };
  cadaPaso(r, [&](size_t c, size_t p) {
    const bool hayOtro = p + 1 < r.cronicas[c].size();
    for (const std::string e : {"Lago", "Bombeo"}) {
      SCOPED_TRACE(e);
      const double v0 = r.v(c, p, e + "/Vol"), vs = r.v(c, p, e + "/Vs_SinErogado");
      Balance b;
      b += vs;
      b -= v0;
      b -= r.v(c, p, e + "/QAportesP") * hm3;
      EXPECT_BALANCE(b) << "volumen sin erogar";
      const double bombeado = e == "Bombeo" ? r.v(c, p, "Bombeo/QBombeado") : 0.0;
      const double v1 = vs + (bombeado - erogado(c, p, e)) * hm3;
      if (hayOtro) {
        Balance s;
        s += v1;
        s -= r.v(c, p + 1, e + "/Vol");
        s.escala += vs;
        EXPECT_BALANCE(s) << "volumen al final del paso";
      }
      Balance t;
      t += energia(c, p, e);
      t -= r.v(c, p, e + "/QTurbinado") * seg * r.v(c, p, e + "/ce");
      EXPECT_BALANCE(t) << "energia del turbinado";
      if (e == "Bombeo") {
        // the pumps lift the water at the same head through their own efficiency (0.85), the
        // turbines' (0.9) being in ce
        Balance q;
        for (size_t k = 0; k < r.durpos.size(); ++k) q -= r.v(c, p, "Bombeo/PBombeado", k) * r.durpos[k];
        q -= bombeado * seg * r.v(c, p, "Bombeo/ce") / (0.9 * 0.85);
        EXPECT_BALANCE(q) << "energia del bombeo";
      }
    }
    {
      SCOPED_TRACE("Binacional");
      const double vs = r.v(c, p, "Binacional/Vs_SinErogado");
      Balance b;
      b += r.v(c, p, "Binacional/Vsiguiente");
      b -= vs;
      b -= erogado(c, p, "Lago") * hm3;
      b += r.v(c, p, "Binacional/VTurbinado");
      b += r.v(c, p, "Binacional/VVertido");
      EXPECT_BALANCE(b) << "volumen al final del paso";
      Balance q;
      q += r.v(c, p, "Binacional/VTurbinado") + r.v(c, p, "Binacional/VVertido");
      q -= erogado(c, p, "Binacional") * hm3;
      EXPECT_BALANCE(q) << "caudales y volumenes";
      if (hayOtro) {
        Balance s;
        s += r.v(c, p + 1, "Binacional/Vs_SinErogado");
        s -= r.v(c, p, "Binacional/Vsiguiente");
        s -= r.v(c, p + 1, "Binacional/QAportesP") * hm3;
        EXPECT_BALANCE(s) << "continuidad";
        EXPECT_NEAR(r.v(c, p + 1, "Binacional/DEE"), r.v(c, p, "Binacional/DEEsiguiente"),
                    1e-5 * std::abs(r.v(c, p, "Binacional/DEEsiguiente")) + 1e-3);
      }
      // the plant's output is the two sides' shares
      for (size_t k = 0; k < r.durpos.size(); ++k) {
        Balance s;
        s += r.v(c, p, "Binacional/P", k);
        s -= r.v(c, p, "Binacional/P_Uy_despachada", k);
        s -= r.v(c, p, "Binacional/P_Ag_despachada", k);
        EXPECT_BALANCE(s) << "poste " << k + 1;
      }
    }
    for (const auto& [pasada, arriba] : {std::pair<std::string, std::string>{"PasadaArriba", "Binacional"},
                                         {"PasadaAbajo", "PasadaArriba"}}) {
      Balance b;
      b += erogado(c, p, pasada);
      b -= r.v(c, p, pasada + "/QAportesP");
      b -= erogado(c, p, arriba);
      EXPECT_BALANCE(b) << pasada;
      Balance t;
      t += energia(c, p, pasada);
      t -= r.v(c, p, pasada + "/QTurbinado") * seg * r.v(c, p, pasada + "/ce");
      EXPECT_BALANCE(t) << pasada << ": energia del turbinado";
      // hundreds of m3/s reach them at a head of metres: they turbine whenever a unit is available
      if (r.v(c, p, pasada + "/Pmax_Central") > 0) {
        EXPECT_GT(r.v(c, p, pasada + "/QTurbinado"), 0) << pasada << ": no turbina";
      }
    }
  });
}

// Each fuel node and block: pipeline supply, LNG send-out and the trunk pipeline (arriving with its
// efficiency) against the plants' burn and the industrial demand (its column is minus the demand
// served); every plant's power from its burn.
void ComprobarGas(const Resultados& r) {
  const double pci = 48e6 * 0.75 / 1e6;  // MW per m3/s of the case's gas
  cadaPaso(r, [&](size_t c, size_t p) {
    for (size_t k = 0; k < r.durpos.size(); ++k) {
      SCOPED_TRACE("poste " + std::to_string(k + 1));
      const double troncal = r.v(c, p, "Troncal/Q", k);
      Balance norte;
      norte += r.v(c, p, "Gasoducto/Q", k);
      norte -= troncal;
      norte -= r.v(c, p, "Dual/QA", k);
      EXPECT_BALANCE(norte) << "GasNorte";
      Balance sur;
      sur += r.v(c, p, "Terminal/Q", k);
      sur += 0.98 * troncal;
      sur -= r.v(c, p, "CicloGas/QA", k);
      sur -= r.v(c, p, "Dual/QB", k);
      sur += r.v(c, p, "Industria/Q", k);
      EXPECT_BALANCE(sur) << "GasSur";
      Balance industria;
      industria += r.v(c, p, "Industria/Q", k) + r.v(c, p, "Industria/QD", k);
      industria -= r.v(c, p, "Industria/QF1", k) + r.v(c, p, "Industria/QF2", k);
      EXPECT_BALANCE(industria) << "Industria";
      Balance ciclo;
      ciclo += r.v(c, p, "CicloGas/P", k);
      ciclo -= 0.5 * pci * r.v(c, p, "CicloGas/QA", k);
      EXPECT_BALANCE(ciclo) << "CicloGas";
      Balance dual;
      dual += r.v(c, p, "Dual/P", k);
      dual -= 0.45 * pci * r.v(c, p, "Dual/QA", k) + 0.42 * pci * r.v(c, p, "Dual/QB", k);
      EXPECT_BALANCE(dual) << "Dual";
    }
  });
}

// The stores from step to step: the battery (charging through ren_Dem, discharging through ren_Gen),
// the LNG terminal (cargo in, own use, send-out at 610 m3 of gas per m3 of LNG through the
// regasification efficiency, venting), the biomass stock (the contracted energy in, the dispatched
// machines and the energy spilled out) and the return contract's credit (used up by imports).
void ComprobarAlmacenes(const Resultados& r) {
  const double seg = r.horas() * 3600;
  for (size_t c = 0; c < r.cronicas.size(); ++c) {
    // every chronicle starts from the case's initial levels and stocks
    SCOPED_TRACE("cronica " + std::to_string(c + 1));
    const std::pair<std::string, double> inicial[] = {
        {"Lago/Vol", 1000},       {"Bombeo/Vol", 5},       {"Bateria/X_Carga", 100},
        {"Terminal/X_VGNL", 80000}, {"Biomasa/X_EA", 10000}, {"Prestamo/E_Credito", 15000}};
    for (const auto& [x, v] : inicial) EXPECT_NEAR(r.v(c, 0, x), v, 1e-5 * v) << x;
    EXPECT_NEAR(r.v(c, 0, "Binacional/Vs_SinErogado") - r.v(c, 0, "Binacional/QAportesP") * seg / 1e6, 1000, 1e-2);
  }
  cadaPaso(r, [&](size_t c, size_t p) {
    if (p + 1 >= r.cronicas[c].size()) return;
    Balance bat;
    bat += r.v(c, p + 1, "Bateria/X_Carga");
    bat -= r.v(c, p, "Bateria/X_Carga");
    for (size_t k = 0; k < r.durpos.size(); ++k) {
      bat -= r.durpos[k] * 0.9 * r.v(c, p, "Bateria/PDem", k);
      bat += r.durpos[k] * r.v(c, p, "Bateria/PGen", k) / 0.95;
    }
    EXPECT_BALANCE(bat) << "Bateria";

    const double renRegas = 1 - 0.00176, propio = seg * 0.67 / 610;
    Balance gnl;
    gnl += r.v(c, p + 1, "Terminal/X_VGNL");
    gnl -= r.v(c, p, "Terminal/X_VGNL");
    gnl -= r.v(c, p, "Terminal/VGNL_Descargado");
    gnl += propio;
    for (size_t k = 0; k < r.durpos.size(); ++k)
      gnl += r.v(c, p, "Terminal/Q", k) * r.durpos[k] * 3600 / 610 / renRegas;
    gnl += r.v(c, p, "Terminal/Vvert");
    EXPECT_BALANCE(gnl) << "Terminal";

    Balance bio;
    bio += r.v(c, p + 1, "Biomasa/X_EA");
    bio -= r.v(c, p, "Biomasa/X_EA");
    bio -= 200000.0 / 8760 * r.horas();
    bio += r.v(c, p, "Biomasa/EnergiaDespachada_DOP");
    bio += r.v(c, p, "Biomasa/EnergiaVertida_TOP");
    EXPECT_BALANCE(bio) << "Biomasa";
    Balance biop;  // the dispatched machines' energy is the output of every block
    biop += r.v(c, p, "Biomasa/EnergiaDespachada_DOP");
    for (size_t k = 0; k < r.durpos.size(); ++k) biop -= r.v(c, p, "Biomasa/P", k) * r.durpos[k];
    EXPECT_BALANCE(biop) << "Biomasa: potencia";

    if (r.v(c, p, "Prestamo/fase") == 1) {
      Balance pre;
      pre += r.v(c, p + 1, "Prestamo/E_Credito");
      pre -= r.v(c, p, "Prestamo/E_Credito");
      for (size_t k = 0; k < r.durpos.size(); ++k) pre += r.v(c, p, "Prestamo/P", k) * r.durpos[k];
      EXPECT_BALANCE(pre) << "Prestamo";
    }
  });
}

// Every bound: each plant within its installed units at full power (and the committed units'
// minimum where the file gives the count), the links and pipelines within capacity, the flows
// within the turbines' and pumps' ratings, every store within its limits at the start and at the
// end of each step.
void ComprobarCotas(const Resultados& r) {
  const double hm3 = r.horas() * 3600 / 1e6;
  const std::pair<const char*, double> pmax[] = {
      {"Base", 500},     {"Ciclo", 400},    {"Turbina", 300},      {"Vapor", 150},        {"Motor", 80},
      {"Diesel", 120},   {"Rigida", 120},   {"Combinado", 280},    {"Biomasa", 40},       {"CicloGas", 360},
      {"Dual", 150},     {"Lago", 300},     {"Binacional", 300},   {"PasadaArriba", 90},  {"PasadaAbajo", 150},
      {"Bombeo", 80},    {"Eolico", 120},   {"EolicoVxy", 60},     {"Solar", 100},        {"SolarTermico", 80}};
  // With the load flow on, every step starts each link at the network's rating between its zones,
  // whatever its sheet says: two 200 MVA lines join Norte and Centro, two of 150 MVA Centro and Sur.
  const std::pair<const char*, double> arcos[] = {
      {"NorteCentro", 400}, {"CentroNorte", 400}, {"CentroSur", 300}, {"SurCentro", 300}};
  // committed units: P within [n PMin, n PMax] with n the units on
  struct Comprometida {
    const char *nombre, *n;
    double pmin, pmax;
    bool porPoste;
  };
  const Comprometida comprometidas[] = {{"Ciclo", "NMaqsDespachadas", 80, 200, false},
                                        {"Turbina", "NMaqsDespachadas", 30, 100, true},
                                        {"Rigida", "NMaqsDespachadas_EstePaso", 50, 120, false},
                                        {"CicloGas", "NMaqsDespachadas", 0, 180, true},
                                        {"Base", "NMaqsDespachadas", 0, 250, true},
                                        {"Motor", "NMaqsDespachadas", 0, 80, true},
                                        {"Diesel", "NMaqsDespachadas", 0, 60, true},
                                        {"SolarTermico", "NMaqsDespachadas", 4, 40, true}};
  cadaPaso(r, [&](size_t c, size_t p) {
    for (size_t k = 0; k < r.durpos.size(); ++k) {
      SCOPED_TRACE("poste " + std::to_string(k + 1));
      for (const auto& [g, m] : pmax) EXPECT_ENTRE(r.v(c, p, std::string(g) + "/P", k), 0.0, m) << g;
      for (const Comprometida& u : comprometidas) {
        const std::string n = std::string(u.nombre) + "/" + u.n;
        const double on = u.porPoste ? r.v(c, p, n, k) : r.v(c, p, n);
        EXPECT_ENTRE(r.v(c, p, std::string(u.nombre) + "/P", k), on * u.pmin, on * u.pmax) << u.nombre;
      }
      const double tg = r.v(c, p, "Combinado/NDespachadasTGs", k), tv = r.v(c, p, "Combinado/NDespachadasTVs", k);
      EXPECT_ENTRE(r.v(c, p, "Combinado/P", k), tg * 40, tg * 100 + tv * 80);
      // the start-stop plant (one machine) is on or off for the whole step
      const double on = r.v(c, p, "Vapor/P", 0) > 1e-6 ? 1 : 0;
      EXPECT_ENTRE(r.v(c, p, "Vapor/P", k), on * 60, on * 150);
      // each demand is served but for its failure steps, each within its depth
      for (const char* d : {"DemNorte", "DemCentro", "DemSur"}) {
        const std::string x(d);
        const double pd = r.v(c, p, x + "/PD", k), f1 = r.v(c, p, x + "/PF1", k), f2 = r.v(c, p, x + "/PF2", k);
        Balance b;
        b += r.v(c, p, x + "/P", k);
        b += pd;
        b -= f1 + f2;
        EXPECT_BALANCE(b) << d;
        EXPECT_ENTRE(f1, 0.0, 0.05 * pd) << d;
        EXPECT_ENTRE(f2, 0.0, 0.95 * pd) << d;
      }
      EXPECT_ENTRE(r.v(c, p, "Diesel/P", k), 0.0, r.v(c, p, "Diesel/PMax", k));
      EXPECT_ENTRE(r.v(c, p, "SolarTermico/P", k), 0.0, r.v(c, p, "SolarTermico/PMax", k));
      for (const char* g : {"Eolico", "EolicoVxy", "Solar"})
        EXPECT_ENTRE(r.v(c, p, std::string(g) + "/P", k), 0.0, r.v(c, p, std::string(g) + "/PotenciaGenerable", k))
            << g;
      EXPECT_ENTRE(r.v(c, p, "Bombeo/PBombeado", k), -80.0, 0.0);
      // never pumping and turbining in the same block
      EXPECT_TRUE(r.v(c, p, "Bombeo/PBombeado", k) > -1e-6 || r.v(c, p, "Bombeo/P", k) < 1e-6);
      EXPECT_ENTRE(r.v(c, p, "Bateria/PGen", k), 0.0, 100.0);
      EXPECT_ENTRE(r.v(c, p, "Bateria/PDem", k), 0.0, 100.0);
      EXPECT_ENTRE(r.v(c, p, "Prestamo/P", k), -90.0, 90.0);
      for (const auto& [a, m] : arcos)
        EXPECT_ENTRE(r.v(c, p, std::string(a) + "/P", k), 0.0, m * r.v(c, p, std::string(a) + "/NLineasDisponibles")) << a;
      EXPECT_ENTRE(r.v(c, p, "Troncal/Q", k), 0.0, 22.0 * r.v(c, p, "Troncal/NLineasDisponibles"));
      EXPECT_ENTRE(r.v(c, p, "Gasoducto/Q", k), 0.0, 40.0);
      EXPECT_ENTRE(r.v(c, p, "Terminal/Q", k), 0.0, 30.0);
      EXPECT_ENTRE(r.v(c, p, "CicloGas/QA", k), 0.0, 24.0);
      EXPECT_ENTRE(r.v(c, p, "Dual/QA", k), 0.0, 12.0);
      EXPECT_ENTRE(r.v(c, p, "Dual/QB", k), 0.0, 12.0);
      EXPECT_ENTRE(r.v(c, p, "Industria/QF1", k) + r.v(c, p, "Industria/QF2", k), 0.0, r.v(c, p, "Industria/QD", k));
    }
    double gas = 0;  // the pipeline's mean supply over the step
    for (size_t k = 0; k < r.durpos.size(); ++k) gas += r.v(c, p, "Gasoducto/Q", k) * r.durpos[k];
    EXPECT_LE(gas / r.horas(), 30.0 * (1 + 1e-5));

    // turbines, spillways and pumps; run-of-river plants turbine within their units' flow
    const std::pair<const char*, double> qmax[] = {
        {"Lago", 700}, {"Binacional", 700}, {"PasadaArriba", 800}, {"PasadaAbajo", 900}, {"Bombeo", 100}};
    for (const auto& [h, q] : qmax) {
      EXPECT_ENTRE(r.v(c, p, std::string(h) + "/QTurbinado"), 0.0, q) << h;
      EXPECT_GE(r.v(c, p, std::string(h) + "/QVertido"), -1e-6) << h;
    }
    EXPECT_ENTRE(r.v(c, p, "Bombeo/QBombeado"), 0.0, 100.0);
    // stores at the start of the step and (from the balances) at its end
    auto fin = [&](const std::string& e) {
      const double b = e == "Bombeo" ? r.v(c, p, "Bombeo/QBombeado") : 0.0;
      return r.v(c, p, e + "/Vs_SinErogado") +
             (b - r.v(c, p, e + "/QTurbinado") - r.v(c, p, e + "/QVertido")) * hm3;
    };
    EXPECT_ENTRE(r.v(c, p, "Lago/Vol"), 200.0, 2200.0);
    EXPECT_ENTRE(fin("Lago"), 200.0, 2200.0);
    EXPECT_ENTRE(r.v(c, p, "Bombeo/Vol"), 1.0, 10.0);
    EXPECT_ENTRE(fin("Bombeo"), 1.0, 10.0);
    EXPECT_ENTRE(r.v(c, p, "Binacional/Vsiguiente"), 200.0, 2200.0);
    EXPECT_ENTRE(r.v(c, p, "Bateria/X_Carga"), 0.0, 400.0);
    EXPECT_ENTRE(r.v(c, p, "Terminal/X_VGNL"), 10000.0, 200000.0);
    {
      // the boil-off leaves as send-out, venting or own use
      double fuera = r.v(c, p, "Terminal/Vvert") + r.horas() * 3600 * 0.67 / 610;
      for (size_t k = 0; k < r.durpos.size(); ++k)
        fuera += r.v(c, p, "Terminal/Q", k) * r.durpos[k] * 3600 / 610 / (1 - 0.00176);
      EXPECT_GE(fuera, r.v(c, p, "Terminal/VGNL_BOG") * (1 - 1e-5)) << "Terminal: boil-off";
    }
    EXPECT_ENTRE(r.v(c, p, "Biomasa/X_EA"), 0.0, 2 * 200000.0 / 12);
    EXPECT_ENTRE(r.v(c, p, "Prestamo/E_Credito"), 0.0, 15000.0);
    // the start-stop plant's state at the next step is this step's decision
    if (p + 1 < r.cronicas[c].size()) {
      EXPECT_EQ(r.v(c, p + 1, "Vapor/NMaqsDespachadas"), r.v(c, p, "Vapor/P", 0) > 1e-6 ? 1 : 0);
    }
  });
}

TEST(EjemploNacional, VarianteCortaConCeroUnoTresYOchoHilosYBalancesDelArchivo) {
#ifdef TARVEX_SANITIZADORES
  // Every kind and the thread runs are checked under the sanitizers by the smaller examples; this
  // case's seven runs would take many minutes there.
  GTEST_SKIP() << "el caso nacional corre en la compilación sin sanitizadores";
#endif
  const Salida cero = correr("nacional_0", 0);
  ASSERT_EQ(cero.codigo, 0) << cero.err;
  const std::string cf = leerBinario(carpetaDe(cero.out) + "/CF_Base.bin");
  ASSERT_FALSE(cf.empty());
  for (int hilos : {1, 3, 8}) {
    const Salida s = correr("nacional_" + std::to_string(hilos), hilos);
    ASSERT_EQ(s.codigo, 0) << s.err;
    EXPECT_EQ(cifras(s.out), cifras(cero.out)) << hilos << " hilos";
    EXPECT_EQ(leerBinario(carpetaDe(s.out) + "/CF_Base.bin"), cf) << hilos << " hilos";
  }

  std::string archivo;
  for (const auto& e : fs::directory_iterator(carpetaDe(cero.out)))
    if (e.path().filename().string().rfind("quoral_", 0) == 0) archivo = e.path().string();
  ASSERT_FALSE(archivo.empty());
  const Resultados r = leer(archivo);
  ASSERT_EQ(r.cronicas.size(), 3u);
  ASSERT_EQ(r.durpos.size(), 3u);
  // two steps at least, or the step-to-step balances would check nothing
  for (const auto& pasos : r.cronicas) ASSERT_GE(pasos.size(), 2u);

  ComprobarEnergia(r);
  ComprobarAgua(r);
  ComprobarGas(r);
  ComprobarAlmacenes(r);
  ComprobarCotas(r);
  if (!HasFailure())
    for (const char* n : {"nacional_0", "nacional_1", "nacional_3", "nacional_8"}) fs::remove_all(carpetaCopia(n));
}

}  // namespace

// The units of model/ (a header and its sources) include each other without a circle, so each
// can be understood, tested and replaced from the ones below it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The unit of a file: its name without extension; ucosa_archivo.cpp and ucosa_valores.cpp are
// sources of ucosa.
std::string unidadDe(const std::string& base) {
  const size_t p = base.find('_');
  if (p != std::string::npos && fs::exists(fs::path(TARVEX_FUENTES) / "model" / (base.substr(0, p) + ".h")) &&
      !fs::exists(fs::path(TARVEX_FUENTES) / "model" / (base + ".h")))
    return base.substr(0, p);
  return base;
}

std::map<std::string, std::set<std::string>> grafoDeModel() {
  std::map<std::string, std::set<std::string>> g;
  const std::regex inc(R"re(#include\s+"model/([A-Za-z0-9_]+)\.h")re");
  for (const auto& e : fs::directory_iterator(fs::path(TARVEX_FUENTES) / "model")) {
    const std::string ext = e.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string u = unidadDe(e.path().stem().string());
    std::ifstream f(e.path());
    std::stringstream s;
    s << f.rdbuf();
    const std::string texto = s.str();
    auto& deps = g[u];
    for (std::sregex_iterator it(texto.begin(), texto.end(), inc), fin; it != fin; ++it)
      if ((*it)[1] != u) deps.insert((*it)[1]);
  }
  return g;
}

}  // namespace

TEST(Capas, LasUnidadesDeModelNoFormanCirculos) {
  const auto g = grafoDeModel();
  ASSERT_GT(g.size(), 10u);
  std::map<std::string, int> estado;  // 0 unseen, 1 on the path, 2 done
  std::vector<std::string> camino;
  std::string circulo;
  std::function<void(const std::string&)> visitar = [&](const std::string& u) {
    estado[u] = 1;
    camino.push_back(u);
    auto it = g.find(u);
    if (it != g.end())
      for (const auto& v : it->second) {
        if (!circulo.empty()) break;
        if (estado[v] == 1) {
          for (auto p = std::find(camino.begin(), camino.end(), v); p != camino.end(); ++p) circulo += *p + " -> ";
          circulo += v;
        } else if (estado[v] == 0) {
          visitar(v);
        }
      }
    camino.pop_back();
    estado[u] = 2;
  };
  for (const auto& [u, deps] : g)
    if (estado[u] == 0 && circulo.empty()) visitar(u);
  EXPECT_EQ(circulo, "");
}

// The object model is linked without the remote store and its transport.
TEST(Capas, ModelNoIncluyeElAlmacenRemoto) {
  for (const auto& [u, deps] : grafoDeModel()) {
    EXPECT_EQ(deps.count("unube"), 0u) << u;
    EXPECT_EQ(deps.count("uhttp"), 0u) << u;
  }
  EXPECT_FALSE(fs::exists(fs::path(TARVEX_FUENTES) / "model" / "unube.h"));
}

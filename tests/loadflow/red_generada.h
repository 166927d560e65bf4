// A made-up RAW network of n buses (revision 33): a ring of lines with a chord every seventh bus,
// a generator every tenth bus, a load on every other bus, split in zones of 50 buses.
#pragma once

#include <string>

inline std::string RedGenerada(int n) {
  std::string s = " 0, 100.0, 33\nRED GENERADA\n\n";
  auto zona = [](int i) { return (i - 1) / 50 + 1; };
  for (int i = 1; i <= n; ++i) {
    const int ide = i == 1 ? 3 : (i % 10 == 1 ? 2 : 1);
    s += std::to_string(i) + ",'B" + std::to_string(i) + "', 150.0," + std::to_string(ide) + ",1," +
         std::to_string(zona(i)) + ",1,1.0,0.0\n";
  }
  s += "0 / BUS\n";
  double carga = 0;
  for (int i = 2; i <= n; i += 2) {
    const double p = 10.0 + (i % 7);
    carga += p;
    s += std::to_string(i) + ",'1 ',1,1," + std::to_string(zona(i)) + "," + std::to_string(p) + ",3.0,0,0,0,0,1,1\n";
  }
  s += "0 / LOAD\n0 / FS\n";
  const int nGen = (n - 1) / 10;
  for (int i = 1; i <= n; i += 10) {
    const double pg = i == 1 ? 0.0 : carga / (nGen + 1);
    s += std::to_string(i) + ",'1 '," + std::to_string(pg) + ",0,999,-999,1.02,0,100,0,1,0,0,1,1,100,999,-999,1,1\n";
  }
  s += "0 / GEN\n";
  auto rama = [&](int a, int b) {
    s += std::to_string(a) + "," + std::to_string(b) + ",'1 ',0.002,0.02,0.01,500,0,0,0,0,0,0,1,1,0,1,1\n";
  };
  for (int i = 1; i <= n; ++i) rama(i, i % n + 1);
  for (int i = 1; i + 7 <= n; i += 7) rama(i, i + 7);
  s += "0 / BRANCH\n0 / TRAFO\n0 / AREA\n0 / 2TDC\n0 / VSC\n0 / IMP\n0 / MTDC\n0 / MSL\n";
  for (int z = 1; z <= zona(n); ++z) s += std::to_string(z) + ",'Z" + std::to_string(z) + "'\n";
  s += "0 / ZONE\n0 / IAT\n0 / OWNER\n0 / FACTS\n";
  return s;
}

// A made-up meshed RAW network (revision 33): a lado x lado grid of lines, the slack at a corner,
// a generator every 37th bus, a load on every other bus, zones of 50 buses.
inline std::string RedMallada(int lado) {
  const int n = lado * lado;
  std::string s = " 0, 100.0, 33\nRED MALLADA\n\n";
  auto zona = [](int i) { return (i - 1) / 50 + 1; };
  auto generador = [](int i) { return i == 1 || i % 37 == 0; };
  int nGen = 0;
  for (int i = 1; i <= n; ++i) {
    const int ide = i == 1 ? 3 : (generador(i) ? 2 : 1);
    nGen += generador(i) ? 1 : 0;
    s += std::to_string(i) + ",'M" + std::to_string(i) + "', 150.0," + std::to_string(ide) + ",1," +
         std::to_string(zona(i)) + ",1,1.0,0.0\n";
  }
  s += "0 / BUS\n";
  double carga = 0;
  for (int i = 2; i <= n; i += 2) {
    const double p = 6.0 + (i % 5);
    carga += p;
    s += std::to_string(i) + ",'1 ',1,1," + std::to_string(zona(i)) + "," + std::to_string(p) + ",2.0,0,0,0,0,1,1\n";
  }
  s += "0 / LOAD\n0 / FS\n";
  for (int i = 1; i <= n; ++i) {
    if (!generador(i)) continue;
    const double pg = i == 1 ? 0.0 : carga / nGen;
    s += std::to_string(i) + ",'1 '," + std::to_string(pg) + ",0,999,-999,1.01,0,100,0,1,0,0,1,1,100,999,-999,1,1\n";
  }
  s += "0 / GEN\n";
  auto rama = [&](int a, int b) {
    s += std::to_string(a) + "," + std::to_string(b) + ",'1 ',0.003,0.03,0.01,500,0,0,0,0,0,0,1,1,0,1,1\n";
  };
  for (int r = 0; r < lado; ++r)
    for (int c = 0; c < lado; ++c) {
      const int i = r * lado + c + 1;
      if (c + 1 < lado) rama(i, i + 1);
      if (r + 1 < lado) rama(i, i + lado);
    }
  s += "0 / BRANCH\n0 / TRAFO\n0 / AREA\n0 / 2TDC\n0 / VSC\n0 / IMP\n0 / MTDC\n0 / MSL\n";
  for (int z = 1; z <= zona(n); ++z) s += std::to_string(z) + ",'Z" + std::to_string(z) + "'\n";
  s += "0 / ZONE\n0 / IAT\n0 / OWNER\n0 / FACTS\n";
  return s;
}

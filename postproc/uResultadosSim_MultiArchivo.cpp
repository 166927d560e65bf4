/*
 * Finds the part files that match a wildcard pattern, checks that their chronicle ranges adjoin,
 * and serves them as one stream of steps. The constructor lists and sorts the names, parses the
 * header of each part up front and opens the first part. From then on iArchivo selects the current
 * part, and encabezado points into encabezados, which owns the headers. LeerPaso moves to the next
 * part once the current one is exhausted, and FinDeArchivo holds only in the last part.
 */
#include "postproc/uResultadosSim_MultiArchivo.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "model/uauxiliares.h"

namespace fs = std::filesystem;

namespace {

size_t ultimoSeparador(const std::string& s) { return s.find_last_of("/\\"); }

// Needs a sixth character after the five digits, since a letter must close the number. Five digits
// cannot overflow stoi, and v is left untouched on failure.
bool cincoDigitos(const std::string& s, int32_t& v) {
  if (s.size() < 6) return false;
  const std::string d = s.substr(0, 5);
  for (char c : d)
    if (c < '0' || c > '9') return false;
  v = std::stoi(d);
  return true;
}

void reportar(TSumideroDiagnosticos* s, const std::string& linea) {
  if (s != nullptr) s->Reportar(linea);
}

}  // namespace

std::string UnirCarpeta(const std::string& carpeta, const std::string& nombre) {
  if (carpeta.empty()) return nombre;
  std::string c = carpeta;
  while (!c.empty() && (c.back() == '/' || c.back() == '\\')) c.pop_back();
  // A folder made only of separators, such as "/", is emptied by the loop above; this puts the
  // root back instead of yielding a relative name.
  if (c.empty()) c = std::string(1, fs::path::preferred_separator);
  else c += static_cast<char>(fs::path::preferred_separator);
  return c + nombre;
}

// Greedy match that goes back only to the latest "*". For "abcbd" against "a*bd" the star first
// takes nothing, "b" matches, "d" fails against "c", and the star is widened until the final "bd"
// fits.
bool TResultadosSim_MultiARchivo::CoincideComodin(std::string_view n, std::string_view p) {
  size_t i = 0, j = 0, estrella = std::string_view::npos, marca = 0;
  while (i < n.size()) {
    if (j < p.size() && (p[j] == '?' || p[j] == n[i])) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == '*') {
      estrella = j++;
      marca = i;
    } else if (estrella != std::string_view::npos) {
      j = estrella + 1;
      // The star swallows one more character, and the rest of the pattern is tried again from
      // there.
      i = ++marca;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == '*') ++j;
  return j == p.size();
}

TDAofString TResultadosSim_MultiARchivo::ListarArchivos(std::string& carpeta_, const std::string& patron) {
  const size_t s = ultimoSeparador(patron);
  carpeta_ = s == std::string::npos ? std::string() : patron.substr(0, s + 1);
  const std::string nombre = s == std::string::npos ? patron : patron.substr(s + 1);
  TDAofString res;
  std::error_code ec;
  // Without a folder the current directory is searched, but carpeta_ stays empty so that later
  // joins give the bare name.
  const fs::path dir = carpeta_.empty() ? fs::path(".") : fs::path(UnirCarpeta(carpeta_, ""));
  if (!fs::is_directory(dir, ec)) return res;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string n = e.path().filename().string();
    if (n.empty() || n.front() == '.') continue;
    if (CoincideComodin(n, nombre)) res.push_back(n);
  }
  // Directory iteration has no defined order, so sorting makes the result repeatable.
  std::sort(res.begin(), res.end());
  return res;
}

// For "x_d00001a00250h.txt" the text after "_d" gives desde 1, then the first six characters are
// dropped and the remainder gives hasta 250. On failure both are -1.
bool TResultadosSim_MultiARchivo::RangoDeCronicasDeArchivo(const std::string& nombre, int32_t& desde, int32_t& hasta) {
  desde = hasta = -1;
  const size_t p = nombre.rfind("_d");
  if (p == std::string::npos) return false;
  std::string r = nombre.substr(p + 2);
  if (r.find('a') != 5 || !cincoDigitos(r, desde)) return false;
  r.erase(0, 6);
  if (r.find('h') != 5 || !cincoDigitos(r, hasta)) {
    desde = hasta = -1;
    return false;
  }
  return true;
}

// Text order equals chronicle order when the names differ only in their zero-padded ranges. Parts
// 1-100 and 101-250 return 250; if the second began at 102 the result would be -249. An empty list
// returns 0.
int32_t TResultadosSim_MultiARchivo::SortByCronica(TDAofString& lista) {
  if (lista.empty()) return 0;
  std::stable_sort(lista.begin(), lista.end(),
                   [](const std::string& a, const std::string& b) { return minusculas(a) < minusculas(b); });
  int32_t total = 0, anterior = 0;
  bool contiguo = true;
  for (size_t k = 0; k < lista.size(); ++k) {
    int32_t d = 0, h = 0;
    if (!RangoDeCronicasDeArchivo(lista[k], d, h))
      throw std::runtime_error("SortByCronica Lista de Archivos Formato no reconocible(" + lista[k] + ")");
    total += h - d + 1;
    // The first part is exempt, so a set may start at any chronicle.
    if (k > 0 && d != anterior + 1) contiguo = false;
    anterior = h;
  }
  return contiguo ? total : -total;
}

bool TResultadosSim_MultiARchivo::ResolverEscenarioEnNombre(std::string& nombre) {
  std::error_code ec;
  if (fs::is_regular_file(nombre, ec)) return true;
  static constexpr std::string_view kMacro = "{$escenario}";
  const size_t m = nombre.find(kMacro);
  if (m == std::string::npos) return false;
  std::string patron = nombre;
  patron.replace(m, kMacro.size(), "*");
  std::string carpeta_;
  const TDAofString hallados = ListarArchivos(carpeta_, patron);
  if (hallados.empty()) return false;
  if (hallados.size() > 1)
    throw std::runtime_error("El escenario de " + nombre + " es ambiguo: coinciden " + hallados[0] + " y " + hallados[1] +
                             ". Indique el escenario.");
  nombre = UnirCarpeta(carpeta_, hallados[0]);
  return true;
}

// Turns "quoral_31_caso_d*.txt" into the search "quoral_31x*_caso.txt" and reads the chronicle
// count from the name found: "quoral_31x100_caso.txt" gives 100. It also fills carpeta and
// archivos. A pattern of another shape returns 0 with archivos still empty, which the constructor
// turns into its own error.
int32_t TResultadosSim_MultiARchivo::BuscarResultadoNombreAntiguo(const std::string& patron) {
  const size_t s = ultimoSeparador(patron);
  const size_t q = patron.find("quoral_", s == std::string::npos ? 0 : s + 1);
  if (q == std::string::npos || (s != std::string::npos && q != s + 1)) return 0;
  const size_t i0 = q + 7;
  const size_t j = patron.size() >= 2 ? patron.find('_', i0) : std::string::npos;
  if (j == std::string::npos || j + 1 >= patron.size()) return 0;
  const std::string semilla_ = patron.substr(i0, j - i0);
  const std::string prefijo = patron.substr(0, j);
  const std::string resto = patron.substr(j);
  const size_t k = resto.find("_d*");
  const std::string busqueda =
      k == std::string::npos ? prefijo + "x*" + resto : prefijo + "x*" + resto.substr(0, k) + resto.substr(k + 3);
  archivos = ListarArchivos(carpeta, busqueda);
  if (archivos.empty()) throw std::runtime_error("No se encontraron resultados de simulación para procesar");
  if (archivos.size() > 1)
    throw std::runtime_error(
        "Hay demasiados resultados de simulación para la semilla y caso especificados. Elimine resultados o vuelva a "
        "simular.");
  const std::string& n = archivos[0];
  const std::string marca = "quoral_" + semilla_;
  const size_t p = n.find(marca);
  // The extra 1 skips the "x" between the seed and the count.
  const size_t ini = p == std::string::npos ? std::string::npos : p + marca.size() + 1;
  const size_t fin = ini == std::string::npos ? std::string::npos : n.find('_', ini);
  int32_t cnt = 0;
  if (fin == std::string::npos || !TryStrToIntDecimal(std::string_view(n).substr(ini, fin - ini), cnt))
    throw std::runtime_error(
        "No es posible encontrar resultados de simulación ... por favor ejecute la simulación antes de intentar "
        "ejecutar el Quoral3.");
  return cnt;
}

TResultadosSim_MultiARchivo::TResultadosSim_MultiARchivo(const std::string& patron, TSumideroDiagnosticos* salida)
    : TResultadoSim(TSinAbrir{}), salida_(salida) {
  archivos = ListarArchivos(carpeta, patron);
  for (const std::string& a : archivos) reportar(salida_, a);
  if (archivos.empty()) {
    nCronicasTotal = BuscarResultadoNombreAntiguo(patron);
    if (archivos.empty())
      throw std::runtime_error("No se encontraron resultados de simulación para procesar: " + patron);
  } else {
    nCronicasTotal = SortByCronica(archivos);
    if (nCronicasTotal < 0) {
      // Name the first gap or overlap.
      int32_t d0 = 0, h0 = 0, d1 = 0, h1 = 0;
      for (size_t k = 1; k < archivos.size(); ++k) {
        RangoDeCronicasDeArchivo(archivos[k - 1], d0, h0);
        RangoDeCronicasDeArchivo(archivos[k], d1, h1);
        if (d1 == h0 + 1) continue;
        // With h0 = 100, a next part starting at 105 reports 101 to 104 as absent; one covering 90
        // to 150 reports 90 to 100 as overlapping.
        const std::string que = d1 > h0 + 1 ? "faltan las crónicas " + std::to_string(h0 + 1) + " a " + std::to_string(d1 - 1)
                                            : "se superponen las crónicas " + std::to_string(d1) + " a " +
                                                  std::to_string(std::min(h0, h1));
        throw std::runtime_error("Las partes de los resultados no son contiguas: entre " + archivos[k - 1] + " y " +
                                 archivos[k] + " " + que + ".");
      }
    }
  }
  for (size_t i = 0; i < archivos.size(); ++i) {
    std::string nombre = UnirCarpeta(carpeta, archivos[i]);
    if (!ResolverEscenarioEnNombre(nombre))
      throw std::runtime_error("TResultadosSim_MultiARchivo.Create: error, no se encuentra el archivo " + nombre);
    // Resolving may have changed the name, so it is stored again, without the folder because
    // abrirParte joins the folder itself.
    archivos[i] = nombre.substr(nombre.find_last_of("/\\") == std::string::npos ? 0 : nombre.find_last_of("/\\") + 1);
    TLectorDeLineas f(nombre);
    encabezados.push_back(std::make_unique<TEncabezadoQuoral>(f));
  }
  iArchivo = 0;
  abrir(UnirCarpeta(carpeta, archivos[0]));
  encabezadoPropio_.reset();
  // The reset above frees any header the base object owned, so encabezado must point to the copy
  // kept in encabezados.
  encabezado = encabezados[0].get();
}

// Swaps header, reader and values together, as the column count is taken from each part's own
// header. Callers must run the base Reiniciar afterwards, since the look-ahead line is not touched
// here.
void TResultadosSim_MultiARchivo::abrirParte(int32_t i) {
  iArchivo = i;
  encabezado = encabezados[static_cast<size_t>(i)].get();
  archivo = UnirCarpeta(carpeta, archivos[static_cast<size_t>(i)]);
  f_ = std::make_unique<TLectorDeLineas>(archivo);
  valores.assign(static_cast<size_t>(encabezado->NColumnas), 0.0);
}

void TResultadosSim_MultiARchivo::LeerPaso() {
  // The qualified call asks about the current part alone; the override answers for the whole set.
  if (!TResultadoSim::FinDeArchivo()) {
    TResultadoSim::LeerPaso();
    return;
  }
  if (iArchivo + 1 < static_cast<int32_t>(archivos.size())) {
    abrirParte(iArchivo + 1);
    reportar(salida_, "file " + std::to_string(iArchivo));
    // Must be the base version: the override would see iArchivo above 0 and go back to the first
    // part.
    TResultadoSim::Reiniciar();
  }
}

bool TResultadosSim_MultiARchivo::FinDeArchivo() {
  return iArchivo == static_cast<int32_t>(archivos.size()) - 1 && TResultadoSim::FinDeArchivo();
}

void TResultadosSim_MultiARchivo::Reiniciar() {
  // The first part needs no reopening when it is already current; the base call restarts it.
  if (iArchivo > 0) abrirParte(0);
  TResultadoSim::Reiniciar();
}

// Helpers of the case tests: stand-in actors, the class registration and hand-made case texts.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engine/usalasdejuego.h"
#include "model/uFuncionesReales.h"
#include "model/ufichasLPD.h"
#include "state/uEstados.h"
#include "tests/carpeta_pruebas.h"

namespace salas_prueba {

namespace fs = std::filesystem;

// A stand-in actor: a named participant that may refer to another named object.
class TActorPrueba : public TCosaParticipeDeMercado {
 public:
  Ref<TCosaConNombre> destino;
  std::unique_ptr<TArchiRef> datos;
  // The base fields are declared first, then destino and datos, the same order in which actor()
  // writes them.
  static void Rec(Schema<TActorPrueba> s) {
    TCosaParticipeDeMercado::Rec(s);
    s.add("destino", &TActorPrueba::destino, {0});
    s.add("datos", &TActorPrueba::datos, {0});
  }
};
// Adds no fields of its own and differs from its base only in type and registered name; a text
// selects it through the clase argument of actor().
class TOtroActorPrueba : public TActorPrueba {};

// Registers the classes the tests read (tests/engine/sala_fixture_test.cpp).
void registrar();

// Ends in a slash, so a file name can be appended directly.
inline const std::string kFixtures = std::string(TARVEX_FIXTURES) + "/salas/";

// The process id keeps test processes running side by side apart. A folder left under the same
// name is emptied first, so asking twice for one name in a process discards the earlier contents.
// The caller removes the folder when done.
inline fs::path carpetaTemporal(const std::string& nombre) {
  fs::path d = CarpetaDePruebas() / ("tarvex_sala_" + std::to_string(::getpid()) + "_" + nombre);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Binary mode keeps line endings as stored, which the byte comparisons need. A file that cannot be
// opened gives an empty string, not an error.
inline std::string leerTexto(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void escribirTexto(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  // The stream is closed when the function returns, so a caller can read the file back straight
  // away.
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << s;
}

inline std::string escribirSala(const TSalaDeJuego& sala) {
  auto salida = std::make_unique<std::ostringstream>();
  // The writer takes ownership of the stream, so a plain pointer is kept to read the text
  // afterwards. It is valid only while w lives; the returned string is built before w is
  // destroyed.
  std::ostringstream* s = salida.get();
  TArchiTexto w(std::move(salida), "memoria");
  w.WriteCosa("sala", &sala);
  w.Cerrar();
  return s->str();
}

// Lets a test compare error texts directly: when f does not throw, the marker below comes back and
// appears in the failed comparison. Exceptions not derived from std::exception pass through.
inline std::string mensajeDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<sin excepción>";
}

inline NReal dia(int a, int m, int d) { return static_cast<NReal>(DiaDeFechaCivil(a, m, d)); }

// The three blocks last 4 + 8 + 12 = 24 hours, one daily step; the fixture test relies on there
// being three.
inline std::unique_ptr<TGlobs> globsDePrueba() {
  return std::make_unique<TGlobs>("globs", 0, std::make_unique<TFecha>(dia(2024, 1, 1)),
                                  std::make_unique<TFecha>(dia(2024, 2, 1)), std::make_unique<TFecha>(0.0),
                                  std::make_unique<TFecha>(dia(2024, 1, 1)), std::make_unique<TFecha>(dia(2024, 3, 1)),
                                  TDAofNReal{4, 8, 12});
}

// The text of the globals block as our writer gives it (for hand-made files of any version).
inline std::string textoGlobs(bool fechasAntiguas = false) {
  auto g = globsDePrueba();
  auto salida = std::make_unique<std::ostringstream>();
  std::ostringstream* s = salida.get();
  TArchiTexto w(std::move(salida), "memoria");
  w.WriteCosa("globs", g.get());
  w.Cerrar();
  std::string t = s->str();
  // Drops the writer's first line, because sala() puts its own VERSION line before the body.
  // Without a line break, npos + 1 wraps to 0 and the text stays whole.
  t = t.substr(t.find('\n') + 1);
  // Files older than 46 write dates day first; these hand-made ones leave them out.
  if (fechasAntiguas) t = std::regex_replace(t, std::regex("\\d{4}-\\d{2}-\\d{2}"), "0");
  return t;
}

// items is text already in file form, and n is written as given without counting, so the caller
// must keep the two in step.
inline std::string lista(const std::string& clave, const std::string& nombre, const std::string& items = "", int n = 0) {
  return clave + "= <+TListaDeCosasConNombre>\nNombre= " + nombre + ";\ncapa= 0;\nn= " + std::to_string(n) + ";\n" +
         items + "<-TListaDeCosasConNombre>;\n";
}

// The template list as files write it now.
inline std::string listaPlantillas(const std::string& items = "", int n = 0) {
  return "PlantillasQuoral3= <+TListaPlantillasQuoral3>\nNombre= PlantillasQuoral3;\ncapa= 0;\nn= " + std::to_string(n) +
         ";\n" + items + "next_nid= 4;\n<-TListaPlantillasQuoral3>;\n";
}

inline std::string plantilla(const std::string& nombre, const std::string& archi) {
  return ":= <+TPlantillaQuoral3_rec>\ncapa= 0;\nnombre= " + nombre + ";\nactiva= 1;\narchi= " + archi +
         ";\n<-TPlantillaQuoral3_rec>;\n";
}

// clase goes into both the opening and the closing tag, so it must be a registered name for the
// text to load as that class.
inline std::string actor(const std::string& nombre, const std::string& destino = "<?.?>", int capa = 0,
                  const std::string& clase = "TActorPrueba", const std::string& datos = "") {
  return ":= <+" + clase + ">\ncapa= " + std::to_string(capa) + ";\nnombre= " + nombre + ";\ndestino= " + destino +
         ";\ndatos= " + datos + ";\n<-" + clase + ">;\n";
}

// extra is placed just before the closing tag, for lines beyond the usual fields; it must end in a
// line break.
inline std::string escenario(const std::string& nombre, const std::string& capas, const std::string& extra = "") {
  return ":= <+TEscenario_rec>\nnombre= " + nombre + ";\ncapasActivas= " + capas +
         ";\nactiva= 1;\ndescripcion= d;\nrun_opt= 1;\nrun_sim= 0;\n" + extra + "<-TEscenario_rec>;\n";
}

inline std::string escenarios(const std::string& items, int n) {
  return "Escenarios= <+TListaEscenarios>\nNombre= Escenarios;\ncapa= 0;\nn= " + std::to_string(n) + ";\n" + items +
         "<-TListaEscenarios>;\n";
}

// Wraps the body without checking it, so a test can pair a version number with the layout it
// wants. cuerpo must end in a line break, since the closing tag follows at once.
inline std::string sala(int version, const std::string& cuerpo) {
  return "VERSION=" + std::to_string(version) + "\nsala= <+TSalaDeJuego>\nnombre= s;\n" + cuerpo + "<-TSalaDeJuego>;\n";
}

// The lists every current file holds, with the given items.
inline std::string listasActuales(const std::string& nodos = "", int nNodos = 0, const std::string& gens = "", int nGens = 0,
                           const std::string& fuentes = "", int nFuentes = 0) {
  // Only nodes, generators and sources can be filled; the other lists are written empty. No
  // scenario list is included, so a test that needs one appends escenarios() before passing the
  // text to sala().
  return textoGlobs() + lista("gens", "gens", gens, nGens) + lista("dems", "dems") + lista("sums", "sums") +
         lista("nods", "nods", nodos, nNodos) + lista("arcs", "arcs") + lista("ComercioInternacional", "ci") +
         lista("UsosGestionables", "ug") + lista("listaFuentes", "fuentes", fuentes, nFuentes) +
         "enganchesContinuos= <+TListaDeCosas>\ncapa= 0;\nn= 0;\n<-TListaDeCosas>;\n"
         "enganchesDiscretos= <+TListaDeCosas>\ncapa= 0;\nn= 0;\n<-TListaDeCosas>;\n" +
         lista("Combustibles", "Combustibles") + listaPlantillas();
}

}  // namespace salas_prueba

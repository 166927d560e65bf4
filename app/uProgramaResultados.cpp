/*
 * Holds both ends of a results run: the body of the results program, and the functions with which
 * another process launches it. On the launching side a template is filled, the call is built and
 * checked, and the process is run to its end. The two ends meet only in the argument vector, the
 * output text and the exit code, so a change to the accepted words must be made on both sides.
 */
#include "app/uProgramaResultados.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "app/uLibroXlsx.h"
#include "model/uCarpetasDeTrabajo.h"
#include "model/uproceso.h"
#include "postproc/uLectorQuoral3Defs.h"

namespace fs = std::filesystem;

namespace {

// Passes the reader's diagnostic lines to a stream, flushing each so that it shows at once even
// through a pipe. It keeps only a reference, so the stream must outlive it.
class TSumideroFlujo final : public TSumideroDiagnosticos {
 public:
  explicit TSumideroFlujo(std::ostream& o) : o_(o) {}
  void Reportar(const std::string& linea) override { o_ << linea << '\n' << std::flush; }

 private:
  std::ostream& o_;
};

// Gives the absolute folder of a file with a closing slash, so that names can be appended
// directly. With /tmp as the current folder, "res\x.xlsx" gives "/tmp/res/". The dots are resolved
// on the text alone, so the folder need not exist.
std::string carpetaDe(const std::string& archivo) {
  std::string a = archivo;
  ReemplazarCaracter(a, '\\', '/');
  const fs::path p = fs::absolute(fs::path(a)).lexically_normal();
  return p.parent_path().string() + "/";
}

// Only the part after the last dot is replaced: "a.v2.txt" becomes "a.v2.xlsx", and "a" becomes
// "a.xlsx".
std::string conExtensionXlsx(const std::string& nombre) {
  std::string a = nombre;
  ReemplazarCaracter(a, '\\', '/');
  fs::path p(a);
  p.replace_extension(".xlsx");
  return p.string();
}

const char* const kUsoResultados =
    "Uso: tarvex_resultados <archivo de definiciones> [_no_cerrar_] [<libro .xlsx>] [plantilla=<plantilla>]\n";

const char* const kAyudaResultados =
    "  <archivo de definiciones>  la plantilla de resultados llena con los valores de la corrida\n"
    "  _no_cerrar_                se acepta y no cambia nada\n"
    "  <libro .xlsx>              el libro a escribir (por defecto el nombre de las definiciones con .xlsx)\n"
    "  plantilla=<plantilla>      la plantilla de la que se llenaron las definiciones, para nombrarla en los errores\n"
    "Termina con 0 cuando escribió el libro, 1 cuando la corrida falla y 2 con una línea de órdenes mala.\n";

}  // namespace

int EjecutarProgramaResultados(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsoResultados << kAyudaResultados;
    return 0;
  }
  std::vector<std::string> a;
  std::string plantilla;
  // Searching backwards from position 0 can match only a prefix. The marked words may stand
  // anywhere among the names, and the last template given wins.
  for (const std::string& s : args)
    if (s.rfind(kPalabraPlantilla, 0) == 0)
      plantilla = s.substr(std::string(kPalabraPlantilla).size());
    else if (s != "_no_cerrar_")
      a.push_back(s);
  if (a.empty() || a.size() > 2) {
    err << kUsoResultados;
    return 2;
  }
  const std::string defs = a[0];
  const std::string libroNombre = conExtensionXlsx(a.size() == 2 ? a[1] : defs);
  try {
    // Declared before the reader that points to it, so it is destroyed after it.
    TSumideroFlujo lineas(out);
    TLectorQuoral3Defs lector(&lineas);
    lector.archivoEnMensajes = plantilla;
    lector.LeerDefiniciones(defs, true, false);
    out << "Procesando " << lector.contexto.getMinNCronicas() << " crónicas de " << lector.contexto.nPasosFiltro
        << " pasos ...\n"
        << std::flush;
    EjecutarOperaciones(lector);
    // Errors from all the printers are gathered before the first one prints, so a refused run
    // lists them together and leaves no workbook.
    TDAofString errores;
    for (const auto& p : lector.printCronVars) p->validar(errores);
    if (!errores.empty()) {
      for (const std::string& e : errores) err << e << '\n';
      return 1;
    }
    TLibroEnMemoria libro;
    TExcelFile w(&libro);
    w.FijarTextoIdentificacion("tarvex_resultados " + NombreSinCarpetaNiExtension(defs));
    w.FijarCarpetaSalida(carpetaDe(libroNombre));
    bool usaLibro = false;
    const size_t n = lector.printCronVars.size();
    for (size_t i = 0; i < n; ++i) {
      TPrintCronVar& p = *lector.printCronVars[i];
      out << "Imprimiendo " << (i + 1) << " de " << n << ": " << p.nombreTipo() << " " << p.nombresCronVars() << '\n'
          << std::flush;
      p.Imprimir(w);
      usaLibro = usaLibro || p.usaExcel();
    }
    // When no printer uses the workbook none is saved, and the run still ends with 0.
    if (usaLibro) {
      GuardarLibroXlsx(libro, libroNombre);
      out << "Libro en: " << libroNombre << '\n';
    }
  } catch (const std::exception& e) {
    err << e.what() << '\n';
    return 1;
  }
  return 0;
}

std::string ProgramaDeResultados() { return CarpetaEjecutable() + "tarvex_resultados"; }

// The run folder is joined as it stands, so it must end in a slash: "/r/", case "caso.sla", part
// "p" and scenario "Base" give "/r/caso_p_Base.xlsx".
TLlamadaResultados LlamadaDeResultados(const std::string& archivoLleno, const TValoresCorridaPlantilla& v,
                                       const std::string& parte, const std::string& programa,
                                       const std::string& plantilla) {
  TLlamadaResultados l;
  l.programa = programa;
  l.libro = v.carpetaCorrida + NombreSinCarpetaNiExtension(v.archivoSala) + "_" + parte + "_" + v.escenario + ".xlsx";
  l.argumentos = {archivoLleno, "_no_cerrar_", l.libro};
  if (!plantilla.empty()) l.argumentos.push_back(kPalabraPlantilla + plantilla);
  for (const std::string& s : l.argumentos)
    if (s.find('"') != std::string::npos)
      throw std::runtime_error("El nombre " + s + " contiene comillas: no se lanza el programa de resultados.");
  // The empty test comes first because front() on an empty string is undefined.
  if (programa.empty() || programa.front() != '/' || ::access(programa.c_str(), X_OK) != 0)
    throw std::runtime_error("No se encuentra el programa de resultados: " + programa);
  return l;
}

TLanzamientoResultados EjecutarResultados(const std::string& archivoLleno, const TValoresCorridaPlantilla& v,
                                          const std::string& parte, bool html, std::ostream& out,
                                          const std::string& programa, const std::string& plantilla) {
  if (html) out << kAvisoSinVarianteHTML << '\n';
  const TLlamadaResultados l = LlamadaDeResultados(archivoLleno, v, parte, programa, plantilla);
  TLanzamientoResultados r;
  r.archivoLleno = archivoLleno;
  r.libro = l.libro;
  TResultadoProceso p = EjecutarProceso(l.programa, l.argumentos, "", CarpetaEjecutable());
  // Joined before the exit code is tested, so that the exception can carry what the program wrote.
  for (const std::string& pieza : p.piezas) r.salida += pieza;
  if (p.codigoSalida != 0)
    throw std::runtime_error("El programa de resultados terminó con el código " + std::to_string(p.codigoSalida) + ":\n" +
                             r.salida);
  return r;
}

TLanzamientoResultados LanzarPostProcesador(const std::string& plantilla, const TValoresCorridaPlantilla& v, bool html,
                                            std::ostream& out, const std::string& programa) {
  const std::string parte = NombreSinCarpetaNiExtension(plantilla);
  // The template is filled before the program is checked, so a missing program is reported only
  // after the filling.
  return EjecutarResultados(TSustituirVariablesPlantilla::sustituirVariables(plantilla, v, parte), v, parte, html, out,
                            programa, plantilla);
}

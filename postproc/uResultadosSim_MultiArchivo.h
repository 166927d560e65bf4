// A simulation's results split over part files (one per worker thread, each a contiguous range of
// chronicles), read as one results file whose steps run through the parts in chronicle order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "postproc/uResultadoSim.h"

class TResultadosSim_MultiARchivo : public TResultadoSim {
 public:
  std::string carpeta;   // folder of the parts, ending with a separator (empty: none)
  TDAofString archivos;  // the parts' names without folder, in chronicle order
  std::vector<std::unique_ptr<TEncabezadoQuoral>> encabezados;
  int32_t nCronicasTotal = 0;
  int32_t iArchivo = 0;

  // Finds the parts that match patron ("*" and "?"; "/" or "\" separate folders), or the one
  // file of the older naming. Raises when nothing is found, when the parts leave a gap or
  // overlap, or when the scenario of a name cannot be resolved to exactly one file. salida
  // receives the listing and part-change lines (may be nil).
  explicit TResultadosSim_MultiARchivo(const std::string& patron, TSumideroDiagnosticos* salida = nullptr);

  void Reiniciar() override;
  void LeerPaso() override;
  bool FinDeArchivo() override;
  int32_t NCronicas() const override { return nCronicasTotal; }

  // Sorts the names (text order, case ignored) and returns the number of chronicles they cover,
  // negative when their ranges are not contiguous. Raises on a name without a range.
  static int32_t SortByCronica(TDAofString& lista);
  // The range "_dNNNNNaNNNNNh" of the name's last "_d".
  static bool RangoDeCronicasDeArchivo(const std::string& nombre, int32_t& desde, int32_t& hasta);
  // carpeta: patron up to its last separator. The plain files of that folder that match the
  // rest (hidden files left out), in name order.
  static TDAofString ListarArchivos(std::string& carpeta, const std::string& patron);
  // A name that exists stays; a name holding "{$escenario}" becomes the one file that matches
  // with the scenario as "*". False when none matches; raises when several do.
  static bool ResolverEscenarioEnNombre(std::string& nombre);
  // Whether nombre matches patron ("*" any run, "?" one character; exact case).
  static bool CoincideComodin(std::string_view nombre, std::string_view patron);

 private:
  int32_t BuscarResultadoNombreAntiguo(const std::string& patron);
  void abrirParte(int32_t i);
  TSumideroDiagnosticos* salida_ = nullptr;
};

// Folder and name joined with the platform's separator (folder may end in "/" or "\").
std::string UnirCarpeta(const std::string& carpeta, const std::string& nombre);

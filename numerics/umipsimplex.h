// Depth-first branch and bound over copies of the simplex tableau.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "numerics/usimplex.h"

using TDAOfAcoplesVEnts = std::vector<std::shared_ptr<TListaAcoplesVEntera>>;

class TFichaNodoProblema {
 public:
  TFichaNodoProblema* padre = nullptr;
  uint8_t estado = 0;  // 1 pruned, 2 LP failed, 3 integer feasible, 4 branched
  int32_t kColumnaARamificar = 0;
  TDAofNReal x;  // LP values by column, entry 0 unused
  double valorObjetivo = 0.0;
  std::unique_ptr<TFichaNodoProblema> hijoAbajo;
  std::unique_ptr<TFichaNodoProblema> hijoArriba;
  std::unique_ptr<TSimplex> spx;
  int32_t resultado = -1010;
  bool cerrado = false;
  std::shared_ptr<TDAofNInt> columnasEnteras;
  std::shared_ptr<TDAOfAcoplesVEnts> acoples;
  int32_t kColumnaRamificada = -1;
  double valorRamificacion = 0.5;
  int32_t direccion = 0;
};

class TMIPSimplex : public TSimplex {
 public:
  static constexpr int32_t kLimiteNodos = -2;

  std::unique_ptr<TFichaNodoProblema> nodoRaiz;
  TFichaNodoProblema* ElMejorNodoFactible = nullptr;
  int32_t NEnteras = 0;
  std::shared_ptr<TDAofNInt> columnasEnteras;
  std::shared_ptr<TDAOfAcoplesVEnts> acoples;

  // The one "no coupling" list every integer starts from, never written: resetting the couplings
  // of a step allocates nothing.
  std::shared_ptr<TListaAcoplesVEntera> sinAcoples;

  // Nodes allowed per Solucionar (the root included); past it the search stops with kLimiteNodos.
  int32_t maxNodos = 200000;
  int32_t cnt_nodos = 0;  // nodes created in the last Solucionar
  int32_t cnt_nodosReintentados = 0;  // nodes of the last Solucionar whose LP was solved again
  // Nodes of the last Solucionar whose optimum lay above the root relaxation's.
  int32_t cnt_nodosSobreLaCota = 0;
  // Nodes found above their root's optimum in this process, and those of them left unverified.
  static inline std::atomic<int64_t> cnt_sobreLaCotaProceso{0}, cnt_rechazosPorLaCotaProceso{0};
  // Relative tolerance of a node's optimum over its root's.
  static constexpr NReal kTolCotaRaiz = 1e-7;
  // Folder of the dump written when a node's LP raises; empty = the system's temporary folder.
  std::string carpetaDepuracion;
  // Name of the dump of a node whose solve failed, in carpetaDepuracion (one per case copy).
  std::string archivoVolcadoNodo = "problema_.XLT";

  TMIPSimplex(int32_t mfilas, int32_t ncolumnas, int32_t nEnteras, TNombreFunc nombreVar = nullptr,
              TNombreFunc nombreRes = nullptr);
  TMIPSimplex(const TMIPSimplex&) = delete;
  ~TMIPSimplex() override;

  static std::unique_ptr<TMIPSimplex> Create_init(int32_t mfilas, int32_t ncolumnas, int32_t nEnteras,
                                                  TNombreFunc nombreVar = nullptr, TNombreFunc nombreRes = nullptr) {
    return std::make_unique<TMIPSimplex>(mfilas, ncolumnas, nEnteras, std::move(nombreVar), std::move(nombreRes));
  }

  void reiniciarTablero() override;
  void set_entera(int32_t kEntera, int32_t columna, int32_t cotaSup) override;
  void set_EnteraConAcople(int32_t kEntera, int32_t columna, int32_t cotaSup, int32_t ivar, int32_t ires) override;
  void set_EnteraConAcoples(int32_t kEntera, int32_t columna, int32_t cotaSup,
                            std::shared_ptr<TListaAcoplesVEntera> lista) override;
  int32_t Solucionar() override;
  // The root relaxation's basis: children start from their parent, the next problem from the root.
  bool guardarBase(TBaseSimplex& b) const override;

  NReal valorVariable(int32_t j) const override;
  NReal valorRestriccion(int32_t i) const override;
  NReal costoReducido(int32_t j) const override;
  NReal multiplicadorRestriccion(int32_t i) const override;
  NReal valorObjetivo() const override;
  void volcarSistema(std::ostream& f) const override;

 private:
  bool limiteAlcanzado = false;
  std::string nodoNoVerificado;  // message of the first node whose LP answer failed its check
  std::string verificarIncumbente() const;
  NReal cotaRaiz = HUGE_VAL, tolCotaRaiz = 0.0;  // the root relaxation's optimum and its tolerance
  void fijarCotaRaiz(const TSimplex& raiz);
  bool nodoDentroDeLaCota(TFichaNodoProblema* nodo);
  void guardarEnReserva(std::unique_ptr<TSimplex> t);
  // Tableaux of closed nodes, reused by the next nodes in place of new allocations.
  std::vector<std::unique_ptr<TSimplex>> reservaTableros;
  // Closed nodes kept for the next ones (their x keeps its memory), so a solve allocates no node.
  std::vector<std::unique_ptr<TFichaNodoProblema>> reservaNodos;
  std::unique_ptr<TFichaNodoProblema> nodoNuevo();
  std::unique_ptr<TSimplex> tableroDesde(const TSimplex& origen);
  void liberarNodo(std::unique_ptr<TFichaNodoProblema>& nodo);
  void acotarAcoplados();
  bool ramificarYAcotar(TFichaNodoProblema* nodo);
  std::unique_ptr<TFichaNodoProblema> crearHijo(TFichaNodoProblema* padre, int32_t direccion);
  void liberarArbol();
};

// Zone-to-zone condensation of a solved load flow and the rules that rewrite a link's per-block
// limits from it, as pure functions on plain data. Matrices are square, indexed by zone position.
// A rating of 0 means unrated: such an element is never overloaded and gives unlimited capacity
// (+infinity).
#pragma once

#include <cstdint>
#include <span>

#include "numerics/xmatdefs.h"

// One branch or transformer between buses of zone positions zi and zj: the real power entering
// at each end, MW, and its rating, MVA.
struct TElementoZonal {
  int32_t zi = 0, zj = 0;
  double Pde = 0, Ppara = 0;
  double rating = 0;
};

// Sized n x n and zero.
void DimensionarMatriz(TMatOfNReal& m, int32_t n);
double MaximoDeMatriz(const TMatOfNReal& m);

// sent(zi, zj) += Pde and received(zi, zj) -= Ppara, over elements joining two zones.
void FlujosEntreZonas(std::span<const TElementoZonal> e, TMatOfNReal& enviado, TMatOfNReal& recibido);
// Effective capacity and overload (MW above rating) in the direction of flow; a zone pair joined
// by several elements has its summed rating derated by rating / flow of each overloaded one.
void AnalizarSobrecargas(std::span<const TElementoZonal> e, TMatOfNReal& capacidad, TMatOfNReal& sobrecarga);
// The same with the count and derating matrices kept by the caller, so repeated calls allocate
// nothing once they are sized.
struct TTrabajoSobrecargas {
  TMatOfNReal K, D;
};
void AnalizarSobrecargas(std::span<const TElementoZonal> e, TMatOfNReal& capacidad, TMatOfNReal& sobrecarga,
                         TTrabajoSobrecargas& trabajo);

struct TEntradaReglaArco {
  double F = 0;  // net flow leaving zone B toward zone A, MW
  double H = 0;  // net flow leaving zone A toward zone B, MW
  double C = 0;  // effective capacity A -> B, MW
  double O = 0;  // overload A -> B, MW
  double M = 0;  // largest overload of the step, MW
  double x = 0;  // the link's dispatched flow, MW
  double PMax = 0, rendimiento = 1, peaje = 0;  // working limits in force
  int32_t contador = 0;  // dispatch counter of the step
  bool modRendimiento = false, modCapacidad = false, modPeaje = false;
};

struct TSalidaReglaArco {
  double rendimiento = 1, PMax = 0, peaje = 0;
  double diferencia = 0;  // x - PMax when x > 0, else 0
};

// The new limits of one link for one block: efficiency in [0, 1], capacity not below 0 (an
// unlimited capacity leaves PMax as it is); without their flags the values stay.
TSalidaReglaArco ReglaArco(const TEntradaReglaArco& e);

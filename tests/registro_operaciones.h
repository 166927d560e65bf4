// Test doubles of actor kinds are never read from a file, so they enter the optional operations
// they redefine by hand; a namespace-scope constant does it before any test runs.
#pragma once

#include "model/ucosa.h"

template <class... C>
bool registrarOperaciones() {
  (RegistrarOperacionesDeClase<C>(), ...);
  return true;
}
